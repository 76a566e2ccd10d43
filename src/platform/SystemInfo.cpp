// The system's name, processor and memory read from os-release, /proc and /sys.
#include "platform/SystemInfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A missing or unreadable file yields an empty string, which the parsers read as having no fields.
std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "key : value" lines of /proc files; the first line with the key wins.
bool FieldOf(const std::string& text, const std::string& key, std::string& value) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    // Keys are compared after trimming, so "model name\t: X" still matches "model name".
    if (colon == std::string::npos || Trim(line.substr(0, colon)) != key) continue;
    value = Trim(line.substr(colon + 1));
    return true;
  }
  return false;
}

std::uint64_t KiB(const std::string& text, const std::string& key) {
  std::string v;
  if (!FieldOf(text, key, v)) return 0;
  try {
    // std::stoull stops at the unit, so "16384 kB" gives 16384 × 1024 = 16777216 bytes; text that
    // is not a number gives 0.
    return std::stoull(v) * 1024;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::string ParseOsReleaseName(const std::string& osRelease) {
  std::istringstream in(osRelease);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". One matching pair of quotes is then stripped: "Example
    // OS 1" in quotes becomes Example OS 1, while mismatched quotes stay.
    std::string v = Trim(line.substr(12));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return std::string();
}

void ParseCpuInfo(const std::string& cpuInfo, std::string& name, int& mhz) {
  name.clear();
  mhz = 0;
  // Falls back to a "Model" line; the name stays empty when neither line is there.
  if (!FieldOf(cpuInfo, "model name", name)) FieldOf(cpuInfo, "Model", name);
  std::string v;
  if (FieldOf(cpuInfo, "cpu MHz", v)) {
    // Read with a point whatever the process locale says the decimal separator is.
    double value = 0;
    if (std::from_chars(v.data(), v.data() + v.size(), value).ec == std::errc())
      mhz = static_cast<int>(std::lround(value));
  }
}

int ParseMemoryLoad(const std::string& memInfo, std::uint64_t& total) {
  total = KiB(memInfo, "MemTotal");
  std::string avail;
  // Returns -1 so that ReadSystemFacts falls back to sysinfo.
  if (total == 0 || !FieldOf(memInfo, "MemAvailable", avail)) return -1;
  const std::uint64_t available = KiB(memInfo, "MemAvailable");
  if (available > total) return 0;
  // With MemTotal 8000000 kB and MemAvailable 6000000 kB, the result is 2000000 × 100 / 8000000 =
  // 25.
  return static_cast<int>((total - available) * 100 / total);
}

TSystemFacts ReadSystemFacts() {
  TSystemFacts f;
  f.ProductName = ParseOsReleaseName(ReadText("/etc/os-release"));
  if (f.ProductName.empty()) f.ProductName = ParseOsReleaseName(ReadText("/usr/lib/os-release"));
  utsname u{};
  if (::uname(&u) == 0) f.KernelVersion = std::string(u.sysname) + " " + u.release;
  ParseCpuInfo(ReadText("/proc/cpuinfo"), f.CpuName, f.CpuMHz);
  if (f.CpuMHz == 0) {
    // Processors that do not report a clock in cpuinfo often still have cpufreq (kHz).
    std::string khz = Trim(ReadText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
    try {
      // The value is in kHz, so 3600000 gives 3600; a value that is not a number leaves the clock
      // at 0.
      if (!khz.empty()) f.CpuMHz = static_cast<int>(std::stoll(khz) / 1000);
    } catch (...) {
    }
  }
  f.MemoryLoad = ParseMemoryLoad(ReadText("/proc/meminfo"), f.TotalRam);
  if (f.MemoryLoad < 0) {
    struct sysinfo si {};
    if (::sysinfo(&si) == 0 && si.totalram > 0) {
      // totalram counts units of mem_unit bytes.
      f.TotalRam = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
      // This uses free memory rather than available memory, and mem_unit cancels out in the ratio.
      f.MemoryLoad = static_cast<int>((si.totalram - si.freeram) * 100 / si.totalram);
    } else {
      // When neither source works, the load is reported as 0 rather than -1.
      f.MemoryLoad = 0;
    }
  }
  return f;
}
