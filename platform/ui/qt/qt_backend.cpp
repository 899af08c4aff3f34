/*
 * Keeps a view for each model window it shows and turns the model's requests (modal dialogs,
 * message boxes, help, cursor) into Qt calls. What the user does in a view comes in through Act,
 * which runs the action, copies the model into all views and then quits the loops whose window has
 * ended. Modal dialogs nest: RunModal blocks in a local event loop listed in modals_, so an Act
 * whose action opens a dialog goes on when that loop has returned. The counter syncing_, raised by
 * the views while they copy, makes Act ignore signals that the copying causes.
 */
#include "platform/ui/qt/qt_backend.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include "platform/dosfs/dosfs.h"
#include "platform/ui/qt/qt_view.h"

namespace plat::ui::qt {

QtBackend::QtBackend() = default;

QtBackend::~QtBackend() {
  if (waitCursor_) QApplication::restoreOverrideCursor();
  // The views go while the other members still exist: views_ is declared first and would otherwise
  // be destroyed last, after members the views refer to.
  views_.clear();
}

QWidget* QtBackend::Show(HWND w) {
  if (!w) return nullptr;
  auto& slot = views_[w];
  // A second Show for the same window finds its view here and just updates and raises it.
  if (!slot) slot = std::make_unique<View>(*this, *w, nullptr, false);
  slot->Sync();
  slot->top()->show();
  slot->top()->raise();
  slot->top()->activateWindow();
  return slot->top();
}

void QtBackend::Forget(HWND w) { views_.erase(w); }

void QtBackend::Run(std::function<bool()> keepRunning) {
  keepRunning_ = std::move(keepRunning);
  // Asked before the loop starts, since AfterAction asks again only after a user action. An empty
  // function sets no end condition.
  if (!keepRunning_ || keepRunning_()) {
    QEventLoop loop;
    mainLoop_ = &loop;
    loop.exec();
    // The loop lives on this stack frame, so AfterAction must not see the pointer once exec() has
    // returned.
    mainLoop_ = nullptr;
  }
  keepRunning_ = nullptr;
}

QWidget* QtBackend::ViewOf(const Window* w) const {
  auto it = views_.find(w);
  return it == views_.end() ? nullptr : it->second->top();
}

QWidget* QtBackend::ControlOf(const Window* w, int id) const {
  auto it = views_.find(w);
  return it == views_.end() ? nullptr : it->second->control(id);
}

QTextBrowser* QtBackend::HelpWindow() const { return help_.get(); }

QWidget* QtBackend::ParentFor(const Window* owner) const {
  if (QWidget* v = ViewOf(owner)) return v;
  // Boxes without an owner stay over the dialog in front.
  if (!modals_.empty()) return ViewOf(modals_.back().window);
  return nullptr;
}

// Anything that changes the model on the user's behalf has to pass through here, or the views go
// stale and ended windows keep their loops.
void QtBackend::Act(const std::function<void()>& action) {
  if (syncing_) return;
  action();
  AfterAction();
}

void QtBackend::SyncAll() {
  for (auto& [w, v] : views_) v->Sync();
}

void QtBackend::AfterAction() {
  SyncAll();
  for (Modal& m : modals_)
    if (m.window->ended) m.loop->quit();
  // This may run inside a modal loop. The main loop is then told to quit but leaves exec() only
  // after the nested loops have returned.
  if (mainLoop_ && keepRunning_ && !keepRunning_()) mainLoop_->quit();
}

void QtBackend::RunModal(Window& w) {
  QWidget* parent = ParentFor(w.owner);
  auto view = std::make_unique<View>(*this, w, parent, true);
  View* v = view.get();
  // Registered before the loop runs, so that SyncAll updates the dialog and ParentFor finds it for
  // boxes opened over it.
  views_[&w] = std::move(view);
  v->top()->show();
  v->top()->raise();
  v->top()->activateWindow();
  v->Sync();
  QEventLoop loop;
  modals_.push_back({&w, &loop});
  // A window may have ended already. A quit() sent before exec() has no effect, so entering the
  // loop then would block with nothing left to stop it.
  if (!w.ended) loop.exec();
  modals_.pop_back();
  // By now the handler that ended the window has returned to the loop, so no widget is destroyed
  // under its own signal. Nested dialogs are erased innermost first, before the widgets they are
  // parented to.
  views_.erase(&w);
  // The owner takes the focus back, as it had it.
  if (QWidget* o = ViewOf(w.owner)) o->activateWindow();
  SyncAll();
}

int QtBackend::MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
  QMessageBox box(ParentFor(owner));
  box.setObjectName(QStringLiteral("messagebox"));
  box.setWindowTitle(Q(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(Q(text));
  box.setWindowModality(Qt::ApplicationModal);
  // The icon codes are values of one four-bit field, not separate flags: 0x30 is the exclamation
  // mark, though it contains the bits of 0x10 and 0x20. Hence the comparison of the whole field.
  switch (flags & 0x00F0u) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  struct Button {
    QMessageBox::StandardButton which;
    int id;
  };
  std::vector<Button> buttons;
  int escape = 0;  // the answer of Escape and of the close box; 0: they do nothing
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      escape = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      buttons = {
          {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      escape = IDCANCEL;
      break;
    case MB_YESNO:
      buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      escape = IDCANCEL;
      break;
    default:
      buttons = {{QMessageBox::Ok, IDOK}};
      escape = IDOK;
      break;
  }
  std::vector<QPushButton*> made;
  for (const Button& b : buttons) made.push_back(box.addButton(b.which));
  // With Yes and No, MB_DEFBUTTON2 gives index 1, the No button. The size test keeps a box with a
  // single button at index 0.
  const std::size_t def = (flags & MB_DEFBUTTON2) && made.size() > 1 ? 1 : 0;
  box.setDefaultButton(made[def]);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].id == escape) box.setEscapeButton(made[i]);
  box.exec();
  for (std::size_t i = 0; i < made.size(); ++i)
    if (box.clickedButton() == made[i]) return buttons[i].id;
  return escape ? escape : buttons[def].id;
}

void QtBackend::Repaint(const Window& w) {
  auto it = views_.find(&w);
  if (it == views_.end()) return;
  it->second->Sync();
  // Drawn now: a conversion runs inside one command, with no return to
  // the loop before it ends.
  it->second->top()->repaint();
}

void QtBackend::Beep(unsigned) { QApplication::beep(); }

// The history records repeated shapes too, but Qt's stack of override cursors changes only on a
// switch to or from the wait cursor. Wait, Wait and then another shape give three entries, one set
// and one restore, so the stack stays balanced.
void QtBackend::CursorChanged(Cursor c) {
  cursors_.push_back(c);
  const bool wait = c == Cursor::Wait;
  if (wait == waitCursor_) return;
  waitCursor_ = wait;
  if (wait)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool QtBackend::Help(const std::string& helpFile, unsigned command, std::uintptr_t data) {
  if (command == HELP_QUIT) {
    // Closing only hides the window; the object is kept for the next request.
    if (help_) help_->close();
    return true;
  }
  std::string host;
  QFile file;
  if (dosfs::ToHost(helpFile, &host)) file.setFileName(QString::fromLocal8Bit(host.c_str()));
  // Without a host path the file has no name to open, so both kinds of failure end in the same
  // warning and leave the help window as it was.
  if (host.empty() || !file.open(QIODevice::ReadOnly)) {
    QMessageBox box(ParentFor(nullptr));
    box.setObjectName(QStringLiteral("messagebox"));
    box.setWindowTitle(QStringLiteral("Help"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Cannot open the help file %1.").arg(Q(helpFile)));
    box.setIcon(QMessageBox::Warning);
    box.exec();
    return false;
  }
  if (!help_) {
    help_ = std::make_unique<QTextBrowser>();
    help_->setObjectName(QStringLiteral("help"));
    help_->setOpenLinks(true);
    help_->resize(620, 520);
  }
  // The file was opened just to learn whether it can be read; setSource loads it again by its URL.
  file.close();
  help_->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(host.c_str())), QTextDocument::HtmlResource);
  const QString title = help_->documentTitle();
  help_->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
  // Topics are found by anchor name: data 12 scrolls to "context-12". Other commands go to
  // "contents".
  if (command == HELP_CONTEXT)
    help_->scrollToAnchor(QStringLiteral("context-%1").arg(data));
  else
    help_->scrollToAnchor(QStringLiteral("contents"));
  help_->show();
  help_->raise();
  help_->activateWindow();
  return true;
}

bool QtBackend::Pump() {
  // Painting and the window system's own messages; what the user does
  // waits for the command to end, as one command runs at a time.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

}  // namespace plat::ui::qt
