// LIBRARYDIALOG: the library's own dialogs, run modally for the writer.
#include "filter/resources/filmout_resources.h"
#include "filter/frame/frame.h"

int LIBRARYDIALOG(HWNDEXP hOwner, const plat::ui::DialogProc& lpDialogProc, int nDialog) {
  const plat::res::DialogTemplate* t = FilmoutDialog(nDialog);
  if (!t) return -1;
  return plat::ui::DialogBox(*t, hOwner, lpDialogProc);
}
