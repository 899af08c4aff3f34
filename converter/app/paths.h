#pragma once
// Paths and names: the parts of a DOS path, and the rules that keep a file
// name a name in its directory.
#include <string>

// "C:\DIR\" of "C:\DIR\FILE.EXT" ("" without a directory), and "FILE.EXT".
std::string DirectoryOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// Replaces every blank by '_', in place.
void ReplaceSpaces(char* text);
// A file name typed or made for the destination is a name in its
// directory, and the same name in the settings: no path ('\', '/', ':'),
// no "..", no leading '.', none of the characters DOS names refuse
// ("*?<>|+,;=[] and control characters), which are also those that would
// change an INI line.
bool IsPlainFileName(const std::string& name);
// A name made from a font's data used as a file name: each character a
// plain file name refuses becomes '_', and ".." goes.
std::string SafeFileName(const std::string& name);
