#include "engine/worker_threads.h"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// The processors this process may run on, starting after the one the calling thread runs
// on, which comes last; empty where the system does not tell.
struct Processors {
    cpu_set_t all;
    std::vector<int> order;
};
Processors processorsAfterThisOne() {
    Processors processors;
    CPU_ZERO(&processors.all);
    if (sched_getaffinity(0, sizeof processors.all, &processors.all) != 0) return processors;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &processors.all)) cpus.push_back(cpu);
    const int here = sched_getcpu();
    const auto at = std::find(cpus.begin(), cpus.end(), here);
    if (at != cpus.end()) std::rotate(cpus.begin(), at + 1, cpus.end());
    processors.order = std::move(cpus);
    return processors;
}

// Moves the calling thread onto the `index`-th processor of the list and then gives it the
// whole set back: it stays there until the system has a reason to move it. Threads started
// together are otherwise often placed on fewer processors than there are and only spread
// out later, which a render of a fraction of a second does not outlast. (Setting the
// processor in the thread's attributes instead, before it runs, made the starting thread
// wait for each move, up to milliseconds on a loaded machine.)
void spreadOnto(const Processors& processors, int index) {
    if (processors.order.empty()) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processors.order[static_cast<size_t>(index) % processors.order.size()], &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof processors.all, &processors.all);
}

}  // namespace

int startWorkers(int count, const std::function<void()>& work) {
    std::shared_ptr<const Processors> processors;
    try {
        processors = std::make_shared<const Processors>(processorsAfterThisOne());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    int started = 0;
    try {
        for (; started < count; ++started)
            std::thread([processors, started, work] {
                spreadOnto(*processors, started);
                work();
            }).detach();
    } catch (const std::exception&) {  // no more threads (std::system_error) or memory
    }
    return started;
}

}  // namespace quorvane
