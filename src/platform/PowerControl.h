#pragma once
// Stand-by, hibernation and power-off through systemd-logind, never interactive; logging off through
// the desktop's session manager, which lets programs save their work first (logind would end the
// session's processes outright). A check counts as allowed only when logind answers "yes". With
// VORELANE_POWER_DRYRUN=1 the desktop form only says on standard error what it would do.
#include <memory>
#include <string>
#include <vector>

class IPowerControl {
 public:
  virtual ~IPowerControl() = default;
  virtual bool CanSuspend() = 0;
  virtual bool CanHibernate() = 0;
  virtual bool CanPowerOff() = 0;
  // Each returns true when the request was accepted; false when it was refused or nobody answered.
  virtual bool Suspend() = 0;
  virtual bool Hibernate() = 0;
  virtual bool PowerOff() = 0;
  virtual bool LogOff() = 0;
};

class LogindPowerControl : public IPowerControl {
 public:
  // Empty addresses mean the system bus (logind) and the session bus (the session manager); a test
  // passes the addresses of its own buses.
  explicit LogindPowerControl(std::string busAddress = std::string(),
                              std::string sessionBusAddress = std::string())
      : BusAddress(std::move(busAddress)), SessionBusAddress(std::move(sessionBusAddress)) {}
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
  std::string BusAddress;
  std::string SessionBusAddress;
};

IPowerControl& CurrentPowerControl();
std::unique_ptr<IPowerControl> InstallPowerControl(std::unique_ptr<IPowerControl> power);
