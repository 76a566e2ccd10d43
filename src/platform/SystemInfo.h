#pragma once
// The facts about the machine that open a scan log.
#include <cstdint>
#include <string>

struct TSystemFacts {
  std::string ProductName;     // PRETTY_NAME of /etc/os-release
  std::string KernelVersion;   // "Linux 6.1.0-18-amd64" from uname
  std::string CpuName;         // "model name" of /proc/cpuinfo
  int CpuMHz = 0;              // "cpu MHz" of /proc/cpuinfo, else cpufreq's maximum; 0 when unknown
  std::uint64_t TotalRam = 0;  // bytes
  int MemoryLoad = 0;          // percentage of physical memory in use
};

TSystemFacts ReadSystemFacts();

// Parsers, separate so that their input can be a test's text.
std::string ParseOsReleaseName(const std::string& osRelease);
void ParseCpuInfo(const std::string& cpuInfo, std::string& name, int& mhz);
// Percentage in use from /proc/meminfo (MemTotal, MemAvailable); -1 when they are missing.
int ParseMemoryLoad(const std::string& memInfo, std::uint64_t& total);
