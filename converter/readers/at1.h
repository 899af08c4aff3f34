#pragma once
// The Adobe Type 1 reader (conversion type 6): reads a Type 1 font in its
// segmented .PFB form (or a plain file whose eexec part is one unbroken
// hexadecimal text) and delivers each character as a pentet buffer in font
// units. Widths, kerning and vertical metrics come from the font's .AFM file.
//
// The six functions below fill row 6 of the driver's reader table; their
// arguments and calling order are those of the reader contract
// (converter/core/convert_state.h).
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

// Lists the *.pfb files of the current directory, filling the available-font
// list; returns the short face name shown in the list, nullptr when no file
// is left. With first set and a full page it only looks ahead.
const char* GetAT1Font(int first);
// The selected font file's name cut at its dot, and the style from the
// font's /Weight and /ItalicAngle.
int MakeAT1Name(plat::HFILE source, char* name, std::uint16_t* pStyle);
// Reads the clear-text header, starts the eexec decryption, loads the Subrs
// and stops in front of the charstrings. *pEmSize gets the units per em.
int PrepAT1Font(plat::HFILE source, std::uint16_t* pEmSize);
// Delivers the next character: 1 with a new pentet buffer, its width and its
// key; 0 when the font has no more characters.
int ParseAT1Font(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
// Frees the Subrs and closes the font file (the driver must not close it
// again: Conv().bSourceClosedByReader is set).
void CloseAT1Font(plat::HFILE source);
// Reads widths, kern pairs and vertical metrics from the font's .AFM file.
void KernAT1Font(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// How the kern step finds the .AFM file. The application installs its
// OpenConfirm here: open fileName under the configuration key (its
// remembered directory first, then the current directory, then ask the
// user), fill *of and return the handle, or HFILE_ERROR when the user gave
// up. Without a hook the file is looked for in the current directory only.
using AT1OpenConfirmFn = plat::HFILE (*)(plat::OFSTRUCT* of, const char* fileName, const char* configKey);
void SetAT1OpenConfirm(AT1OpenConfirmFn fn);

// The configuration key the .AFM directory is remembered under.
constexpr const char* AT1_AFM_KEY = "AT1AfmFiles";
