#pragma once
// The converter's dialog templates (1-9), its menu (1) and its accelerator
// table (F1 for help). Dialog 1 is the main window.
#include <string>
#include <vector>

#include "platform/resources/resources.h"

enum : int {
  DLG_MAIN = 1,
  DLG_FILEOPEN = 2,
  DLG_FONTPROPS = 3,
  DLG_ABOUT = 4,
  DLG_NEWDIR = 5,
  DLG_SUBSTITUTION = 6,
  DLG_KERN = 7,
  DLG_SELECTFONT = 8,
  DLG_CHANGENAME = 9,
};
constexpr int MENU_MAIN = 1;

// The template of a dialog; nullptr for a number that has none.
const plat::res::DialogTemplate* ConverterDialog(int id);
const plat::res::MenuTemplate& ConverterMenu();
const std::vector<plat::res::Accelerator>& ConverterAccelerators();

// The text shown when a conversion type's reader or writer is not part of
// this build: formatted with the type's list name.
extern const char* const kNotAvailableFormat;
