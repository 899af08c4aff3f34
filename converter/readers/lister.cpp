/*
 * Advances a reader's directory search by one file and checks the shared font count around that
 * step; storing the file and raising the count are left to the caller.
 */
#include "converter/readers/lister.h"

#include "converter/core/convert_state.h"

ListedStep NextListedFile(plat::dosfs::DirSearch& search, int first, const char* pattern,
                          plat::dosfs::FindData* fd) {
  ConvertState& c = Conv();
  if (first && c.nNumAvailFonts >= MAX_AVAIL_FONTS) {
    plat::dosfs::DirSearch probe = search;
    return probe.Next(fd) ? ListedStep::PageFull : ListedStep::End;
  }
  bool more;
  if (first) {
    c.nNumAvailFonts = 0;
    more = search.First(ListPattern(pattern), 0, fd);
  } else {
    more = search.Next(fd);
  }
  // The count becomes the caller's array index, so it must lie below MAX_AVAIL_FONTS.
  if (!more || c.nNumAvailFonts < 0 || c.nNumAvailFonts >= MAX_AVAIL_FONTS) return ListedStep::End;
  return ListedStep::Next;
}
