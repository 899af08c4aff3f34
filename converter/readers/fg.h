#pragma once
// The readable PostScript reader (conversion type 2): fonts that come as an
// .AFM metrics file (what the user picks) and a .PFA file of the same base
// name whose character outlines are written in clear text, one character a
// line, as hexadecimal strings of a compact byte code. Four flavours are
// told apart by words in the .PFA header: 0 (Fontographer, or nothing
// known) and 3 (Fog and NQ, with coordinate tables) are decoded here,
// 1 (Bitstream) and 2 (IKARUS) by the URW decoder (urw.h).
//
// The six functions fill row 2 of the driver's reader table; their
// arguments and calling order are those of the reader contract
// (converter/core/convert_state.h). The source they are given is the .AFM.
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

// Lists the *.afm files of the current directory: FamilyName as the short
// name, FontName as the face name and the text shown.
const char* GetFGFont(int first);
// FamilyName shortened to 8 characters; the style from Weight and
// ItalicAngle. Always 1.
int MakeFGName(plat::HFILE source, char* name, std::uint16_t* pStyle);
// Opens the .PFA, reads its header (flavour, FontMatrix) and the glyph
// names of the AFM file. *pEmSize gets 512.
int PrepFG(plat::HFILE source, std::uint16_t* pEmSize);
// Delivers the next character of the .PFA: 1 with a new pentet buffer in
// 512 units, its width and its key; 0 at the end of the file.
int ParseFG(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
// Does nothing: the .PFA stays open for the kern step.
void CloseFG(plat::HFILE source);
// Widths and kern pairs from the AFM (512 units); then the .PFA is closed
// and the glyph-name table freed.
void KernFG(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// How the preparation finds the .PFA file: the application installs its
// OpenConfirm (the remembered directory under configKey, then the current
// directory, then the user). Returns the handle or HFILE_ERROR. Without a
// hook the file is looked for in the current directory only.
using FGOpenConfirmFn = plat::HFILE (*)(plat::OFSTRUCT* of, const char* fileName, const char* configKey);
void SetFGOpenConfirm(FGOpenConfirmFn fn);

// The configuration key the .PFA directory is remembered under.
constexpr const char* FG_PFA_KEY = "FGPfaFiles";
