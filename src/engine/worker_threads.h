#pragma once
// The threads that count a pipeline's rows.
//
// Each worker is started on a processor of its own, before it first runs, and ends on its
// own once its work is done, while the drawing thread finishes the picture: the pipeline
// waits only until no worker works for it any more, not for the threads to end (joining 14
// workers cost the drawing thread 0.25 to 0.9 ms at the end of every render).

#include <functional>

namespace quorvane {

// Starts up to `count` detached threads, each running `work` once and then ending. Returns
// how many were started: fewer than asked when the system gives no more threads.
int startWorkers(int count, const std::function<void()>& work);

}  // namespace quorvane
