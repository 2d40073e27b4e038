// What the system tells of a process in /proc ("self" or a process id): its
// memory figures, its peak, and how far a test lets memory grow under a
// flood.
#pragma once

#include <fstream>
#include <string>

namespace orbtest {

// A figure of /proc/<process>/status in kB ("VmHWM", "VmRSS", "VmStk"); -1
// when there is none.
inline long status_kb(const std::string& process, const std::string& key) {
  std::ifstream status("/proc/" + process + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// Starts the peak (VmHWM) again from what the process holds now.
inline void reset_peak(const std::string& process) { std::ofstream("/proc/" + process + "/clear_refs") << "5"; }

// How much a server may grow while a client floods it: a few times the
// little it keeps of each conversation, with room for the allocator. Under
// AddressSanitizer freed blocks wait in its quarantine (256 MB at most).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kFloodGrowthKb = (64L + 256L) * 1024L;
#else
inline constexpr long kFloodGrowthKb = 64L * 1024L;
#endif

}  // namespace orbtest
