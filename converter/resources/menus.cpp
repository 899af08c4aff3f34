// The converter's menu and accelerator table.
#include "converter/resources/templates.h"

using plat::res::Accelerator;
using plat::res::MenuItem;
using plat::res::MenuTemplate;

namespace {

// Builds the menu bar, an Options popup beside a direct help item, and the accelerator table; both
// are made at first use and then shared by reference.
MenuItem Item(int id, const char* text, unsigned flags = 0) {
  MenuItem m;
  m.id = id;
  m.text = text;
  m.flags = flags;
  return m;
}

MenuTemplate MakeMenu() {
  MenuItem options = Item(0, "Options", plat::res::MF_POPUP);
  options.items = {
      Item(100, "Font File Info..."), Item(101, "AutoInstall"),  Item(103, "Compress Fonts"),
      Item(104, "Reinstall Fonts!"),  Item(105, "Convert All!"), Item(201, "Set Kern..."),
      Item(102, "About..."),
  };
  MenuTemplate t;
  t.id = MENU_MAIN;
  // The list copies options, so its items must be filled in before this point.
  t.items = {options, Item(200, "\bF1 Help")};
  return t;
}

}  // namespace

const MenuTemplate& ConverterMenu() {
  static const MenuTemplate menu = MakeMenu();
  return menu;
}

const std::vector<Accelerator>& ConverterAccelerators() {
  // F1 (virtual key 0x70) is help.
  static const std::vector<Accelerator> table = {{0x70, 200}};
  // Number 200 is also the help item's, so key and menu give the same command.
  return table;
}
