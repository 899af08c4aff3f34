/*
 * Builds the widgets of one model window from its dialog template and keeps both sides in step.
 * User signals, keys and focus changes become plat::ui::user calls wrapped in the backend's Act;
 * Sync then copies the model's state back, so a widget ends up showing what the model decided and
 * not what Qt did on its own. While Sync runs, the backend's counter is raised and the handlers
 * return early, which stops the copying from being taken for user input. Build has to create the
 * widgets and fill controls_ and actions_ before Sync can find them by id.
 */
#include "platform/ui/qt/qt_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <algorithm>
#include <functional>

namespace plat::ui::qt {

using res::ControlKind;

namespace {

// Marks a control's widget with its id, so that IdOf can get from a focused widget back to the
// control.
constexpr char kIdProperty[] = "platId";

// The top-level widgets. Closing one is the system's close of the model
// window (WM_CLOSE); the model decides whether it goes.
class DialogWidget : public QDialog {
 public:
  using QDialog::QDialog;
  std::function<void()> onClose;
  std::function<void()> onEscape;

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Ignoring the event keeps Qt from hiding the window. It goes when the model has ended and its
    // view is dropped.
    e->ignore();
    if (onClose) onClose();
  }
  // QDialog calls this for Escape. The base version is not called, as it would hide the dialog
  // without asking the model.
  void reject() override {
    if (onEscape) onEscape();
  }
};

class MainWidget : public QMainWindow {
 public:
  using QMainWindow::QMainWindow;
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (onClose) onClose();
  }
};

// Statics show '&' as the mark of the next letter unless SS_NOPREFIX;
// "&&" is a plain '&'.
QString StaticText(const std::string& text, unsigned style) {
  if (style & res::SS_NOPREFIX) return Q(text);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Of "&&" the first is written here and the second is skipped below; of "&A" only the A is
      // kept. "Save &As && go" becomes "Save As & go", and a lone '&' at the end disappears.
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&';
      ++i;
      if (i < text.size() && text[i] != '&') out += text[i];
      continue;
    }
    out += text[i];
  }
  return Q(out);
}

// Virtual key of a Qt key, 0 for keys the accelerator tables cannot name.
int VirtualKey(int key) {
  // Function keys are consecutive in both numberings, so F5 is VK_F1 + 4.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return res::VK_F1 + (key - Qt::Key_F1);
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return res::VK_RETURN;
  if (key == Qt::Key_Escape) return res::VK_ESCAPE;
  // For capital letters and digits, Qt key codes and virtual keys are both the ASCII code, so no
  // conversion is needed.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
  return 0;
}

bool IsPushButton(ControlKind k) { return k == ControlKind::PushButton || k == ControlKind::DefPushButton; }

// A menu item's text: a leading "\b" puts the item at the right end of the
// bar; "\t" separates the shortcut shown beside it.
QString MenuText(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t[0] == '\b') t.erase(0, 1);
  return Q(t);
}

}  // namespace

// Splits the text at its first blank: "8 Helv" gives 8 points and the face "Helv". Without a blank
// the defaults below hold, and a size that is no number is raised to 1. The size in pixels is
// rounded to the nearest: 8 points give (768 + 36) / 72 = 11.
QFont TemplateFont(const std::string& fontText) {
  int points = 8;
  std::string face = "Helv";
  std::size_t blank = fontText.find(' ');
  if (blank != std::string::npos) {
    points = std::max(1, std::atoi(fontText.substr(0, blank).c_str()));
    face = fontText.substr(blank + 1);
  }
  // The Windows 3.1 dialog faces are Helvetica designs.
  if (face == "Helv" || face == "MS Sans Serif" || face == "System") face = "Helvetica";
  QFont font(Q(face));
  font.setStyleHint(QFont::SansSerif);
  // At the system's 96 dots an inch, whatever the screen says, so that the
  // dialog units and the pictures stay the same everywhere.
  font.setPixelSize((points * 96 + 36) / 72);
  return font;
}

DialogUnits UnitsOf(const QFont& font) {
  QFontMetrics fm(font);
  DialogUnits u;
  const int width =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The sample has 52 letters, so width / 26 is twice the average width, and adding 1 before
  // halving rounds it. A width of 338 gives 13, then 14 / 2 = 7.
  u.baseX = std::max(1, (width / 26 + 1) / 2);
  u.baseY = std::max(1, fm.height());
  return u;
}

View::View(QtBackend& backend, Window& model, QWidget* parent, bool modal)
    : backend_(backend), model_(model) {
  Build(modal, parent);
  // Installed on the application, so the filter sees the events of other windows too; eventFilter
  // and OnFocus have to test that a widget belongs to this view.
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { OnFocus(now); });
}

View::~View() {
  qApp->removeEventFilter(this);
  // Deletes the controls and actions as well, since they are its Qt descendants. The pointers in
  // controls_ and actions_ own nothing.
  delete top_;
}

QWidget* View::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void View::Build(bool modal, QWidget* parent) {
  const res::DialogTemplate& t = model_.layout();
  QFont font = TemplateFont(t.font.empty() ? "8 Helv" : t.font);
  units_ = UnitsOf(font);
  // With base units of 6 by 13, a template of 160 by 100 units gives a client area of 240 by 163
  // pixels.
  const QSize clientSize(units_.X(t.cx), units_.Y(t.cy));
  Window* model = &model_;
  QtBackend* backend = &backend_;

  if (modal) {
    auto* d = new DialogWidget(parent);
    // RunModal shows the dialog with show() and its own loop, not with exec(), so this flag is
    // what blocks input to the other windows.
    d->setModal(true);
    d->onClose = [backend, model] { backend->Act([model] { user::Close(model); }); };
    d->onEscape = [backend, model] { backend->Act([model] { user::Key(model, res::VK_ESCAPE); }); };
    // CustomizeWindowHint turns off Qt's default decorations; the title and the close button then
    // appear only if the template's style asks for them.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.style & res::WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t.style & res::WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    d->setWindowFlags(flags);
    client_ = d;
    top_ = d;
    d->setFixedSize(clientSize);
  } else {
    auto* m = new MainWidget(parent);
    m->onClose = [backend, model] { backend->Act([model] { user::Close(model); }); };
    client_ = new QWidget(m);
    client_->setFixedSize(clientSize);
    m->setCentralWidget(client_);
    top_ = m;
    if (!model_.menu().empty()) {
      auto* bar = new QMenuBar(m);
      // Items for the right end of the bar go into a second menu bar, placed in the corner of the
      // first. It is removed again if BuildMenu put nothing into it.
      auto* right = new QMenuBar(bar);
      BuildMenu(bar, right);
      if (right->actions().isEmpty())
        delete right;
      else
        bar->setCornerWidget(right, Qt::TopRightCorner);
      m->setMenuBar(bar);
    }
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint;
    m->setWindowFlags(flags);
    // The window takes its size from its layout: the client area keeps the template's size and the
    // menu bar is added to it.
    m->layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
  // The children inherit this font. It must be the one units_ was measured from, or texts would
  // not fit their rectangles.
  top_->setFont(font);
  top_->setObjectName(QStringLiteral("dialog-%1").arg(t.id));
  top_->setWindowTitle(Q(model_.caption()));

  std::vector<QGroupBox*> groups;
  for (const res::ControlTemplate& ct : t.controls) {
    const bool first = !controls_.count(ct.id) || ct.id == res::IDC_STATIC;
    const int id = ct.id;
    QWidget* w = nullptr;
    switch (ct.kind) {
      case ControlKind::Static: {
        auto* l = new QLabel(StaticText(ct.text, ct.style), client_);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        Qt::Alignment a = Qt::AlignTop;
        if (ct.style & res::SS_CENTER)
          a |= Qt::AlignHCenter;
        else if (ct.style & res::SS_RIGHT)
          a |= Qt::AlignRight;
        else
          a |= Qt::AlignLeft;
        l->setAlignment(a);
        w = l;
        break;
      }
      case ControlKind::Icon: {
        auto* l = new QLabel(client_);
        // The picture is the application's icon, whatever the template names.
        l->setPixmap(qApp->windowIcon().pixmap(32, 32));
        w = l;
        break;
      }
      case ControlKind::GroupBox: {
        auto* g = new QGroupBox(Q(ct.text), client_);
        g->setFocusPolicy(Qt::NoFocus);
        groups.push_back(g);
        w = g;
        break;
      }
      case ControlKind::Edit: {
        auto* e = new QLineEdit(client_);
        e->setReadOnly(ct.style & res::ES_READONLY);
        connect(e, &QLineEdit::textEdited, this, [this, id](const QString& text) {
          if (backend_.syncing()) return;
          backend_.Act([this, id, text] { user::Type(&model_, id, S(text)); });
        });
        w = e;
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        auto* b = new QPushButton(Q(ct.text), client_);
        // In a dialog Qt would otherwise make the focused button the default one. Here the
        // template sets the default, and eventFilter handles Enter.
        b->setAutoDefault(false);
        b->setDefault(ct.kind == ControlKind::DefPushButton);
        w = b;
        break;
      }
      case ControlKind::CheckBox:
      case ControlKind::AutoCheckBox:
        w = new QCheckBox(Q(ct.text), client_);
        break;
      case ControlKind::RadioButton:
      case ControlKind::AutoRadioButton: {
        auto* r = new QRadioButton(Q(ct.text), client_);
        // The model keeps the groups (WS_GROUP in template order).
        r->setAutoExclusive(false);
        w = r;
        break;
      }
      case ControlKind::ListBox: {
        auto* l = new QListWidget(client_);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        connect(l, &QListWidget::currentRowChanged, this, [this, id](int row) {
          // This signal also comes from changes made by code, and with row -1 when the list is
          // emptied; neither is a choice of the user.
          if (backend_.syncing() || row < 0) return;
          backend_.Act([this, id, row] {
            if (ListGetCurSel(&model_, id) != row) user::Select(&model_, id, row);
          });
        });
        connect(l, &QListWidget::itemDoubleClicked, this, [this, id, l](QListWidgetItem* item) {
          if (backend_.syncing()) return;
          // The row is taken before Act, because the update after the action may clear the list
          // and delete the item.
          const int row = l->row(item);
          backend_.Act([this, id, row] {
            // The first click of the pair has normally selected the row through the handler above.
            // In that case -1 is passed, otherwise the row itself.
            user::DoubleClick(&model_, id, ListGetCurSel(&model_, id) == row ? -1 : row);
          });
        });
        w = l;
        break;
      }
      case ControlKind::ComboBox: {
        auto* cb = new QComboBox(client_);
        // The low two bits of the style hold the kind of combo box. The kinds with a text field
        // become editable, and this must come before lineEdit() is asked for, which is null for
        // the others.
        const unsigned kind = ct.style & 0x3u;
        cb->setEditable(kind == res::CBS_DROPDOWN || kind == res::CBS_SIMPLE);
        connect(cb, &QComboBox::activated, this, [this, id](int index) {
          if (backend_.syncing()) return;
          backend_.Act([this, id, index] { user::Select(&model_, id, index); });
        });
        if (cb->lineEdit()) {
          connect(cb->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (backend_.syncing()) return;
            backend_.Act([this, id, text] { user::Type(&model_, id, S(text)); });
          });
        }
        w = cb;
        break;
      }
    }
    // Qt has already toggled a check box or radio button when clicked arrives. The Sync after the
    // action sets it back if the model's state turns out different.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      connect(b, &QAbstractButton::clicked, this, [this, id] {
        if (backend_.syncing()) return;
        backend_.Act([this, id] { user::Click(&model_, id); });
      });
    }
    QRect r(units_.X(ct.x), units_.Y(ct.y), units_.X(ct.cx), units_.Y(ct.cy));
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
      // The template's height includes the dropped-down list.
      const int field = std::min(r.height(), cb->sizeHint().height());
      const int itemHeight = std::max(1, QFontMetrics(font).height() + 2);
      cb->setMaxVisibleItems(std::max(1, (r.height() - field) / itemHeight));
      r.setHeight(field);
    }
    w->setGeometry(r);
    // The first control with an id is the one that can be looked up. Later ones with the same id,
    // and those with IDC_STATIC, are drawn but not updated by Sync, so they keep the template's
    // text.
    if (first && ct.id != res::IDC_STATIC) {
      w->setProperty(kIdProperty, id);
      controls_[id] = w;
    }
    w->setObjectName(QStringLiteral("control-%1").arg(id));
  }
  // Group boxes go beneath their siblings; otherwise one created later would cover the controls
  // inside its frame and take their clicks.
  for (QGroupBox* g : groups) g->lower();
  if (modal && model_.owner) {
    // A dialog's position is counted from its owner's client area.
    if (QWidget* ownerTop = backend_.ViewOf(model_.owner)) {
      // A main window's client area is its central widget, which starts below the menu bar. A
      // dialog is its own client area.
      QWidget* area = ownerTop;
      if (auto* mw = qobject_cast<QMainWindow*>(ownerTop)) area = mw->centralWidget();
      top_->move(area->mapToGlobal(QPoint(units_.X(t.x), units_.Y(t.y))));
    }
  } else {
    top_->move(units_.X(t.x), units_.Y(t.y));
  }
  // The template gave only the initial look; texts, states, items and focus are now taken from the
  // model.
  Sync();
}

QAction* View::MakeAction(const res::MenuItem& item, QObject* parent) {
  auto* a = new QAction(MenuText(item.text), parent);
  const int id = item.id;
  connect(a, &QAction::triggered, this, [this, id] {
    if (backend_.syncing()) return;
    backend_.Act([this, id] { user::Menu(&model_, id); });
  });
  actions_[id] = a;
  return a;
}

// Calls itself for submenus. Only command items get an entry in actions_, so separators and the
// popups themselves are not touched by SyncMenu.
void View::AddItems(QMenu* menu, const std::vector<res::MenuItem>& items) {
  for (const res::MenuItem& m : items) {
    if (m.flags & res::MF_SEPARATOR) {
      menu->addSeparator();
    } else if (m.flags & res::MF_POPUP) {
      AddItems(menu->addMenu(MenuText(m.text)), m.items);
    } else {
      menu->addAction(MakeAction(m, menu));
    }
  }
}

void View::BuildMenu(QMenuBar* bar, QMenuBar* right) {
  for (const res::MenuItem& m : model_.menu()) {
    // Both a leading "\b" and MF_HELP send an item to the right end.
    QMenuBar* target = (!m.text.empty() && m.text[0] == '\b') || (m.flags & res::MF_HELP) ? right : bar;
    if (m.flags & res::MF_POPUP) {
      auto* menu = new QMenu(MenuText(m.text), target);
      AddItems(menu, m.items);
      target->addMenu(menu);
    } else if (!(m.flags & res::MF_SEPARATOR)) {
      target->addAction(MakeAction(m, target));
    }
  }
}

void View::Sync() {
  // A counter and not a flag, so that an inner Sync that finishes does not end the protection of
  // an outer one. The destructor lowers it on each way out.
  struct Guard {
    int& n;
    explicit Guard(int& k) : n(k) { ++n; }
    ~Guard() { --n; }
  };
  Guard guard(backend_.syncDepth());
  const QString caption = Q(model_.caption());
  if (top_->windowTitle() != caption) top_->setWindowTitle(caption);
  for (int id : model_.order()) {
    const Control* c = model_.Find(id);
    QWidget* w = control(id);
    if (c && w) SyncControl(*c, w);
  }
  SyncMenu();
  // Focus comes last, because the controls' enabled and visible states, set just above, decide
  // whether a widget can take it.
  const int focus = model_.focus();
  // If the focus is already on a widget inside the control, such as the line edit of an editable
  // combo box, it is left there.
  if (QWidget* w = control(focus)) {
    if (w->isEnabled() && w->isVisibleTo(top_) && top_->focusWidget() != w &&
        !(QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget())))
      w->setFocus(Qt::OtherFocusReason);
  }
}

void View::SyncControl(const Control& c, QWidget* w) {
  if (w->isEnabled() != c.enabled) w->setEnabled(c.enabled);
  // isVisibleTo asks whether the widget would show if client_ did. Plain isVisible() would be
  // false for all controls until the window is on screen.
  if (w->isVisibleTo(client_) != c.visible) w->setVisible(c.visible);
  switch (c.kind) {
    case ControlKind::Static: {
      auto* l = static_cast<QLabel*>(w);
      const QString t = StaticText(c.text, c.style);
      if (l->text() != t) l->setText(t);
      break;
    }
    case ControlKind::GroupBox: {
      auto* g = static_cast<QGroupBox*>(w);
      if (g->title() != Q(c.text)) g->setTitle(Q(c.text));
      break;
    }
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(w);
      const QString t = Q(c.text);
      // QLineEdit cuts text to its maximum length, so the limit is set before the text. A limit of
      // 0 stands for the largest length used here, 32767, and higher limits are cut to it.
      e->setMaxLength(c.textLimit ? int(std::min<std::size_t>(c.textLimit, 32767)) : 32767);
      if (e->text() != t) {
        // setText moves the cursor to the end, so its place is restored, or the new end if the
        // text got shorter: position 5 in a text of 3 becomes 3. After ordinary typing the texts
        // agree and the field is left alone.
        const int pos = e->cursorPosition();
        e->setText(t);
        e->setCursorPosition(std::min(pos, int(t.size())));
      }
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton: {
      auto* b = static_cast<QAbstractButton*>(w);
      if (b->text() != Q(c.text)) b->setText(Q(c.text));
      // Push buttons are not checkable and skip this.
      if (b->isCheckable() && b->isChecked() != c.checked) b->setChecked(c.checked);
      break;
    }
    case ControlKind::ListBox: {
      auto* l = static_cast<QListWidget*>(w);
      // The list is refilled only when an item differs, as clearing it on each update would lose
      // the scroll position and the selection.
      bool same = l->count() == int(c.items.size());
      for (int i = 0; same && i < l->count(); ++i) same = l->item(i)->text() == Q(c.items[std::size_t(i)]);
      if (!same) {
        l->clear();
        for (const std::string& s : c.items) l->addItem(Q(s));
      }
      // A selection outside the items counts as none: index 4 of 3 items becomes -1.
      const int sel = c.selection >= 0 && std::size_t(c.selection) < c.items.size() ? c.selection : -1;
      if (l->currentRow() != sel || (sel < 0 && !l->selectedItems().isEmpty())) {
        if (sel < 0) {
          l->clearSelection();
          l->setCurrentRow(-1);
        } else {
          l->setCurrentRow(sel);
          l->scrollToItem(l->item(sel));
        }
      }
      break;
    }
    case ControlKind::ComboBox: {
      auto* cb = static_cast<QComboBox*>(w);
      bool same = cb->count() == int(c.items.size());
      for (int i = 0; same && i < cb->count(); ++i) same = cb->itemText(i) == Q(c.items[std::size_t(i)]);
      if (!same) {
        cb->clear();
        for (const std::string& s : c.items) cb->addItem(Q(s));
      }
      const int sel = c.selection >= 0 && std::size_t(c.selection) < c.items.size() ? c.selection : -1;
      // Needed after a refill even when nothing is selected, because Qt makes the first item added
      // to an empty combo box current.
      if (cb->currentIndex() != sel) cb->setCurrentIndex(sel);
      // Must follow setCurrentIndex, which replaces the edit field with the chosen item's text;
      // the model's text may be something typed that is in no item.
      if (cb->isEditable() && cb->currentText() != Q(c.text)) cb->setEditText(Q(c.text));
      break;
    }
    case ControlKind::Icon:
      break;
  }
}

void View::SyncMenu() {
  for (auto& [id, a] : actions_) {
    const res::MenuItem* m = model_.FindMenuItem(id);
    if (!m) continue;
    const bool checked = m->flags & res::MF_CHECKED;
    // Only a checked item shows a mark; an unchecked one has no box.
    if (a->isCheckable() != checked) a->setCheckable(checked);
    // Comes after the checkable state, since Qt ignores setChecked on an action that is not
    // checkable.
    if (a->isChecked() != checked) a->setChecked(checked);
    const bool enabled = !(m->flags & (res::MF_GRAYED | res::MF_DISABLED));
    if (a->isEnabled() != enabled) a->setEnabled(enabled);
  }
}

// Climbs from the widget through its parents to the first one marked with an id, so the line edit
// inside a combo box gives the combo box's id. The result is 0 if top_ is reached without finding
// one.
int View::IdOf(const QWidget* w) const {
  for (; w && w != top_; w = w->parentWidget()) {
    QVariant v = w->property(kIdProperty);
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

void View::OnFocus(QWidget* now) {
  if (backend_.syncing() || !now || now->window() != top_) return;
  const int id = IdOf(now);
  // If the model already has this focus there is nothing to report, so clicking back into the same
  // control causes no action.
  if (!id || !controls_.count(id) || model_.focus() == id) return;
  backend_.Act([this, id] { user::Focus(&model_, id); });
}

bool View::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // Qt offers a key press to the native window object as well as to the widget. Only the widget's
  // turn counts, so that one press is handled once.
  auto* w = qobject_cast<QWidget*>(watched);
  // Open menus and drop-down lists are windows of their own, so their keys pass through to Qt.
  // Keys also pass once the model has ended and the view waits to be dropped.
  if (!w || w->window() != top_ || model_.ended) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Combinations with Ctrl, Alt or Meta are left to Qt, for instance Alt with a letter for a menu.
  // Shift does not stop the handling here.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const int vk = VirtualKey(key->key());
  if (!vk) return false;
  bool accelerator = false;
  for (const res::Accelerator& a : model_.accelerators()) accelerator = accelerator || a.key == vk;
  // Ordinary typing leaves here and reaches the focused widget. Enter and Escape are taken even
  // when no accelerator names them.
  if (!accelerator && vk != res::VK_RETURN && vk != res::VK_ESCAPE) return false;
  // Enter on a focused push button presses that button; elsewhere the
  // default button.
  const Control* focused = model_.Find(model_.focus());
  if (!accelerator && vk == res::VK_RETURN && focused && IsPushButton(focused->kind)) {
    const int id = focused->id;
    backend_.Act([this, id] { user::Click(&model_, id); });
  } else {
    backend_.Act([this, vk] { user::Key(&model_, vk); });
  }
  // The key is used up. Passed on, it would also reach the button or dialog, and Qt could act on
  // it a second time.
  return true;
}

}  // namespace plat::ui::qt
