// The after-scan power actions handed on to the installed power control.
#include "engine/base/Power.h"

#include "platform/PowerControl.h"

bool EnableShutdownPrivilege(bool) { return true; }

// Flags of exactly 0 mean log off. Any value with bit 8 set, such as 8 or 9, means power off. Any
// other value does nothing and returns false.
bool ShutdownWindows(std::uint32_t flags) {
  auto& power = CurrentPowerControl();
  if (flags == EWX_LOGOFF) return power.LogOff();
  if (flags & EWX_POWEROFF) return power.PowerOff();
  return false;
}

// Force and disableWakeEvent are ignored. Only hibernate chooses between the two actions.
bool SetSuspendState(bool hibernate, bool, bool) {
  auto& power = CurrentPowerControl();
  return hibernate ? power.Hibernate() : power.Suspend();
}

bool IsPwrHibernateAllowed() { return CurrentPowerControl().CanHibernate(); }

bool IsPwrSuspendAllowed() { return CurrentPowerControl().CanSuspend(); }
