#pragma once
// The converter's own dialogs: the file and directory dialogs (2 and 5), the
// font properties, kern and font selection dialogs (3, 7, 8), the about box
// (4) and the name-collision dialog (9), with the name rules around them.
#include <cstdint>
#include <string>
#include <vector>

#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

// ---- file and directory dialogs -----------------------------------------------

// Lets the user pick an existing file and opens it for reading: 1 with the
// handle in *pHandle and the full path in of, 0 when cancelled. Starts in the
// directory of of->szPathName when that is set. *patterns gets the pattern
// list in force when the dialog closed.
int DlgOpen(plat::ui::HWND owner, plat::OFSTRUCT* of, plat::HFILE* pHandle, std::string* patterns,
            const std::string& buttonText, const std::string& title);
// Lets the user move to another directory: the chosen directory followed by
// the pattern list (at most 80 characters); on cancel the starting one,
// which is then current again.
std::string DlgNewDir(plat::ui::HWND owner, const std::string& title, const std::string& patterns);

// The lists' capacity: more matching files than this get message 5.
constexpr int FILE_LIST_CAPACITY = 512;
// Splits a pattern list at ',', ';' and blanks.
std::vector<std::string> SplitPatterns(const std::string& patterns);
// The extension of the first pattern (".PFB" of "*.pfb;*.pfa"), "" when none.
std::string FirstPatternExtension(const std::string& patterns);

// ---- font properties, selection, kern ------------------------------------------

// Reads the 256-byte header at *pPosition: 0 when its block length is 0 (the
// last block) or it cannot be read whole, else 1 with *pPosition advanced.
int GetFont(plat::HFILE file, QGLHEADER* header, std::uint32_t* pPosition);
// The headers of every block of a QGL file as GetFont walks them, the last
// one included (dialog 8 and the Type 1 batch). A damaged chain ends at the
// first header that cannot be read, and after 4096 blocks.
std::vector<QGLHEADER> BlockHeaders(plat::HFILE file);
void InitFontPropDlg(plat::ui::HWND owner);
int RunFontPropDlg(const std::string& path);
// Dialog 8 on the QGL file at path; sets nFontNumInFile, szNewFontTypeName
// and bCancelPressed. Returns 1 on OK.
// Given the file already open for reading (open), the dialog reads its
// blocks from that handle and leaves it open.
int RunSelectFont(plat::ui::HWND owner, const std::string& path, plat::HFILE open = plat::HFILE_ERROR);
// The output name for block style: the first 8 characters of the file-name
// field with the style letter in place of the first dot (or of the last of
// them), then ".otl" or ".pfb".
std::string SelectFontOutputName(const std::string& field, std::uint16_t style, bool otl);
int RunPreferences(plat::ui::HWND owner);
void RunAbout(plat::ui::HWND owner);

char StyleLetter(std::uint16_t style);
std::string StyleText(std::uint16_t style);

// ---- substitution fonts --------------------------------------------------------

// Dialog 6: shows the visual font's path and the download name; on OK (1)
// reads both back with the "Mark as Resident" state. 0 on Cancel.
int RunAdobeDlg(plat::ui::HWND owner, std::string* visualPath, std::string* downloadName, int* resident);

// ---- names ---------------------------------------------------------------------

// 1 when the main window's names may be used; 0 after showing why not (the
// problem argument then holds the text read last, for message 37).
int VerifyEntries(plat::ui::HWND w);
// The collision check of the Type 1 batch over the listed files.
void RunCheckFontName(plat::ui::HWND w);
void RunChangeFontName(plat::ui::HWND owner);
// The type 9 batch's output name for font number n of a file (0 first).
std::string BatchOutputName(const std::string& field, std::uint16_t style, bool first);
