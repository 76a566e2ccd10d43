// The version text, the word size of the build, and the system facts that head a scan log.
#include "engine/base/ProgramInfo.h"

#include <cmath>

#include "BuildInfo.h"
#include "platform/KnownFolders.h"
#include "platform/SystemInfo.h"

std::string GetVersionText() {
  std::string v = VORELANE_VERSION_TEXT;
  return v.empty() ? "1.0.0.0" : v;
}

bool Is32BitBuild() { return VORELANE_WORD_BITS == 32; }
std::string GetSystemInformation() {
  const TSystemFacts facts = ReadSystemFacts();
  std::string os = facts.ProductName;
  // The ", " separator goes in only when a product name came first. A kernel version alone stands
  // by itself.
  if (!facts.KernelVersion.empty()) os += (os.empty() ? "" : ", ") + facts.KernelVersion;
  // Adds one before rounding. Exactly 8 GiB (8589934592 bytes) is 8192, which reports as 8193 MB.
  const long long ramMb = std::llrint(static_cast<double>(facts.TotalRam) / 1048576.0 + 1.0);
  std::string block;
  block += "Application Directory: " + KnownFolders::ProgramFolder() + "\r\n";
  block += os + "\r\n";
  block += facts.CpuName + ", " + std::to_string(facts.CpuMHz) + "Mhz\r\n";
  block += std::to_string(ramMb) + " MB of RAM\r\n";
  block += std::to_string(facts.MemoryLoad) + "% memory in use\r\n";
  return block;
}
