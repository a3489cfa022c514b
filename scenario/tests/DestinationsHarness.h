#pragma once
// What the destinations page's tests share: the scenario fixture with its states, the
// stored scenario read back through oldb, a table hosted as the page hosts it (under
// the scenario's edit guard), and the onboarding wizard kept out of the way.

#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "testsupport/fixtures/ScenarioFixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace desttest {

using S = ScenarioData::Status;

inline void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

/// The scenario fixture opened as the pages find it.
class DestinationsTest : public ::testing::Test {
protected:
    DestinationsTest() : states(fx)
    {
        // The onboarding wizard is the Python side's; these tests only see its link.
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + QStringLiteral("/onboarding_destinations"),
                                         true);
    }

    /// The scenario as oldb holds it, for reading writes back.
    std::shared_ptr<oldb::IScenario> stored(const SharedScenario& s) const
    {
        return states.project->getDatabase()->project->getTree(s->getTreeId())->getScenario(s->getScenarioId());
    }
    std::vector<oldb::Id> destinationsOf(const SharedScenario& s) const
    {
        return s->getScenarioWrapper()->getDestinationIds();
    }
    /// A project destination by name, 0 when none.
    oldb::Id destinationNamed(const QString& name) const
    {
        auto database = states.project->getDatabase();
        for (oldb::Id id : database->getDestinations(2))
            if (QString::fromStdString(database->getDestination(id)->getInfo().name) == name)
                return id;
        return 0;
    }

    fixtures::ScenarioFixture fx;
    fixtures::ScenarioStates states;
};

/// A page with a table view and the scenario's edit guard, as the forms build them;
/// the model and delegate are the test's, made with the view as parent.
struct TablePage {
    explicit TablePage(const SharedScenario& scenario)
    {
        auto* layout = new QVBoxLayout(&page);
        view = new QTableView(&page);
        layout->addWidget(view);
        new ScenarioEditGuard(&page, scenario);
        page.resize(900, 300);
    }
    QWidget page;
    QTableView* view;
};

}  // namespace desttest
