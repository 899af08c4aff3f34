#pragma once
// An int appended in decimal, as "%d" writes it: for the text the converter
// writes a number at a time (messages, AFM metric and kern lines).
#include <cstddef>
#include <string>

inline void AppendDecimal(std::string* out, int v) {
  char digits[12];
  int n = 0;
  unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
  do {
    digits[n++] = char('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) digits[n++] = '-';
  const std::size_t at = out->size();
  out->resize(at + std::size_t(n));
  char* p = &(*out)[at];
  while (n) *p++ = digits[--n];
}
