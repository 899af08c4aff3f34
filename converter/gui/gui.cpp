#include "converter/gui/gui.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <fstream>
#include <sstream>

#include <cstdio>

#include "converter/app/environment.h"
#include "converter/app/settings.h"
#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"

KernolaWindows::KernolaWindows() = default;

KernolaWindows::~KernolaWindows() {
  if (started_) {
    backend_.Forget(main_.hwnd());
    main_.Destroy();
  }
  if (&plat::ui::CurrentBackend() == &backend_) plat::ui::SetBackend(nullptr);
}

bool KernolaWindows::Start(const std::string& hostRoot, std::string* error) {
  error->clear();
  if (!SetUpEnvironment(hostRoot, error)) return false;
  plat::ui::SetBackend(&backend_);
  if (!main_.Create(hostRoot)) return false;
  started_ = true;
  InstallHelpFile();
  backend_.Show(main_.hwnd());
  return true;
}

void KernolaWindows::Run() {
  if (started_) backend_.Run([this] { return !main_.quit(); });
}

void SetUpApplicationIdentity() {
  Q_INIT_RESOURCE(kernola_gui);
  // The class of the window is named after the program (string 20).
  QApplication::setApplicationName(QString::fromLatin1(LoadConverterString(20).c_str()));
  QGuiApplication::setDesktopFileName(QStringLiteral("kernola"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/kernola/kernola.png")));
}

bool InstallHelpFile() {
  QFile ours(QStringLiteral(":/kernola/kernola.hlp"));
  if (!ours.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = ours.readAll();
  std::string host;
  if (!plat::dosfs::ToHost(HelpFilePath(), &host, plat::dosfs::Resolve::ForCreate)) return false;
  {
    std::ifstream in(host, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    if (in && ss.str() == text.toStdString()) return true;
  }
  // Replaced whole, so that a help window open on it never reads half a file.
  const std::string temp = host + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.constData(), text.size());
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), host.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}
