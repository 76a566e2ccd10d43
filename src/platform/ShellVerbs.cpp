// The file manager's D-Bus calls, xdg-open for files and addresses, and the verb and alert slots.
#include "platform/ShellVerbs.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/ServiceSlot.h"

namespace {

// Asks the session bus's FileManager1 service to run Method on the one file URL of Path, passing
// an empty second string argument; false when the service cannot be reached.
bool FileManagerCall(const char* method, const std::string& path) {
  QDBusInterface fm("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", QDBusConnection::sessionBus());
  if (!fm.isValid()) return false;
  // Bounds the blocking call, so a file manager that never answers holds the caller for at most
  // five seconds.
  fm.setTimeout(5000);
  const QStringList uris{QString::fromStdString(FileUrlOf(path))};
  // An error reply or a timeout comes back as a message of another type, so only a real method
  // reply counts as success.
  return fm.call(QString::fromLatin1(method), uris, QString()).type() == QDBusMessage::ReplyMessage;
}

// An argument vector, never a shell command line.
bool XdgOpen(const QString& target) { return QProcess::startDetached("xdg-open", {target}); }

// The default alert, so that CurrentWindowAlert always has an object to call; it ignores the
// window pointer.
struct NoWindowAlert : IWindowAlert {
  void FlashUntilActive(void*) override {}
};

// Built on first call and kept for the whole process; it holds a DesktopShellVerbs until something
// else is installed.
ServiceSlot<IShellVerbs, DesktopShellVerbs>& VerbsSlot() {
  static ServiceSlot<IShellVerbs, DesktopShellVerbs> slot;
  return slot;
}

ServiceSlot<IWindowAlert, NoWindowAlert>& AlertSlot() {
  static ServiceSlot<IWindowAlert, NoWindowAlert> slot;
  return slot;
}

}  // namespace

bool DesktopShellVerbs::ShowProperties(const std::string& path) {
  return FileManagerCall("ShowItemProperties", path);
}

bool DesktopShellVerbs::ShowInFolder(const std::string& path) { return FileManagerCall("ShowItems", path); }

bool DesktopShellVerbs::OpenFile(const std::string& path) {
  return XdgOpen(QString::fromStdString(FileUrlOf(path)));
}

bool DesktopShellVerbs::OpenUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
  // A text with no scheme, such as "help/index.html", parses as a relative path, so it is refused
  // before any process starts.
  if (!u.isValid() || u.scheme().isEmpty()) return false;
  return XdgOpen(u.toString(QUrl::FullyEncoded));
}

std::string FileUrlOf(const std::string& path) {
  return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString();
}

IShellVerbs& CurrentShellVerbs() { return VerbsSlot().Get(); }

std::unique_ptr<IShellVerbs> InstallShellVerbs(std::unique_ptr<IShellVerbs> verbs) {
  // A null argument puts a fresh DesktopShellVerbs back; the caller owns the object that is
  // returned.
  return VerbsSlot().Install(std::move(verbs));
}

IWindowAlert& CurrentWindowAlert() { return AlertSlot().Get(); }

std::unique_ptr<IWindowAlert> InstallWindowAlert(std::unique_ptr<IWindowAlert> alert) {
  return AlertSlot().Install(std::move(alert));
}
