#pragma once
// Helpers the readers of text-like font and metrics files share: a buffered
// byte stream over a file handle, the line finder for "key value" lines, and
// the trailing line-end stripper.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files/files.h"

// The size of the buffer ReaderStream::UseSharedBuffer reads through.
constexpr long kSharedReadSize = 64 * 1024;

// A buffered stream that reads a file handle one character at a time. It
// never owns the handle unless Close(true) is asked for.
class ReaderStream {
 public:
  static constexpr int kEOF = -1;

  ReaderStream() {}  // buf_ is written by each read before it is read
  // A copy reads through its own buffer where the original read through
  // its own, and holds no shared buffer (see UseSharedBuffer).
  ReaderStream(const ReaderStream& o) { *this = o; }
  ReaderStream& operator=(const ReaderStream& o) {
    if (this == &o) return *this;
    if (o.data_ == o.buf_) std::memcpy(buf_, o.buf_, std::size_t(o.len_));
    data_ = o.data_ == o.buf_ ? buf_ : o.data_;
    cap_ = o.cap_;
    h_ = o.h_;
    pos_ = o.pos_;
    len_ = o.len_;
    remaining_ = o.remaining_;
    eof_ = o.eof_;
    return *this;
  }
  ~ReaderStream();
  // Starts reading h at its current position.
  void Open(plat::HFILE h);
  // Reads through the caller's buffer of size bytes (at least the stream's
  // own 8 KiB) instead of its own, from the next Open on: a long file in
  // fewer reads. The buffer must outlive the reading.
  void UseBuffer(std::uint8_t* buffer, long size) {
    if (buffer && size >= long(sizeof buf_)) {
      data_ = buffer;
      cap_ = size;
    }
  }
  // Reads through the conversion's shared 64 KiB buffer (kSharedReadSize)
  // from the next Open on, when no other stream holds it: the Type 1
  // reader's font file, and then, the font read and closed, its AFM file
  // in the kern step, go through the same pages. The stream holds it until
  // its Close; false (and its own buffer kept) while another stream holds it.
  bool UseSharedBuffer();
  // Delivers at most n more bytes, then reports the end (n < 0: no limit).
  void Limit(long n) { remaining_ = n; }
  bool IsOpen() const { return h_ > 0; }
  plat::HFILE handle() const { return h_; }
  // The next byte (0..255), or kEOF. Inline: readers take every byte of a
  // font through it.
  int Get() {
    if (remaining_ == 0) return kEOF;
    if (pos_ >= len_ && !Fill()) return kEOF;
    if (remaining_ > 0) --remaining_;
    return data_[pos_++];
  }
  // The bytes buffered and not yet read, filling the buffer when none are
  // (at most as many as the limit leaves): *n of them at the pointer
  // returned, *n 0 at the end. Skip(k) then passes over k <= *n of them, as
  // k calls of Get would.
  const std::uint8_t* Peek(long* n) {
    *n = 0;
    if (remaining_ == 0) return nullptr;
    if (pos_ >= len_ && !Fill()) return nullptr;
    long avail = len_ - pos_;
    if (remaining_ > 0 && avail > remaining_) avail = remaining_;
    *n = avail;
    return data_ + pos_;
  }
  void Skip(long k) {
    pos_ += k;
    if (remaining_ > 0) remaining_ -= k;
  }
  // The next line as ReadLine(line, maxChars, ...) would take it, read in
  // place: when it lies whole in the buffer (filled first when it is used
  // up) and holds no NUL, its start is returned and *length set, and the
  // stream is past it as after ReadLine. Otherwise nullptr: ReadLine takes
  // the line (the white space in front of it may have been passed over
  // already). Nothing is read in place under a Limit.
  const char* PeekLine(int maxChars, int* length);
  // The end of the buffer PeekLine's lines lie in: bytes of a line may be
  // loaded up to here, beyond the line's own end.
  const std::uint8_t* BufferEnd() const { return data_ + cap_; }
  // Puts the byte just read back (one byte only).
  void Unget();
  // One text line: see ReadTextLine.
  bool ReadLine(char* line, int maxChars, bool nulAsBlank);
  // Back to the start of the file.
  void Rewind();
  bool AtEnd();
  // Forgets the handle; with closeFile the handle is closed as well.
  void Close(bool closeFile);

 private:
  bool Fill();

  plat::HFILE h_ = 0;
  std::uint8_t buf_[8192];     // a font's whole clear-text header in one read
  std::uint8_t* data_ = buf_;  // buf_, or the caller's buffer
  long cap_ = sizeof buf_;
  long pos_ = 0;
  long len_ = 0;
  long remaining_ = -1;
  bool eof_ = false;
};

// Removes trailing carriage returns and line feeds in place.
void StripCR(char* text);

// Space, tab, line feed, vertical tab, form feed, carriage return: the white
// space of the text formats the readers read.
constexpr bool IsTextWhite(int c) {
  // Six compares a character showed in every line scanned: one bit test.
  constexpr std::uint64_t kWhite =
      1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\v' | 1ull << '\f' | 1ull << '\r';
  return c >= 0 && c <= ' ' && (kWhite >> c & 1) != 0;
}

// Whether the n bytes at a and at b are the same: memcmp(a, b, n) == 0 for
// the short names of glyphs and tokens, without a call (eight bytes a
// step, the last up to eight in two overlapping loads).
inline bool SameChars(const char* a, const char* b, std::size_t n) {
  auto load8 = [](const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  auto load4 = [](const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  for (; n > 8; a += 8, b += 8, n -= 8)
    if (load8(a) != load8(b)) return false;
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// One line as scanf's " %N[^\r\n]" takes it: white space skipped, then at
// most maxChars characters up to the line end (a longer line goes on as the
// next one), NUL-terminated into line (maxChars + 1 bytes). With nulAsBlank
// a NUL byte is taken as a blank, so that the rest of the line is still
// seen. False when no line is left.
inline bool ReadTextLine(ReaderStream& s, char* line, int maxChars, bool nulAsBlank) {
  return s.ReadLine(line, maxChars, nulAsBlank);
}

// Finds the first line of the file that begins with key followed by '=' or a
// blank, and returns the text after the key with blanks and '=' skipped and
// the line end removed. Lines are read from the start of the file on a
// duplicate handle (the caller's position stays), leading white space
// skipped, at most 59 characters a line (a longer line goes on as the next
// one). The result lives in one static buffer of 60 bytes, valid until the
// next call; nullptr when no line matches.
char* FindLineEntry(plat::HFILE file, const char* key);

// The same search with another set of characters that may follow the key
// (FindLineEntry uses "= \t"). Only blanks and '=' are skipped after the key.
// With maxBytes >= 0 only that many bytes from the start are searched.
char* FindLineEntryWith(plat::HFILE file, const char* key, const char* followers, long maxBytes = -1);

// The same search for several keys in one reading of the file: values[i]
// receives the value of keys[i]'s first line. Returns how many were found.
int FindLineEntries(plat::HFILE file, const char* const* keys, int count, const char* followers,
                    long maxBytes, std::string* values);
