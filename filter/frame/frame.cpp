#include "filter/frame/frame.h"

#include <cctype>
#include <new>
#include <string>

#include "platform/profile/profile.h"

FrameS gFrame;

const MATRIX MIDENTITYMATRIX = {0x10000, 0, 0, 0, 0x10000, 0};

void FrameS::Reset() {
  // Every field back to its load value; the contexts' pointers to this record
  // are set up again by the constructor.
  this->~FrameS();
  new (this) FrameS();
}

void RAPDB(const char* /*message*/, long /*number*/) {}

void TVXFLIPRECTWIN(RECT* r) {
  const std::int16_t t = r->top;
  r->top = r->bottom;
  r->bottom = t;
}

namespace {

// Copies `s` into a fixed field of `size` bytes, cut to size - 1 characters.
void CopyField(char* field, std::size_t size, const std::string& s) {
  const std::size_t n = s.size() < size - 1 ? s.size() : size - 1;
  s.copy(field, n);
  field[n] = '\0';
}

}  // namespace

void GETINIPATH() {
  constexpr std::size_t kSize = sizeof gFrame.SZVREMOINITFILE;  // 260
  std::string path = "ORNAGRAF.INI";
  std::string dir;
  plat::profile::GetProfileString("Ornagraf", "Dir", "", &dir, static_cast<int>(kSize));
  if (!dir.empty()) {
    if (dir.back() != '\\') dir += '\\';
    if (dir.size() > kSize - 1) dir.resize(kSize - 1);
    path = dir + path;
    if (path.size() > kSize - 1) path.resize(kSize - 1);
  }
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CopyField(gFrame.SZVREMOINITFILE, kSize, path);
}
