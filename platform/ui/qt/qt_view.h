#pragma once
// One model window drawn with Qt widgets: the template's controls placed in
// dialog units, the menu, and the translation of what the user does into
// plat::ui::user calls. Internal to the Qt backend.
#include <QFont>
#include <QObject>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_backend.h"

class QAction;
class QMenu;
class QMenuBar;

namespace plat::ui::qt {

// The model's texts are single-byte Windows texts; Latin-1 is what Qt knows
// of that character set.
inline QString Q(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
inline std::string S(const QString& q) { return q.toLatin1().toStdString(); }

class View : public QObject {
 public:
  // A modal dialog (a QDialog over parent) or the modeless main window (a
  // QMainWindow with the model's menu).
  View(QtBackend& backend, Window& model, QWidget* parent, bool modal);
  ~View() override;

  QWidget* top() const { return top_; }
  QWidget* control(int id) const;
  Window& model() const { return model_; }
  // Brings every widget up to date with the model; signals from the
  // widgets are ignored meanwhile.
  void Sync();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build(bool modal, QWidget* parent);
  void BuildMenu(QMenuBar* bar, QMenuBar* right);
  void AddItems(QMenu* menu, const std::vector<res::MenuItem>& items);
  QAction* MakeAction(const res::MenuItem& item, QObject* parent);
  void SyncControl(const Control& c, QWidget* w);
  void SyncMenu();
  int IdOf(const QWidget* w) const;
  void OnFocus(QWidget* now);

  QtBackend& backend_;
  Window& model_;
  QWidget* top_ = nullptr;
  QWidget* client_ = nullptr;
  std::map<int, QWidget*> controls_;
  std::map<int, QAction*> actions_;
  DialogUnits units_;
};

}  // namespace plat::ui::qt
