#pragma once
// The Windows profile functions with Windows 3.1 semantics over INI files in
// the DOS view: sections and keys match case-insensitively; a null key reads
// the section's keys (each followed by a NUL, the list by a second NUL) or,
// when writing, deletes the section; a null value deletes the key.
// WIN.INI lives in the Windows directory C:\WINDOWS; a private profile file
// named without a directory lives there too.
#include <string>
#include <utility>
#include <vector>

namespace plat::profile {

std::string WindowsDirectory();  // "C:\WINDOWS"
std::string SystemDirectory();   // "C:\WINDOWS\SYSTEM"

// Copies the value (or the key list) into *out, cut to maxChars - 1
// characters as the platform does; returns the number of characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, std::string* out,
                            int maxChars, const char* file);
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
// The value read as a leading decimal number; defaultValue when the key is
// missing, 0 when it holds no number.
unsigned GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// The key lines of the first section of that name in a private profile
// file, in the file's order: each key's name and value as the functions
// above read them (trimmed, not cut). Empty when there is no such section.
std::vector<std::pair<std::string, std::string>> GetPrivateProfileSectionKeys(const char* section,
                                                                              const char* file);

// The same on WIN.INI.
int GetProfileString(const char* section, const char* key, const char* defaultValue, std::string* out,
                     int maxChars);
bool WriteProfileString(const char* section, const char* key, const char* value);
unsigned GetProfileInt(const char* section, const char* key, int defaultValue);

}  // namespace plat::profile
