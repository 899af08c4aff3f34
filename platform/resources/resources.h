#pragma once
// Resources as data: string tables, dialog templates and menus. Every text a
// user sees comes from them, with its number and exact words; every UI
// backend draws the same templates.
#include <map>
#include <string>
#include <vector>

namespace plat::res {

using StringTable = std::map<int, std::string>;

// Copies string `id` into *out, cut to at most `maxChars` characters.
// False (and *out empty) when the table has no such string.
bool LoadString(const StringTable& table, int id, std::string* out, std::size_t maxChars = 255);

}  // namespace plat::res
