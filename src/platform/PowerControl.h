#pragma once
// Logging off, stand-by, hibernation and power-off through systemd-logind, never interactive.
// A check counts as allowed only when logind answers "yes". With VORELANE_POWER_DRYRUN=1 the
// desktop form only says on standard error what it would do.
#include <memory>
#include <string>
#include <vector>

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  virtual bool CanSuspend() = 0;
  virtual bool CanHibernate() = 0;
  virtual bool CanPowerOff() = 0;
  // Each returns true when the request was accepted.
  virtual bool Suspend() = 0;
  virtual bool Hibernate() = 0;
  virtual bool PowerOff() = 0;
  virtual bool LogOff() = 0;
};

class LogindPowerControl : public IPowerControl {
 public:
  // An empty address means the system bus; a test passes the address of its own bus.
  explicit LogindPowerControl(std::string busAddress = std::string()) : BusAddress_(std::move(busAddress)) {}
  bool CanSuspend() override;
  bool CanHibernate() override;
  bool CanPowerOff() override;
  bool Suspend() override;
  bool Hibernate() override;
  bool PowerOff() override;
  bool LogOff() override;

  static bool DryRun();  // VORELANE_POWER_DRYRUN=1

 private:
  bool Ask(const char* method);
  bool Call(const char* method);
  std::string BusAddress_;
};

// Tests: answers the checks from fields and records each request by name ("Suspend", "LogOff", ...).
class RecordingPowerControl : public IPowerControl {
 public:
  bool SuspendAllowed = true, HibernateAllowed = true, PowerOffAllowed = true;
  bool Accept = true;
  std::vector<std::string> Requests;

  bool CanSuspend() override { return SuspendAllowed; }
  bool CanHibernate() override { return HibernateAllowed; }
  bool CanPowerOff() override { return PowerOffAllowed; }
  bool Suspend() override { return Record("Suspend"); }
  bool Hibernate() override { return Record("Hibernate"); }
  bool PowerOff() override { return Record("PowerOff"); }
  bool LogOff() override { return Record("LogOff"); }

 private:
  bool Record(const char* what) {
    Requests.emplace_back(what);
    return Accept;
  }
};

IPowerControl& CurrentPowerControl();
std::unique_ptr<IPowerControl> InstallPowerControl(std::unique_ptr<IPowerControl> power);
