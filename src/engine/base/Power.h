#pragma once
// Logging off, suspending, hibernating and powering off after a scan.
#include <cstdint>

// The flags the after-scan countdown passes to ShutdownWindows.
constexpr std::uint32_t EWX_LOGOFF = 0;
constexpr std::uint32_t EWX_POWEROFF = 8;
// Nothing to enable: logind decides. Kept for callers that ask first.
bool EnableShutdownPrivilege(bool enable);
bool ShutdownWindows(std::uint32_t flags);
bool SetSuspendState(bool hibernate, bool force, bool disableWakeEvent);
bool IsPwrHibernateAllowed();
bool IsPwrSuspendAllowed();
