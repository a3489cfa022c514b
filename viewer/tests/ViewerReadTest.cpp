// Block objects read off the GUI thread while the planner goes on: refreshing, hiding
// the page, binding another project, selecting and ticking other items, the backstage
// over the view. A pause point holds each read where a large model's read would still
// run, so no test relies on a model's size or on timing.
#include "viewer/FormVisualization.h"

#include "ViewerPageFixture.h"
#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "viewer/ViewerItem.h"
#include "platform/RibbonGroup.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

/// Where reads wait: each read that reaches the point `at` (a share read, 0 the start)
/// announces itself and waits to be let on. The state is shared with the reading thread,
/// so it outlives the page.
struct ReadGate {
    std::atomic<double> at{-1.0};  // no read waits
    QSemaphore arrived;
    QSemaphore proceed;
    std::atomic<int> waiting{0};
};

/// Long enough for any read of the fixture's small project on a loaded machine; a bound
/// against hanging, never a measure.
constexpr int kWaitMs = 20000;

class ViewerReadRegression : public fixtures::ViewerPageTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(makePage());
        page->resize(1000, 700);
        page->setProject(project);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        ASSERT_TRUE(page->treeModel());
        // An animated expansion holds back the view's mouse handling until it ends.
        page->treeView()->setAnimated(false);
        page->expandAll();
        std::shared_ptr<ReadGate> g = gate;
        page->setReadPausePoint([g](double share) {
            const double at = g->at.load();
            if (at < 0.0 || share < at)
                return;
            // Only the first report at or past the point waits.
            g->at = -1.0;
            ++g->waiting;
            g->arrived.release();
            g->proceed.tryAcquire(1, kWaitMs);
            --g->waiting;
        });
    }

    void TearDown() override
    {
        // Nothing stays held: the page waits for its reads when it goes.
        gate->at = -1.0;
        gate->proceed.release(100);
    }

    /// Holds the next read at the share `at`.
    void holdNextReadAt(double at = 0.0) { gate->at = at; }
    /// True once a read waits at the point.
    bool readArrives() { return gate->arrived.tryAcquire(1, kWaitMs); }
    void letReadOn() { gate->proceed.release(); }

    ViewerItem* item(const QStringList& texts) const { return AbstractViewerTree::itemOf(find(texts)); }

    void check(const QStringList& texts, bool on = true)
    {
        page->treeModel()->setData(find(texts), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    bool readsSettle()
    {
        return fixtures::waitFor([this] { return !page->isLoading(); }, kWaitMs);
    }

    std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
};

TEST_F(ViewerReadRegression, RefreshDuringABlockReadDropsTheLateFinish)
{
    holdNextReadAt(0.0);
    check({"Pit", "Properties", "INDEX"});
    ASSERT_TRUE(readArrives());
    // The read ends while the refresh deletes the tree it was started for.
    letReadOn();
    page->refreshProject();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->loadedBlockItem(), nullptr) << "an item of the deleted tree is kept";
    EXPECT_FALSE(page->shownBlockObject());
    EXPECT_FALSE(page->isLoading());

    // The next block item is read and shown; nothing of the old tree is written to.
    page->expandAll();
    check({"Pit", "Properties", "ROCK"});
    ASSERT_TRUE(readsSettle());
    EXPECT_EQ(page->loadedBlockItem(), item({"Pit", "Properties", "ROCK"}));
    ASSERT_TRUE(page->shownBlockObject());
    EXPECT_TRUE(page->shownBlockObject()->isInteger());
    EXPECT_FALSE(item({"Pit", "Properties", "INDEX"})->checked);
}

TEST_F(ViewerReadRegression, RefreshBeforeAReadsFinishIsDeliveredDropsIt)
{
    // No pause: the read may well be over, its finish still waits in the event queue
    // when the tree goes.
    check({"Pit", "Properties", "INDEX"});
    page->refreshProject();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->loadedBlockItem(), nullptr) << "an item of the deleted tree is kept";
    EXPECT_FALSE(page->isLoading());

    page->expandAll();
    check({"Pit", "Properties", "ROCK"});
    ASSERT_TRUE(readsSettle());
    check({"Pit", "Properties", "GRADE"});
    ASSERT_TRUE(readsSettle());
    EXPECT_EQ(page->loadedBlockItem(), item({"Pit", "Properties", "GRADE"}));
    EXPECT_FALSE(item({"Pit", "Properties", "ROCK"})->checked);
}

TEST_F(ViewerReadRegression, NewProjectDuringABlockReadDropsTheRead)
{
    holdNextReadAt(0.0);
    check({"Plans", "Alpha", "Blocks", "Period Mined"});
    ASSERT_TRUE(readArrives());
    letReadOn();
    SharedProject other(new ProjectData(nullptr, fx.qpath()));
    ASSERT_TRUE(other->openProject());
    page->setProject(other);
    page->buildViewerTree();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->getProject(), other);
    EXPECT_EQ(page->loadedBlockItem(), nullptr);
    EXPECT_FALSE(page->shownBlockObject());
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(page->treeView()->isEnabled());

    page->expandAll();
    check({"Plans", "Alpha", "Blocks", "Destination"});
    ASSERT_TRUE(readsSettle());
    EXPECT_EQ(page->loadedBlockItem(), item({"Plans", "Alpha", "Blocks", "Destination"}));
    EXPECT_TRUE(page->shownBlockObject());
}

TEST_F(ViewerReadRegression, HidingDuringABlockReadReturnsAtOnceAndDropsTheRead)
{
    holdNextReadAt(0.0);
    check({"Pit", "Properties", "INDEX"});
    ASSERT_TRUE(readArrives());
    // Hiding must not wait for the read: it is still held when the page is hidden.
    page->hide();
    EXPECT_EQ(gate->waiting.load(), 1) << "hiding waited for the read to end";
    EXPECT_FALSE(page->isLoading());
    letReadOn();

    // Shown again: nothing checked, nothing of the dropped read comes back.
    holdNextReadAt(0.0);
    page->show();
    page->expandAll();
    EXPECT_FALSE(item({"Pit", "Properties", "INDEX"})->checked);
    check({"Pit", "Properties", "GRADE"});
    // The pool reads one at a time: this read starts once the dropped one has ended.
    ASSERT_TRUE(readArrives());
    QCoreApplication::processEvents();
    SharedModel model = project->getModel(0);
    EXPECT_FALSE(model->cachedColumnActor(fx.index)) << "the dropped read filled the model's cache";
    letReadOn();
    ASSERT_TRUE(readsSettle());
    EXPECT_EQ(page->loadedBlockItem(), item({"Pit", "Properties", "GRADE"}));
    EXPECT_FALSE(page->isLoading());
}

TEST_F(ViewerReadRegression, BlockItemSelectedDuringAnotherReadGetsItsControls)
{
    holdNextReadAt(0.0);
    page->treeView()->setCurrentIndex(find({"Pit", "Properties", "INDEX"}));
    ASSERT_TRUE(readArrives());
    page->treeView()->setCurrentIndex(find({"Pit", "Properties", "ROCK"}));
    letReadOn();
    ASSERT_TRUE(fixtures::waitFor([this] { return !page->isLoading() && page->selectedBlockObject(); }, kWaitMs))
        << "ROCK was never read";
    EXPECT_EQ(page->selectedItem(), item({"Pit", "Properties", "ROCK"}));
    EXPECT_EQ(filter.title(), "ROCK");
    EXPECT_FALSE(filter.isHidden());
    EXPECT_TRUE(page->selectedBlockObject()->isInteger());
}

TEST_F(ViewerReadRegression, DoubleClickOnAnItemWhoseReadItsFirstPressStartedTicksIt)
{
    // The first press selects the item, which starts reading it; the rest of the double
    // click must still reach the tree and tick it.
    holdNextReadAt(0.0);
    QTreeView* view = page->treeView();
    const QModelIndex rock = find({"Pit", "Properties", "ROCK"});
    view->scrollTo(rock);
    const QPoint text = view->visualRect(rock).center();
    QWidget* viewport = view->viewport();
    const auto send = [viewport, text](QEvent::Type type) {
        QMouseEvent event(type, text, viewport->mapToGlobal(text), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress);
    ASSERT_TRUE(readArrives());
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    EXPECT_TRUE(item({"Pit", "Properties", "ROCK"})->checked) << "the double click did nothing";
    letReadOn();
    ASSERT_TRUE(fixtures::waitFor([this] { return page->shownBlockObject() && !page->isLoading(); }, kWaitMs));
    EXPECT_EQ(page->loadedBlockItem(), item({"Pit", "Properties", "ROCK"}));
    EXPECT_EQ(rock.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(filter.title(), "ROCK");
}

TEST_F(ViewerReadRegression, ItemsTickedDuringAReadAreLoadedInTurn)
{
    holdNextReadAt(0.0);
    check({"Pit", "Properties", "INDEX"});
    ASSERT_TRUE(readArrives());
    check({"Pit", "Properties", "ROCK"});
    check({"Pit", "Properties", "GRADE"});
    letReadOn();
    ASSERT_TRUE(fixtures::waitFor(
        [this] { return page->loadedBlockItem() == item({"Pit", "Properties", "GRADE"}) && !page->isLoading(); },
        kWaitMs));
    // One block object at a time: the last one ticked is shown, the others lost their mark.
    EXPECT_TRUE(item({"Pit", "Properties", "GRADE"})->checked);
    EXPECT_FALSE(item({"Pit", "Properties", "ROCK"})->checked);
    EXPECT_FALSE(item({"Pit", "Properties", "INDEX"})->checked);
    EXPECT_FALSE(page->shownBlockObject()->isInteger());
}

TEST_F(ViewerReadRegression, ReadShowsTheColumnReadAndItsShare)
{
    // Held half way through the rows of Period Mined.
    holdNextReadAt(0.5);
    check({"Plans", "Alpha", "Blocks", "Period Mined"});
    ASSERT_TRUE(readArrives());
    QCoreApplication::processEvents();
    auto* label = page->findChild<QLabel*>(QStringLiteral("progressLabel"));
    auto* bar = page->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_TRUE(label && bar);
    EXPECT_EQ(label->text(), "Creating 3D object from column Period Mined");
    // The rows read before the point: at least 40 % of the 4 x 5 rows, not yet all.
    EXPECT_GE(bar->value(), 40);
    EXPECT_LT(bar->value(), 100);
    oltest::saveScreenshot(page.get(), oltest::currentTestName(), "half-way");
    letReadOn();
    ASSERT_TRUE(readsSettle());
    EXPECT_TRUE(page->shownBlockObject());
}

TEST_F(ViewerReadRegression, AResultReadNamesNoOtherColumn)
{
    // Reading "Period Mined" once built all three result columns, and the caption ended
    // on the last of them.
    auto* label = page->findChild<QLabel*>(QStringLiteral("progressLabel"));
    ASSERT_TRUE(label);
    QStringList shown;
    const auto seen = [&] {
        if (shown.isEmpty() || shown.last() != label->text())
            shown << label->text();
    };
    check({"Plans", "Alpha", "Blocks", "Period Mined"});
    ASSERT_TRUE(fixtures::waitFor(
        [&] {
            seen();
            return !page->isLoading();
        },
        kWaitMs));
    QCoreApplication::processEvents();
    seen();
    EXPECT_TRUE(page->shownBlockObject());
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains("Destinations") || text.contains("Period Processed")) << text.toStdString();
}

TEST_F(ViewerReadRegression, ReadsLeaveTheBackstageModelCaptionAlone)
{
    // The backstage's model panel shows the project's status texts as its caption.
    QSignalSpy captions(project.data(), &ProjectData::sendInfoProgress);
    check({"Plans", "Alpha", "Blocks", "Period Mined"});
    ASSERT_TRUE(readsSettle());
    check({"Pit", "Properties", "GRADE"});
    ASSERT_TRUE(readsSettle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->shownBlockObject());
    EXPECT_EQ(captions.count(), 0) << captions.value(0).value(0).toString().toStdString();
}

TEST_F(ViewerReadRegression, ReadsLeaveTheModelToTheGuiThread)
{
    // The model's wrapper lives on the GUI thread and fills its caches there; whatever it
    // announces during a read comes from the thread that used it.
    std::mutex mutex;
    QSet<QThread*> users;
    const auto note = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        users.insert(QThread::currentThread());
    };
    SharedModel model = project->getModel(0);
    ASSERT_TRUE(model);
    QObject::connect(model.data(), &ModelFileWrapper::startReading, model.data(), note, Qt::DirectConnection);
    QObject::connect(model.data(), &ModelFileWrapper::setInfo, model.data(), note, Qt::DirectConnection);
    QObject::connect(model.data(), &ModelFileWrapper::setProgress, model.data(), note, Qt::DirectConnection);
    QObject::connect(model.data(), &ModelFileWrapper::finishReading, model.data(), note, Qt::DirectConnection);

    check({"Pit", "Properties", "GRADE"});
    ASSERT_TRUE(readsSettle());
    EXPECT_TRUE(page->shownBlockObject());
    check({"Plans", "Alpha", "Blocks", "Period Mined"});
    ASSERT_TRUE(readsSettle());
    EXPECT_TRUE(page->shownBlockObject());
    std::lock_guard<std::mutex> lock(mutex);
    for (QThread* user : users)
        EXPECT_EQ(user, QThread::currentThread()) << "the model was used on a pool thread";
}

TEST_F(ViewerReadRegression, ReadEndingUnderTheBackstageKeepsTheViewHidden)
{
    holdNextReadAt(0.0);
    check({"Pit", "Properties", "INDEX"});
    ASSERT_TRUE(readArrives());
    // The backstage opens over the window while the read runs.
    page->setVtkWidgetVisible(false);
    letReadOn();
    ASSERT_TRUE(readsSettle());
    ASSERT_TRUE(page->shownBlockObject());
    QWidget* view = page->findChild<QWidget*>(QStringLiteral("vtkWidget"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isHidden()) << "the view came up over the backstage";
    page->setVtkWidgetVisible(true);
    EXPECT_FALSE(view->isHidden());
}

TEST_F(ViewerReadRegression, RefreshesLeaveNoSelectionModelsBehind)
{
    // The tree view and its header make one for every model they take.
    const auto selectionModels = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page->treeView()->findChildren<QItemSelectionModel*>().size();
    };
    page->refreshProject();
    const int afterOne = selectionModels();
    for (int i = 0; i < 3; ++i)
        page->refreshProject();
    EXPECT_EQ(selectionModels(), afterOne);
    EXPECT_EQ(page->treeView()->selectionModel()->model(), page->treeModel());
}

}  // namespace
