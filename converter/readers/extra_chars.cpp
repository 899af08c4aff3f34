/*
 * Keeps one program-wide list of character codes whose place in it fixes their key; AddExtraChars
 * does not look for duplicates, so callers try FindExtraKey first.
 */
#include "converter/readers/extra_chars.h"

ExtraChars& Extra() {
  static ExtraChars extra;
  return extra;
}

std::uint16_t FindExtraKey(std::uint16_t code) {
  const ExtraChars& e = Extra();
  for (int i = 0; i < e.wNumExtraChars && i < MAX_EXTRA_CHARS; ++i)
    if (e.awExtraChars[i] == code) return std::uint16_t(FIRST_EXTRA_KEY + i);
  return 0;
}

std::uint16_t AddExtraChars(std::uint16_t code) {
  ExtraChars& e = Extra();
  if (e.wNumExtraChars < MAX_EXTRA_CHARS) e.awExtraChars[e.wNumExtraChars++] = code;
  return std::uint16_t(255 + e.wNumExtraChars);
}
