#pragma once
// The headless backend: no display. Message boxes are answered by a script
// of answers given in advance, then by a policy, and every box is recorded;
// repaints are passed to an observer (the command line prints the status
// line from there, tests record it).
//
// Modal dialogs play a script queued for their dialog id (one script per
// showing, in order); without one the dialog policy decides (by default:
// Cancel, the answer that loses nothing). A dialog still open when its
// actions are done is cancelled, so nothing can wait for a user who is not
// there.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"

namespace plat::ui {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  unsigned flags = 0;
  int answer = 0;
};

// One thing a user does in a dialog.
struct DialogAction {
  // Look plays nothing: the model as it stands goes into the record's looks.
  enum Kind { SetText, Select, Check, Click, DoubleClick, Focus, Menu, Key, Close, Look } kind = Click;
  int id = 0;        // control, menu item, or virtual key for Key
  std::string text;  // SetText; Select/DoubleClick by item text when index < 0
  int index = -1;    // Select/DoubleClick by index
  bool on = true;    // Check

  static DialogAction Make(Kind kind, int id, std::string text = {}, int index = -1, bool on = true) {
    DialogAction a;
    a.kind = kind;
    a.id = id;
    a.text = std::move(text);
    a.index = index;
    a.on = on;
    return a;
  }
  static DialogAction TypeText(int id, std::string text) { return Make(SetText, id, std::move(text)); }
  static DialogAction SelectItem(int id, int index) { return Make(Select, id, {}, index); }
  static DialogAction SelectItem(int id, std::string item) { return Make(Select, id, std::move(item)); }
  static DialogAction CheckBox(int id, bool on) { return Make(Check, id, {}, -1, on); }
  static DialogAction Press(int id) { return Make(Click, id); }
  static DialogAction DoubleClickItem(int id, int index = -1) { return Make(DoubleClick, id, {}, index); }
  static DialogAction DoubleClickItem(int id, std::string item) {
    return Make(DoubleClick, id, std::move(item));
  }
  static DialogAction FocusOn(int id) { return Make(Focus, id); }
  static DialogAction MenuItem(int id) { return Make(Menu, id); }
  static DialogAction PressKey(int vk) { return Make(Key, vk); }
  static DialogAction CloseBox() { return Make(Close, 0); }
  static DialogAction TakeLook() { return Make(Look, 0); }
};

// What happened to one modal dialog.
struct DialogRecord {
  int dialogId = 0;
  std::string caption;
  bool scripted = false;            // played a queued script (else the policy)
  Window atStart;                   // the model right after WM_INITDIALOG
  Window atEnd;                     // the model when it closed
  std::vector<Window> looks;        // the model at each Look of the script
  std::vector<std::string> log;     // actions played, failed ones marked
  bool cancelledByBackend = false;  // its actions ran out
  int result = 0;
};

// A repaint: the texts that changed since the window's previous repaint
// (all non-empty ones on its first).
struct RepaintRecord {
  int dialogId = 0;
  std::vector<std::pair<int, std::string>> changed;
};

class HeadlessBackend : public Backend {
 public:
  using Policy = std::function<int(const MessageBoxRecord& box)>;
  using DialogPolicy = std::function<std::vector<DialogAction>(const Window& dialog)>;

  // The answer that loses nothing: No to Yes/No questions, Cancel where
  // there is one, OK otherwise.
  static int LoseNothing(const MessageBoxRecord& box);
  // Presses Cancel.
  static std::vector<DialogAction> CancelDialog(const Window& dialog);

  void SetPolicy(Policy policy) { policy_ = std::move(policy); }
  // Answers given to the next boxes, in order, before the policy is asked.
  void QueueAnswers(std::vector<int> answers);
  void SetRepaintObserver(std::function<void(const Window&)> observer) { onRepaint_ = std::move(observer); }
  const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
  void Clear();

  // The actions for the next showing of dialog `dialogId`.
  void QueueDialog(int dialogId, std::vector<DialogAction> actions);
  void SetDialogPolicy(DialogPolicy policy) { dialogPolicy_ = std::move(policy); }
  // Off: repaints are passed to the observer but not kept (long batches).
  void SetRecordRepaints(bool on) { recordRepaints_ = on; }

  const std::vector<DialogRecord>& dialogs() const { return dialogs_; }
  const std::vector<RepaintRecord>& repaints() const { return repaints_; }
  const std::vector<unsigned>& beeps() const { return beeps_; }
  const std::vector<Cursor>& cursors() const { return cursors_; }
  const std::vector<std::string>& helpRequests() const { return help_; }
  // Scripts queued and not yet played, for every dialog id.
  std::size_t PendingScripts() const;

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) override;
  void Repaint(const Window& w) override;
  void Beep(unsigned type) override { beeps_.push_back(type); }
  void RunModal(Window& w) override;
  void CursorChanged(Cursor c) override { cursors_.push_back(c); }
  // There is no help engine without a display: the request is recorded and fails.
  bool Help(const std::string& helpFile, unsigned command, std::uintptr_t data) override;

 private:
  Policy policy_ = LoseNothing;
  std::deque<int> script_;
  std::vector<MessageBoxRecord> boxes_;
  std::function<void(const Window&)> onRepaint_;
  std::map<int, std::deque<std::vector<DialogAction>>> dialogScripts_;
  DialogPolicy dialogPolicy_ = CancelDialog;
  std::vector<DialogRecord> dialogs_;
  bool recordRepaints_ = true;
  std::vector<RepaintRecord> repaints_;
  std::map<const Window*, std::map<int, std::string>> lastPainted_;
  std::vector<unsigned> beeps_;
  std::vector<Cursor> cursors_;
  std::vector<std::string> help_;
};

// The headless backend used when none was set.
HeadlessBackend& DefaultHeadlessBackend();

// Plays one action on a window; false when it could not be done.
bool PlayAction(HWND w, const DialogAction& a);
std::string DescribeAction(const DialogAction& a);

}  // namespace plat::ui
