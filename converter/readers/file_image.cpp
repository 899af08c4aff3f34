/*
 * Load tries to keep a whole copy of the file; ReadAt then copies from it, or seeks and reads
 * through the stored handle if no copy was made, and returns 0 before Load or after Clear.
 */
#include "converter/readers/file_image.h"

#include <cstring>

void FileImage::Load(plat::HFILE h, long limit) {
  Clear();
  h_ = h;
  const long size = plat::FileLength(h);
  if (size < 0 || size > limit) return;
  // The extra byte keeps the request above zero for an empty file.
  plat::Block b = plat::Block::Alloc(std::size_t(size) + 1);
  if (!b || plat::FileSeek(h, 0, 0) != 0 || plat::FileRead(h, b.data(), size) != size) return;
  data_ = std::move(b);
  size_ = size;
}

long FileImage::ReadAt(long pos, void* buf, long n) const {
  if (pos < 0 || n <= 0) return 0;
  if (!data_) {
    if (h_ <= 0 || plat::FileSeek(h_, pos, 0) != pos) return 0;
    long got = plat::FileRead(h_, buf, n);
    return got < 0 ? 0 : got;
  }
  if (pos >= size_) return 0;
  const long k = n < size_ - pos ? n : size_ - pos;
  std::memcpy(buf, data_.data() + pos, std::size_t(k));
  return k;
}

void FileImage::Clear() {
  data_.Free();
  size_ = 0;
  h_ = 0;
}
