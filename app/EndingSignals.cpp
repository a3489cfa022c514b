#include "app/EndingSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe lives as long as the process: a handler running on another thread while the
// signals are handed back must never write into a descriptor that was closed and reused.
int pipeEnds[2] = {-1, -1};
std::atomic<int> writeEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read inside a signal handler");

extern "C" void writeSignalNumber(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const int end = writeEnd.load(std::memory_order_relaxed);
    if (end >= 0)
        (void)!::write(end, &number, 1);  // a full pipe already holds a signal
    errno = saved;
}

bool openPipe()
{
    if (pipeEnds[0] >= 0)
        return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    pipeEnds[0] = ends[0];
    pipeEnds[1] = ends[1];
    return true;
}

void drainPipe()
{
    unsigned char buffer[64];
    while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent)
{
    if (!openPipe()) {
        qWarning() << "Signals end the program at once: no pipe for them:" << errno;
        return;
    }
    // Left over from an earlier owner, whose ending is done.
    drainPipe();
    writeEnd.store(pipeEnds[1]);

    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current = {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kSignals[i], &action, &former_[i]) == 0;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndingSignals::readPipe);
}

EndingSignals::~EndingSignals()
{
    for (int i = 0; i < kSignalCount; ++i)
        if (installed_[i])
            ::sigaction(kSignals[i], &former_[i], nullptr);
    writeEnd.store(-1);
}

void EndingSignals::readPipe()
{
    unsigned char numbers[64];
    const ssize_t count = ::read(pipeEnds[0], numbers, sizeof numbers);
    if (count <= 0 || seen_)
        return;
    seen_ = true;
    qInfo() << "Ending on signal" << int(numbers[0]);
    emit received(numbers[0]);
}
