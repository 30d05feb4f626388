#pragma once
// Work on a thread of its own beside the windows (a poster, a movie): the windows and the
// render's event pump go on as before while it runs. A progress dialog shows how far it
// is and cancels it; the windows poll the work every 100 ms, and when it has returned the
// job says how it ended.

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QProgressDialog;

namespace quorvane {

class BackgroundJob : public QObject {
    Q_OBJECT

public:
    ~BackgroundJob() override;

    void cancel() { stop_ = true; }
    bool running() const { return !finished_; }
    // Whether the work could not do what was asked, once it has ended.
    bool failed() const { return finished_ && ending_.failed; }
    QProgressDialog* progress() const { return progress_.get(); }

signals:
    // The work has returned; `message` says how it ended.
    void ended(const QString& message);

protected:
    // How the work ended.
    struct Ending {
        bool failed = false;
        std::string message;
    };
    using Work = std::function<Ending(const std::atomic<bool>* stop)>;

    // The dialog is shown at once; the work starts with `start`.
    BackgroundJob(std::unique_ptr<QProgressDialog> progress, QObject* parent);

    // Runs `work` on the job's thread. A derived job calls it last in its constructor, once
    // the members the work writes exist.
    void start(Work work);
    // Stops the work after its row and waits for it. A derived job calls it first in its
    // destructor, since the work writes the derived job's members.
    void stopAndWait();
    // Brings the progress dialog up to date, on the windows' thread at every poll and once
    // more when the work has returned.
    virtual void showProgress() = 0;

private:
    void poll();

    std::unique_ptr<QProgressDialog> progress_;
    QTimer poll_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    bool finished_ = false;
    Ending ending_;
    std::thread thread_;
};

}  // namespace quorvane
