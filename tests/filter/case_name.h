#pragma once
// The filter's table cases carry their words in a `name` field; they are
// named the way every table of the tests is (tests/support/case_name.h).
#include <string>

#include "tests/support/case_name.h"

namespace filtertest {

inline auto CaseName() {
  return testsupport::CaseNamed([](const auto& c) { return std::string(c.name); });
}

}  // namespace filtertest
