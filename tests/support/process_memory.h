// The resident memory of this process, for the benchmarks (Linux /proc).
#pragma once

#include <fstream>
#include <string>

namespace qimubox::testing {

// Resets the high-water mark of this process's resident memory.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Resident memory now ("VmRSS:") or its high-water mark since the last reset
// ("VmHWM:"), in MiB; 0 when it cannot be read.
inline double residentMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  return 0;
}

}  // namespace qimubox::testing
