#pragma once
// Names of table cases as GoogleTest and CTest show them: the case's index
// (so names stay unique), then words that describe the case, every run of
// characters other than letters and digits made one '_', cut to 48.
#include <cctype>
#include <string>

namespace testsupport {

inline std::string CaseWords(std::string words) {
  std::string out;
  for (char ch : words) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      out += ch;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
    if (out.size() >= 48) break;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// INSTANTIATE_TEST_SUITE_P(..., CaseNamed([](const Case& c) { return words; }))
template <typename Describe>
auto CaseNamed(Describe describe) {
  return [describe](const auto& info) {
    std::string words = CaseWords(describe(info.param));
    return std::to_string(info.index) + (words.empty() ? "" : "_" + words);
  };
}

// Text of a field that may be null.
inline std::string OrNone(const char* s) { return s ? s : "none"; }

}  // namespace testsupport
