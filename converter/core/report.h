#pragma once
// Problem reports, the status line and the run flags of the converter.
//
// The reporting service belongs to the application, but it lives here at the
// bottom of the converter, beside the font core, so that the core, the
// readers and the exporters can all report through it while every dependency
// still points downwards (front ends -> app -> readers/exporters -> core).
// The main window fills in the two window handles when it is created.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "converter/resources/strings.h"
#include "platform/ui/ui.h"

// The status control of the main window (control 12 of dialog 1).
constexpr int ID_STATUS = 12;
constexpr int STATUS_BUFFER_SIZE = 256;
constexpr int MAX_MESSAGE_CHARS = 255;
// The two the reporting service itself uses, under the names the readers
// and writers know them by.
constexpr int MSG_GOT_PROBLEM = msg::GOT_PROBLEM;
constexpr int MSG_WARNING_TITLE = msg::WARNING_TITLE;

// szErrString, the problem argument: the one value a message is formatted
// with. It holds a number (a character key for %c, a number for %d) or a
// text (for %s); the text is copied, so the caller's buffer may go away.
struct ProblemArg {
  enum class Kind { Number, Text };
  Kind kind = Kind::Number;
  int number = 0;
  std::string text;
};

struct ReportState {
  ProblemArg szErrString;
  bool fConvertAll = false;           // a batch runs: problem boxes are silent
  bool bDiskNotFull = true;           // 0 after an output open/write failure in a batch
  bool bCompressEnabled = false;      // "Compress Fonts"
  plat::ui::HWND hMainWnd = nullptr;  // owner of the problem boxes
  plat::ui::HWND hMsgWind = nullptr;  // window holding the status control
  int nMsgCtl = ID_STATUS;            // id of the status control in hMsgWind
  int nSettingsFailures = 0;          // settings reads and writes that failed
  char szStatus[STATUS_BUFFER_SIZE] = {};
  void Reset() { *this = ReportState(); }
};
ReportState& Report();

// Set the problem argument just before WeHaveProblem.
void SetProblemArg(int numberOrKey);
void SetProblemArg(const char* text);  // null counts as ""

// Any converter string by number; "" when there is none. The two-argument
// form tells whether it exists. At most 255 characters.
std::string LoadConverterString(int id);
bool LoadConverterString(int id, std::string* out);

// Formats a message that holds (at most) one printf directive with the
// problem argument, taking the argument as the directive asks: %c/%d/%x...
// get the number, %s gets the text. A number meets %s as its decimal
// digits, a text meets a numeric directive as itself. The argument is never
// read as a format. "%%" gives '%'. The result is cut to 255 characters.
std::string FormatProblem(const std::string& format, const ProblemArg& arg);
// The same with one argument per directive, in order (the last one again
// for any directive beyond them): for texts with more than one value, such
// as "registered the char %c (%d)".
std::string FormatMessage(const std::string& format, std::initializer_list<ProblemArg> args);

// The progress line of a key written or registered: FormatMessage(format,
// {first, second}), made directly when the format is plain
// (RegisteredTextIsPlain: no NUL and no directive but %c, %d, %i and %%).
bool RegisteredTextIsPlain(const std::string& format);
std::string RegisteredText(const std::string& format, int first, int second, bool plain);
ProblemArg NumberArg(int number);
ProblemArg TextArg(const std::string& text);

// Shows message id formatted with the problem argument in a box owned by the
// main window, default caption, OK. Silent while fConvertAll is set. A
// number without a string of its own is shown through message 71.
void WeHaveProblem(int id);

// The failure to open or write an output file: like WeHaveProblem, but
// during a batch the box is shown all the same, titled with message 70 and
// taking no focus, and the batch is told to stop (bDiskNotFull = 0).
void OutputFailure(int id);

// A message the user must see even during a batch (titled with message 70
// there, taking no focus); the batch goes on.
void ShowInBatch(int id);

// A settings file that could not be read or written: like OutputFailure,
// shown during a batch too, but the batch goes on. Counted in
// nSettingsFailures, so that a front end can say the run did not succeed.
void SettingsFailure(int id);

// A question the caller answers itself (messages 7, 61, 65): string textId
// in a box titled with string titleId (0: default caption), owned by the
// main window. Returns the button pressed.
int AskUser(int textId, int titleId, unsigned flags);

// Formats like printf into the 256-byte status buffer (cut, never overrun),
// puts the text into the status control and repaints it at once.
void StatusShow(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The status line with string id formatted by FormatMessage: the texts of
// the string table never act as printf formats.
void StatusShowMessage(int id, std::initializer_list<ProblemArg> args);

// The status line of a progress text whose %c stands for a key as a
// character and %d for it as a number ("%%" and any other "%x" give the
// character after the '%'): filled in here, so that the text never acts as
// a printf format.
void StatusShowKey(const std::string& format, int key);

// Diagnostic trace hook; does nothing.
void DbugShow(int level, const char* format, ...);
