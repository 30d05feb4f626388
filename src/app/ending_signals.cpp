// The self-pipe that carries the ending signals into the event loop.
#include "app/ending_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace quorvane {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gEarlier[std::size(kSignals)];
// The pipe's write end, for the handler; -1 while no EndingSignals lives.
volatile sig_atomic_t gWriteEnd = -1;

extern "C" void onEndingSignal(int signal) {
    const int savedErrno = errno;  // the interrupted code may be looking at errno
    const char byte = static_cast<char>(signal);
    // A full pipe already holds a signal that has not been seen: this one adds nothing.
    if (gWriteEnd >= 0) [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;  // no pipe: the signals keep their defaults
    gWriteEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::drain);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t k = 0; k < std::size(kSignals); ++k) {
        sigaction(kSignals[k], nullptr, &gEarlier[k]);
        if (gEarlier[k].sa_handler == SIG_IGN) continue;
        sigaction(kSignals[k], &action, nullptr);
    }
}

EndingSignals::~EndingSignals() {
    if (pipe_[0] < 0) return;
    for (size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &gEarlier[k], nullptr);
    gWriteEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndingSignals::drain() {
    char bytes[64];
    bool any = false;
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) any = true;
    if (any) emit received();
}

}  // namespace quorvane
