#pragma once
// What a terminal gets of the application's words: the DOS view's paths as
// the host paths the user knows, the messages written for the windows said
// in the command line's terms, control characters escaped, and the text in
// the terminal's encoding.
#include <string>

namespace cli {

// Takes the terminal's character set from the locale's name (LC_ALL,
// LC_CTYPE, LANG); before it, and outside UTF-8, texts go out as Latin-1.
void InitTerminalEncoding();

// A text from a font file or the application: C0, DEL and C1 controls as
// \xHH (a name cannot move the cursor or send anything back), Latin-1
// letters as UTF-8 where the terminal takes UTF-8.
std::string Shown(const std::string& text);

// A DOS path as its host path (with ~ for the home directory), or the DOS
// path itself when it names no host file.
std::string HostShown(const std::string& dosPath);

// A message box or status text of the application in plain terms: its DOS
// paths as host paths, and the messages that speak of disks, floppies,
// buttons and the window said for a terminal. Status lines that only tell
// a window's user what to click next give "".
std::string Plain(const std::string& appText);

}  // namespace cli
