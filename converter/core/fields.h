#pragma once
// Names copied into the fixed character fields of the converter's records.
#include <cstddef>
#include <cstring>

// At most maxChars characters of src into dest (which holds maxChars + 1),
// always terminated; src is not read past maxChars characters.
inline void CopyCut(char* dest, const char* src, std::size_t maxChars) {
  const std::size_t n = strnlen(src, maxChars);
  std::memcpy(dest, src, n);
  dest[n] = '\0';
}

// A file name up to its first dot, cut like CopyCut.
inline void BaseName(char* dest, const char* file, std::size_t maxChars) {
  CopyCut(dest, file, maxChars);
  if (char* dot = std::strchr(dest, '.')) *dot = '\0';
}
