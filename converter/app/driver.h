#pragma once
// The conversion driver: the table of the ten conversion types, the listing
// of a type's fonts, the switch between types, the selection of one font and
// the conversion of one font. The driver knows no format: it reaches each
// reader and exporter through its row of the table.
#include <cstdint>

#include "converter/app/paths.h"
#include "converter/core/convert_state.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

struct FormatInfo {
  int nListNameId;    // string resource 100 + type
  const char* szKey;  // kernola.ini key of the type's source directory
  const char* szPattern;
};
const FormatInfo& Format(int type);

// The rows of the function tables. Types 0-7 read a foreign format
// (ReaderRows()[type]), types 8 and 9 export a QGL font
// (ExporterRows()[type - 8]). A row whose functions are missing belongs to a
// format that is not part of this build.
ReaderRow* ReaderRows();
ExporterRow* ExporterRows();
// Puts the rows of the readers and exporters of this build back (tests may
// install their own rows).
void ResetFormatTable();
bool TypeAvailable(int type);

// The few format calls the application makes outside the rows: the QGL
// reader's style union and block selection (for types 8 and 9) and the
// substitution reader's download file name. Missing in a build without
// those formats.
struct FormatHooks {
  std::int16_t (*SetWeight)(plat::HFILE qgl) = nullptr;
  int (*RedoFileParams)(int nFont, int iSlot, plat::HFILE qgl) = nullptr;
  const char* (*DownloadName)() = nullptr;
};
FormatHooks& Hooks();
// "%s conversion is not available in this build." for a type.
std::string NotAvailableText(int type);

// The conversion-type list shows types 0-6, 8 and 9 (type 7 is never offered).
int TypeFromListPosition(int position);
int ListPositionFromType(int type);

void FillFontListBox(plat::ui::HWND w, int reset);
// Lists, from the current directory, only the font file of that name (its
// 8.3 name), as a page of its own: a font asked for by name is reached
// without paging through the fonts before it. Its index in the list, or -1
// when the directory holds no such file of the type.
int ListNamedFont(plat::ui::HWND w, const char* fileName);
void NextFontType(plat::ui::HWND w, int* pType, int init);
int DisplayFontData(plat::ui::HWND w);
// Opens file for reading: the directory stored under key, then the current
// directory, then the file dialog. Stores the directory it was found in
// under key (when key is not empty). Returns the handle or 0.
plat::HFILE OpenConfirm(plat::ui::HWND w, plat::OFSTRUCT* of, const char* file, const char* key);
int Convert(plat::ui::HWND w, int iFont);
// A file a reader needs beside the font (its .AFM), found as OpenConfirm
// finds it. One the conversion has to go without is recorded in
// App().szMissingCompanions, so that a batch, where the messages are
// silent, can still say which fonts went without it. HFILE_ERROR then.
plat::HFILE OpenCompanion(plat::OFSTRUCT* of, const char* fileName, const char* configKey);

// The kern tolerance defaults (applied when a conversion starts and when
// "Set Kern..." opens).
void ApplyKernDefaults(plat::ui::HWND w);
// Chooses and shows the destination directory.
void UseOrnagrafDir(plat::ui::HWND w, bool autoInstall);
// The main window's reset and the read-back of its fields.
void InitMainState(plat::ui::HWND w);
void GetDataFromControls(plat::ui::HWND w);
