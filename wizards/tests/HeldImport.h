#pragma once
// The import page's job held at a chosen step for a test: its reports reach the test on
// the job's thread, where the job can be held (fixtures::HeldStep).

#include "wizards/WizardImportingData.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace wiztest {

/// Where the import is held: its first progress report; the first report of its writing
/// of the new project file; or as it puts the new project in place, the last step before
/// an older project at the path is gone.
enum class ImportStep { FirstProgress, Writing, Placing };

/// Calls `reach` on the job's thread at the step and at every progress report after it.
inline void reachAt(WizardImportingData& page, ImportStep step, std::function<void()> reach)
{
    auto armed = std::make_shared<std::atomic<bool>>(step == ImportStep::FirstProgress);
    QObject::connect(
        &page, &WizardImportingData::setInfo, &page,
        [armed, step, reach](const QString& text) {
            if (step == ImportStep::Writing && text == QLatin1String("Writing the project file"))
                armed->store(true);
            if (step == ImportStep::Placing && text == QLatin1String("Putting the new project in place")) {
                armed->store(true);
                reach();
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        &page, &WizardImportingData::setProgress, &page,
        [armed, reach](double) {
            if (armed->load())
                reach();
        },
        Qt::DirectConnection);
}

}  // namespace wiztest
