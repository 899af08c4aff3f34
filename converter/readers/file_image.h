#pragma once
// A whole source file in memory, for the readers that read one record after
// another at positions of their own (the Bitstream, NimbusQ and DigiFont
// outlines, the visual font of a substitution): the reads come from here
// instead of a seek and a read of the file system each. A file larger than
// the limit, or one that cannot be read whole, is read from the file as
// before; either way a read past the end comes back short.
#include <cstddef>

#include "platform/files/files.h"
#include "platform/memory/block.h"

class FileImage {
 public:
  static constexpr long kLimit = 4L << 20;

  // Takes the file behind h (its position is left at its end, or where
  // the read stopped). Without an image the reads go to h, which must stay
  // open while they are made.
  void Load(plat::HFILE h, long limit = kLimit);
  // Copies up to n bytes from pos into buf; the number copied.
  long ReadAt(long pos, void* buf, long n) const;
  void Clear();
  bool loaded() const { return bool(data_); }

 private:
  plat::HFILE h_ = 0;
  plat::Block data_;
  long size_ = 0;
};
