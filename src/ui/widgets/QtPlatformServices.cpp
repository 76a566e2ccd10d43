// The Qt prompts, desktop shell verbs and the taskbar alert installed for window mode.
#include "ui/widgets/QtPlatformServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "platform/Prompts.h"
#include "platform/ShellVerbs.h"
#include "ui/widgets/QtPrompts.h"

namespace {

class QtWindowAlert : public IWindowAlert {
 public:
  void FlashUntilActive(void* window) override {
    if (window) QApplication::alert(static_cast<QWidget*>(window), 0);
  }
};

// Opening goes through the desktop services; the file manager verbs stay those of D-Bus.
class QtShellVerbs : public DesktopShellVerbs {
 public:
  bool OpenFile(const std::string& path) override {
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(FileUrlOf(path))));
  }
  bool OpenUrl(const std::string& url) override {
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    return u.isValid() && !u.scheme().isEmpty() && QDesktopServices::openUrl(u);
  }
};

}  // namespace

void InstallQtPlatformServices() {
  InstallPrompts(std::make_unique<QtPrompts>());
  InstallShellVerbs(std::make_unique<QtShellVerbs>());
  InstallWindowAlert(std::make_unique<QtWindowAlert>());
}
