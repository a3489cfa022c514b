#pragma once
// The signals that end a program from outside (SIGTERM at a logout or shutdown, SIGHUP
// when the session or terminal goes, SIGINT from Ctrl+C) brought to the event loop, so
// that they end the program as its own ways out do.

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

/// While it lives, SIGTERM, SIGHUP and SIGINT no longer end the process: the handler
/// only writes the signal's number into a pipe, and the event loop emits `received` for
/// the first of them. Later ones are ignored, so that they cannot cut the ending short.
/// A signal the process was started ignoring (nohup, a background job) stays ignored.
/// The former handlers come back with the destructor. One at a time per process; GUI
/// thread only.
class EndingSignals : public QObject {
    Q_OBJECT
public:
    explicit EndingSignals(QObject* parent = nullptr);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

signals:
    /// The first signal caught, on the GUI thread.
    void received(int signal);

private:
    void readPipe();

    static constexpr int kSignalCount = 3;
    static constexpr int kSignals[kSignalCount] = {SIGTERM, SIGHUP, SIGINT};
    struct sigaction former_[kSignalCount] = {};
    bool installed_[kSignalCount] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
    bool seen_ = false;
};
