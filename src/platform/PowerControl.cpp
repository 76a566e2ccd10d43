#include "platform/PowerControl.h"

#include <QDBusConnection>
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
  static ServiceSlot<IPowerControl, LogindPowerControl> slot;
  return slot;
}
QDBusConnection Bus(const std::string& address) {
  if (address.empty()) return QDBusConnection::systemBus();
  return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("vorelane_logind"));
}

}  // namespace

bool LogindPowerControl::DryRun() {
  const char* v = std::getenv("VORELANE_POWER_DRYRUN");
  return v && std::strcmp(v, "1") == 0;
}

bool LogindPowerControl::Ask(const char* method) {
  QDBusInterface manager(kService, kManagerPath, kManager, Bus(BusAddress_));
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
  QDBusInterface manager(kService, kManagerPath, kManager, Bus(BusAddress_));
  if (!manager.isValid()) return false;
  manager.setTimeout(kTimeoutMs);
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
    std::cerr << "power: would call Terminate on the current session" << std::endl;
    return true;
  }
  QDBusInterface session(kService, "/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session",
                         Bus(BusAddress_));
  if (!session.isValid()) return false;
  session.setTimeout(kTimeoutMs);
  return session.call("Terminate").type() == QDBusMessage::ReplyMessage;
}

IPowerControl& CurrentPowerControl() { return Slot().Get(); }

std::unique_ptr<IPowerControl> InstallPowerControl(std::unique_ptr<IPowerControl> power) {
  return Slot().Install(std::move(power));
}
