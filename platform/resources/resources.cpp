/*
 * Both lookups fetch a numbered text into the caller's string, cut to a character limit.
 */
#include "platform/resources/resources.h"

#include <algorithm>

namespace plat::res {

bool LoadString(const StringTable& table, int id, std::string* out, std::size_t maxChars) {
  out->clear();
  auto it = table.find(id);
  if (it == table.end()) return false;
  out->assign(it->second, 0, std::min(maxChars, it->second.size()));
  return true;
}

bool LoadString(const ConstStringTable& table, int id, std::string* out, std::size_t maxChars) {
  out->clear();
  const StringEntry* e = table.find(id);
  if (!e) return false;
  // substr clamps the count to the text's length, so no std::min is needed.
  out->assign(e->text.substr(0, maxChars));
  return true;
}

}  // namespace plat::res
