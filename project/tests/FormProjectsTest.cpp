// The project page: clicks, loading and opening, resets, progress, and the model
// panel, over real project files.

#include "testsupport/fixtures/DialogDriver.h"
#include "ModelFiles.h"
#include "ProjectFiles.h"
#include "testsupport/fixtures/RunFixture.h"
#include "data/ModelFileWrapper.h"
#include "data/QueueManager.h"
#include "data/oldbWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/EditModelTable.h"
#include "project/FormEditModel.h"
#include "project/FormProjects.h"
#include "project/HeaderProxyStyle.h"
#include "testsupport/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace projecttest;
using fixtures::waitFor;

namespace {

/// The page with its flags in reach of the tests.
class Page : public FormProjects {
public:
    // The fixed size gives each test the same layout to start from. Label widths, and so the
    // elided texts, and the panel heights follow from it; a test that needs another size resizes
    // the page before showing it.
    Page() { resize(1216, 647); }
    // Writes the page's flag directly, so a test can put the page in the busy state without
    // starting a long operation.
    void setBusy(bool busy) { busy_ = busy; }
    void setRemoving(bool removing) { removing_ = removing; }

    // Looks a widget up by type and object name together. The result is null when no descendant
    // matches both, and the helpers below dereference it at once, so the names used in the tests
    // have to follow the page's object names.
    template <class T>
    T* child(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    QTableView* list() const { return child<QTableView>("recentsViewers"); }
    QTabWidget* tab() const { return child<QTabWidget>("tabModel"); }
    QString text(const char* lineEdit) const { return child<QLineEdit>(lineEdit)->text(); }
};

/// Lets every wait for a double click end and the clicks it reports be handled.
void settle()
{
    // The waits run in the global thread pool, and waitForDone blocks without running the event
    // loop. What they report is therefore still queued when it returns and is delivered by
    // processEvents; the second pass takes what handlers of the first one have queued in turn.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Holds a temporary folder with project files and the lists that name them. A test calls listFour
// or storeRecentLists before it builds its Page, because it never tells the page to read the lists
// later.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recent lists and the settings are shared by all tests in the process, so each test
        // starts by putting them in a known state.
        clearRecentLists();
        // One test toggles this setting through the menu. Starting from false keeps the number of
        // listed fields the same whichever test ran before.
        StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, false);
        // A click acts after this interval, so a short one keeps settle quick. It still has to be
        // long enough for a test to send a double click right after a click.
        QApplication::setDoubleClickInterval(40);
    }

    QString folder() const { return QString::fromStdString(dir.path()); }
    QString file(const QString& name) const { return folder() + '/' + name; }
    // Writes the file and returns its path. The ProjectFile is a temporary that is gone at the end
    // of its statement, so this helper keeps no hold on the file when a page opens it.
    QString project(const QString& name, ProjectSpec spec = {})
    {
        ProjectFile(file(name).toStdString(), spec);
        return file(name);
    }
    /// Two projects, a legacy file and a read-only project, listed.
    void listFour()
    {
        ProjectSpec alpha;
        alpha.projectName = "Alpha";
        alpha.modelName = "Alpha Blocks";
        a = project("alpha.h5", alpha);
        ProjectSpec beta;
        beta.projectName = "Beta";
        beta.modelName = "Beta Blocks";
        // Alpha keeps the default for its result while Beta is written without one. The test of
        // the results menu relies on Alpha for that reason.
        beta.result = false;
        b = project("beta.h5", beta);
        legacy = writeLegacyProject(file("old.kvprj"));
        QDir().mkpath(file("ro"));
        locked = file("ro/locked.h5");
        // Reuses Beta's spec, so this project and b carry the same names and are told apart by
        // path alone.
        ProjectFile(locked.toStdString(), beta);
        // Opening for writing creates an empty file named ~locked beside the project. It stays on
        // disk after the QFile goes out of scope and closes it.
        QFile probe(file("ro/~locked"));
        probe.open(QIODevice::WriteOnly);
        storeRecentLists({a, b, locked}, {legacy});
    }
    // Finds the row by path on each call, so tests don't depend on the order in which the list
    // shows its projects. An unlisted path gives row -1, so pass listed paths. The index goes
    // straight to the view, which works because the view shows this very model with no proxy
    // between.
    QModelIndex rowOf(const Page& page, const QString& path, int column = 1) const
    {
        const AbstractRecentsProjects* model = page.recentsModel();
        return model->index(model->projectPaths().indexOf(path), column);
    }
    // The event goes to the viewport, since item views take their mouse input there and visualRect
    // is in viewport coordinates. The click has no effect yet when this returns: call settle
    // before checking what it did.
    void click(Page& page, const QString& path)
    {
        const QModelIndex index = rowOf(page, path);
        QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, page.list()->visualRect(index).center());
    }
    void doubleClick(Page& page, const QString& path)
    {
        const QModelIndex index = rowOf(page, path);
        QTest::mouseDClick(page.list()->viewport(), Qt::LeftButton, {}, page.list()->visualRect(index).center());
    }

    // The fixture outlives the pages that tests create as locals, so the folder still exists while
    // those pages are destroyed.
    oldb::testing::TempDir dir;
    QString a, b, legacy, locked;
};

}  // namespace

// ---------------------------------------------------------------- clicks

TEST_F(PageTest, ClickLoadsTheRowOnceTheDoubleClickIntervalIsOver)
{
    listFour();
    Page page;
    page.show();
    // Throughout these tests reloadTabBackStage counts loads and sendProject counts opens. A
    // single click has to give 1 and 0.
    QSignalSpy loads(&page, &FormProjects::reloadTabBackStage);
    QSignalSpy opened(&page, &FormProjects::sendProject);
    click(page, a);
    // Nothing happens before the interval is over.
    EXPECT_TRUE(page.currentPath().isEmpty());
    settle();
    EXPECT_EQ(page.currentPath(), a);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    // Two different states are meant here. The page's own flag stays false because the project was
    // not opened for work, while the project object reports open because its file has been loaded.
    EXPECT_FALSE(page.isProjectOpen());
    EXPECT_TRUE(page.recentsModel()->project(a)->isOpen());
    EXPECT_TRUE(page.child<QGroupBox>("groupModel")->isVisible());

    // Another row: the first project is closed and the page follows the second.
    click(page, b);
    settle();
    EXPECT_EQ(page.currentPath(), b);
    EXPECT_FALSE(page.recentsModel()->project(a)->isOpen());
    EXPECT_TRUE(page.recentsModel()->project(b)->isOpen());
    EXPECT_EQ(page.tab()->tabToolTip(0), "<html><body><p>Beta Blocks</p></body></html>");
}

TEST_F(PageTest, ClickThenDoubleClickLoadsOnceAndOpens)
{
    listFour();
    Page page;
    page.show();
    // Three signals write into one list, so the comparison below checks their order as well as
    // their number, which separate spies could not do.
    QStringList order;
    QObject::connect(&page, &FormProjects::reloadTabBackStage, [&] { order << "load"; });
    QObject::connect(&page, &FormProjects::sendProject, [&](SharedProject p) { order << "send " + p->getName(); });
    QObject::connect(&page, &FormProjects::showDecisionTree, [&] { order << "tree"; });
    click(page, a);
    // There is no settle between the two, so the double click arrives while the first click is
    // still waiting. The pending click must not add a second load.
    doubleClick(page, a);
    settle();
    EXPECT_EQ(order, (QStringList{"load", "send Alpha", "tree"}));
    EXPECT_TRUE(page.isProjectOpen());
    // The list shows the newest first again.
    EXPECT_EQ(page.list()->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(page.list()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(PageTest, ClicksWhileBusyOrRemovingAndOnMarkedRowsDoNothing)
{
    listFour();
    struct Case {
        const char* name;
        // The first two are set on the page; the third chooses the kind of click.
        bool busy, removing, doubleClick;
        bool legacyRow, readOnlyRow;
    };
    const Case cases[] = {
        {"click while busy", true, false, false, false, false},
        {"double click while busy", true, false, true, false, false},
        {"click while removing", false, true, false, false, false},
        {"double click while removing", false, true, true, false, false},
        {"click on a legacy row", false, false, false, true, false},
        // A double click converts a legacy row and a read-only row asks for a folder to
        // copy it into: tested with the project files.
        {"click on a read-only row while busy", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case keeps flags and pending clicks of one case out of the next.
        Page page;
        page.show();
        page.setBusy(c.busy);
        page.setRemoving(c.removing);
        QSignalSpy loads(&page, &FormProjects::reloadTabBackStage);
        QSignalSpy opened(&page, &FormProjects::sendProject);
        // The legacy flag is looked at first, then the read-only one; with neither set the
        // ordinary project a is used.
        const QString path = c.legacyRow ? legacy : c.readOnlyRow ? locked : a;
        if (c.doubleClick)
            doubleClick(page, path);
        else
            click(page, path);
        // Needed although nothing should happen: without it a click that is merely waiting would
        // look the same as one that was ignored.
        settle();
        EXPECT_EQ(loads.count(), 0);
        EXPECT_EQ(opened.count(), 0);
        EXPECT_TRUE(page.currentPath().isEmpty());
        EXPECT_FALSE(page.recentsModel()->project(path)->isOpen());
    }
}

TEST_F(PageTest, RightClickCancelsAPendingClick)
{
    listFour();
    Page page;
    page.show();
    QSignalSpy loads(&page, &FormProjects::reloadTabBackStage);
    // Starts the wait for a double click; the menu has to be requested before that wait is
    // handled.
    click(page, a);
    const QPoint at = page.list()->visualRect(rowOf(page, a)).center();
    // The menu that opens is closed again at once.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // The event is built by hand with the position in both viewport and global coordinates,
    // because the row is found by the first and a menu is placed by the second.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, page.list()->viewport()->mapToGlobal(at));
    // The timer has to be queued before this call. If the menu runs its own event loop, the call
    // returns after the timer has closed the menu.
    QApplication::sendEvent(page.list()->viewport(), &menu);
    // By now the interval of the first click has run out as well, so a count of zero shows that
    // the click was dropped and not just late.
    settle();
    EXPECT_EQ(loads.count(), 0);
    EXPECT_TRUE(page.currentPath().isEmpty());
}

TEST_F(PageTest, ClickingTheCurrentRowOnlyClearsTheOpenFlag)
{
    listFour();
    Page page;
    page.show();
    ASSERT_TRUE(page.openProjectFile(a, true));
    EXPECT_TRUE(page.isProjectOpen());
    // Created after the project was opened, so the load done by openProjectFile is not counted and
    // any count would come from the click.
    QSignalSpy loads(&page, &FormProjects::reloadTabBackStage);
    click(page, a);
    settle();
    EXPECT_FALSE(page.isProjectOpen());
    EXPECT_EQ(loads.count(), 0);
    EXPECT_EQ(page.currentPath(), a);

    // Sets the flag again for the project that is already current, without a click.
    page.openCurrentProject();
    EXPECT_TRUE(page.isProjectOpen());
}

// ---------------------------------------------------------------- opening files and resets

TEST_F(PageTest, OpeningAFileListsSelectsAndLoadsItAndOpensOnlyWhenAsked)
{
    listFour();
    ProjectSpec spec;
    spec.projectName = "Gamma";
    spec.result = false;
    // Written after listFour stored the lists, so the file exists on disk but is not listed yet.
    // Opening it has to raise the row count from 4 to 5.
    const QString c = project("gamma.h5", spec);
    Page page;
    QSignalSpy opened(&page, &FormProjects::sendProject);
    QSignalSpy tree(&page, &FormProjects::showDecisionTree);

    // A file that does not exist is refused even though opening was asked for, and it must leave
    // no row behind.
    EXPECT_FALSE(page.openProjectFile(file("missing.h5"), true));
    EXPECT_EQ(page.recentsModel()->rowCount(), 4);

    ASSERT_TRUE(page.openProjectFile(c, false));
    EXPECT_EQ(page.recentsModel()->rowCount(), 5);
    EXPECT_EQ(page.currentPath(), c);
    // 257 is Qt::UserRole + 1, the role under which the list hands out the path of a row.
    EXPECT_EQ(page.list()->currentIndex().data(257).toString(), c);
    EXPECT_TRUE(page.recentsModel()->project(c)->isOpen());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_FALSE(page.isProjectOpen());

    // A project that is open already is listed as it is, and opened.
    ProjectSpec deltaSpec;
    deltaSpec.projectName = "Delta";
    deltaSpec.result = false;
    const QString d = project("delta.h5", deltaSpec);
    // Reads the project outside the page, to hand it over as one that is open already.
    auto open = oldb::readProject(d.toStdString());
    ASSERT_TRUE(page.openProjectFile(d, true, open));
    ASSERT_EQ(opened.count(), 1);
    // Compares shared pointers: the receiver must get the very object the list holds, not a second
    // one for the same file.
    EXPECT_EQ(opened[0][0].value<SharedProject>(), page.recentsModel()->project(d));
    // The project passed in is used as it is. A second read of the file would give another object
    // and fail here.
    EXPECT_EQ(page.recentsModel()->project(d)->getDatabase()->project, open);
    EXPECT_EQ(tree.count(), 1);
    EXPECT_TRUE(page.isProjectOpen());
    // Opening d also closes c, the project that was current until now.
    EXPECT_FALSE(page.recentsModel()->project(c)->isOpen());
}

TEST_F(PageTest, ResetOfTheWholePageAndOfOneProject)
{
    listFour();
    Page page;
    page.show();
    ASSERT_TRUE(page.openProjectFile(a, true));
    // Both pointers are kept so the projects can still be examined after the page has let them go
    // or has rebuilt its list.
    const SharedProject alpha = page.recentsModel()->project(a);
    const SharedProject beta = page.recentsModel()->project(b);
    // Opened directly and not through the page, so b is open while a stays the current project.
    ASSERT_TRUE(beta->openProject());
    QSignalSpy cleared(&page, &FormProjects::clearExternalData);

    // Another listed project: closed, the page stays as it is.
    page.resetProjectPanel(false, b);
    EXPECT_FALSE(beta->isOpen());
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(page.currentPath(), a);

    // The current project: the page lets it go, the project stays open.
    page.resetProjectPanel(false, a);
    // clearExternalData tells the outside to drop what it shows. It is sent for the current
    // project and not for another listed one, hence 0 above and 1 here.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(page.currentPath().isEmpty());
    EXPECT_FALSE(page.isProjectOpen());
    EXPECT_TRUE(alpha->isOpen());
    EXPECT_FALSE(page.child<QGroupBox>("groupModel")->isVisible());
    EXPECT_EQ(page.text("lnx"), "");
    EXPECT_EQ(page.child<QLabel>("modelPath")->text(), "");
    EXPECT_EQ(page.tab()->tabText(0), "Model Name");
    EXPECT_EQ(page.tab()->tabToolTip(0), "Select project to list models");
    EXPECT_EQ(page.metadataModel(), nullptr);
    EXPECT_EQ(page.child<QTableView>("tv_metadata")->model(), nullptr);

    // A path that is not listed changes nothing.
    page.resetProjectPanel(false, file("elsewhere.h5"));
    EXPECT_EQ(cleared.count(), 1);

    // The whole page: every project closed and the list read again.
    ASSERT_TRUE(page.openProjectFile(b, true));
    // With true the path plays no part, so an empty one is passed.
    page.resetProjectPanel(true, QString());
    EXPECT_EQ(cleared.count(), 2);
    EXPECT_TRUE(page.currentPath().isEmpty());
    EXPECT_FALSE(page.isProjectOpen());
    EXPECT_FALSE(beta->isOpen());
    EXPECT_EQ(page.recentsModel()->rowCount(), 4);
    // The list was read again and has made a new object for b. The old one is still held by beta,
    // so the two cannot happen to share an address.
    EXPECT_NE(page.recentsModel()->project(b), beta);
}

// ---------------------------------------------------------------- progress and runs

TEST_F(PageTest, ProgressFractionsAndTheBusyState)
{
    listFour();
    Page page;
    auto* bar = page.child<QProgressBar>("progressBar");
    page.setInfoBar("Reading the model of a rather long project name that will not fit into the tab");
    // A QProgressBar whose minimum and maximum are both 0 shows the moving busy indicator instead
    // of a share.
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(page.tab()->tabToolTip(0),
              "Reading the model of a rather long project name that will not fit into the tab");
    // The expected text is elided with the tab bar's own font at the limit of 270 pixels, so the
    // check holds whatever font the machine has.
    EXPECT_EQ(page.tab()->tabText(0), QFontMetrics(page.tab()->tabBar()->font())
                                          .elidedText(page.tab()->tabToolTip(0), Qt::ElideRight, 270));

    struct Case {
        double fraction;
        int maximum, value;
    };
    // A tiny share keeps the busy bar; a real one shows per cent.
    for (const Case& c : {Case{0.0005, 0, 0}, Case{0.5, 100, 50}, Case{0.999, 100, 99}, Case{1.0, 100, 100}}) {
        SCOPED_TRACE(c.fraction);
        // The share is cut down to whole per cent, not rounded: 0.999 gives 99, and 100 appears at
        // 1.0. The case 0.0005 comes first because it checks that the bar is still at the maximum
        // of 0 set by setInfoBar; the later ones change it to 100.
        page.setProgressBar(c.fraction);
        EXPECT_EQ(bar->maximum(), c.maximum);
        EXPECT_EQ(bar->value(), c.value);
    }

    // Between start and finish of a long operation clicks are ignored and the main
    // window takes no input.
    page.show();
    QMainWindow window;
    // The page is not inside this window, and the object name is all that connects them. With
    // another name the button below would stay enabled.
    window.setObjectName("KavrikMainWindow");
    // Disabling a window disables its children too, so a plain button shows whether the window
    // takes input.
    auto* other = new QPushButton("Other", &window);
    page.setProgressStart();
    EXPECT_FALSE(other->isEnabled());
    click(page, a);
    // Lets a waiting click come through, so an empty path means it was ignored.
    settle();
    EXPECT_TRUE(page.currentPath().isEmpty());
    page.setProgressFinish();
    EXPECT_TRUE(other->isEnabled());
    click(page, a);
    settle();
    EXPECT_EQ(page.currentPath(), a);
    // Loading the clicked row disables the main window for a time too, so it is checked again that
    // the window has its input back.
    EXPECT_TRUE(other->isEnabled());
}

TEST_F(PageTest, WarningsOfListedProjectsShowAsCriticalBoxes)
{
    listFour();
    Page page;
    page.show();
    // Must exist before the signal is emitted: the message box blocks the emit until something
    // answers it.
    fixtures::ModalAnswers answers({fixtures::ModalAnswers::kMessageBoxOk});
    // b is listed but is not the current project; its warnings have to be shown all the same. The
    // angle brackets check that the text arrives unaltered and is not taken for markup.
    emit page.recentsModel()->project(b)->showWarning("Project Error", "Unable to open project <here>");
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Project Error");
    EXPECT_EQ(answers.answered[0].text, "Unable to open project <here>");
    EXPECT_TRUE(answers.unexpected.isEmpty());
}

TEST_F(PageTest, RunningScenarioDisablesTheListAndTheModelPanel)
{
    fixtures::RunFixture run;
    storeRecentLists({run.qpath()});
    Page page;
    page.show();
    // Loads the project without opening it, which is enough for the page to follow its runs.
    ASSERT_TRUE(page.openProjectFile(run.qpath(), false));
    const SharedProject project = page.recentsModel()->project(run.qpath());
    project->setCurrentScenario(run.tree, run.plain);
    const SharedScenario scenario = project->getScenario(run.tree, run.plain);
    scenario->updatedGeneral(true);

    QList<bool> enabledWhileRunning;
    // The states are sampled inside the signal, because a short run may be over before waitFor
    // looks again. The three values are appended once per start, so a second start would make the
    // list too long and fail the comparison.
    QObject::connect(project->queueManager().data(), &QueueManager::executionStarted, &page, [&] {
        page.checkRunningScenario();
        enabledWhileRunning << page.list()->isEnabled() << page.child<QPushButton>("editModel")->isEnabled()
                            << page.child<QTableView>("tv_metadata")->isEnabled();
    });
    QSignalSpy finished(scenario.data(), &ScenarioData::finishWorker);
    scenario->on_run_clicked();
    ASSERT_TRUE(waitFor([&] { return finished.count() > 0; })) << "the run did not end";
    EXPECT_EQ(enabledWhileRunning, (QList<bool>{false, false, false}));
    // The end of the scenario's worker and the end of the project's running state are waited for
    // separately. Checking the page before the second could still find it disabled.
    ASSERT_TRUE(waitFor([&] { return !project->isRunning(); }));
    page.checkRunningScenario();
    EXPECT_TRUE(page.list()->isEnabled());
    EXPECT_TRUE(page.child<QPushButton>("editModel")->isEnabled());
    // The project is closed while the run fixture that owns its file still exists.
    project->closeProject();
}

// ---------------------------------------------------------------- model panel

TEST_F(PageTest, ModelPanelShowsTheGridInTheLocalesNumbers)
{
    ProjectSpec big;
    big.projectName = "Big";
    // The arguments are the rotation, block sizes, origin and block counts, while the panel lists
    // counts first and the rotation last. Rotation is shown to six decimals, so 45.1234567 becomes
    // 45.123457; 1500 becomes 1,500, and 250000.25 keeps its fraction as 250,000.25.
    big.grid = oldb::GridInfo(45.1234567, {12.5, 10, 2}, {1000, 250000.25, -35}, {1500, 2, 3});
    const QString rotated = project("big.h5", big);
    ProjectSpec small;
    small.projectName = "Small";
    small.result = false;
    const QString plain = project("small.h5", small);
    storeRecentLists({rotated, plain});

    struct Case {
        QString path;
        QStringList texts;  ///< lnx lny lnz ldx ldy ldz lox loy loz lrz
    };
    // Both cases run on one page, so a field that kept its value from the first project would show
    // up in the second.
    const Case cases[] = {
        {rotated, {"1,500", "2", "3", "12.5", "10", "2", "1,000", "250,000.25", "-35", "45.123457"}},
        {plain, {"4", "3", "2", "10", "10", "10", "100", "200", "300", "0"}},
    };
    // In the order of Case::texts, since the two are compared position by position.
    const char* edits[] = {"lnx", "lny", "lnz", "ldx", "ldy", "ldz", "lox", "loy", "loz", "lrz"};
    Page page;
    page.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(page.selectProjectPath(c.path));
        QStringList shown;
        for (const char* edit : edits)
            shown << page.text(edit);
        EXPECT_EQ(shown, c.texts);
    }
    for (const char* edit : edits)
        EXPECT_TRUE(page.child<QLineEdit>(edit)->isReadOnly());
}

TEST_F(PageTest, ModelPanelElidesTheNameAndListsTheFields)
{
    ProjectSpec spec;
    spec.projectName = "Long";
    // Long enough to be shortened in both places, and with angle brackets and an ampersand to show
    // where the text is escaped.
    spec.modelName = "Block model <v7> of the northern extension of the open pit & its ramps, reblocked to ten metres";
    const QString path = project("long.h5", spec);
    storeRecentLists({path});
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(path));
    const QString name = QString::fromStdString(spec.modelName);
    auto* label = page.child<QLabel>("modelPath");
    // The label loses the middle of the name and the tab loses its end. The width is read from the
    // label as laid out, so this needs the page to be shown first.
    EXPECT_EQ(label->text(), QFontMetrics(label->font()).elidedText(name, Qt::ElideMiddle, label->width()));
    // 0x2026 is the ellipsis. Without this check the comparison above would also hold for a name
    // that fitted whole and was never shortened.
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_EQ(page.tab()->tabText(0),
              QFontMetrics(page.tab()->tabBar()->font()).elidedText(name, Qt::ElideRight, 270));
    EXPECT_TRUE(page.tab()->tabText(0).endsWith(QChar(0x2026)));
    // The name shows as written: plain in the label, escaped in the rich tool tip.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.tab()->tabToolTip(0), "<html><body><p>Block model &lt;v7&gt; of the northern extension of the open "
                                         "pit &amp; its ramps, reblocked to ten metres</p></body></html>");
    auto* bar = page.child<QProgressBar>("progressBar");
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 100);

    // Field, Type, Unit and the simulations of the multi-column field; never the
    // block values or expressions.
    auto* view = page.child<QTableView>("tv_metadata");
    // The view shows the model directly, so the rows and columns read below are those the user
    // sees.
    ASSERT_EQ(view->model(), page.metadataModel());
    QStringList headers;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        headers << view->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"Field", "Type", "Unit", "Simulations"}));
    EXPECT_TRUE(view->isSortingEnabled());
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "AU2");

    // The rotation field never grows past an origin field.
    page.child<QLineEdit>("loz")->resize(77, 21);
    // A visible widget gets its resize event inside resize, so the new limit can be read without
    // running the event loop.
    EXPECT_EQ(page.child<QLineEdit>("lrz")->maximumSize(), QSize(77, 21));
}

TEST_F(PageTest, ASelectedFieldIsReadInDarkText)
{
    listFour();
    Page page;
    page.resize(1216, 647);
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    auto* view = page.child<QTableView>("tv_metadata");
    view->selectRow(0);
    QApplication::processEvents();
    // The viewport is grabbed and not the whole view, so the cell rectangle from visualRect can be
    // used on the picture unchanged.
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    // Counts pixels with a grey value below 100 of 255. The pale selection colour lies above that,
    // so more than ten such pixels can come only from dark text.
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 10) << "the selection's pale green needs dark text";
    oltest::saveScreenshot(view, oltest::currentTestName(), "selected");
}

TEST_F(PageTest, TheFieldsTableKeepsThreeRowsAtTheSmallestWindow)
{
    listFour();
    Page page;
    // What the backstage leaves the page in an 800 by 480 window.
    page.resize(660, 400);
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    QApplication::processEvents();
    auto* view = page.child<QTableView>("tv_metadata");
    // An empty table has a row height of 0, and the next check would then pass for any height.
    ASSERT_GE(view->model()->rowCount(), 3);
    // The viewport's height leaves out the header and the frame, so it is the room the rows really
    // get.
    EXPECT_GE(view->viewport()->height(), 3 * view->rowHeight(0));
    oltest::saveScreenshot(&page, oltest::currentTestName(), "small");
}

TEST_F(PageTest, PanelCollapsesAndExpandsByItsTab)
{
    listFour();
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    QTabWidget* tab = page.tab();
    // Widgets inside the panel that have to vanish and come back with it.
    const char* panelWidgets[] = {"modelPath", "editModel", "gb_internalMetadata", "groupBoxN",
                                  "groupBoxD", "groupBoxO", "groupBoxR"};
    auto clickTab = [&] { QTest::mouseClick(tab->tabBar(), Qt::LeftButton, {}, tab->tabBar()->tabRect(0).center()); };
    // This maximum is the mark of the expanded panel; the checks below tell the two states apart
    // by it.
    EXPECT_EQ(tab->maximumHeight(), 100000);

    // Taken before the panel is collapsed, to show at the end that expanding restores the same
    // height.
    const int openHeight = tab->height();
    clickTab();
    // The collapsed panel may be as high as its tab bar and 24 pixels more: a bar of 26 pixels
    // gives a limit of 50.
    EXPECT_EQ(tab->maximumHeight(), tab->tabBar()->height() + 24);
    EXPECT_EQ(tab->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // Really down to its bar, at the top of the group.
    page.child<QGroupBox>("groupModel")->layout()->activate();
    EXPECT_LE(tab->height(), tab->tabBar()->height() + 24);
    EXPECT_LT(tab->geometry().top(), 40);
    for (const char* name : panelWidgets)
        EXPECT_FALSE(page.child<QWidget>(name)->isVisible()) << name;
    EXPECT_FALSE(tab->tabIcon(0).isNull());
    // Loading another project keeps the panel collapsed.
    ASSERT_TRUE(page.selectProjectPath(b));
    EXPECT_NE(tab->maximumHeight(), 100000);
    EXPECT_FALSE(page.child<QWidget>("groupBoxO")->isVisible());

    clickTab();
    EXPECT_EQ(tab->maximumHeight(), 100000);
    EXPECT_EQ(tab->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // Raising a maximum height does not make a widget grow. The layout has to hand out the space
    // again, and activate makes it do so now instead of in a later event.
    page.child<QGroupBox>("groupModel")->layout()->activate();
    EXPECT_EQ(tab->height(), openHeight);
    for (const char* name : panelWidgets)
        EXPECT_TRUE(page.child<QWidget>(name)->isVisible()) << name;
}

TEST_F(PageTest, ShowAndHideResultsFromTheFieldsMenu)
{
    listFour();
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    auto* view = page.child<QTableView>("tv_metadata");
    // Counted with results hidden, as SetUp left them; the count has to come back once they are
    // hidden again.
    const int fields = page.metadataModel()->rowCount();

    // Answers the menu from inside its own event loop: checks its one entry, then
    // toggles it.
    QStringList offered;
    auto chooseFromMenu = [&] {
        // Queued before the menu is requested, so that it fires while the menu is open and the
        // test function is still waiting inside sendEvent.
        QTimer::singleShot(0, &page, [&] {
            auto* menu = view->findChild<QMenu*>();
            ASSERT_TRUE(menu);
            ASSERT_EQ(menu->actions().size(), 1);
            QAction* action = menu->actions().first();
            // Records the text and the check mark before toggling, because both change with the
            // setting.
            offered << action->text() + (action->isChecked() ? " checked" : "");
            action->toggle();
            menu->close();
        });
        const QPoint at = view->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
    };
    chooseFromMenu();
    EXPECT_TRUE(StaticValues::settings->value(StaticValues::SHOW_RESULTS).toBool());
    // The rows grow without the project being selected again, so the toggle itself makes the model
    // read its fields anew.
    EXPECT_GT(page.metadataModel()->rowCount(), fields);
    bool resultListed = false;
    // All rows are searched, so the check does not depend on where the result is sorted in.
    for (int row = 0; row < page.metadataModel()->rowCount(); ++row)
        resultListed |= page.metadataModel()->index(row, 0).data().toString().startsWith("S1 Mined Block ID[");
    EXPECT_TRUE(resultListed);
    chooseFromMenu();
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::SHOW_RESULTS).toBool());
    EXPECT_EQ(page.metadataModel()->rowCount(), fields);
    EXPECT_EQ(offered, (QStringList{"Show Results", "Hide Results checked"}));

    // No menu while the page is busy.
    page.setBusy(true);
    // Calls the slot directly, with no timer set to close a menu. That the call returns at all is
    // part of the check.
    page.on_tv_metadata_customContextMenuRequested(QPoint(1, 1));
    EXPECT_FALSE(StaticValues::settings->value(StaticValues::SHOW_RESULTS).toBool());
}

TEST_F(PageTest, EditButtonOpensTheProjectForTheModelEditor)
{
    listFour();
    Page page;
    QSignalSpy edit(&page, &FormProjects::editModelSended);
    QSignalSpy opened(&page, &FormProjects::sendProject);
    // With no project selected the button must not open anything.
    page.child<QPushButton>("editModel")->click();
    EXPECT_EQ(opened.count(), 0);

    ASSERT_TRUE(page.selectProjectPath(a));
    int layouts = 0;
    // Connected after the selection because the page has no fields model while no project is
    // loaded, as the reset test shows.
    QObject::connect(page.metadataModel(), &QAbstractItemModel::layoutChanged, [&] { ++layouts; });
    page.child<QPushButton>("editModel")->click();
    EXPECT_EQ(layouts, 1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<SharedProject>(), page.recentsModel()->project(a));
    EXPECT_EQ(edit.count(), 1);
    EXPECT_TRUE(page.isProjectOpen());

    // The bound project's model changed: the fields are read again.
    QSignalSpy reset(page.metadataModel(), &QAbstractItemModel::modelReset);
    // Called by hand in place of a change made in the editor. One modelReset means the fields were
    // read again once, on the same model object.
    page.reloadModelFile();
    EXPECT_EQ(reset.count(), 1);
}

TEST_F(PageTest, PageScreenshot)
{
    listFour();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The ages are counted back from now, so the picture shows the same spans on any day: 40
    // seconds, an hour and a half, two days and sixty days. They are set before the page is built,
    // so it reads these times.
    setFileTime(a, now - 40);
    setFileTime(b, now - 5400);
    setFileTime(legacy, now - 2 * 86400);
    setFileTime(locked, now - 60 * 86400);
    Page page;
    page.show();
    ASSERT_TRUE(page.selectProjectPath(a));
    QCoreApplication::processEvents();
    EXPECT_FALSE(oltest::saveScreenshot(&page, oltest::currentTestName(), "model-panel").isEmpty());
}

namespace {

/// The page's fixture again, for mends of faults once seen.
class PageRegression : public PageTest {};

}  // namespace

// A clicked row loads with the main window disabled, which took the keyboard focus from the
// list: the planner's arrows and Enter then reached nothing until a click in the list again.
TEST_F(PageRegression, TheListKeepsTheKeysOnceAClickedRowHasLoaded)
{
    listFour();
    QMainWindow window;
    window.setObjectName("KavrikMainWindow");
    // Made with new because setCentralWidget hands the page over to the window, which deletes it.
    auto* page = new Page;
    window.setCentralWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget has the keyboard focus only in the active window, so the checks below mean nothing
    // until the window system has activated it.
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, 5000));
    // The second path covers a load that replaces a project already loaded.
    for (const QString& path : {a, b}) {
        SCOPED_TRACE(path.toStdString());
        // Gives the list the focus before each load, so losing it can be put down to the load.
        page->list()->setFocus(Qt::MouseFocusReason);
        click(*page, path);
        settle();
        ASSERT_EQ(page->currentPath(), path);
        EXPECT_TRUE(page->list()->hasFocus());
    }
}

// Adding a field put "Evaluating the expression" on the panel's tab and set the bar busy;
// nothing gave the tab back its model name afterwards, stored or declined.
TEST_F(PageRegression, TheModelCaptionReturnsOnceAFieldWasAdded)
{
    // Its isValid marks blocks, so a whole-number type may ask.
    const QString path = file("pit.h5");
    modeltest::ModelFile(path.toStdString());
    Page page;
    page.show();
    ASSERT_TRUE(page.openProjectFile(path, false));
    const SharedProject project = page.recentsModel()->project(path);
    auto* bar = page.child<QProgressBar>("progressBar");
    // The texts after loading are the yardstick for both cases. They are checked against known
    // values first, so a wrong caption cannot serve as the expected one.
    const QString caption = page.tab()->tabText(0);
    const QString tip = page.tab()->tabToolTip(0);
    ASSERT_EQ(caption, "Blocks");
    ASSERT_EQ(bar->value(), 100);

    // The editor works on the same project object as the page, so the progress it causes reaches
    // the page through the project's signals.
    FormEditModel editor(nullptr, project, 0);
    struct Case {
        const char* name;
        const char* type;
        const char* expression;
        bool stored;
    };
    // Cu holds halves: a whole-number type asks first, and is told no.
    for (const Case& c : {Case{"AU3", "Average", "[Au] * 3", true}, Case{"HALF", "Other", "[Cu] + 0.25", false}}) {
        SCOPED_TRACE(c.name);
        QStringList reported;
        // The handle is kept so the connection can be cut at the end of the pass: the lambda
        // writes into a list local to this pass, while the project lives on.
        const QMetaObject::Connection watch = QObject::connect(
            project.data(), &ProjectData::sendInfoProgress, [&](const QString& text) { reported << text; });
        // Looks every 10 milliseconds for a modal message box and presses its Cancel. Polling is
        // needed because the question comes at an unknown moment during the insert. It runs for
        // the first case too, where a question would be declined and the field would then be
        // missing.
        QTimer decline;
        QObject::connect(&decline, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->button(QMessageBox::Cancel))
                box->button(QMessageBox::Cancel)->click();
        });
        decline.start(10);
        editor.findChild<QLineEdit*>("newFieldName")->setText(c.name);
        editor.findChild<QComboBox*>("fieldType")->setCurrentText(c.type);
        editor.findChild<QLineEdit*>("expression")->setText(c.expression);
        editor.findChild<QPushButton*>("insert")->click();
        // The insert goes on after the click returns, so the test waits for the editor to report
        // its end, for up to a minute.
        ASSERT_TRUE(waitFor([&] { return !editor.isInserting(); }, 60000));
        QCoreApplication::processEvents();
        QObject::disconnect(watch);

        // An id of 0 means the model has no field of that name, so this tells a stored field from
        // a declined one.
        ASSERT_EQ(project->getModel(0)->getVariableId(c.name) != 0, c.stored);
        // Shows that the evaluation did report its progress text. Without it the caption checks
        // below could pass merely because nothing had ever replaced the caption.
        EXPECT_TRUE(reported.contains("Evaluating the expression")) << reported.join("; ").toStdString();
        EXPECT_EQ(page.tab()->tabText(0), caption);
        EXPECT_EQ(page.tab()->tabToolTip(0), tip);
        EXPECT_EQ(bar->maximum(), 100);
        EXPECT_EQ(bar->value(), 100);
        if (c.stored)
            EXPECT_FALSE(oltest::saveScreenshot(&page, oltest::currentTestName(), "field-added").isEmpty());
    }
}

// ---------------------------------------------------------------- the list's header

TEST(HeaderProxyStyle, SectionWithAnIconShowsTheIconAloneCentred)
{
    HeaderProxyStyle style;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QStyleOptionHeader option;
    // As large as the image drawn into below, so positions in the option are pixel positions in
    // the result.
    option.rect = QRect(0, 0, 60, 20);
    option.text = "Name";
    option.state = QStyle::State_Enabled;
    // Black text on the white image lets the text be found by its darkness.
    option.palette.setColor(QPalette::ButtonText, Qt::black);
    auto draw = [&](const QIcon& icon) {
        option.icon = icon;
        QImage image(60, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        style.drawControl(QStyle::CE_HeaderLabel, &option, &painter);
        // Painting has to end before the image is returned; an image should not be handed on while
        // a painter is active on it.
        painter.end();
        return image;
    };
    const QImage withIcon = draw(QIcon(red));
    // (60 - 16) / 2 - 2 = 20: columns 20 to 35 from the top, nothing else drawn.
    int redPixels = 0, otherPixels = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const QRgb pixel = withIcon.pixel(x, y);
            if (pixel == QColor(Qt::red).rgb()) {
                ++redPixels;
                EXPECT_TRUE(x >= 20 && x < 36 && y < 16) << x << "," << y;
            } else if (pixel != QColor(Qt::white).rgb()) {
                // Anything neither pure red nor pure white counts, so even a faint edge of a
                // letter would be noticed.
                ++otherPixels;
            }
        }
    // 16 times 16 pixels: the icon is drawn whole, neither cut off nor scaled.
    EXPECT_EQ(redPixels, 256);
    EXPECT_EQ(otherPixels, 0);  // no label text

    // Without an icon the base style draws the text.
    const QImage withText = draw(QIcon());
    // Smoothed text has few fully black pixels, so all those darker than middle grey are counted
    // and a small number is enough.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            dark += qGray(withText.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 10);
}
