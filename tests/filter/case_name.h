#pragma once
// The name of a table case as GoogleTest shows it: the case's own `name`
// with every character that is not a letter or a digit made '_'.
#include <cctype>
#include <string>

namespace filtertest {

struct CaseName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string n = info.param.name;
    for (char& ch : n)
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
  }
};

}  // namespace filtertest
