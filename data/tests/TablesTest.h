#pragma once
// A test case over the parameter-tables project, opened through ProjectData as the
// pages find it, with the scenario states and the stored scenarios at hand.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"

#include "ProjectFixture.h"
#include "testsupport/QtPrinters.h"
#include "TablesFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace datatest {

constexpr double kInf = std::numeric_limits<double>::infinity();

class TablesTest : public ::testing::Test {
protected:
    TablesTest() : project(new ProjectData(nullptr, fx.qpath())) { EXPECT_TRUE(project->openProject()); }

    SharedScenario scenario(oldb::Id id) { return project->getScenario(fx.tree, id); }
    std::shared_ptr<oldb::IScenario> stored(oldb::Id id)
    {
        return project->getDatabase()->project->getTree(fx.tree)->getScenario(id);
    }
    oldb::Period from(oldb::Id id, int row) { return stored(id)->getPeriodFroms().at(size_t(row)); }

    TablesFixture fx;
    QSharedPointer<ProjectData> project;
};

/// The scenario's warnings (title, text) while it lives.
struct Warnings {
    explicit Warnings(ScenarioData* s) : spy(s, &ScenarioData::callWarning) {}
    int count() const { return spy.count(); }
    QString title(int i = 0) const { return spy.at(i).at(0).toString(); }
    QString text(int i = 0) const { return spy.at(i).at(1).toString(); }
    QSignalSpy spy;
};

}  // namespace datatest
