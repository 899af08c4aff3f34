#pragma once
// Substitution fonts (conversion type 4): a QGL font that stands in on
// screen for a printer-resident PostScript font. Widths, glyph names (which
// decide the keys) and kern pairs come from the font's .AFM file; each
// key's outline is the character definition of a visual QGL font the user
// picks, copied unchanged. The driver receives finished tris from this
// reader instead of pentet buffers.
//
// The six functions below fill row 4 of the driver's reader table.
#include <cstdint>
#include <string>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int SUBST_CHAR_BLOCK = 2000;  // the copy of one visual definition
constexpr int SUBST_DLNAME_LEN = 40;
constexpr char SUBST_DIR_KEY[] = "AQglDir";

const char* GetAFont(int first);
int MakeAFName(plat::HFILE source, char* name, std::uint16_t* pStyle);
// Asks for the visual font (file dialog, then dialog 6), opens it and
// chooses its block; *pEmSize gets the visual font's em size.
int PrepAFont(plat::HFILE source, std::uint16_t* pEmSize);
// Delivers the next character line of the AFM: its key, its width and a
// block of the visual font's tris for it (empty when it has none).
int ParseAFont(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
void CloseAFont(plat::HFILE source);
void KernAFont(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);
// Seeks the visual font to key's definition: 1, or 0 when the key has no
// outline there.
int FindOurCharInQgl(plat::HFILE file, std::uint16_t key);

// The download file name of the last substitution (the header's
// PostScript file name is preset from it when a font is selected).
const char* AdobeDownloadName();

// What the reader needs of the application.
struct SubstHooks {
  const char* (*GetConfigData)(const char* key) = nullptr;
  bool (*SetConfigData)(const char* key, const char* value) = nullptr;
  // The file dialog on "*.qgl" ("Select Visual Font", "Use"), starting in
  // of->szPathName: 1 with the chosen file's full path in *of (the handle
  // it opened is closed again), 0 when cancelled.
  int (*ChooseVisualFont)(plat::OFSTRUCT* of) = nullptr;
  // Dialog 6: the visual font's path and the download name are shown and
  // read back on OK (1), with the "Mark as Resident" state; 0 on Cancel.
  int (*ConfirmAdobe)(std::string* visualPath, std::string* downloadName, int* resident) = nullptr;
};
void SetSubstHooks(const SubstHooks& hooks);
