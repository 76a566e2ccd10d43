#pragma once
// Scan progress on the program's entry in the dock or task manager, through the launcher-entry
// signal of the session bus. Docks that know the signal show it; where nobody listens the bus drops
// it, and without a session bus nothing is sent at all.
#include <memory>
#include <string>
#include <vector>

enum class TTaskbarState {
  tbsNone,           // no progress shown
  tbsIndeterminate,  // busy, no fraction known (the bar's marquee)
  tbsNormal,         // Fraction of the work done
};

class ITaskbarProgress {
 public:
  virtual ~ITaskbarProgress() = default;
  // Fraction runs from 0 to 1 and counts only in tbsNormal.
  virtual void SetProgress(TTaskbarState State, double Fraction) = 0;
};

class LauncherEntryTaskbarProgress : public ITaskbarProgress {
 public:
  // An empty address means the session bus; a test passes the address of its own bus.
  explicit LauncherEntryTaskbarProgress(std::string busAddress = std::string())
      : BusAddress(std::move(busAddress)) {}
  void SetProgress(TTaskbarState State, double Fraction) override;

  // The desktop entry the docks match the signal against.
  static constexpr const char* AppUri = "application://vorelane.desktop";

 private:
  std::string BusAddress;
};

ITaskbarProgress& CurrentTaskbarProgress();
std::unique_ptr<ITaskbarProgress> InstallTaskbarProgress(std::unique_ptr<ITaskbarProgress> progress);
