// A process in which the system refuses new threads: the address space left
// holds small allocations, but not a thread's stack. Tests use it in a
// process of their own (a death test), since the limit is the process's.
#pragma once

#include <sys/resource.h>

#include <cstdint>

// Sanitizers that keep shadow memory map address space of their own for a
// new thread, and end the process when they cannot.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIMUBOX_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIMUBOX_SHADOW_SANITIZER 1
#endif
#endif

namespace qimubox::testing {

// The address space the process has mapped, in bytes.
std::uint64_t addressSpaceInUse();

// While it lives, the process may map `room` more bytes, far less than a
// thread's stack.
class NoRoomForThreads {
 public:
  explicit NoRoomForThreads(std::uint64_t room = 2 * 1024 * 1024);
  ~NoRoomForThreads();
  NoRoomForThreads(const NoRoomForThreads&) = delete;
  NoRoomForThreads& operator=(const NoRoomForThreads&) = delete;

 private:
  rlimit old_{};
};

}  // namespace qimubox::testing
