// The project page in the backstage of a real ribbon window on a virtual display, as
// a planner sees it at the program's start.

#include "ProjectFiles.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonMainWindow.h"
#include "platform/RibbonSystemButton.h"
#include "project/AbstractRecentsProjects.h"
#include "project/FormProjects.h"
#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace projecttest;

// Takes one window through three stages: the backstage open on the recent lists, one listed
// project loaded into the model panel, and a click on that panel's first tab. The files, their
// times and the lists are prepared before the window exists, so the page finds them whenever it
// reads them. A screenshot follows each stage, after the event loop has run once. The style is
// installed ahead of the window and replaced after the window is gone.
TEST(ProjectPageWindow, BackstageWithRecentProjectsAndTheModelPanel)
{
    clearRecentLists();
    oldb::testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Writes one project file and returns its full path. The ProjectFile is a temporary that ends
    // with its statement, so the path is returned after its destructor has run. A subfolder in the
    // name has to exist beforehand, since the lambda just joins the texts.
    auto make = [&](const QString& name, const std::string& project, const std::string& model, bool result) {
        ProjectSpec spec;
        spec.projectName = project;
        spec.modelName = model;
        spec.result = result;
        spec.grid = oldb::GridInfo(30.0, {12.5, 12.5, 10}, {452000, 7651000.5, 980}, {40, 30, 12});
        ProjectFile((folder + '/' + name).toStdString(), spec);
        return folder + '/' + name;
    };
    const QString north = make("north_pit.h5", "North Pit", "North Pit block model 2026", true);
    // The angle brackets and the ampersand are deliberate input: a page that took the name for
    // rich text would show it altered in the screenshot.
    const QString south = make("south.h5", "South <Phase 2> & ramp", "South", false);
    const QString legacy = writeLegacyProject(folder + "/west_2019.kvprj");
    QDir().mkpath(folder + "/shared");
    const QString shared = make("shared/east.h5", "East Pit", "East", false);
    // Opening for writing creates the file and closing leaves it in place, so an empty ~east lies
    // beside east.h5 while the page runs.
    QFile probe(folder + "/shared/~east");
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly));
    probe.close();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Times are set after the last write, which would otherwise renew them. The ages span seconds,
    // hours, days and more than half a year: 3 * 3600 is 10800 seconds, 4 * 86400 is 345600.
    setFileTime(north, now - 25);
    setFileTime(south, now - 3 * 3600);
    setFileTime(legacy, now - 4 * 86400);
    setFileTime(shared, now - 200 * 86400);
    storeRecentLists({north, south, shared}, {legacy});

    // QApplication takes ownership of the style, so it is not deleted here.
    auto* style = new Qtitan::Office2016Style();
    QApplication::setStyle(style);
    {
        Qtitan::RibbonMainWindow window;
        window.setObjectName("KavrikMainWindow");
        Qtitan::RibbonBar* bar = window.ribbonBar();
        bar->addSystemButton(QIcon(), QStringLiteral("&FILE"));
        bar->addPage(QStringLiteral("&PROJECT"));
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        auto* backstage = new Qtitan::RibbonBackstageView(bar);
        backstage->setClosePrevented(true);
        auto* page = new FormProjects(&window);
        backstage->addPage(page);
        backstage->addAction(QIcon(), QStringLiteral("&Open"));
        backstage->addAction(QIcon(), QStringLiteral("&New"));
        bar->systemButton()->setBackstage(backstage);
        window.resize(1280, 1024);
        window.show();
        backstage->open();
        QApplication::processEvents();
        ASSERT_TRUE(page->isVisible());
        EXPECT_FALSE(oltest::saveScreenshot(&window, oltest::currentTestName(), "1-recents").isEmpty());

        ASSERT_TRUE(page->openProjectFile(north, false));
        QApplication::processEvents();
        // The window takes input again once the load is over.
        EXPECT_TRUE(page->findChild<QTableView*>("recentsViewers")->isEnabled());
        EXPECT_TRUE(bar->isEnabled());
        EXPECT_EQ(page->currentPath(), north);
        EXPECT_FALSE(oltest::saveScreenshot(&window, oltest::currentTestName(), "2-model-panel").isEmpty());

        auto* tab = page->findChild<QTabWidget*>("tabModel");
        // tabRect() is in the tab bar's own coordinates, so the click goes to the bar and not to
        // the tab widget.
        QTest::mouseClick(tab->tabBar(), Qt::LeftButton, {}, tab->tabBar()->tabRect(0).center());
        QApplication::processEvents();
        EXPECT_FALSE(oltest::saveScreenshot(&window, oltest::currentTestName(), "3-collapsed").isEmpty());
    }
    // Installing the next style deletes the previous one; the block above has already destroyed
    // the window that was drawn with it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}
