#pragma once
// Holds the project page's read-only copy in the middle of a file: at the copy's first
// step within a file the GUI thread is handed `whileHeld`, and the copy waits there until
// it is told to stop, or a generous limit passes so that a test fails rather than hangs.
// And what a folder holds, to compare before and after.

#include "project/FormProjects.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace projecttest {

class HeldCopy {
public:
    HeldCopy(QObject* context, std::function<void()> whileHeld, int limitMs = 20000)
    {
        FormProjects::setCopyProbe([this, context, whileHeld, limitMs](qint64 copied, const std::atomic<bool>& stop) {
            if (held_) {
                ++stepsAfterHold_;
                return;
            }
            if (copied == 0)
                return;
            held_ = true;
            QMetaObject::invokeMethod(context, whileHeld, Qt::QueuedConnection);
            const QDeadlineTimer limit(limitMs);
            while (!stop.load() && !limit.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopHeard_ = stop.load();
        });
    }
    ~HeldCopy() { FormProjects::setCopyProbe({}); }
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;

    /// Whether the copy reached a step within a file.
    bool held() const { return held_; }
    /// Whether the copy was told to stop while it was held.
    bool stopHeard() const { return stopHeard_; }
    /// The copy's steps after the hold: none when it stopped there.
    int stepsAfterHold() const { return stepsAfterHold_; }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> stopHeard_{false};
    std::atomic<int> stepsAfterHold_{0};
};

/// Every entry below a folder, hidden ones too, with a digest of each file's content.
inline QStringList contentOf(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            found << name + '/';
            continue;
        }
        QFile file(path);
        QCryptographicHash digest(QCryptographicHash::Md5);
        if (file.open(QIODevice::ReadOnly))
            digest.addData(&file);
        found << name + ' ' + digest.result().toHex();
    }
    found.sort();
    return found;
}

}  // namespace projecttest
