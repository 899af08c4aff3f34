/*
 * Gathers small writes in buf_ and passes them on when the buffer is full, before a seek, on Flush
 * and at Close. Flush alone sets failed_, which stays set until Open succeeds or Detach runs. A
 * zero h_ means closed.
 */
#include "filter/scodl/stream.h"

#include <cstring>

bool SCOStream::Open(plat::HFILE h) {
  // Comes first, since replacing h_ would lose the earlier handle and its buffered bytes.
  Close();
  if (h <= 0 || plat::FileTell(h) < 0) return false;
  h_ = h;
  failed_ = false;
  used_ = 0;
  return true;
}

bool SCOStream::Flush() {
  if (!h_ || failed_) return false;
  if (used_ == 0) return true;
  long n = plat::FileWrite(h_, buf_, long(used_));
  if (n != long(used_)) {
    failed_ = true;
    used_ = 0;
    return false;
  }
  used_ = 0;
  return true;
}

bool SCOStream::PutByteFlushing(std::uint8_t c) {
  if (!h_ || failed_) return false;
  // Byte 4096 fills the buffer; byte 4097 is what sends it.
  if (used_ == kBufSize && !Flush()) return false;
  buf_[used_++] = c;
  return true;
}

bool SCOStream::Write(const void* data, std::size_t n) {
  if (!h_ || failed_) return false;
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    if (used_ == kBufSize && !Flush()) return false;
    // With 4090 bytes buffered, a write of 10 copies 6, flushes, then copies 4.
    std::size_t take = kBufSize - used_;
    if (take > n) take = n;
    std::memcpy(buf_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
  }
  return true;
}

long SCOStream::Tell() {
  if (!h_) return -1;
  long pos = plat::FileTell(h_);
  if (pos < 0) return -1;
  return pos + long(used_);
}

bool SCOStream::SeekSet(long pos) {
  if (!h_) return false;
  // After a failure nothing is buffered and nothing more will be written,
  // but moving is still possible.
  if (!failed_ && !Flush()) return false;
  return plat::FileSeek(h_, pos, 0) == pos;
}

bool SCOStream::Close() {
  if (!h_) return true;
  // A stream that failed earlier has nothing left to lose here.
  bool ok = failed_ || Flush();
  plat::FileClose(h_);
  // failed_ is kept, so Failed() still answers after closing.
  h_ = 0;
  used_ = 0;
  return ok;
}

void SCOStream::Detach() {
  h_ = 0;
  used_ = 0;
  failed_ = false;
}
