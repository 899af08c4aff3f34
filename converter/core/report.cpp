// Problem boxes, the status line and the run flags.
#include "converter/core/report.h"

#include <algorithm>
#include <charconv>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "converter/core/decimal.h"
#include "converter/resources/strings.h"

ReportState& Report() {
  static ReportState state;
  return state;
}

void SetProblemArg(int numberOrKey) {
  ProblemArg& a = Report().szErrString;
  a.kind = ProblemArg::Kind::Number;
  a.number = numberOrKey;
  a.text.clear();
}

void SetProblemArg(const char* text) {
  ProblemArg& a = Report().szErrString;
  a.kind = ProblemArg::Kind::Text;
  a.number = 0;
  a.text = text ? text : "";
}

bool LoadConverterString(int id, std::string* out) {
  const plat::res::StringEntry* e = ConverterStrings().find(id);
  if (!e) {
    out->clear();
    return false;
  }
  out->assign(e->text.substr(0, MAX_MESSAGE_CHARS));
  return true;
}

std::string LoadConverterString(int id) {
  std::string s;
  LoadConverterString(id, &s);
  return s;
}

namespace {

// Appends one directive rebuilt from its parsed parts, formatted with the
// value of the right type. The pieces are checked characters only, so the
// rebuilt directive is always a valid printf format of one conversion, of
// the type passed with it: the one place a format is not a literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void AppendDirective(std::string* out, const std::string& flags, int width, int precision, char conv,
                     const ProblemArg& arg) {
  // The plain directives, the ones messages use, written by hand: what
  // printf would write.
  if (flags.empty() && width < 0 && precision < 0 && arg.kind == ProblemArg::Kind::Number) {
    if (conv == 'c' && static_cast<unsigned char>(arg.number) != 0) {
      out->push_back(char(static_cast<unsigned char>(arg.number)));
      return;
    }
    if (conv == 'd' || conv == 'i' || conv == 's') {
      AppendDecimal(out, arg.number);
      return;
    }
  }
  char directive[32];
  char buf[600];
  std::string f = flags;
  bool numeric = conv != 's';
  bool useText = (conv == 's') || arg.kind == ProblemArg::Kind::Text;
  if (useText) {
    // Text in place of the directive: only '-' is meaningful for %s.
    f = flags.find('-') != std::string::npos ? "-" : "";
  }
  std::string w = width >= 0 ? std::to_string(width) : "";
  std::string p = precision >= 0 ? "." + std::to_string(precision) : "";
  int n = 0;
  if (useText) {
    std::string text = arg.kind == ProblemArg::Kind::Text ? arg.text : std::to_string(arg.number);
    // A numeric directive's precision means digits, not a cut of the text.
    if (numeric) p.clear();
    std::snprintf(directive, sizeof directive, "%%%s%s%ss", f.c_str(), w.c_str(), p.c_str());
    n = std::snprintf(buf, sizeof buf, directive, text.c_str());
  } else if (conv == 'c') {
    unsigned char c = static_cast<unsigned char>(arg.number);
    if (c == 0) {
      // A NUL character ends a C string: the text stops here.
      out->push_back('\0');
      return;
    }
    std::snprintf(directive, sizeof directive, "%%%s%sc", f.c_str(), w.c_str());
    n = std::snprintf(buf, sizeof buf, directive, int(c));
  } else if (conv == 'd' || conv == 'i') {
    std::snprintf(directive, sizeof directive, "%%%s%s%s%c", f.c_str(), w.c_str(), p.c_str(), conv);
    n = std::snprintf(buf, sizeof buf, directive, arg.number);
  } else {  // u o x X
    std::snprintf(directive, sizeof directive, "%%%s%s%s%c", f.c_str(), w.c_str(), p.c_str(), conv);
    n = std::snprintf(buf, sizeof buf, directive, static_cast<unsigned>(arg.number));
  }
  if (n > 0) out->append(buf, std::size_t(n) < sizeof buf ? std::size_t(n) : sizeof buf - 1);
}
#pragma GCC diagnostic pop

}  // namespace

std::string FormatProblem(const std::string& format, const ProblemArg& arg) {
  return FormatMessage(format, {arg});
}

std::string FormatMessage(const std::string& format, std::initializer_list<ProblemArg> args) {
  static const ProblemArg none;
  std::size_t next = 0;
  std::string out;
  const std::size_t len = format.size();
  std::size_t i = 0;
  bool ended = false;  // a NUL was written: the text stops there
  while (i < len && out.size() < std::size_t(MAX_MESSAGE_CHARS) && !ended) {
    char c = format[i];
    if (c != '%') {
      out.push_back(c);
      ended = c == '\0';
      ++i;
      continue;
    }
    if (i + 1 < len && format[i + 1] == '%') {
      out.push_back('%');
      i += 2;
      continue;
    }
    // Parse %[flags][width][.precision][length]conversion.
    std::size_t j = i + 1;
    std::string flags;
    while (j < len && std::strchr("-+ #0", format[j]) && format[j] != '\0') {
      if (flags.find(format[j]) == std::string::npos) flags.push_back(format[j]);
      ++j;
    }
    auto number = [&](int* v) {
      bool any = false;
      long n = 0;
      while (j < len && format[j] >= '0' && format[j] <= '9') {
        if (n < 1000) n = n * 10 + (format[j] - '0');
        any = true;
        ++j;
      }
      if (any) *v = int(n > MAX_MESSAGE_CHARS ? MAX_MESSAGE_CHARS : n);
      return any;
    };
    int width = -1, precision = -1;
    number(&width);
    if (j < len && format[j] == '.') {
      ++j;
      precision = 0;
      number(&precision);
    }
    while (j < len && std::strchr("hlLqjzt", format[j]) && format[j] != '\0') ++j;
    char conv = j < len ? format[j] : '\0';
    if (conv != '\0' && std::strchr("cdiuoxXs", conv)) {
      const ProblemArg& arg = args.size() == 0 ? none : *(args.begin() + std::min(next, args.size() - 1));
      ++next;
      const std::size_t before = out.size();
      AppendDirective(&out, flags, width, precision, conv, arg);
      ended = std::memchr(out.data() + before, 0, out.size() - before) != nullptr;
      i = j + 1;
    } else {
      // Not a directive this formatter knows: shown as written.
      out.push_back('%');
      ++i;
    }
  }
  std::size_t nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  if (out.size() > std::size_t(MAX_MESSAGE_CHARS)) out.resize(MAX_MESSAGE_CHARS);
  return out;
}

bool RegisteredTextIsPlain(const std::string& format) {
  if (format.find('\0') != std::string::npos) return false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i == format.size() || !std::strchr("cdi%", format[i])) return false;
  }
  return true;
}

std::string RegisteredText(const std::string& format, int first, int second, bool plain) {
  // String 57, "registered the char %c (%d)", filled in field by field: a
  // resource text is never a printf format.
  const int arg[2] = {first, second};
  // A %c of a value whose low byte is 0 ends the text: FormatMessage's way.
  if (!plain || (first & 0xFF) == 0 || (second & 0xFF) == 0)
    return FormatMessage(format, {NumberArg(arg[0]), NumberArg(arg[1])});
  std::string out;
  out.reserve(format.size() + 8);
  int next = 0;
  // The text between the directives a run at a time.
  const char* p = format.data();
  const char* const end = p + format.size();
  while (p < end) {
    const char* pct = static_cast<const char*>(std::memchr(p, '%', std::size_t(end - p)));
    if (!pct) {
      out.append(p, std::size_t(end - p));
      break;
    }
    out.append(p, std::size_t(pct - p));
    const char d = pct[1];  // a plain text ends in no lone '%'
    p = pct + 2;
    if (d == '%') {
      out += '%';
      continue;
    }
    const int v = arg[std::min(next++, 1)];
    if (d == 'c') {
      out += char(static_cast<unsigned char>(v));
    } else {
      char digits[16];
      const auto r = std::to_chars(digits, digits + sizeof digits, v);
      out.append(digits, std::size_t(r.ptr - digits));
    }
  }
  if (out.size() > std::size_t(MAX_MESSAGE_CHARS)) out.resize(MAX_MESSAGE_CHARS);
  return out;
}

namespace {

// Message id formatted with the problem argument; a number without a string
// of its own through message 71.
std::string ProblemText(int id) {
  std::string format;
  if (LoadConverterString(id, &format)) return FormatProblem(format, Report().szErrString);
  ProblemArg number;
  number.number = id;
  return FormatProblem(LoadConverterString(MSG_GOT_PROBLEM), number);
}

// The box of a problem shown in spite of a batch: titled with message 70,
// taking no focus.
void BatchWarning(int id) {
  plat::ui::MessageBox(Report().hMainWnd, ProblemText(id), LoadConverterString(MSG_WARNING_TITLE),
                       plat::ui::MB_OK | plat::ui::MB_NOFOCUS);
}

}  // namespace

void WeHaveProblem(int id) {
  ReportState& r = Report();
  if (r.fConvertAll) return;
  plat::ui::MessageBox(r.hMainWnd, ProblemText(id), std::string(), plat::ui::MB_OK);
}

void OutputFailure(int id) {
  ReportState& r = Report();
  if (!r.fConvertAll) {
    WeHaveProblem(id);
    return;
  }
  BatchWarning(id);
  r.bDiskNotFull = false;
}

void ShowInBatch(int id) {
  if (Report().fConvertAll)
    BatchWarning(id);
  else
    WeHaveProblem(id);
}

void SettingsFailure(int id) {
  ReportState& r = Report();
  ++r.nSettingsFailures;
  if (r.fConvertAll)
    BatchWarning(id);
  else
    WeHaveProblem(id);
}

int AskUser(int textId, int titleId, unsigned flags) {
  std::string title = titleId ? LoadConverterString(titleId) : std::string();
  return plat::ui::MessageBox(Report().hMainWnd, LoadConverterString(textId), title, flags);
}

void StatusShow(const char* format, ...) {
  ReportState& r = Report();
  if (!format) format = "";
  va_list ap;
  va_start(ap, format);
  // The common case, a whole text, is copied as vsnprintf would copy it.
  const char* text = nullptr;
  if (std::strcmp(format, "%s") == 0) {
    va_list aq;
    va_copy(aq, ap);
    text = va_arg(aq, const char*);
    va_end(aq);
  }
  if (text) {
    const std::size_t n = strnlen(text, sizeof r.szStatus - 1);
    std::memcpy(r.szStatus, text, n);
    r.szStatus[n] = '\0';
  } else {
    std::vsnprintf(r.szStatus, sizeof r.szStatus, format, ap);
  }
  va_end(ap);
  if (r.hMsgWind) {
    plat::ui::SetDlgItemText(r.hMsgWind, r.nMsgCtl, r.szStatus);
    plat::ui::UpdateWindow(r.hMsgWind);
  }
}

void StatusShowMessage(int id, std::initializer_list<ProblemArg> args) {
  StatusShow("%s", FormatMessage(LoadConverterString(id), args).c_str());
}

void StatusShowKey(const std::string& format, int key) {
  std::string line;
  for (std::size_t c = 0; c < format.size(); ++c) {
    if (format[c] == '%' && c + 1 < format.size()) {
      const char d = format[++c];
      if (d == 'c')
        line += char(key & 0xFF);
      else if (d == 'd')
        line += std::to_string(key);
      else
        line += d;
    } else {
      line += format[c];
    }
  }
  StatusShow("%s", line.c_str());
}

ProblemArg NumberArg(int number) {
  ProblemArg a;
  a.number = number;
  return a;
}

ProblemArg TextArg(const std::string& text) {
  ProblemArg a;
  a.kind = ProblemArg::Kind::Text;
  a.text = text;
  return a;
}

void DbugShow(int, const char*, ...) {}
