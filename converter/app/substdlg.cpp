// Dialog 6, "Confirm Adobe Font Approximation": the visual font and the
// download file name of a substitution font, and whether the font is
// resident in the printer.
#include "converter/app/dialogs.h"
#include "converter/app/winctl.h"
#include "converter/resources/templates.h"

namespace {

enum : int { IDA_RESIDENT = 25, IDA_VISUAL = 28, IDA_DOWNLOAD = 30 };
constexpr int kVisualChars = 80;
constexpr int kDownloadChars = 40;

class DlgFnAdobe : public ctl::Handler {
 public:
  std::string visual, download;
  bool resident = false;

  void OnInit(plat::ui::HWND w) override {
    ctl::SetText(w, IDA_VISUAL, visual);
    ctl::SetText(w, IDA_DOWNLOAD, download);
    ctl::Check(w, IDA_RESIDENT, false);
  }
  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if (n != ctl::Notify::Clicked) return;
    if (id == plat::ui::IDOK) {
      visual = ctl::Text(w, IDA_VISUAL, kVisualChars + 1);
      download = ctl::Text(w, IDA_DOWNLOAD, kDownloadChars + 1);
      resident = ctl::Checked(w, IDA_RESIDENT);
      ctl::End(w, 1);
    } else if (id == plat::ui::IDCANCEL) {
      ctl::End(w, 0);
    }
  }
};

}  // namespace

int RunAdobeDlg(plat::ui::HWND owner, std::string* visualPath, std::string* downloadName, int* resident) {
  DlgFnAdobe d;
  d.visual = *visualPath;
  d.download = *downloadName;
  if (ctl::RunDialog(DLG_SUBSTITUTION, owner, d) != 1) return 0;
  *visualPath = d.visual;
  *downloadName = d.download;
  *resident = d.resident ? 1 : 0;
  return 1;
}
