#pragma once
// The writer's message boxes: a warning beep, then a system-modal box with
// an exclamation icon; titles and texts come from the filter's string table.

// nError of ERRFileIOErrorMessage.
enum : int {
  ERR_DISKFULL = 0,
  ERR_OPENING = 1,
  ERR_READING = 2,
  ERR_WRITING = 3,
};

// Condition number and line reported when a level-3 node array cannot be had.
constexpr int ERR_NODEARRAY_CONDITION = 1000;
constexpr int ERR_NODEARRAY_LINE = 508;

// The writer's source unit, named in condition titles (cut at its first dot).
extern const char szFileName[];

// String nStringID under the error title.
void ERRStandardErrorMessage(int nStringID);
// nError 0: not enough disk space; 1 to 3: "Error <opening|reading|writing>
// file."; the file name is not shown.
void ERRFileIOErrorMessage(int nError, const char* lpszFilename);
// "Out of memory." under the title "Condition #<nError>-<unit>-<line>".
void ERROutOfMemoryMessage(int nError, const char* lpszFilename, int nLineNumber);
