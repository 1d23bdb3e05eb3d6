/*
 * Lowers the process's soft address-space limit to what it has already mapped plus a margin, so
 * later mappings as large as a thread stack fail, and puts the saved limit back on destruction.
 */
#include "tests/updater/thread_refusal.h"

#include <fstream>
#include <string>

namespace qimubox::testing {

std::uint64_t addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // VmSize is given in kB; stoull skips the spaces before the number and stops at the unit.
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

NoRoomForThreads::NoRoomForThreads(std::uint64_t room) {
  ::getrlimit(RLIMIT_AS, &old_);
  rlimit tight = old_;
  tight.rlim_cur = addressSpaceInUse() + room;
  ::setrlimit(RLIMIT_AS, &tight);
}

NoRoomForThreads::~NoRoomForThreads() { ::setrlimit(RLIMIT_AS, &old_); }

}  // namespace qimubox::testing
