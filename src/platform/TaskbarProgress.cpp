// The launcher-entry progress signal sent on the session bus, and the installed progress slot.
#include "platform/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>

#include "platform/ServiceSlot.h"

namespace {

constexpr const char* kPath = "/com/canonical/unity/launcherentry/vorelane";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

ServiceSlot<ITaskbarProgress, LauncherEntryTaskbarProgress>& Slot() {
  static ServiceSlot<ITaskbarProgress, LauncherEntryTaskbarProgress> slot;
  return slot;
}

QDBusConnection Bus(const std::string& address) {
  if (address.empty()) return QDBusConnection::sessionBus();
  // Named after the address: a connection of one name is shared, whatever address a later call gives.
  return QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("vorelane_launcher ") +
                                                                            QString::fromStdString(address));
}

}  // namespace

void LauncherEntryTaskbarProgress::SetProgress(TTaskbarState State, double Fraction) {
  QDBusConnection bus = Bus(BusAddress);
  if (!bus.isConnected()) return;
  // The signal knows no busy state without a fraction: the marquee shows no bar on the dock.
  const bool visible = State == TTaskbarState::tbsNormal;
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), visible ? std::clamp(Fraction, 0.0, 1.0) : 0.0);
  properties.insert(QStringLiteral("progress-visible"), visible);
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                   QString::fromLatin1(kInterface), QStringLiteral("Update"));
  signal << QString::fromLatin1(AppUri) << properties;
  bus.send(signal);
}

ITaskbarProgress& CurrentTaskbarProgress() { return Slot().Get(); }

std::unique_ptr<ITaskbarProgress> InstallTaskbarProgress(std::unique_ptr<ITaskbarProgress> progress) {
  return Slot().Install(std::move(progress));
}
