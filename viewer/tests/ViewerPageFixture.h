#pragma once
// The viewer page over the viewer's project, with the two ribbon groups that take its
// controls, for the tests that drive the page without a render window.

#include "ViewerFixture.h"
#include "ViewerTreeItems.h"
#include "data/ProjectData.h"
#include "platform/RibbonGroup.h"
#include "viewer/FormVisualization.h"

#include <gtest/gtest.h>

#include <memory>

namespace fixtures {

class ViewerPageTest : public ::testing::Test {
protected:
    /// Opens the project and makes the page with its ribbon groups; binding, sizing and
    /// showing it are each test's own.
    void makePage()
    {
        project.reset(new ProjectData(nullptr, fx.qpath()));
        ASSERT_TRUE(project->openProject());
        page = std::make_unique<FormVisualization>(nullptr);
        page->createGroupFilter(&filter);
        page->createGroupSurface(&surfaces);
    }

    QModelIndex find(const QStringList& texts) const { return itemAt(*page->treeModel(), texts); }

    ViewerFixture fx;
    SharedProject project;
    Qtitan::RibbonGroup filter{QStringLiteral("Filter")};
    Qtitan::RibbonGroup surfaces{QStringLiteral("Surfaces")};
    std::unique_ptr<FormVisualization> page;
};

}  // namespace fixtures
