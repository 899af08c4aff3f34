#pragma once
// The writer's output stream: a small write-behind buffer over a platform
// file handle, opened on the handle the frame created (the stream takes the
// handle over and closes it). A short or failed write of the file puts the
// stream into its error state: the bytes still buffered are dropped and
// every later write fails without touching the file, so nothing reaches the
// file after the first failure.
#include <cstddef>
#include <cstdint>

#include "platform/files/files.h"

class SCOStream {
 public:
  SCOStream() = default;
  SCOStream(const SCOStream&) = delete;
  SCOStream& operator=(const SCOStream&) = delete;
  ~SCOStream() { Close(); }

  // Binary update mode on an open handle. False when the handle is not open.
  bool Open(plat::HFILE h);
  bool IsOpen() const { return h_ != 0; }
  bool Failed() const { return failed_; }

  // Each returns false when the bytes could not be (or will not be) written.
  bool PutByte(std::uint8_t c) {
    if (h_ && !failed_ && used_ < kBufSize) {
      buf_[used_++] = c;
      return true;
    }
    return PutByteFlushing(c);
  }
  // Four bytes, as four PutByte calls would put them.
  bool Put4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    if (h_ && !failed_ && used_ + 4 <= kBufSize) {
      buf_[used_] = a;
      buf_[used_ + 1] = b;
      buf_[used_ + 2] = c;
      buf_[used_ + 3] = d;
      used_ += 4;
      return true;
    }
    return PutByte(a) && PutByte(b) && PutByte(c) && PutByte(d);
  }
  bool Write(const void* data, std::size_t n);
  // Logical position (file position plus what is buffered); -1 on failure.
  long Tell();
  // Absolute position from the start of the file; pending bytes go first.
  bool SeekSet(long pos);
  // Writes what is buffered; false when the file took less.
  bool Flush();
  // Flushes and closes the handle; false when the bytes still buffered could
  // not be written (an earlier failure has already been seen by the writer).
  bool Close();
  // Forgets the handle without flushing or closing (the frame still owns it).
  void Detach();

 private:
  bool PutByteFlushing(std::uint8_t c);  // the buffer full, or no handle
  static constexpr std::size_t kBufSize = 4096;
  plat::HFILE h_ = 0;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::uint8_t buf_[kBufSize] = {};
};
