#pragma once
// A limit on a child process's address space (RLIMIT_AS), set between fork and exec, so
// that a test can run a real program with less memory than a picture size asks for.
#include <sys/resource.h>

#include <cstdint>

namespace quorvane::testing {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_TESTS_UNDER_ASAN 1
#endif

// AddressSanitizer reserves terabytes of address space for its shadow memory at start-up,
// so under it a program cannot even start within a limit on its address space.
inline constexpr bool kAddressSpaceLimitsWork =
#ifdef QUORVANE_TESTS_UNDER_ASAN
    false;
#else
    true;
#endif

inline constexpr uint64_t kMiB = uint64_t{1} << 20;

// For the child, before exec: 0 when the limit is set, else the status to give up with.
inline int limitAddressSpace(uint64_t bytes, int failureStatus) {
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : failureStatus;
}

}  // namespace quorvane::testing
