#pragma once
// A stand-in for the application's scenario tab: shows one scenario, knows its last
// form, and emits the hand-back of the edit lock.

#include "data/ScenarioEditLock.h"

#include <QWidget>

namespace fixtures {

class TestScenarioTab : public QWidget, public ScenarioTabServices {
    Q_OBJECT
    Q_INTERFACES(ScenarioTabServices)
public:
    explicit TestScenarioTab(SharedScenario shown) : scenario(std::move(shown)) {}
    SharedScenario shownScenario() const override { return scenario; }
    int getLastForm() const override { return lastForm; }
    void emitScenarioEditReady(SharedScenario chosen, ScenarioEditLocation location) override
    {
        emit scenarioEditReady(chosen, location);
    }

    SharedScenario scenario;
    int lastForm = 4;

signals:
    void scenarioEditReady(SharedScenario scenario, ScenarioEditLocation location);
};

}  // namespace fixtures
