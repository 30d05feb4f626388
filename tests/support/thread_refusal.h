#pragma once
// Thread creation that a test can make fail, as it fails under an address space limit that
// leaves no room for a new thread's stack. A test program that uses it compiles
// thread_refusal.cpp into its executable and exports its symbols (ENABLE_EXPORTS), so that
// the calls of the libraries it loads reach the pthread_create defined there.

namespace quorvane::testing {

// From now on every pthread_create fails with EAGAIN (refused), or works again.
void refuseThreads(bool refused);

}  // namespace quorvane::testing
