#include "filter/scodl/messages.h"

#include <cstdio>
#include <string>

#include "filter/resources/filmout_resources.h"
#include "filter/scodl/scodl.h"
#include "platform/ui/ui.h"

const char szFileName[] = "expscodl.c";

namespace {

std::string Str(int id, std::size_t maxChars = 255) {
  std::string s;
  plat::res::LoadString(FilmoutStringTable(), id, &s, maxChars);
  return s;
}

void Show(const std::string& text, const std::string& title) {
  plat::ui::MessageBeep(plat::ui::MB_ICONEXCLAMATION);
  plat::ui::MessageBox(gSCODL.hOwner, text, title,
                       plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_SYSTEMMODAL);
}

}  // namespace

void ERRStandardErrorMessage(int nStringID) { Show(Str(nStringID, 128), Str(IDS_ERRORTITLE)); }

void ERRFileIOErrorMessage(int nError, const char* /*lpszFilename*/) {
  std::string text;
  if (nError == ERR_DISKFULL) {
    text = Str(IDS_DISKFULL);
  } else if (nError >= ERR_OPENING && nError <= ERR_WRITING) {
    // The table's text has a single %s: substitute it here rather than hand
    // a resource string to a formatting routine.
    text = Str(IDS_FILEERROR);
    std::string what = Str(IDS_OPENING + (nError - ERR_OPENING));
    std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, what);
  }
  Show(text, Str(IDS_ERRORTITLE));
}

void ERROutOfMemoryMessage(int nError, const char* lpszFilename, int nLineNumber) {
  std::string unit = lpszFilename ? lpszFilename : "";
  std::size_t dot = unit.find('.');
  if (dot != std::string::npos) unit.resize(dot);
  // The title's pattern comes from the table; its "%4.4d" and "%s" fields are
  // filled here in order, so the table text never acts as a format itself.
  const std::string pattern = Str(IDS_CONDITION);
  const int numbers[2] = {nError, nLineNumber};
  int nextNumber = 0;
  std::string title;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 5, "%4.4d") == 0 && nextNumber < 2) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%4.4d", numbers[nextNumber++]);
      title += digits;
      i += 4;
    } else if (pattern.compare(i, 2, "%s") == 0) {
      title += unit;
      i += 1;
    } else {
      title += pattern[i];
    }
  }
  if (title.size() > 40) title.resize(40);
  Show(Str(IDS_OUTOFMEMORY), title);
}
