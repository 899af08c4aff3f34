#pragma once
// The kernola command line's words: commands, options and their values.
// Options may stand anywhere after the program name, as --opt VALUE,
// --opt=VALUE or, for the one-letter ones, -tVALUE; "--" ends them.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;

struct Options {
  std::string command;
  int type = -1;
  std::vector<std::string> sources;
  std::string allDir;
  std::string output;
  std::optional<bool> install;
  std::string file;
  std::string name;
  int style = 0;  // radio button id, 0 = as the font says
  std::string afmDir;
  std::string pfaDir;
  std::optional<bool> compress;
  int kern = -1;
  int answer = 0;  // 1 yes, -1 no, 0 ask
  std::string root;
  bool quiet = false;
  bool verbose = false;
  int block = -1;
  std::vector<std::pair<std::string, std::string>> sets;
  std::optional<std::string> text;  // preview: the text to set
  // Substitution fonts: the visual font, the block whose style the new font
  // takes, the download name and the resident mark of dialog 6.
  std::string visual;
  int visualBlock = -1;
  std::optional<std::string> download;
  bool resident = false;
};

// The type's name on the command line ("type1"), or its number 0-9.
int ParseType(const std::string& s);
const char* TypeName(int type);

// Reads the arguments; a usage error is said on standard error with the
// usage and ends the program with status 2, --help and --version end it
// with 0.
Options Parse(int argc, char** argv);

// The usage of every command, or with a command its own options.
void Usage(std::FILE* out, const std::string& command = "");
// "kernola (kernola) VERSION" and the converter's own version.
void Version(std::FILE* out);

}  // namespace cli
