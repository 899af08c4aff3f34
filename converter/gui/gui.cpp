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
  // Only into drive C:, the environment root: "Applic" comes from a
  // settings file and may name any directory of the host.
  std::string dos, host;
  if (!plat::dosfs::FullPath(HelpFilePath(), &dos) || dos.compare(0, 3, "C:\\") != 0) return false;
  if (!plat::dosfs::ToHost(dos, &host, plat::dosfs::Resolve::ForCreate)) return false;
  {
    std::ifstream in(host, std::ios::binary);
    if (in) {
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string there = ss.str();
      if (there == text.toStdString()) return true;
      // A help file that is not one of ours (an older guide of ours carries
      // the same title) is the user's and stays.
      if (there.find("<title>Kernola Help</title>") == std::string::npos) return false;
    }
  }
  // Replaced whole, so that a help window open on it never reads half a file.
  const std::string temp = host + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.constData(), text.size());
    if (!out.flush()) {
      out.close();
      std::remove(temp.c_str());
      plat::dosfs::ForgetOwnChanges();
      return false;
    }
  }
  const bool moved = std::rename(temp.c_str(), host.c_str()) == 0;
  if (!moved) std::remove(temp.c_str());
  plat::dosfs::ForgetOwnChanges();
  return moved;
}
