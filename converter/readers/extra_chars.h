#pragma once
// Extra characters: codes of characters that have no standard glyph name.
// The i-th code added (from 0) gets the key 256 + i; at most 16 are held.
// Shared by the readers that meet such characters (readable PostScript,
// TypeDirector); a conversion starts with none.
#include <cstdint>

constexpr int MAX_EXTRA_CHARS = 16;
constexpr std::uint16_t FIRST_EXTRA_KEY = 256;

struct ExtraChars {
  std::uint16_t awExtraChars[MAX_EXTRA_CHARS] = {};
  std::uint16_t wNumExtraChars = 0;
  void Reset() { *this = ExtraChars(); }
};
ExtraChars& Extra();

// 256 + i for the first i whose code equals code; 0 when none does.
std::uint16_t FindExtraKey(std::uint16_t code);
// Appends code while fewer than 16 are held; returns 255 + the number held,
// that is the new code's key, or 271 when the list was full.
std::uint16_t AddExtraChars(std::uint16_t code);
