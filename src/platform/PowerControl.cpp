// The logind calls for stand-by, hibernation and power-off, the session manager's log-off, and the
// installed slot.
#include "platform/PowerControl.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/ServiceSlot.h"

namespace {
constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr int kTimeoutMs = 5000;

ServiceSlot<IPowerControl, LogindPowerControl>& Slot() {
  // A function-local static, so the slot is built on first use, whatever the order in which
  // globals start.
  static ServiceSlot<IPowerControl, LogindPowerControl> slot;
  return slot;
}
QDBusConnection Bus(const std::string& address) {
  // A test's address gets its own connection; without one, logind is reached on the system bus.
  if (address.empty()) return QDBusConnection::systemBus();
  return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("vorelane_logind"));
}

}  // namespace

bool LogindPowerControl::DryRun() {
  const char* v = std::getenv("VORELANE_POWER_DRYRUN");
  // Only the exact value "1" turns dry run on; "true" or "yes" do not.
  return v && std::strcmp(v, "1") == 0;
}

// Dry run does not touch the checks, which still ask logind; no service, a 5-second timeout, an
// error reply, or "no", "na" or "challenge" all give false.
bool LogindPowerControl::Ask(const char* method) {
  QDBusInterface manager(kService, kManagerPath, kManager, Bus(BusAddress));
  if (!manager.isValid()) return false;
  manager.setTimeout(kTimeoutMs);
  QDBusReply<QString> reply = manager.call(QString::fromLatin1(method));
  // "challenge" would need a password prompt, which an unattended scan cannot answer.
  return reply.isValid() && reply.value() == QLatin1String("yes");
}

bool LogindPowerControl::Call(const char* method) {
  if (DryRun()) {
    std::cerr << "power: would call " << method << std::endl;
    return true;
  }
  QDBusInterface manager(kService, kManagerPath, kManager, Bus(BusAddress));
  if (!manager.isValid()) return false;
  manager.setTimeout(kTimeoutMs);
  // The false argument is logind's interactive flag, so no authentication prompt is raised; only a
  // method-return reply counts as accepted, and an error or a timeout does not.
  QDBusMessage reply = manager.call(QString::fromLatin1(method), false);  // not interactive
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool LogindPowerControl::CanSuspend() { return Ask("CanSuspend"); }
bool LogindPowerControl::CanHibernate() { return Ask("CanHibernate"); }
bool LogindPowerControl::CanPowerOff() { return Ask("CanPowerOff"); }
bool LogindPowerControl::Suspend() { return Call("Suspend"); }
bool LogindPowerControl::Hibernate() { return Call("Hibernate"); }
bool LogindPowerControl::PowerOff() { return Call("PowerOff"); }

bool LogindPowerControl::LogOff() {
  if (DryRun()) {
    std::cerr << "power: would ask the session manager to log out" << std::endl;
    return true;
  }
  // The connection name carries the address, so each session-bus address gets a connection of its
  // own.
  QDBusConnection bus = SessionBusAddress.empty()
                            ? QDBusConnection::sessionBus()
                            : QDBusConnection::connectToBus(QString::fromStdString(SessionBusAddress),
                                                            QStringLiteral("vorelane_session ") +
                                                                QString::fromStdString(SessionBusAddress));
  // A connection without a bus-daemon interface cannot say which managers are present.
  if (!bus.isConnected() || !bus.interface()) return false;
  // Each desktop's own manager, asked without its confirmation dialog; programs with unsaved work can
  // still hold the log-out up. The first one that is there decides.
  struct TManager {
    const char *Service, *Path, *Interface, *Method;
    QVariantList Args;
  };
  // The order is the order of preference. The C++ types of the arguments set their D-Bus types: 1u
  // goes as an unsigned 32-bit integer, the Xfce pair as two booleans.
  const TManager managers[] = {
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout", {1u}},
      {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
      {"org.xfce.SessionManager",
       "/org/xfce/SessionManager",
       "org.xfce.Session.Manager",
       "Logout",
       {false, true}},
  };
  for (const TManager& m : managers) {
    // A manager that is not registered is skipped; the first registered one is asked and its
    // answer is returned, with no fall-through to the next even when it fails.
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(m.Service))) continue;
    QDBusInterface manager(m.Service, m.Path, m.Interface, bus);
    if (!manager.isValid()) return false;
    manager.setTimeout(kTimeoutMs);
    return manager.callWithArgumentList(QDBus::Block, QString::fromLatin1(m.Method), m.Args).type() ==
           QDBusMessage::ReplyMessage;
  }
  // No known session manager on this bus.
  return false;
}

IPowerControl& CurrentPowerControl() { return Slot().Get(); }

std::unique_ptr<IPowerControl> InstallPowerControl(std::unique_ptr<IPowerControl> power) {
  return Slot().Install(std::move(power));
}
