#pragma once
// Driving real Qt windows from a test, offscreen: the application made
// once per process, input sent as real mouse and key events, handlers for
// windows that open inside a modal loop, and pictures compared with the
// checked-in references.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <string>

namespace qtharness {

// A modal window that nobody answers would keep a test waiting for ever:
// one still open after 20 seconds is a failure, and is closed (a dialog
// of ours through its close box, as a user would; a message box with no
// button).
inline void StartWatchdog() {
  static QTimer timer;
  static QWidget* seen = nullptr;
  static int ticks = 0;
  timer.setInterval(500);
  QObject::connect(&timer, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != seen) {
      seen = modal;
      ticks = 0;
      return;
    }
    if (!modal || ++ticks < 40) return;
    ADD_FAILURE() << "the window " << modal->objectName().toStdString() << " was left open";
    ticks = 0;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      box->done(0);
    else
      modal->close();
  });
  timer.start();
}

// The application, offscreen whatever the environment says, so that the
// pictures do not depend on a display.
inline QApplication& QtApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "kernola-test";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // A steady caret, so that a picture does not catch it half way.
    QApplication::setCursorFlashTime(0);
    StartWatchdog();
    return a;
  }();
  return *app;
}

// The visible top-level widget of that object name, nullptr when none.
inline QWidget* Shown(const QString& name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == name) return w;
  return nullptr;
}

// Runs `handler` once a visible top-level widget of that name is there
// (it runs inside the modal loop of the window that opens). A window that
// never comes is a failure; a handler left waiting is dropped at the end.
class When {
 public:
  When(QString name, std::function<void(QWidget*)> handler)
      : name_(std::move(name)), handler_(std::move(handler)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  ~When() { EXPECT_TRUE(done_) << "no window " << name_.toStdString() << " appeared"; }
  bool done() const { return done_; }

 private:
  void Poll() {
    if (done_) return;
    QWidget* w = Shown(name_);
    if (!w) return;
    // Focus moves only in the active window: wait till it is.
    if (!w->isActiveWindow()) {
      w->activateWindow();
      return;
    }
    done_ = true;
    timer_.stop();
    handler_(w);
  }
  QString name_;
  std::function<void(QWidget*)> handler_;
  QTimer timer_;
  bool done_ = false;
};

// Runs `handler` for each showing of a window of that name, counting them
// from 0: a window that goes and comes again (a dialog shown anew) is
// handled anew.
class Each {
 public:
  Each(QString name, std::function<void(QWidget*, int)> handler)
      : name_(std::move(name)), handler_(std::move(handler)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  int count() const { return count_; }

 private:
  void Poll() {
    QWidget* w = Shown(name_);
    if (!w) {
      present_ = false;
      return;
    }
    if (present_) return;
    if (!w->isActiveWindow()) {
      w->activateWindow();
      return;
    }
    present_ = true;
    handler_(w, count_++);
  }
  QString name_;
  std::function<void(QWidget*, int)> handler_;
  QTimer timer_;
  bool present_ = false;
  int count_ = 0;
};

template <class T = QWidget>
T* Child(QWidget* top, int id) {
  T* w = top->findChild<T*>(QStringLiteral("control-%1").arg(id));
  EXPECT_NE(w, nullptr) << "no control " << id << " in " << top->objectName().toStdString();
  return w;
}

inline void Click(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Clicks into the field, selects what it holds and types over it.
inline void TypeInto(QLineEdit* e, const QString& text) {
  ASSERT_NE(e, nullptr);
  QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
  QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(e, Qt::Key_Delete);
  QTest::keyClicks(e, text);
}

inline void Key(QWidget* w, Qt::Key key) { QTest::keyClick(w, key); }

inline QPoint RowCentre(QAbstractItemView* v, int row) {
  return v->visualRect(v->model()->index(row, 0)).center();
}
inline void ClickRow(QListWidget* l, int row) {
  ASSERT_NE(l, nullptr);
  l->scrollToItem(l->item(row));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, RowCentre(l, row));
}
inline void DoubleClickRow(QListWidget* l, int row) {
  ASSERT_NE(l, nullptr);
  l->scrollToItem(l->item(row));
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, RowCentre(l, row));
  QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, RowCentre(l, row));
}
inline int RowOf(QListWidget* l, const QString& text) {
  for (int i = 0; l && i < l->count(); ++i)
    if (l->item(i)->text() == text) return i;
  return -1;
}

// Opens the drop-down list, moves to the entry and presses Enter.
inline void ChooseInCombo(QComboBox* c, int index) {
  ASSERT_NE(c, nullptr);
  Click(c);
  QAbstractItemView* v = c->view();
  ASSERT_TRUE(v->isVisible());
  v->setCurrentIndex(v->model()->index(index, 0));
  QTest::keyClick(v, Qt::Key_Return);
  ASSERT_FALSE(v->isVisible());
}

// Opens the menu bar's popup with a click and chooses the item.
inline void ChooseInMenu(QWidget* top, const QString& popup, const QString& item) {
  QMenuBar* bar = top->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QMenu* menu = nullptr;
  for (QAction* a : bar->actions())
    if (a->text() == popup) menu = a->menu();
  ASSERT_NE(menu, nullptr) << "no menu " << popup.toStdString();
  QAction* action = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == item) action = a;
  ASSERT_NE(action, nullptr) << "no item " << item.toStdString();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  ASSERT_TRUE(menu->isVisible());
  // To the item with the keyboard: a popup takes no click at the place
  // the pointer already was when it opened.
  menu->setActiveAction(action);
  QTest::keyClick(menu, Qt::Key_Return);
}

// The button of a message box with that text ("OK", "Cancel", "&Yes").
inline QPushButton* BoxButton(QWidget* box, const QString& text) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text().remove('&') == QString(text).remove('&')) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

struct BoxSeen {
  std::string text, caption;
  std::vector<std::string> buttons;
};
inline BoxSeen Read(QWidget* w) {
  BoxSeen s;
  auto* box = qobject_cast<QMessageBox*>(w);
  if (!box) return s;
  s.text = box->text().toStdString();
  s.caption = box->windowTitle().toStdString();
  for (QAbstractButton* b : box->buttons()) s.buttons.push_back(b->text().remove('&').toStdString());
  std::sort(s.buttons.begin(), s.buttons.end());
  return s;
}

// ---- pictures ------------------------------------------------------------------

// How far two pictures differ, once both are softened by a 3x3 box so that
// a glyph drawn with other grey levels or half a pixel aside counts little:
// the share of pixels that differ clearly over the whole picture, and the
// largest such share in any 16x16 tile (a missing control or other text
// is local, and shows there).
struct PictureDifference {
  double overall = 1.0, worstTile = 1.0;
};
inline PictureDifference Compare(const QImage& a0, const QImage& b0) {
  PictureDifference d;
  if (std::abs(a0.width() - b0.width()) > 2 || std::abs(a0.height() - b0.height()) > 2) return d;
  const int w = std::min(a0.width(), b0.width()), h = std::min(a0.height(), b0.height());
  QImage a = a0.convertToFormat(QImage::Format_Grayscale8), b = b0.convertToFormat(QImage::Format_Grayscale8);
  auto soft = [&](const QImage& im, int x, int y) {
    int sum = 0, n = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
        sum += im.constScanLine(yy)[xx];
        ++n;
      }
    return sum / n;
  };
  constexpr int kTile = 16;
  const int tw = (w + kTile - 1) / kTile, th = (h + kTile - 1) / kTile;
  std::vector<int> tiles(std::size_t(tw * th), 0);
  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (std::abs(soft(a, x, y) - soft(b, x, y)) > 40) {
        ++differing;
        ++tiles[std::size_t((y / kTile) * tw + x / kTile)];
      }
  d.overall = double(differing) / double(std::max(1, w * h));
  d.worstTile = double(*std::max_element(tiles.begin(), tiles.end())) / double(kTile * kTile);
  return d;
}
inline double Difference(const QImage& a, const QImage& b) { return Compare(a, b).overall; }

constexpr double kPictureTolerance = 0.01;  // of the whole picture
constexpr double kTileTolerance = 0.2;      // of any 16x16 tile
inline bool Alike(const PictureDifference& d) {
  return d.overall <= kPictureTolerance && d.worstTile <= kTileTolerance;
}

// Saves the window's picture under the build folder and compares it with
// the reference of that name (KERNOLA_UPDATE_PICTURES=1 writes the
// reference instead).
inline void ComparePicture(QWidget* w, const std::string& name) {
  ASSERT_NE(w, nullptr);
  QImage shot = w->grab().toImage();
  const QString outDir = QString::fromLocal8Bit(KERNOLA_BIN_DIR) + "/../screenshots";
  QDir().mkpath(outDir);
  shot.save(outDir + "/" + QString::fromStdString(name) + ".png");
  const QString ref = QString::fromLocal8Bit(KERNOLA_SOURCE_DIR) + "/tests/platform/ui/qt/reference/" +
                      QString::fromStdString(name) + ".png";
  if (const char* u = std::getenv("KERNOLA_UPDATE_PICTURES"); u && *u == '1') {
    ASSERT_TRUE(shot.save(ref));
    return;
  }
  QImage expected(ref);
  ASSERT_FALSE(expected.isNull()) << "no reference picture " << ref.toStdString();
  const PictureDifference d = Compare(shot, expected);
  EXPECT_TRUE(Alike(d)) << name << ": " << shot.width() << "x" << shot.height() << " against "
                        << expected.width() << "x" << expected.height() << ", differing share " << d.overall
                        << ", in the worst tile " << d.worstTile << " (picture in " << outDir.toStdString()
                        << ")";
}

}  // namespace qtharness
