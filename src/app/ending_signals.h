#pragma once
// SIGINT, SIGTERM and SIGHUP (Ctrl+C in the terminal, a session's end, a closed terminal)
// end the desktop program as End does: a running render stops after its row and keeps its
// file's rows, posters are cancelled and their unfinished files removed, and the program
// exits normally. A signal handler can do nearly nothing safely, so it only writes the
// signal's number into a pipe of the program's own; the event loop sees the pipe become
// readable and tells the program, also from a render's event pump.

#include <QObject>

class QSocketNotifier;

namespace quorvane {

class EndingSignals final : public QObject {
    Q_OBJECT

public:
    // Takes the three signals, but leaves one ignored that the program was started to
    // ignore (a hangup under nohup, an interrupt in a shell's background job). One object
    // at a time.
    explicit EndingSignals(QObject* parent = nullptr);
    // Gives the signals their earlier handling back.
    ~EndingSignals() override;

signals:
    // One of the signals arrived.
    void received();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvane
