#pragma once
// The filter's own resources: its string table and its dialog 1 (the export
// options). Numbers and texts are the ones the filter has always shipped.
#include "platform/resources/resources.h"

// String numbers.
enum : int {
  IDS_RECORDTOOLARGE = 104,
  IDS_FILTERNAME = 120,   // not in the table: the host names the filter
  IDS_FILEPATTERN = 121,  // not in the table: the host names the pattern
  IDS_ERRORTITLE = 200,
  IDS_FILEERROR = 201,
  IDS_OPENING = 202,
  IDS_READING = 203,
  IDS_WRITING = 204,
  IDS_DISKFULL = 205,
  IDS_CONDITION = 206,
  IDS_OUTOFMEMORY = 207,
};

// Dialog 1 and its controls.
enum : int {
  IDD_SCODLOPTIONS = 1,
  IDC_SCODLTITLE = 0,
  IDC_BACKGROUNDGROUP = 50,
  IDC_WHITEBACKGROUND = 100,
  IDC_BLACKBACKGROUND = 200,
  IDC_ENDOFIMAGE = 400,
};

// The filter's string table.
const plat::res::StringTable& FilmoutStringTable();
// A dialog template of the filter; nullptr for a number that has none.
const plat::res::DialogTemplate* FilmoutDialog(int id);
