/*
 * Stands in for a user at message boxes and modal dialogs. A box takes the next queued answer, a
 * dialog the next script queued for its id, and each turns to its policy when nothing is queued.
 * RunModal feeds a dialog's actions one by one to PlayAction, which drives the window through the
 * user:: calls, and logs them in DescribeAction's words. Neither call waits for input, so answers
 * and scripts have to be queued before the box or dialog comes up.
 */
#include "platform/ui/headless.h"

namespace plat::ui {

HeadlessBackend& DefaultHeadlessBackend() {
  static HeadlessBackend backend;
  return backend;
}

int HeadlessBackend::LoseNothing(const MessageBoxRecord& box) {
  // Only the button-set bits count; icon and default-button flags are masked off first.
  switch (box.flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;  // stop and change nothing more
    default:
      return IDOK;
  }
}

std::vector<DialogAction> HeadlessBackend::CancelDialog(const Window&) {
  return {DialogAction::Press(IDCANCEL)};
}

void HeadlessBackend::QueueAnswers(std::vector<int> answers) {
  script_.insert(script_.end(), answers.begin(), answers.end());
}

// Policies, the repaint observer and the recording switch are kept. Not for use while a dialog is
// running, since RunModal still indexes dialogs_ by its slot.
void HeadlessBackend::Clear() {
  boxes_.clear();
  script_.clear();
  dialogScripts_.clear();
  dialogs_.clear();
  repaints_.clear();
  lastPainted_.clear();
  beeps_.clear();
  cursors_.clear();
  help_.clear();
}

void HeadlessBackend::QueueDialog(int dialogId, std::vector<DialogAction> actions) {
  dialogScripts_[dialogId].push_back(std::move(actions));
}

std::size_t HeadlessBackend::PendingScripts() const {
  std::size_t n = 0;
  for (const auto& [id, q] : dialogScripts_) n += q.size();
  return n;
}

int HeadlessBackend::MessageBox(HWND, const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxRecord box{text, caption, flags, 0};
  if (!script_.empty()) {
    box.answer = script_.front();
    script_.pop_front();
  } else {
    // An empty function given to SetPolicy means LoseNothing.
    box.answer = policy_ ? policy_(box) : LoseNothing(box);
  }
  boxes_.push_back(box);
  return box.answer;
}

void HeadlessBackend::Repaint(const Window& w) {
  if (onRepaint_) onRepaint_(w);
  // With recording off lastPainted_ is not updated either, so the first repaint recorded later
  // lists the differences since the last recorded one.
  if (!recordRepaints_) return;
  RepaintRecord rec;
  rec.dialogId = w.dialogId();
  auto last = lastPainted_.try_emplace(&w).first;
  for (int id : w.order()) {
    const Control* c = w.Find(id);
    auto it = last->second.find(id);
    // A control not seen before counts only if it has text; a later change to empty counts too, so
    // repaints at "", "x" and "" give two entries.
    bool changed = it == last->second.end() ? !c->text.empty() : it->second != c->text;
    if (changed) {
      rec.changed.emplace_back(id, c->text);
      last->second[id] = c->text;
    }
  }
  repaints_.push_back(std::move(rec));
}

namespace {
// The copy is kept after the dialog is gone, so it carries neither the procedure nor a pointer to
// an owner that may no longer exist.
Window Snapshot(const Window& w) {
  Window copy = w;
  copy.proc = nullptr;
  copy.owner = nullptr;
  return copy;
}
}  // namespace

void HeadlessBackend::RunModal(Window& w) {
  std::vector<DialogAction> actions;
  std::size_t slot = dialogs_.size();
  dialogs_.emplace_back();
  {
    DialogRecord& rec = dialogs_[slot];
    rec.dialogId = w.dialogId();
    rec.caption = w.caption();
    rec.atStart = Snapshot(w);
    auto q = dialogScripts_.find(w.dialogId());
    if (q != dialogScripts_.end() && !q->second.empty()) {
      actions = std::move(q->second.front());
      // Taken off before playing, so a nested showing of the same id gets the next script.
      q->second.pop_front();
      rec.scripted = true;
    } else {
      actions = dialogPolicy_ ? dialogPolicy_(w) : CancelDialog(w);
    }
  }
  // Actions may open further dialogs, which add their own records: the
  // record is looked up by its place each time, never held across them.
  for (const DialogAction& a : actions) {
    // Actions left after the dialog has ended are neither played nor logged.
    if (w.ended) break;
    if (a.kind == DialogAction::Look) dialogs_[slot].looks.push_back(Snapshot(w));
    bool ok = PlayAction(&w, a);
    dialogs_[slot].log.push_back(DescribeAction(a) + (ok ? "" : " (failed)"));
  }
  if (!w.ended) {
    dialogs_[slot].cancelledByBackend = true;
    user::Click(&w, IDCANCEL);
    // The click on Cancel may leave the dialog open; this ends it regardless.
    if (!w.ended) EndDialog(&w, IDCANCEL);
  }
  dialogs_[slot].result = w.result;
  dialogs_[slot].atEnd = Snapshot(w);
  // The map is keyed by address, which a later window may reuse.
  lastPainted_.erase(&w);
}

bool HeadlessBackend::Help(const std::string& helpFile, unsigned command, std::uintptr_t data) {
  help_.push_back(helpFile + " " + std::to_string(command) + " " + std::to_string(data));
  return false;
}

bool PlayAction(HWND w, const DialogAction& a) {
  switch (a.kind) {
    case DialogAction::SetText:
      return user::Type(w, a.id, a.text);
    case DialogAction::Select:
      return a.index >= 0 ? user::Select(w, a.id, a.index) : user::Select(w, a.id, a.text);
    case DialogAction::Check:
      return user::Check(w, a.id, a.on);
    case DialogAction::Click:
      return user::Click(w, a.id);
    case DialogAction::DoubleClick:
      if (a.index >= 0) return user::DoubleClick(w, a.id, a.index);
      if (!a.text.empty()) return user::DoubleClick(w, a.id, a.text);
      return user::DoubleClick(w, a.id, -1);
    case DialogAction::Focus:
      return user::Focus(w, a.id);
    case DialogAction::Menu:
      return user::Menu(w, a.id);
    case DialogAction::Key:
      return user::Key(w, a.id);
    case DialogAction::Close:
      return user::Close(w);
    case DialogAction::Look:
      return true;
  }
  return false;
}

std::string DescribeAction(const DialogAction& a) {
  // Index 2 is logged as 2, a text in quotes; a double-click with neither shows "".
  auto item = [&] { return a.index >= 0 ? std::to_string(a.index) : "\"" + a.text + "\""; };
  switch (a.kind) {
    case DialogAction::SetText:
      return "SetText " + std::to_string(a.id) + " \"" + a.text + "\"";
    case DialogAction::Select:
      return "Select " + std::to_string(a.id) + " " + item();
    case DialogAction::Check:
      return "Check " + std::to_string(a.id) + (a.on ? " on" : " off");
    case DialogAction::Click:
      return "Click " + std::to_string(a.id);
    case DialogAction::DoubleClick:
      return "DoubleClick " + std::to_string(a.id) + " " + item();
    case DialogAction::Focus:
      return "Focus " + std::to_string(a.id);
    case DialogAction::Menu:
      return "Menu " + std::to_string(a.id);
    case DialogAction::Key:
      return "Key " + std::to_string(a.id);
    case DialogAction::Close:
      return "Close";
    case DialogAction::Look:
      return "Look";
  }
  return "?";
}

}  // namespace plat::ui
