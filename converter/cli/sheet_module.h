#pragma once
// The seam between kernola and the module that draws its sample sheets
// (libkernola_sheet.so): cairo and fontconfig are loaded only when a sheet
// is drawn, so no other run of the program pays for them. Plain views of
// the outlines cross it; the module's answer is "" or why the PNG could
// not be written.
#include <cstddef>

#include "converter/cli/sheet.h"

extern "C" {

struct SheetGlyphView {
  int key;
  double width;
  const sheet::Seg* segs;
  std::size_t count;
};
struct SheetPlacedView {
  double x;
  const sheet::Seg* segs;
  std::size_t count;
};
struct SheetLineView {
  const SheetPlacedView* glyphs;
  std::size_t count;
  double advance;
};

// Both write their answer into why (why[0] == 0: the PNG was written).
using SheetGridFn = void (*)(const char* title, double em, const SheetGlyphView* glyphs, std::size_t count,
                             const char* png, char* why, std::size_t whySize);
using SheetTextFn = void (*)(double em, const SheetLineView* lines, std::size_t count, const char* png,
                             char* why, std::size_t whySize);
}

// The module's file name, and its entries' names.
constexpr char kSheetModule[] = "libkernola_sheet.so";
constexpr char kSheetGridEntry[] = "kernola_sheet_grid";
constexpr char kSheetTextEntry[] = "kernola_sheet_text";
