#include "filter/resources/filmout_resources.h"

const plat::res::StringTable& FilmoutStringTable() {
  static const plat::res::StringTable table = {
      {IDS_RECORDTOOLARGE, "Record is larger than SCODL maximum record size."},
      {IDS_ERRORTITLE, "SCODL Export Filter Error"},
      {IDS_FILEERROR, "Error %s file."},
      {IDS_OPENING, "opening"},
      {IDS_READING, "reading"},
      {IDS_WRITING, "writing"},
      {IDS_DISKFULL, "Not enough disk space to save file."},
      {IDS_CONDITION, "Condition #%4.4d-%s-%4.4d"},
      {IDS_OUTOFMEMORY, "Out of memory.  Please close other applications."},
  };
  return table;
}
