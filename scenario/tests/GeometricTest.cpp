// The geometric constraints table, its delegate and its page over the parameter-tables
// project: what the cells show and store (read back from the file), the mining length
// kept at least the mining width without writing on reads, the editors, Delete and Tab
// on the page, a locked scenario, and the onboarding link.

#include "scenario/FormGeometric.h"
#include "scenario/OperationalDelegate.h"
#include "scenario/OperationalModel.h"

#include "common/CopyPasteTableView.h"
#include "data/ConstraintsOperational.h"
#include "scenario/tests/ConstraintsTestSupport.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "TempProject.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using fixtures::kInf;
using oldb::Id;
using periodtest::headerLeaves;
using periodtest::settle;
using C = OperationalModel::Column;

namespace {

// Lengths belong to a pair of range and block model. The helpers reach the same record in three
// ways: through the model under test, directly in memory, and read back after saving.
class GeometricTest : public periodtest::PeriodTablesTest {
protected:
    GeometricTest() : s(loaded(fx.open)) { constrainttest::hideConstraintWizards(); }

    QSharedPointer<ConstraintsOperational> operational(const SharedScenario& scenario)
    {
        return scenario->getOperational(fx.model);
    }
    /// Stores a row's record as another program would, without the page's rules.
    void storeRaw(Id scenario, int row, double mw, double ml, double bw = -kInf, double vr = kInf)
    {
        // The defaults are the unset values, whose signs differ: an unset width is minus infinity,
        // while an unset rate of advance is plus infinity, meaning unlimited. The record is keyed
        // by the range's From period, not by its row number.
        oldb::OperationalConstraintSettings record;
        record.miningWidth = mw;
        record.miningLength = ml;
        record.bottomWidth = bw;
        record.verticalAdvance = vr;
        stored(scenario)->setOperationalConstraintSettings({from(scenario, row), fx.model}, record);
    }
    oldb::OperationalConstraintSettings inFile(int row)
    {
        // Goes through the saved project, so it shows what was really written. inMemory() below
        // looks at the loaded record without saving, which is what the checks for unwanted writes
        // need.
        return savedScenario(s)->getOperationalConstraintSettings({from(fx.open, row), fx.model});
    }
    oldb::OperationalConstraintSettings inMemory(Id scenario, int row)
    {
        return stored(scenario)->getOperationalConstraintSettings({from(scenario, row), fx.model});
    }
    std::unique_ptr<FormGeometric> open(const SharedScenario& scenario)
    {
        // Unlike a page in use, the form is returned hidden. Tests that need it visible call
        // show() themselves, and the onboarding test depends on the first show still being to
        // come.
        auto form = std::make_unique<FormGeometric>(nullptr, scenario);
        form->resize(1200, 300);
        return form;
    }

    SharedScenario s;
};

}  // namespace

TEST_F(GeometricTest, TheTableShowsTheRangesAndTheFourLengths)
{
    // The four values are all different, so a column bound to the wrong field cannot pass
    // unnoticed.
    storeRaw(fx.open, 0, 30.0, 45.0, 20.0, 12.5);
    OperationalModel model(nullptr, operational(s), s->getRanges(), s);
    QAbstractItemModelTester tester(&model);
    EXPECT_EQ(headerLeaves(&model),
              (QStringList{"Period ranges/From", "Period ranges/To", "Period ranges/Timeframe",
                           "Geometric constraint (m)/Minimum mining width (MW)",
                           "Geometric constraint (m)/Minimum mining length (ML)",
                           "Geometric constraint (m)/Minimum bottom width (BW)",
                           "Geometric constraint (m)/Vertical rate of advance (VR)"}));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.index(0, C::MiningWidth).data(), QVariant(30.0));
    EXPECT_EQ(model.index(0, C::MiningLength).data(), QVariant(45.0));
    EXPECT_EQ(model.index(0, C::BottomWidth).data(), QVariant(20.0));
    EXPECT_EQ(model.index(0, C::VerticalAdvance).data(), QVariant(12.5));
    EXPECT_EQ(periodtest::rowTexts(model, 1),
              (QStringList{"3", "5", "Years (1)", "0", "0", "0", "<unlimited>"}))
        << "a range without a record";
    EXPECT_EQ(model.index(2, C::To).data().toString(), "<end>");
    storeRaw(fx.open, 2, -kInf, -kInf, -kInf, kInf);
    EXPECT_EQ(periodtest::rowTexts(model, 2).mid(3), (QStringList{"<none>", "<none>", "<none>", "<unlimited>"}));

    // These are Qt's flag bits: 33 is selectable (1) plus enabled (32), and 35 adds editable (2).
    // So the three range columns are read-only here and the four lengths can be edited.
    const Qt::ItemFlags flags[] = {Qt::ItemFlags(33), Qt::ItemFlags(33), Qt::ItemFlags(33), Qt::ItemFlags(35),
                                   Qt::ItemFlags(35), Qt::ItemFlags(35), Qt::ItemFlags(35)};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(model.flags(model.index(0, column)), flags[column]) << column;
        EXPECT_EQ(model.index(0, column).data(TableRoles::Valid), QVariant(true)) << column;
    }
    EXPECT_TRUE(model.isTableValid());

    // The tool tips: the catalog's help of the column, no period-range phrase.
    const QString help = MessageBar::instance()->textFor("miningWidth", "default");
    // The tip is compared as a whole, so an added phrase about the period range would fail the
    // check.
    EXPECT_EQ(model.index(1, C::MiningWidth).data(Qt::ToolTipRole).toString(), "<html><body><p>" + help + "</p></body><html>");
    EXPECT_EQ(MessageBar::instance()->tooltipText("tableOperational"), help);
}

TEST_F(GeometricTest, LengthsAreStoredWithTheirUnsetValues)
{
    OperationalModel model(nullptr, operational(s), s->getRanges(), s);
    struct Case {
        const char* name;
        int column;
        QVariant value;
        // A pointer to a member picks the field of the record to check, so one loop serves all
        // four columns.
        double oldb::OperationalConstraintSettings::*field;
        double stored;
    };
    using R = oldb::OperationalConstraintSettings;
    // The cases run in order on the same row and build on each other. The width of 30 stored first
    // is why a length of 10 ends up as 30, while 60 is kept as it is.
    const Case cases[] = {
        {"a width", C::MiningWidth, 30.0, &R::miningWidth, 30.0},
        {"a grouped text", C::BottomWidth, QStringLiteral("1,250.5"), &R::bottomWidth, 1250.5},
        {"a rate", C::VerticalAdvance, QStringLiteral("24"), &R::verticalAdvance, 24.0},
        {"a length below the width", C::MiningLength, 10.0, &R::miningLength, 30.0},
        {"a length above it", C::MiningLength, 60.0, &R::miningLength, 60.0},
        {"an unset rate", C::VerticalAdvance, QString(), &R::verticalAdvance, kInf},
        {"an unset width", C::BottomWidth, QStringLiteral("wide"), &R::bottomWidth, -kInf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(model.setData(model.index(1, c.column), c.value));
        EXPECT_EQ(inFile(1).*c.field, c.stored);
    }
    // A wider width carries the length along.
    EXPECT_TRUE(model.setData(model.index(1, C::MiningWidth), 80.0));
    // The length was 60 from the cases above; with the width at 80 it is lifted to 80 as well,
    // keeping the length at least the width.
    EXPECT_EQ(inFile(1).miningLength, 80.0);
    EXPECT_EQ(model.index(1, C::VerticalAdvance).data().toString(), "<unlimited>");
    // A write under the display role is refused and leaves the width at 80.
    EXPECT_FALSE(model.setData(model.index(1, C::MiningWidth), 5.0, Qt::DisplayRole));
    EXPECT_EQ(inFile(1).miningWidth, 80.0);
}

TEST_F(GeometricTest, AShortMiningLengthIsRaisedOnlyWhereTheScenarioMayBeEdited)
{
    // As an imported project may hold them: ML below MW.
    storeRaw(fx.open, 0, 40.0, 25.0);
    storeRaw(fx.locked, 0, 40.0, 25.0);

    // Making the table is enough to raise the stored length from 25 to the width of 40, with no
    // edit by the user.
    OperationalModel editable(nullptr, operational(s), s->getRanges(), s);
    EXPECT_EQ(inFile(0).miningLength, 40.0) << "raised when the table is made";

    SharedScenario locked = loaded(fx.locked);
    fixtures::Warnings warnings(locked.data());
    QSignalSpy edits(operational(locked).data(), &ConstraintsOperational::warningText);
    OperationalModel readOnly(nullptr, operational(locked), locked->getRanges(), locked);
    // The cell shows the larger of the two lengths, 40, while 25 stays stored. Reading several
    // times makes sure that painting the table does not write.
    for (int repaint = 0; repaint < 3; ++repaint)
        EXPECT_EQ(readOnly.index(0, C::MiningLength).data(), QVariant(40.0)) << "shown as the width";
    // In an editable scenario a change of ranges raises short lengths, so the locked one is put
    // through the same step and must still hold 25.
    readOnly.rangeChanged();
    EXPECT_EQ(inMemory(fx.locked, 0).miningLength, 25.0) << "never written";
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(warnings.count(), 0);

    // After the ranges change, rows made meanwhile are raised too.
    storeRaw(fx.open, 2, 15.0, 5.0);
    EXPECT_EQ(editable.index(2, C::MiningLength).data(), QVariant(15.0));
    EXPECT_EQ(inMemory(fx.open, 2).miningLength, 5.0) << "reading writes nothing";
    // The change to the ranges is what triggers the next raising; afterwards the saved length is
    // 15, equal to the width.
    s->getRanges()->setData(2, 1, 0.5);
    EXPECT_EQ(inFile(2).miningLength, 15.0);
}

TEST_F(GeometricTest, EditorsOpenOnTheExactNumberAndWriteOnlyAChange)
{
    // The view owns the model created below. The delegate is declared after the holder and is
    // therefore destroyed while view and model still exist.
    periodtest::GuardedView holder(s);
    auto* model = new OperationalModel(holder.view, operational(s), s->getRanges(), s);
    holder.view->setModel(model);
    OperationalDelegate delegate(model, nullptr);
    // The long fraction is there on purpose: an editor opened on a rounded text would write the
    // rounded number back when closed without a change.
    ASSERT_TRUE(model->setData(model->index(0, C::MiningWidth), 12.345678901));
    ASSERT_TRUE(model->setData(model->index(0, C::VerticalAdvance), 30.0));
    ASSERT_TRUE(model->setData(model->index(0, C::BottomWidth), QString()));

    struct Case {
        const char* name;
        int column;
        const char* typed;  ///< nullptr: closed as opened
        double oldb::OperationalConstraintSettings::*field;
        double stored;
    };
    using R = oldb::OperationalConstraintSettings;
    // The order matters again: the emptied width leaves 0, and the length typed as -3 ends at that
    // same 0. Text that is empty or no number gives a width of 0 through the editor, whereas
    // setData() on the model stores the unset value. An emptied rate is unlimited either way.
    const Case cases[] = {
        {"closed as opened", C::MiningWidth, nullptr, &R::miningWidth, 12.345678901},
        {"an unset width closed as opened", C::BottomWidth, nullptr, &R::bottomWidth, -kInf},
        {"an emptied width", C::MiningWidth, "", &R::miningWidth, 0.0},
        {"an emptied rate", C::VerticalAdvance, "", &R::verticalAdvance, kInf},
        {"a typed length below the width", C::MiningLength, "-3", &R::miningLength, 0.0},
        {"no number", C::BottomWidth, "x", &R::bottomWidth, 0.0},
        {"a grouped number", C::BottomWidth, "1,500", &R::bottomWidth, 1500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex cell = model->index(0, c.column);
        // The delegate's three steps are called by hand in the order the view uses: create, fill,
        // and write back. A null editor would mean the cell is refused.
        auto* editor = qobject_cast<QLineEdit*>(delegate.createEditor(holder.view->viewport(), {}, cell));
        ASSERT_TRUE(editor);
        delegate.setEditorData(editor, cell);
        if (c.column == C::MiningWidth && !c.typed)
            EXPECT_EQ(editor->text(), "12.345678901");
        if (c.typed)
            editor->setText(c.typed);
        delegate.setModelData(editor, model, cell);
        EXPECT_EQ(inFile(0).*c.field, c.stored);
        // The viewport is the editor's parent, so without this the editors would pile up on it
        // until the view goes.
        delete editor;
    }
    EXPECT_EQ(model->index(0, C::VerticalAdvance).data().toString(), "<unlimited>");
}

TEST_F(GeometricTest, DeleteUnsetsLengthsAndReopensRanges)
{
    auto form = open(s);
    form->show();
    OperationalModel* model = form->model();
    ASSERT_TRUE(model);
    // The width goes in before the length, so the length of 50 is stored as given. Delete can then
    // be seen to drop it to 30.
    ASSERT_TRUE(model->setData(model->index(1, C::MiningWidth), 30.0));
    ASSERT_TRUE(model->setData(model->index(1, C::MiningLength), 50.0));
    ASSERT_TRUE(model->setData(model->index(1, C::BottomWidth), 20.0));
    ASSERT_TRUE(model->setData(model->index(1, C::VerticalAdvance), 10.0));
    QSignalSpy status(form.get(), &FormGeometric::formStatusChanged);
    // Delete acts on the current cell and goes to the table as a real key press, so the page's own
    // key handling is part of the test.
    const auto press = [&](int row, int column) {
        form->table()->setCurrentIndex(model->index(row, column));
        QTest::keyClick(form->table(), Qt::Key_Delete);
    };

    press(1, C::MiningLength);
    EXPECT_EQ(inFile(1).miningLength, 30.0) << "takes the width";
    press(1, C::MiningWidth);
    press(1, C::BottomWidth);
    press(1, C::VerticalAdvance);
    const auto record = inFile(1);
    EXPECT_EQ(record.miningWidth, -kInf);
    EXPECT_EQ(record.bottomWidth, -kInf);
    EXPECT_EQ(record.verticalAdvance, kInf);
    EXPECT_EQ(periodtest::rowTexts(*model, 1).mid(3),
              (QStringList{"<none>", "30", "<none>", "<unlimited>"}));
    EXPECT_EQ(status.count(), 0) << "lengths never make the table invalid";

    press(1, C::Timeframe);
    // A cleared timeframe is stored as 0, which is not valid. Unlike the lengths, it makes the
    // page invalid and so sends the one status signal.
    EXPECT_EQ(period(fx.open, 1).timeframe, 0.0);
    EXPECT_EQ(model->index(1, C::Timeframe).data(TableRoles::Valid), QVariant(false));
    EXPECT_FALSE(form->isValid());
    EXPECT_EQ(status.count(), 1);
    // The last range may stay open, so its To becomes undefined. Row 0 has a range after it and
    // falls back to 1 instead.
    press(2, C::To);
    EXPECT_EQ(period(fx.open, 2).to, oldb::UNDEFINED_PERIOD);
    press(0, C::To);
    EXPECT_EQ(period(fx.open, 0).to, 1u) << "a middle range keeps its first period";
    press(1, C::From);
    // Row 1 began at 3 while row 0 ended at 2. With row 0 now ending at 1, it begins right after,
    // at 2, so no gap is left between the ranges.
    EXPECT_EQ(model->index(1, C::From).data().toString(), "2");

    settle();
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "cleared").isEmpty());
}

TEST_F(GeometricTest, ALockedScenarioKeepsItsLengths)
{
    storeRaw(fx.locked, 0, 30.0, 30.0);
    SharedScenario locked = loaded(fx.locked);
    auto form = open(locked);
    form->show();
    OperationalModel* model = form->model();
    ASSERT_TRUE(model);
    // Inside the page the flags still say editable (35) although the scenario is locked. The
    // refusal comes from the delegate, which gives no editor, and from the key handling, which
    // ignores Delete.
    EXPECT_EQ(model->flags(model->index(0, C::MiningWidth)), Qt::ItemFlags(35)) << "under the page's guard";
    EXPECT_EQ(form->delegate()->createEditor(form->table()->viewport(), {}, model->index(0, C::MiningWidth)), nullptr);
    form->table()->setCurrentIndex(model->index(0, C::MiningWidth));
    QTest::keyClick(form->table(), Qt::Key_Delete);
    form->table()->setCurrentIndex(model->index(0, C::Timeframe));
    QTest::keyClick(form->table(), Qt::Key_Delete);
    EXPECT_EQ(inMemory(fx.locked, 0).miningWidth, 30.0);
    EXPECT_EQ(period(fx.locked, 0).timeframe, 1.0);

    // The same scenario in a model without a view: here the flags themselves drop the editable
    // bit, leaving 33.
    OperationalModel bare(nullptr, operational(locked), locked->getRanges(), locked);
    EXPECT_EQ(bare.flags(bare.index(0, C::MiningWidth)), Qt::ItemFlags(33));
}

TEST_F(GeometricTest, ThePageIsBuiltAsThePagesAre)
{
    auto form = open(s);
    EXPECT_EQ(form->objectName(), "Operational Parameters");
    EXPECT_EQ(form->windowTitle(), "Form");
    EXPECT_EQ(form->minimumSize(), QSize(750, 245));
    ASSERT_TRUE(form->model());
    // The model and delegate carry the object names of the period table's classes, not of their
    // own, so code that searches by object name has to use these.
    EXPECT_EQ(form->model()->objectName(), "PeriodModel");
    EXPECT_EQ(form->delegate()->objectName(), "PeriodDelegate");
    EXPECT_EQ(form->table()->objectName(), "tableOperational");
    EXPECT_EQ(form->table()->horizontalHeader()->minimumSectionSize(), 80);
    EXPECT_TRUE(hasEditGuard(form->table()));
    EXPECT_TRUE(form->isValid());
    EXPECT_EQ(s->getStatus(), ScenarioData::Ready);

}

TEST(GeometricWithoutModel, AScenarioWithoutABlockModelGetsNoTableAndWritesNothing)
{
    // A project made by another program before any block model was imported.
    oldb::testing::TempDir dir;
    // The project is built from nothing because the fixture's scenarios all come with a block
    // model.
    const std::string path = dir.file("bare.h5");
    Id tree = 0, scenario = 0;
    {
        // The inner block releases this handle after push() has written the file, before the same
        // path is opened again below.
        auto project = oldb::createProject(path, "Bare");
        tree = oldb::createTree(project, "Tree");
        scenario = oldb::createScenario(project, tree, "Bare");
        project->push();
    }
    QSharedPointer<ProjectData> project(new ProjectData(nullptr, QString::fromStdString(path)));
    // The return value is false, yet the project can be used: the scenario is fetched from it
    // right after.
    EXPECT_FALSE(project->openProject()) << "open, without a block model to load";
    SharedScenario bare = project->getScenario(tree, scenario);
    ASSERT_TRUE(bare);
    FormGeometric form(nullptr, bare);
    form.show();
    // Without a block model there is no table model at all. The Delete key and statusChange()
    // below must therefore cope with a null model and leave the page invalid.
    EXPECT_EQ(form.model(), nullptr);
    EXPECT_FALSE(form.isValid());
    form.table()->setFocus();
    QTest::keyClick(form.table(), Qt::Key_Delete);
    form.statusChange();
    EXPECT_FALSE(form.isValid());
    // The project is read anew from the path, so this looks at the file and not at the objects the
    // page worked on.
    EXPECT_TRUE(oldb::readProject(path)->getTree(tree)->getScenario(scenario)->getModelIds().empty()) << "nothing written";

    // Even a null scenario has to give a page that can be built, with no model and not valid.
    FormGeometric none(nullptr, SharedScenario());
    EXPECT_EQ(none.model(), nullptr);
    EXPECT_FALSE(none.isValid());
}

TEST_F(GeometricTest, TabOnTheLastCellLeavesTheTable)
{
    // The window owns the layout, the page and the line edit, and deletes them when it leaves
    // scope.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* form = new FormGeometric(&window, s);
    auto* after = new QLineEdit(&window);
    layout->addWidget(form);
    layout->addWidget(after);
    window.show();
    // hasFocus() is only true inside an active window, so the test waits for activation before it
    // sends any key.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CopyPasteTableView* table = form->table();
    table->setFocus();
    table->setCurrentIndex(form->model()->index(2, C::MiningLength));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_EQ(table->currentIndex(), form->model()->index(2, C::BottomWidth)) << "inside, Tab moves on";
    EXPECT_TRUE(table->hasFocus());
    // This is the last column of the last row. Tab has no cell left to go to, so the focus passes
    // to the line edit, which was added to give it somewhere to land.
    table->setCurrentIndex(form->model()->index(2, C::VerticalAdvance));
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(GeometricTest, TheOnboardingLinkComesOnTheFirstShowOnly)
{
    // A function that makes the page is handed over, not a page, so the helper controls when it is
    // first shown.
    periodtest::expectOnboardingOnFirstShowOnly([this] { return open(s); }, "onboarding_geometrics");
}
