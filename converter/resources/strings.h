#pragma once
// The converter's string table: every text kernola shows, by its number.
#include "platform/resources/resources.h"

const plat::res::ConstStringTable& ConverterStrings();

// The numbers of the messages the application and the font core show, by
// what they say. Numbers without a text of their own (problem boxes shown
// through "got problem #%d") are here too. The readers and writers keep
// their own names for theirs.
namespace msg {
enum : int {
  CANT_OPEN_QGL = 3,           // "Can't open the .QGL file. Check your disks."
  PROBLEM_CANT_OPEN = 4,       // no text: a QGL file a dialog cannot open
  TOO_MANY_FILES = 5,          // "too many files;some not shown"
  ILLEGAL_FILE_NAME = 6,       // "illegal file name"
  FONT_EXISTS = 7,             // "Font exists; overwrite?"
  FILE_NOT_FOUND = 8,          // "file not found"
  PROGRAM_NAME = 20,           // "Kernola"
  ELEMENT_TOO_LARGE = 22,      // "The character '%c' in this font contains graphic elements ..."
  FONT_NOT_IN_DIRECTORY = 23,  // "The required font %s is not in this directory. ..."
  CANT_ESTABLISH_CONFIG = 27,  // "Can't establish a config file. Please check your disks."
  CANT_READ_CONFIG = 30,       // "Can't read the config file; reason unknown."
  PROBLEM_NO_MEMORY = 34,      // no text: no memory to move the rest of a QGL file
  SELECT_A_FONT = 35,          // "Before converting, you must select a font from the list."
  NO_SYNTHETIC_NAME = 36,      // "Can't make a synthetic name for this font."
  ENTRY_INVALID = 37,          // "Your entry %s is invalid. Please correct it."
  PROBLEM_NO_FONT_DATA = 39,   // no text: "Convert" with a font whose data could not be shown
  HERE_IS_THE_FONT_DATA = 40,  // "Here is the font data. ..."
  TOO_MANY_NODES = 50,         // "The character %c has too many nodes. ..."
  FONT_NOT_FOUND = 52,         // "The font %s was not found. Not installed."
  DISK_FULL = 53,              // "The destination disk is full; conversion aborted."
  NEEDS_QGL_EXTENSION = 54,    // "Ornagraf font files must have a .QGL extension."
  NAME_HAS_SPACES = 55,        // "The Ornagraf name should not have embedded spaces. ..."
  NAME_MISSING = 56,           // "You must enter a Ornagraf font name. ..."
  REGISTERED_CHAR = 57,        // "registered the char %c (%d)"
  SAVED_NEW_FONT = 58,         // "saved new font in %s"
  NO_FONTS_FOUND = 59,         // "no fonts of that type found"
  FONTS_FOUND = 60,            // "%d fonts found"
  CONVERT_ALL_WARNING = 65,    // "All fonts listed will be converted. ..."
  ALREADY_RUNNING = 68,        // "KERNOLA is already running. ..."
  WARNING_TITLE = 70,          // "KERNOLA Warning"
  GOT_PROBLEM = 71,            // "got problem #%d"
  OPEN_BUTTON = 73,            // "Open"
  SELECT_FONT_FILE = 74,       // "Select Font File"
  USE_BUTTON = 75,             // "Use"
  SELECT_FILE = 76,            // "Select File"
  SELECT_NEW_DIRECTORY = 77,   // "Select New Working Directory"
  STYLE_NORMAL_TEXT = 88,      // " [Normal]"
  STYLE_BOLD_TEXT = 89,        // " [Bold]"
  STYLE_ITALIC_TEXT = 90,      // " [Italic]"
  STYLE_BOLDITALIC_TEXT = 91,  // " [BoldItalic]"
  CONVERSION_ABORTED = 93,     // "Font conversion aborted."
  FIRST_TYPE_NAME = 100,       // the list name of type t is FIRST_TYPE_NAME + t
  NIMBUSQ_TYPE_NAME = 107,     // "NimbusQ": never offered in the type list
  LAST_TYPE_NAME = 109,
  FONT_TOO_COMPLICATED = 111,   // "The font is too complicated to convert. ..."
  POSTSCRIPT_NAME_LABEL = 117,  // "PostScript FontName:"
  ORNAGRAF_NAME_LABEL = 118,    // "Ornagraf Name:"
  FONT_INFO_ONLY_QGL = 121,     // "Font file info is only used for tavix fonts."
  FIRST_NAME_USED = 122,        // "Can't use the first filename. Already used."
  SECOND_NAME_USED = 123,       // "Can't use the second filename. Already used."
  NEEDS_PFB_EXTENSION = 124,    // "Adobe font files must have a .PFB extension."
  NOT_INSTALLED = 140,          // "Can't write %s; the font is saved but not installed there."
  ALREADY_WRITTEN = 141,        // "%s was already written by this batch; ..."
};
}  // namespace msg
