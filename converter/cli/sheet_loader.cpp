// kernola's side of the sample sheets: the drawing module is loaded when a
// sheet is drawn (beside the program in a build, in the private library
// directory once installed) and handed plain views of the outlines.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "converter/cli/sheet.h"
#include "converter/cli/sheet_module.h"

namespace sheet {
namespace {

std::string OwnDirectory() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, std::size_t(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

// The module's entry of that name, or null with *why said.
void* Entry(const char* name, std::string* why) {
  static void* module = [] {
    const std::string own = OwnDirectory();
    void* m = dlopen((own + "/" + kSheetModule).c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef KERNOLA_INSTALLED_SHEET_DIR
    if (!m)
      m = dlopen((own + "/" KERNOLA_INSTALLED_SHEET_DIR "/" + kSheetModule).c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return m;
  }();
  if (!module) {
    *why = std::string("the drawing module ") + kSheetModule + " cannot be loaded";
    return nullptr;
  }
  void* e = dlsym(module, name);
  if (!e) *why = std::string("the drawing module has no ") + name;
  return e;
}

}  // namespace

std::string DrawGrid(const std::string& title, double em, const std::vector<Glyph>& glyphs,
                     const std::string& png) {
  std::string why;
  auto draw = reinterpret_cast<SheetGridFn>(Entry(kSheetGridEntry, &why));
  if (!draw) return why;
  std::vector<SheetGlyphView> views;
  views.reserve(glyphs.size());
  for (const Glyph& g : glyphs) views.push_back({g.key, g.width, g.path.data(), g.path.size()});
  char answer[512] = {};
  draw(title.c_str(), em, views.data(), views.size(), png.c_str(), answer, sizeof answer);
  return answer;
}

std::string DrawText(double em, const std::vector<TextLine>& lines, const std::string& png) {
  std::string why;
  auto draw = reinterpret_cast<SheetTextFn>(Entry(kSheetTextEntry, &why));
  if (!draw) return why;
  std::vector<std::vector<SheetPlacedView>> placed(lines.size());
  std::vector<SheetLineView> views;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const Placed& p : lines[l].glyphs)
      placed[l].push_back({p.x, p.path ? p.path->data() : nullptr, p.path ? p.path->size() : 0});
    views.push_back({placed[l].data(), placed[l].size(), lines[l].advance});
  }
  char answer[512] = {};
  draw(em, views.data(), views.size(), png.c_str(), answer, sizeof answer);
  return answer;
}

}  // namespace sheet
