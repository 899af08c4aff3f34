/*
 * Turns the argument list into one checked Options value, driven by two tables, kCommands and
 * kOptions. Parse looks each option up in kOptions and lets the entry's apply function write into
 * Options at once. Whether an option fits the command is judged after the loop, because the
 * command may come after its options. Usage and PrintOptions build the help from the same tables,
 * so a new entry appears there without further code. Errors go through UsageError, which exits, so
 * an Options that Parse returns has passed the checks here.
 */
#include "converter/cli/options.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "converter/app/app_state.h"
#include "converter/core/convert_state.h"

#ifndef KERNOLA_VERSION
// Used when the build defines no version itself. A definition from outside has to be a string
// literal, since Version prints it with %s.
#define KERNOLA_VERSION "0"
#endif

namespace cli {
namespace {

// The position of a name is its type number: ParseType returns the index and TypeName reads it
// back, so "type1" is 6. Reordering the names changes what -t 6 and the stored type mean.
const char* const kTypeNames[CNVT_NUM_TYPES] = {
    "bitstream",    "digifont", "readable-ps", "typefoundry", "substitution",
    "typedirector", "type1",    "nimbusq",     "qgl-to-otl",  "qgl-to-type1",
};

struct CommandSpec {
  const char* name;
  const char* operands;
  const char* what;
};

// Usage treats the first entry as convert when it decides whether to print the type list, so
// convert has to stay first. A new command also needs a branch in Parse, or its operands are
// dropped without an error.
const CommandSpec kCommands[] = {
    {"convert", "-t TYPE [options] SOURCE... | --all DIR",
     "Converts fonts into QGL fonts, or exports QGL fonts (types qgl-to-otl and qgl-to-type1)"},
    {"list", "-t TYPE DIR", "Lists the fonts of a type in a directory"},
    {"info", "FILE.QGL [--block N] [--set FIELD=VALUE]...", "Shows or edits the blocks of a QGL font file"},
    {"glyphs", "FILE.QGL [--block N]",
     "Lists the key, name, width and point count of each character of a block"},
    {"preview", "FILE.QGL [--block N] [--text TEXT] -o SHEET.PNG",
     "Draws every glyph of a block in a grid with its key, or sets the text, as a PNG picture"},
    {"reinstall", "", "Puts every font recorded in kernola.ini back into Ornagraf's font list"},
    {"gui", "[--root DIR]", "Opens the main window (so does kernola without a command, on a display)"},
};

// Does not return, and callers rely on that: they go on to use an iterator, a pointer or a
// position without a further check. Passing a command narrows the usage text to that command.
[[noreturn]] void UsageError(const std::string& msg, const std::string& command = "") {
  std::fprintf(stderr, "kernola: %s\n", msg.c_str());
  Usage(stderr, command);
  std::exit(kExitUsage);
}

// Reads a decimal number between lo and hi, both included. The argument what is the whole error
// message, not just a name for the value.
long Number(const std::string& v, long lo, long hi, const std::string& what) {
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // The empty string needs its own test, because strtol then stops at the terminating zero just as
  // it does after a good number. With "12x" it stops at the x and *end is nonzero. A number too
  // big for long comes back clamped to the limit of long, which the ranges used here reject.
  if (v.empty() || *end || n < lo || n > hi) UsageError(what);
  return n;
}

// One option: its spellings, the name of its value (none for a switch), the
// commands it belongs to ("" for every command), its line of help and what
// it does to the options.
struct OptionSpec {
  // 0 when there is no one-letter form. An argument character is never 0, so such an entry cannot
  // match in Parse.
  char shortName;
  const char* longName;
  // Null marks a switch. Parse uses this to decide whether to take a value, and the help prints it
  // after the name.
  const char* value;
  // Words separated by single spaces, the form BelongsTo searches.
  const char* commands;
  const char* help;
  // A plain function pointer, so the lambdas in the table cannot capture anything. Switches get an
  // empty v.
  void (*apply)(Options& o, const std::string& v);
};

const OptionSpec kOptions[] = {
    {'t', "type", "TYPE", "convert list", "the conversion type (see TYPES)",
     [](Options& o, const std::string& v) {
       o.type = ParseType(v);
       if (o.type < 0) UsageError("unknown type " + v);
     }},
    {'o', "output", "DIR", "convert preview",
     "where converted or exported fonts go (no installation); preview: the PNG",
     [](Options& o, const std::string& v) { o.output = v; }},
    {0, "all", "DIR", "convert", "every font of the type in DIR (\"Convert All!\")",
     [](Options& o, const std::string& v) { o.allDir = v; }},
    {0, "install", nullptr, "convert", "install converted fonts in Ornagraf's font list",
     [](Options& o, const std::string&) { o.install = true; }},
    {0, "no-install", nullptr, "convert", "do not install them",
     [](Options& o, const std::string&) { o.install = false; }},
    {0, "file", "NAME.QGL", "convert", "the QGL file to write (a style of a family goes into its file)",
     [](Options& o, const std::string& v) { o.file = v; }},
    {0, "name", "NAME", "convert", "the font's Ornagraf name",
     [](Options& o, const std::string& v) { o.name = v; }},
    {0, "style", "STYLE", "convert", "normal, bold, italic or bolditalic (one source)",
     [](Options& o, const std::string& v) {
       static const std::map<std::string, int> styles = {{"normal", IDC_NORMAL},
                                                         {"bold", IDC_BOLD},
                                                         {"italic", IDC_ITALIC},
                                                         {"bolditalic", IDC_BOLDITALIC}};
       auto it = styles.find(v);
       if (it == styles.end()) UsageError("unknown style " + v);
       // Options uses style 0 for "not given", so the ids stored here must be nonzero for Parse's
       // checks to notice them.
       o.style = it->second;
     }},
    {0, "afm-dir", "DIR", "convert", "where the fonts' .AFM metrics files are",
     [](Options& o, const std::string& v) { o.afmDir = v; }},
    {0, "pfa-dir", "DIR", "convert", "readable PostScript: where the .PFA files are",
     [](Options& o, const std::string& v) { o.pfaDir = v; }},
    {0, "compress", nullptr, "convert", "reduce the outlines' points (\"Compress Fonts\")",
     [](Options& o, const std::string&) { o.compress = true; }},
    {0, "no-compress", nullptr, "convert", "keep every point",
     [](Options& o, const std::string&) { o.compress = false; }},
    {0, "kern", "PERCENT", "convert", "kern tolerance of TypeFoundry and TypeDirector fonts",
     [](Options& o, const std::string& v) {
       // The lower bound 0 keeps a given value apart from the default -1, which means the option
       // was absent.
       o.kern = int(Number(v, 0, 1000, "--kern needs a number of per cent"));
     }},
    {0, "visual", "FILE.QGL", "convert", "substitution: the QGL font whose outlines are used",
     [](Options& o, const std::string& v) { o.visual = v; }},
    {0, "visual-block", "N", "convert", "substitution: the block of the visual font",
     [](Options& o, const std::string& v) {
       o.visualBlock = int(Number(v, 0, 4095, "--visual-block needs a block number"));
     }},
    {0, "download", "NAME", "convert", "substitution: the printer's download file name",
     [](Options& o, const std::string& v) { o.download = v; }},
    {0, "resident", nullptr, "convert", "substitution: the font is resident in the printer",
     [](Options& o, const std::string&) { o.resident = true; }},
    {0, "block", "N", "convert info glyphs preview", "the block of a QGL file (from 0)",
     [](Options& o, const std::string& v) {
       o.block = int(Number(v, 0, 4095, "--block needs a block number"));
     }},
    {0, "set", "FIELD=VALUE", "info", "change family, psname, psfile or default of --block N",
     [](Options& o, const std::string& v) {
       // Splits at the first equals sign, so a value may contain more of them: "family=A=B" gives
       // the field family and the value "A=B". "psname=" is accepted with an empty value, while
       // "=x" fails the field test below.
       std::size_t eq = v.find('=');
       if (eq == std::string::npos) UsageError("--set needs FIELD=VALUE");
       std::string f = v.substr(0, eq);
       if (f != "family" && f != "psname" && f != "psfile" && f != "default")
         UsageError("--set knows family, psname, psfile and default");
       // Repeated --set options pile up in the order given, even for the same field, where most
       // other options keep just the last value.
       o.sets.push_back({f, v.substr(eq + 1)});
     }},
    {0, "text", "TEXT", "preview", "the text to set with the font's widths and kerning",
     [](Options& o, const std::string& v) { o.text = v; }},
    {'y', "yes", nullptr, "", "answer every question yes",
     [](Options& o, const std::string&) { o.answer = 1; }},
    {'n', "no", nullptr, "", "answer every question no (the default without a terminal)",
     [](Options& o, const std::string&) { o.answer = -1; }},
    {0, "root", "DIR", "", "the environment root (default $KERNOLA_ROOT, else ~/.local/share/kernola)",
     [](Options& o, const std::string& v) { o.root = v; }},
    {'q', "quiet", nullptr, "", "nothing but errors", [](Options& o, const std::string&) { o.quiet = true; }},
    {'v', "verbose", nullptr, "", "also the files used and the program's own messages",
     [](Options& o, const std::string&) { o.verbose = true; }},
};

bool BelongsTo(const OptionSpec& s, const std::string& command) {
  // An option without a command list fits everywhere, and an empty command accepts every option,
  // which is how the general help lists them all.
  if (!*s.commands || command.empty()) return true;
  // Spaces around both the list and the command make the search match whole words, also at the two
  // ends of the list.
  std::string list = std::string(" ") + s.commands + " ";
  return list.find(" " + command + " ") != std::string::npos;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void PrintOptions(std::FILE* out, const std::string& command) {
  for (const OptionSpec& s : kOptions) {
    if (!BelongsTo(s, command)) continue;
    // Four spaces stand in for "-t, ", so the long names line up in one column.
    std::string spelled = s.shortName ? std::string("-") + s.shortName + ", " : "    ";
    spelled += std::string("--") + s.longName;
    if (s.value) spelled += std::string(" ") + s.value;
    std::fprintf(out, "  %-26s %s\n", spelled.c_str(), s.help);
  }
  // These two are handled directly in Parse and have no entry in kOptions, so they are printed by
  // hand.
  std::fprintf(out, "  %-26s %s\n", "-h, --help", "this help (kernola COMMAND --help: the command's)");
  std::fprintf(out, "  %-26s %s\n", "    --version", "the version");
}

}  // namespace

// Names are compared exactly, including case. Otherwise a single digit is taken as the number
// itself: "6" gives 6, while "10" and "Type1" give -1, which callers test for.
int ParseType(const std::string& s) {
  for (int i = 0; i < CNVT_NUM_TYPES; ++i)
    if (s == kTypeNames[i]) return i;
  if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return s[0] - '0';
  return -1;
}

// Returns "?" for a number out of range, such as the -1 of an unset type, so the result can be
// printed without a check.
const char* TypeName(int type) { return type >= 0 && type < CNVT_NUM_TYPES ? kTypeNames[type] : "?"; }

void Usage(std::FILE* out, const std::string& command) {
  // Null for an empty or unknown name, and then the usage of every command is printed. Otherwise
  // it points into kCommands, which is why the comparisons below can use addresses.
  const CommandSpec* only = FindCommand(command);
  std::fprintf(out, "usage:");
  for (const CommandSpec& c : kCommands) {
    if (only && only != &c) continue;
    // Without a command the program opens its windows, so "gui" is optional.
    const bool optional = std::strcmp(c.name, "gui") == 0;
    // The first printed line continues "usage:", and later ones start with six spaces, the width
    // of that word, so the commands align.
    std::fprintf(out, "%s kernola %s%s%s%s%s\n", &c == kCommands || only ? "" : "      ", optional ? "[" : "",
                 c.name, optional ? "]" : "", *c.operands ? " " : "", c.operands);
  }
  if (only) std::fprintf(out, "%s.\n", only->what);
  // The type list is shown in the general help and for convert and list, the commands that take
  // -t.
  if (!only || only == kCommands || std::strcmp(only->name, "list") == 0) {
    std::fprintf(out, "types:");
    for (int i = 0; i < CNVT_NUM_TYPES; ++i) std::fprintf(out, " %s", kTypeNames[i]);
    std::fprintf(out, " (or 0-9)\n");
  }
  std::fprintf(out, "options:\n");
  PrintOptions(out, only ? only->name : "");
  std::fprintf(out, "See kernola(1).\n");
}

void Version(std::FILE* out) {
  std::fprintf(out, "kernola (kernola) %s\nKernola 2.01t, Font Conversion and Maintenance for Ornagraf\n",
               KERNOLA_VERSION);
}

// Needs argc of at least 1, because the program name is skipped. It works in three stages: split
// the words, settle the command and its options, then check combinations.
Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> rest;
  // Remembers which options were given, since the command that must own them may not have been
  // read yet.
  std::vector<const OptionSpec*> used;
  bool help = false, version = false, optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument count as operands, as does everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      rest.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      // Only noted here, so the loop can still find a command that follows. A bad option elsewhere
      // on the line therefore ends in a usage error instead of the help.
      help = true;
      continue;
    }
    if (a == "--version") {
      version = true;
      continue;
    }
    const OptionSpec* known = nullptr;
    // Being optional, it tells "--file=", which attaches an empty value, from "--file", which
    // takes the next argument.
    std::optional<std::string> attached;  // --opt=VALUE or -xVALUE
    if (a[1] == '-') {
      std::string name = a.substr(2);
      std::size_t eq = name.find('=');
      if (eq != std::string::npos) {
        attached = name.substr(eq + 1);
        // Must follow the substr above, which still needs the part after the equals sign.
        name.resize(eq);
      }
      for (const OptionSpec& s : kOptions)
        if (name == s.longName) known = &s;
    } else {
      for (const OptionSpec& s : kOptions)
        if (a[1] == s.shortName) known = &s;
      // Everything after the letter is the value, so "-t6" gives "6" and "-t=6" gives "=6". For a
      // switch this means letters cannot be joined: "-qv" attaches "v" to -q and is refused below.
      if (known && a.size() > 2) attached = a.substr(2);
    }
    if (!known) UsageError("unknown option " + a);
    std::string value;
    if (known->value) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like, even "--help" or "--", and steps the
        // loop past it. "--kern -5" thus reaches Number and fails its range.
        value = args[++i];
      } else {
        UsageError("option " + a + " needs a value");
      }
    } else if (attached) {
      UsageError("option --" + std::string(known->longName) + " takes no value");
    }
    // Runs in command-line order, so the last of "-y -n" or "--install --no-install" wins. Errors
    // in a value are reported here, before the command is checked.
    known->apply(o, value);
    used.push_back(known);
  }
  // Comes before help, so --version wins when both are given.
  if (version) {
    Version(stdout);
    std::exit(kExitOk);
  }
  if (help) {
    Usage(stdout, rest.empty() ? "" : rest[0]);
    std::exit(kExitOk);
  }
  if (rest.empty()) UsageError("no command");
  o.command = rest[0];
  // From here on rest holds operands alone, which the size checks below count.
  rest.erase(rest.begin());
  if (!FindCommand(o.command)) UsageError("unknown command " + o.command);
  // Parse does not return for gui, whatever options come with it.
  if (o.command == "gui") UsageError("gui takes no options but --root DIR", o.command);
  // Options another command owns are a mistake, not something to ignore.
  for (const OptionSpec* known : used)
    if (!BelongsTo(*known, o.command))
      UsageError("--" + std::string(known->longName) + " does not belong to " + o.command, o.command);
  if (o.command == "convert") {
    if (o.type < 0) UsageError("convert needs -t TYPE", o.command);
    // Together with the next check this leaves exactly one input: either a directory or at least
    // one source.
    if (!o.allDir.empty() && !rest.empty()) UsageError("--all takes a directory and no sources", o.command);
    if (o.allDir.empty() && rest.empty()) UsageError("convert needs SOURCE... or --all DIR", o.command);
    if (o.style && (rest.size() != 1 || !o.allDir.empty()))
      UsageError("--style needs a single source", o.command);
    o.sources = rest;
  } else if (o.command == "list") {
    if (o.type < 0) UsageError("list needs -t TYPE", o.command);
    if (rest.size() != 1) UsageError("list needs one directory", o.command);
    // The directory operand travels in allDir. The --all option belongs to convert and was refused
    // above, so nothing is overwritten.
    o.allDir = rest[0];
  } else if (o.command == "info") {
    if (rest.size() != 1) UsageError("info needs one QGL file", o.command);
    // A block of -1 means none was given, and an edit needs to know its block.
    if (!o.sets.empty() && o.block < 0) UsageError("--set needs --block N", o.command);
    o.sources = rest;
  } else if (o.command == "glyphs" || o.command == "preview") {
    if (rest.size() != 1) UsageError(o.command + " needs one QGL file", o.command);
    if (o.command == "preview" && o.output.empty()) UsageError("preview needs -o SHEET.PNG", o.command);
    o.sources = rest;
  } else if (o.command == "reinstall") {
    if (!rest.empty()) UsageError("reinstall takes no arguments", o.command);
  }
  if (o.quiet && o.verbose) UsageError("-q and -v exclude each other");
  // The download name counts as given even when empty, because it is optional, whereas an empty
  // --visual counts as absent.
  bool substOptions = !o.visual.empty() || o.visualBlock >= 0 || o.download || o.resident;
  if (substOptions && o.type != CNVT_SUBSTITUTION)
    UsageError("--visual, --visual-block, --download and --resident belong to -t substitution", o.command);
  // Block 0 is valid, so the test is against the default -1 and not for a nonzero value.
  if (o.visualBlock >= 0 && o.visual.empty()) UsageError("--visual-block needs --visual FILE.QGL", o.command);
  if (o.visualBlock >= 0 && o.style)
    UsageError("--visual-block chooses the style: leave out --style", o.command);
  if (o.visualBlock >= 0 && !o.allDir.empty()) UsageError("--visual-block needs a single source", o.command);
  return o;
}

}  // namespace cli
