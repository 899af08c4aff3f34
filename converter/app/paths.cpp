// Paths and names: the parts of a DOS path, and the rules that keep a file
// name a name in its directory.
#include "converter/app/paths.h"

#include <cstring>

// The cut keeps the separator with the directory, so DirectoryOf(p) + FileNameOf(p) gives p back:
// "C:A.QGL" splits into "C:" and "A.QGL".
std::string DirectoryOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void ReplaceSpaces(char* text) {
  for (; *text; ++text)
    if (*text == ' ') *text = '_';
}

namespace {

bool FileNameCharacterAllowed(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and refused as
  // control characters.
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u != 0x7F && !std::strchr("\\/:*?\"<>|+,;=[] ", c);
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (!FileNameCharacterAllowed(c)) return false;
  return true;
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (!FileNameCharacterAllowed(c)) c = '_';
    // Compares with the output, not the input, so a replaced dot ends the run: "A...B" becomes
    // "A._.B".
    if (c == '.' && !out.empty() && out.back() == '.') c = '_';
    out += c;
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  // An empty name stays empty, which IsPlainFileName refuses.
  return out;
}
