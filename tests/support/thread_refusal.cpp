#include "support/thread_refusal.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> threadsRefused{false};

}  // namespace

namespace quorvane::testing {

void refuseThreads(bool refused) { threadsRefused = refused; }

}  // namespace quorvane::testing

// Every thread of this process is created here: refused while threadsRefused is set.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (threadsRefused.load()) return EAGAIN;
    return create(thread, attributes, start, argument);
}
