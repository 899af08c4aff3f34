#pragma once
// The listing step the readers whose list is one file pattern share: the
// directory search that fills the available-font list page by page.
#include "platform/dosfs/dosfs.h"

enum class ListedStep {
  Next,      // *fd is the next file to list
  PageFull,  // asked to start on a full page: another file is there
  End,       // no file left (or the page is full)
};

// With first set and a full page it only looks ahead, leaving the search
// as it was; otherwise the search of pattern begins (first, the list made
// empty) or goes on.
ListedStep NextListedFile(plat::dosfs::DirSearch& search, int first, const char* pattern,
                          plat::dosfs::FindData* fd);
