#pragma once
// Looking inside a QGL font file from the command line: the facts of each
// block, the list of its characters and a sample sheet of its glyphs. These
// read the file with the converter's own QGL reader and never write it.
#include <string>

#include "converter/cli/options.h"

namespace cli {

// The counted facts of block `block` of a QGL file, as indented
// "name=value" lines: glyphs, kern pairs, units per em, encoding and the
// block's size. False (after a line saying why, on standard error) when
// the block cannot be read whole.
bool PrintBlockFacts(const std::string& hostPath, int block);

// kernola glyphs FILE.QGL [--block N]: key, glyph name, advance width and
// point count of every character of the block, one line each.
int RunGlyphs(const Options& o);

// kernola preview FILE.QGL [--block N] [--text TEXT] -o SHEET.PNG: every
// glyph in a grid with its key, or the text set with the font's widths and
// kern pairs.
int RunPreview(const Options& o);

}  // namespace cli
