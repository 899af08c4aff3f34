#pragma once
// Export options: the options dialog (dialog 1 of the filter's resources)
// or the host's batch store, and the options word they give.
#include <cstdint>

#include "platform/ui/ui.h"

// Options word: bit 0 write the end-of-image record; the rest 200 black
// background, 100 white background.
enum : std::int16_t {
  OPT_ENDOFIMAGE = 1,
  OPT_BLACKBACKGROUND = 200,
  OPT_WHITEBACKGROUND = 100,
};

// The private message the dialog treats as a command.
constexpr unsigned SCD_PRIVATECOMMAND = 0x4003;

struct SCODLOptionsS {
  // The host's batch store exchanges 20 words; the first is the options word.
  std::int16_t anDlgValues[20] = {};
  void Reset() { *this = SCODLOptionsS(); }
};
extern SCODLOptionsS gOptions;

// Dialog procedure of dialog 1.
std::intptr_t DlgSCDSelect(plat::ui::HWND hDlg, unsigned msg, std::uintptr_t mp1, std::intptr_t mp2);
