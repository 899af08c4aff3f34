// The profile functions over an arbitrary INI file: every section named in
// it listed and read key by key, then a key written and read back, a key
// and a section deleted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_env.h"
#include "platform/profile/profile.h"

namespace {

constexpr const char* kFile = "C:\\F.INI";

// Section names as the file's lines give them, at most a few.
std::vector<std::string> SectionNames(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < size && names.size() < 8) {
    std::size_t end = i;
    while (end < size && data[end] != '\n') ++end;
    if (end > i && data[i] == '[') {
      std::size_t close = i + 1;
      while (close < end && data[close] != ']') ++close;
      if (close < end) names.emplace_back(reinterpret_cast<const char*>(data + i + 1), close - i - 1);
    }
    i = end + 1;
  }
  return names;
}

// The NUL-separated key list of a section.
std::vector<std::string> Keys(const std::string& list) {
  std::vector<std::string> keys;
  std::size_t i = 0;
  while (i < list.size() && list[i] != '\0' && keys.size() < 64) {
    std::size_t end = list.find('\0', i);
    if (end == std::string::npos) end = list.size();
    keys.push_back(list.substr(i, end - i));
    i = end + 1;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::FreshRoot();
  fuzzing::PutInput("F.INI", data, size);
  namespace pp = plat::profile;
  std::string value;
  for (const std::string& section : SectionNames(data, size)) {
    std::string list;
    pp::GetPrivateProfileString(section.c_str(), nullptr, "", &list, 4096, kFile);
    for (const std::string& key : Keys(list)) {
      pp::GetPrivateProfileString(section.c_str(), key.c_str(), "", &value, 256, kFile);
      pp::GetPrivateProfileInt(section.c_str(), key.c_str(), 7, kFile);
    }
  }
  if (pp::WritePrivateProfileString("Fuzz", "Key", "value", kFile)) {
    pp::GetPrivateProfileString("Fuzz", "Key", "", &value, 256, kFile);
    if (value != "value") __builtin_trap();
  }
  for (const std::string& section : SectionNames(data, size)) {
    pp::WritePrivateProfileString(section.c_str(), "Key", nullptr, kFile);
    pp::WritePrivateProfileString(section.c_str(), nullptr, nullptr, kFile);
    break;
  }
  return 0;
}
