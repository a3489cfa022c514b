#pragma once
// Holds the project page's read-only copy in the middle of a file: at the copy's first
// step within a file the GUI thread is handed `whileHeld`, and the copy waits there until
// it is told to stop, or a generous limit passes so that a test fails rather than hangs.
// And what a folder holds, to compare before and after, and the modes of its entries.

#include "project/FormProjects.h"
#include "testsupport/fixtures/FolderContent.h"
#include "testsupport/fixtures/HeldStep.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

#include <sys/stat.h>

namespace projecttest {

class HeldCopy {
public:
    HeldCopy(QObject* context, std::function<void()> whileHeld, int limitMs = 20000)
        : step_(context, std::move(whileHeld), limitMs)
    {
        FormProjects::setCopyProbe([this](qint64 copied, const std::atomic<bool>& stop) {
            // Held within a file: its first piece is copied.
            if (copied > 0 || step_.held())
                step_.reach(stop);
        });
    }
    ~HeldCopy() { FormProjects::setCopyProbe({}); }
    HeldCopy(const HeldCopy&) = delete;
    HeldCopy& operator=(const HeldCopy&) = delete;

    /// Whether the copy reached a step within a file.
    bool held() const { return step_.held(); }
    /// Whether the copy was told to stop while it was held.
    bool stopHeard() const { return step_.stopHeard(); }
    /// The copy's steps after the hold: none when it stopped there.
    int stepsAfterHold() const { return step_.stepsAfterHold(); }

private:
    fixtures::HeldStep step_;
};

using fixtures::contentOf;

/// A file's or folder's mode bits as chmod takes them; 0 when there is no such entry.
inline mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

/// Sets modes on files and folders while it lives, as a read-only share or an unpacked
/// archive has them; at its end their owner has full rights again, so that the test's
/// folder can be removed.
class Modes {
public:
    Modes() = default;
    ~Modes()
    {
        for (const QString& path : paths_)
            ::chmod(QFile::encodeName(path).constData(), 0700);
    }
    Modes(const Modes&) = delete;
    Modes& operator=(const Modes&) = delete;

    bool set(const QString& path, mode_t mode)
    {
        paths_ << path;
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }

private:
    QStringList paths_;
};

}  // namespace projecttest
