// The surface-limits table, the surface tree and the surface-limits page over the
// parameter-tables project, offscreen: the 3-D scene is checked without rendering.

#include "scenario/AbstractSurfaceTree.h"
#include "scenario/FormSurfaceLimits.h"
#include "scenario/SurfaceLimitsDelegate.h"
#include "scenario/SurfaceLimitsModel.h"

#include "common/CopyPasteTableView.h"
#include "common/vtk/Vtk.h"
#include "data/ConstraintsOperational.h"
#include "data/ModelFileWrapper.h"
#include "scenario/tests/PeriodTablesTest.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/HeldPool.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <vtkActorCollection.h>
#include <vtkRenderer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fixtures::HeldPool;
using fixtures::ModalAnswers;
using fixtures::Warnings;
using oldb::Id;
using periodtest::GuardedView;
using periodtest::headerLeaves;
using periodtest::settle;
using Col = SurfaceLimitsModel::Column;

namespace {

// Looks the text up under the same "tableOperational" table the tool tips use, so expectations
// follow the help texts instead of repeating their wording. Some of these texts are templates,
// which callers complete with arg().
QString operationalHelp(const char* field)
{
    return MessageBar::instance()->textFor("tableOperational", field);
}

/// What the tool tip of a cell says between its html tags.
QString plainTip(const QModelIndex& index)
{
    // The tags are removed by exact match, so a change in the model's markup leaves them in the
    // result and fails the comparisons.
    QString tip = index.data(Qt::ToolTipRole).toString();
    tip.remove("<html><body><p>").remove("</p></body><html>");
    return tip;
}

/// Answers the next modal message boxes with buttons of these roles, in order; records
/// their titles and texts.
struct BoxAnswer : QObject {
    explicit BoxAnswer(QList<QMessageBox::StandardButton> buttons) : buttons(std::move(buttons))
    {
        // The box opens only after this object is built, inside the call under test, so the search
        // has to run from the event loop. With `this` as context, a pending timer dies with the
        // object.
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // `last` keeps one box from taking two answers while it is still closing. As a QPointer it
        // turns null when that box is deleted, so a later box at the same address still counts as
        // new.
        if (box && box != last && !buttons.isEmpty()) {
            last = box;
            // Title and text are read before the click, since the click may end the box.
            titles << box->windowTitle();
            texts << box->text();
            // Each button given must exist in the box it meets: button() returns null for one the
            // box lacks.
            box->button(buttons.takeFirst())->click();
        }
        // Polling ends once every answer is used or after 300 tries 10 ms apart, about three
        // seconds. A box that never comes leaves `titles` short, which the test then sees.
        if (!buttons.isEmpty() && ++tries < 300)
            QTimer::singleShot(10, this, [this] { poll(); });
    }
    QList<QMessageBox::StandardButton> buttons;
    QPointer<QMessageBox> last;
    QStringList titles, texts;
    int tries = 0;
};

/// Triggers the first action of the next popup menu.
struct MenuAnswer : QObject {
    MenuAnswer()
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }
    void poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // Gives up after about a second (100 tries, 10 ms apart). `actions` then stays 0,
            // which is how a test recognises that no menu came.
            if (++tries < 100)
                QTimer::singleShot(10, this, [this] { poll(); });
            return;
        }
        actions = menu->actions().size();
        text = menu->actions().value(0)->text();
        // Return triggers the menu's active action, so the first one has to be made active before
        // the key is sent.
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    }
    int tries = 0;
    int actions = 0;
    QString text;
};

/// A CSV surface over the 4 x 3 grid of the fixture's model at `top` metres.
QString writeSurfaceCsv(const QString& path, double top, const QString& extraRow = QString())
{
    // The file is closed when this object leaves scope at the return, so the data is written out
    // before a caller starts reading the path.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray text = "X,Y,Z\n";
    // Twelve points: X runs 105, 115, 125, 135 and Y 205, 215, 225. Z falls by one per step in
    // either direction, so a `top` of 320 ends at 320 - 3 - 2 = 315 in the far corner.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            text += QByteArray::number(105 + 10 * i) + "," + QByteArray::number(205 + 10 * j) + "," +
                    QByteArray::number(top - i - j) + "\n";
    // The extra row is appended as it stands and has to bring its own line end.
    text += extraRow.toUtf8();
    file.write(text);
    return path;
}

/// Imports the file through the page and waits for the end of the reading; the new
/// surface's id, 0 when none was added.
Id importAndWait(FormSurfaceLimits& form, const QString& csv)
{
    // The spy stores the signal's argument as a QVariant, which needs the id type registered under
    // the name the signal uses.
    qRegisterMetaType<oldb::Id>("oldb::Id");
    // The spy exists before the import starts, so an import that ends within the call is recorded
    // too.
    QSignalSpy ended(&form, &FormSurfaceLimits::surfaceImported);
    EXPECT_TRUE(form.importSurfaceFile(csv));
    // Waiting after the signal has already come would run into the timeout, hence the test for an
    // empty spy first. A reading that takes longer than 20 seconds also gives 0.
    if (ended.isEmpty() && !ended.wait(20000))
        return 0;
    return ended.first().first().value<oldb::Id>();
}

class SurfaceLimitsTest : public periodtest::PeriodTablesTest {
protected:
    // The base class is built first, so `fx` is ready when the scenario is loaded. Tests hand this
    // one shared scenario to the models and pages they create.
    SurfaceLimitsTest() : s(loaded(fx.open)) {}

    QSharedPointer<ConstraintsOperational> operational() { return s->getOperational(fx.model); }
    oldb::OperationalConstraintSettings storedLimits(Id scenarioId, int row)
    {
        // Limits are keyed by the id of the period's start together with the model id, so a table
        // row is first turned into that id.
        return stored(scenarioId)->getOperationalConstraintSettings({from(scenarioId, row), fx.model});
    }
    /// The surfaces of the scenario as another program reads them from the saved file.
    std::pair<Id, Id> savedLimits(int row)
    {
        // Held in a local so that the opened file outlives both calls of the next line.
        auto file = savedScenario(s);
        const auto settings = file->getOperationalConstraintSettings({file->getPeriodFroms().at(size_t(row)), fx.model});
        // The force surface comes first and the restrict surface second, with 0 for none: a pair
        // of topo and 0 means that only force mining is set.
        return {settings.forceMiningId, settings.restrictMiningId};
    }
    std::shared_ptr<oldb::IProject> database() { return project->getDatabase()->project; }
    Id surfaceNamed(const std::string& name)
    {
        // Compares the stored name exactly, including case, and returns the first match. Names
        // need not be unique, so with duplicates the order of the ids decides.
        for (Id id : database()->getModel(fx.model)->getSurfaceIds())
            if (database()->getModel(fx.model)->getSurface(id)->getInfo().name == name)
                return id;
        return 0;
    }

    SharedScenario s;
};

/// The tree's nodes below `parent`, depth first, as "text" or "text [type]".
QStringList outline(const AbstractSurfaceTree& tree, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    QStringList lines;
    // Each node is listed before its children and indented by two spaces per level: "    Topo"
    // with four spaces sits at depth 2, under "  Surfaces" and "Blocks". Only the public model
    // interface is used, so the lines show what a view would get.
    for (int row = 0; row < tree.rowCount(parent); ++row) {
        const QModelIndex index = tree.index(row, 0, parent);
        lines << QString(depth * 2, ' ') + index.data().toString();
        lines << outline(tree, index, depth + 1);
    }
    return lines;
}

}  // namespace

// ---------------------------------------------------------------- table

TEST_F(SurfaceLimitsTest, TheTableShowsRangesAndSurfacesWithItsFlagsAndTips)
{
    SurfaceLimitsModel model(nullptr, operational(), s->getRanges());
    // Stays attached for the whole test, so it also checks the model while the range below is
    // changed.
    QAbstractItemModelTester tester(&model);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(headerLeaves(&model),
              QStringList({"Period ranges/From", "Period ranges/To", "Period ranges/Timeframe",
                           "Surface mining limits/Force mining", "Surface mining limits/Restrict mining"}));
    // The table leaves out back-end column 3, so its two surface columns 3 and 4 stand for
    // back-end columns 4 and 5.
    const int backEnd[] = {0, 1, 2, 4, 5};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(model.backEndColumn(column), backEnd[column]);
        // 32 is enabled alone and 33 is enabled plus selectable (32 + 1). Range cells can
        // therefore never be part of a selection, and no cell carries the editable flag.
        EXPECT_EQ(int(model.flags(model.index(1, column))), column < 3 ? 32 : 33) << column;
        // 132 is Qt::AlignCenter, the sum of AlignVCenter (128) and AlignHCenter (4).
        EXPECT_EQ(model.index(1, column).data(Qt::TextAlignmentRole).toInt(), 132);
    }
    // A column beyond the table maps to 0 instead of reading past the mapping.
    EXPECT_EQ(model.backEndColumn(7), 0);
    EXPECT_EQ(model.index(0, Col::ForceMining).data().toString(), "<none>");
    EXPECT_EQ(model.index(0, Col::ForceMining).data(Qt::EditRole).toUInt(), 0u);

    // The range phrase follows the row: 1-2, a one-period range, the open end.
    s->getRanges()->setData(1, 1, 3);  // 3-3
    const QString force = operationalHelp("forceWarning");
    const QString restrict = operationalHelp("restrictWarning");
    // The first placeholder takes the warning and the following ones the period numbers. With the
    // second range cut to 3-3, the rows read 1 to 2, 3 alone, and 4 to the end.
    EXPECT_EQ(plainTip(model.index(0, Col::ForceMining)), operationalHelp("periodFrom2To").arg(force, "1", "2"));
    EXPECT_EQ(plainTip(model.index(1, Col::RestrictMining)), operationalHelp("periodFrom").arg(restrict, "3"));
    EXPECT_EQ(plainTip(model.index(2, Col::ForceMining)), operationalHelp("periodFrom2End").arg(force, "4"));
    // Asking for a tool tip also stores it in the message bar, so this holds the tip requested
    // last, the one for row 2. Another tip request in between would change the result.
    EXPECT_EQ(MessageBar::instance()->textFor("tableOperational", "tooltip"),
              operationalHelp("periodFrom2End").arg(force, "4"))
        << "the tip is the table's current help";
}

TEST_F(SurfaceLimitsTest, TimeframesShowTheirPresetOrTheirYears)
{
    SurfaceLimitsModel model(nullptr, operational(), s->getRanges());
    const struct {
        double years;
        // A length with a preset shows the preset's name, and one without, such as 2.0, shows the
        // number with six decimals. One twelfth has no exact binary value, so the match must work
        // for the double that 1.0 / 12.0 yields.
        QString shown;
    } cases[] = {{3.0, "Trienniums (3)"}, {2.0, "2.000000"}, {1.0 / 12.0, "Months (1/12)"}, {1.0, "Years (1)"}};
    for (const auto& c : cases) {
        // The ranges take the column first and then the row: 2, 0 is the timeframe of the first
        // range.
        s->getRanges()->setData(2, 0, c.years);
        EXPECT_EQ(model.index(0, Col::Timeframe).data().toString(), c.shown) << c.years;
    }
}

TEST_F(SurfaceLimitsTest, WritesStoreSurfacesOnlyAndClearWhatIsNoId)
{
    GuardedView guarded(s);
    auto* model = new SurfaceLimitsModel(guarded.view, operational(), s->getRanges());
    guarded.view->setModel(model);

    EXPECT_FALSE(model->setData(model->index(0, Col::To), 4)) << "range cells belong to other pages";
    EXPECT_FALSE(model->setData(model->index(0, Col::Timeframe), 3.0));
    // The refused writes must leave the stored period alone as well: it still ends at 2 and keeps
    // its timeframe of 1.
    EXPECT_EQ(period(fx.open, 0).to, 2u);
    EXPECT_EQ(period(fx.open, 0).timeframe, 1.0);

    // A write counts only in the edit role; with any id in the display role it is refused and the
    // stored value stays 0.
    EXPECT_FALSE(model->setData(model->index(0, Col::ForceMining), fx.topo, Qt::DisplayRole));
    EXPECT_EQ(storedLimits(fx.open, 0).forceMiningId, 0u);

    ASSERT_TRUE(model->setData(model->index(0, Col::ForceMining), fx.topo));
    // An id may also arrive as text: a string of digits is accepted like the number itself.
    ASSERT_TRUE(model->setData(model->index(2, Col::RestrictMining), QString::number(fx.topo)));
    EXPECT_EQ(model->index(0, Col::ForceMining).data().toString(), "Topo");
    EXPECT_EQ(savedLimits(0), std::make_pair(fx.topo, Id(0)));
    EXPECT_EQ(savedLimits(2), std::make_pair(Id(0), fx.topo));

    // None of these values names a surface the scenario can use, so each one clears the cell and
    // setData still returns true. The last one has topo's id in its low 32 bits: with topo 7 it is
    // 4294967303, which a plain cast to a 32-bit id would turn back into 7.
    const struct {
        const char* name;
        QVariant value;
    } clearing[] = {{"text", QStringLiteral("<none>")}, {"empty", QString()}, {"not held", fx.foreignSurface},
                    {"wider than an id", QVariant::fromValue<qulonglong>(0x100000000ull + fx.topo)}};
    for (const auto& c : clearing) {
        SCOPED_TRACE(c.name);
        // The cell is filled again before each case, so the 0 read afterwards comes from that case
        // and not from the one before.
        ASSERT_TRUE(model->setData(model->index(0, Col::ForceMining), fx.topo));
        EXPECT_TRUE(model->setData(model->index(0, Col::ForceMining), c.value));
        EXPECT_EQ(storedLimits(fx.open, 0).forceMiningId, 0u);
        EXPECT_EQ(model->index(0, Col::ForceMining).data().toString(), "<none>");
    }
    EXPECT_EQ(savedLimits(0), std::make_pair(Id(0), Id(0)));
}

TEST_F(SurfaceLimitsTest, ALockedScenarioKeepsItsSurfacesAndOpensNoEditor)
{
    SharedScenario locked = loaded(fx.locked);
    GuardedView guarded(locked);
    auto* model = new SurfaceLimitsModel(guarded.view, locked->getOperational(fx.model), locked->getRanges());
    SurfaceLimitsDelegate delegate(model, guarded.view);
    // The refusal has to come from the model itself, because a write can reach it without any
    // editor. The delegate's null editor below is a second, separate barrier.
    EXPECT_FALSE(model->setData(model->index(0, Col::ForceMining), fx.topo));
    EXPECT_EQ(storedLimits(fx.locked, 0).forceMiningId, 0u);
    EXPECT_EQ(delegate.createEditor(guarded.view->viewport(), QStyleOptionViewItem(), model->index(0, 3)), nullptr);
}

TEST_F(SurfaceLimitsTest, RangeChangesRepaintOnlyATableWithRows)
{
    SurfaceLimitsModel model(nullptr, operational(), s->getRanges());
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Sets the end of the first range to 1. The change is made in the ranges back-end, so the
    // table can learn of it only through its connection to that object.
    s->getRanges()->setData(1, 0, 1);
    ASSERT_FALSE(changes.isEmpty());
    // Argument 1 of dataChanged is the bottom right corner: row 2 and column 4 are the last ones
    // of this 3 by 5 table.
    EXPECT_EQ(changes.last().at(1).toModelIndex(), model.index(2, 4)) << "the whole table";

    // A scenario always shows a range; only a table without a ranges back-end has none.
    SurfaceLimitsModel empty(nullptr, operational(), {});
    ASSERT_EQ(empty.rowCount(), 0);
    QSignalSpy none(&empty, &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(&empty, &QAbstractItemModel::layoutChanged);
    // Called directly, since this model has no ranges object that could report a change. With no
    // rows there is no valid corner to announce, so neither signal may go out.
    empty.rangeChanged();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(layouts.isEmpty());
}

TEST_F(SurfaceLimitsTest, TheFileEditorShowsAndCommitsThroughTheView)
{
    GuardedView guarded(s);
    auto* model = new SurfaceLimitsModel(guarded.view, operational(), s->getRanges());
    guarded.view->setModel(model);
    auto* delegate = new SurfaceLimitsDelegate(model, guarded.view);
    guarded.view->setItemDelegate(delegate);
    // The row starts with a surface, so that both showing "Topo" and clearing it are visible
    // changes.
    ASSERT_TRUE(model->setData(model->index(1, Col::ForceMining), fx.topo));
    guarded.view->setCurrentIndex(model->index(1, Col::ForceMining));

    // The editor is created through the delegate directly, which gives the test the pointer it
    // needs to send keys and, at the end, makes it delete the editor itself.
    auto* editor = qobject_cast<GetSurfaceFile*>(
        delegate->createEditor(guarded.view->viewport(), QStyleOptionViewItem(), model->index(1, 3)));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->lineEdit()->objectName(), "nameFile");
    EXPECT_TRUE(editor->lineEdit()->isReadOnly());
    delegate->setEditorData(editor, model->index(1, Col::ForceMining));
    EXPECT_EQ(editor->lineEdit()->text(), "Topo");
    QSignalSpy closed(delegate, &QAbstractItemDelegate::closeEditor);
    // Delete in the chooser means no surface; the commit clears the view's current cell.
    QTest::keyClick(editor->lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(editor->lineEdit()->text(), "<none>");
    // The key press alone has stored the new value; no separate commit is made by the test.
    EXPECT_EQ(storedLimits(fx.open, 1).forceMiningId, 0u);
    // Closing is signalled twice for one key press, and the second signal carries a null editor. A
    // slot connected to closeEditor must therefore cope with null.
    ASSERT_EQ(closed.count(), 2);
    EXPECT_EQ(closed.at(1).at(0).value<QWidget*>(), nullptr);
    delete editor;
}

// ---------------------------------------------------------------- tree

TEST_F(SurfaceLimitsTest, TheTreeListsModelSurfacesAndResultSurfacesPerScenario)
{
    const Id topography = surfaceNamed("topography");
    ASSERT_TRUE(topography) << "the fixture's result made the model's topography";
    // A second scenario with a result, and a tree whose scenario has none.
    oldb::createResult(database(), {fx.tree, fx.open}, 1);
    // This scenario gets no result, so neither "Other" nor "Unrun" may turn up in the outline
    // below.
    const Id other = oldb::createTree(database(), "Other");
    oldb::createScenario(database(), other, "Unrun");

    AbstractSurfaceTree tree(nullptr, s->getModel(0), project->getDatabase());
    QAbstractItemModelTester tester(&tree);
    EXPECT_EQ(tree.headerData(0, Qt::Horizontal).toString(), "Tables");
    // Surfaces that belong to results are listed under their scenarios and not under "Surfaces".
    // The topography is shared by both results and so appears once below each of them.
    EXPECT_EQ(outline(tree), QStringList({"Blocks", "  Surfaces", "    Topo", "Base", "  Locked", "    Result",
                                          "      Locked.Period1", "      Locked.Period2", "      Topography",
                                          "  Open", "    Result", "      Open.Period1", "      Topography"}));

    // One id can have several items here, below Locked and below Open. A lookup by id gives the
    // first, so code that needs a certain scenario's item cannot rely on it.
    SurfaceViewerItem* found = tree.findItem(topography);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->parentItem()->parentItem()->text(), "Locked") << "the first scenario in display order";
    EXPECT_EQ(found->type(), SurfaceViewerItem::ResultSurface);
    const QModelIndex shown = tree.indexOf(found);
    EXPECT_EQ(shown.data().toString(), "Topography");
    // The shown text starts with a capital, but the tool tip and the role after UserRole keep the
    // stored spelling. Use these for comparing names, not the display text.
    EXPECT_EQ(shown.data(Qt::ToolTipRole).toString(), "topography") << "the stored name";
    EXPECT_EQ(shown.data(Qt::UserRole + 1).toString(), "topography");
    // 49 is enabled, checkable and selectable (32 + 16 + 1). The folder above has 33, the same
    // without the check box.
    EXPECT_EQ(int(tree.flags(shown)), 49);
    EXPECT_EQ(shown.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(int(tree.flags(shown.parent())), 33);
    // An invalid value, unlike Unchecked, makes a view draw no check box at all.
    EXPECT_FALSE(shown.parent().data(Qt::CheckStateRole).isValid());
    // 0 stands for "no surface" throughout, so it must not match an item, and neither may the
    // largest 32-bit id.
    EXPECT_EQ(tree.findItem(0), nullptr);
    EXPECT_EQ(tree.findItem(0xFFFFFFFFu), nullptr);
}

TEST_F(SurfaceLimitsTest, WithoutResultsOnlyTheModelsSurfacesShowOneTopographyEach)
{
    oldb::eraseResult(database(), {fx.tree, fx.locked});
    const Id first = surfaceNamed("topography");
    oldb::createSurface(database(), fx.model, oldb::createTemporarySurface("topography", 12, 300.0));
    AbstractSurfaceTree tree(nullptr, s->getModel(0), project->getDatabase());
    const QStringList lines = outline(tree);
    EXPECT_EQ(lines.first(), "Blocks");
    EXPECT_EQ(lines.at(1), "  Surfaces");
    // Surfaces that share the stored name "topography" collapse into a single line, although
    // another one was just added to the model.
    EXPECT_EQ(lines.count("    Topography"), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(tree.rowCount(), 1) << "no decision tree without result surfaces";
    EXPECT_TRUE(tree.findItem(first) || lines.contains("    Topography"));
}

TEST_F(SurfaceLimitsTest, ChecksByMouseAndByIdReachThePage)
{
    AbstractSurfaceTree tree(nullptr, s->getModel(0), project->getDatabase());
    QSignalSpy status(&tree, &AbstractSurfaceTree::itemStatusChange);
    QSignalSpy changes(&tree, &QAbstractItemModel::dataChanged);
    const QModelIndex topo = tree.indexOf(tree.findItem(fx.topo));
    ASSERT_TRUE(topo.isValid());

    // Ticking works only through the check state role; an edit role write is refused and emits
    // nothing.
    EXPECT_FALSE(tree.setData(topo, Qt::Checked, Qt::EditRole));
    EXPECT_TRUE(tree.setData(topo, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(topo.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // One change gives exactly one signal, carrying the new state and the item. The page relies on
    // it to add or remove the surface in its preview.
    ASSERT_EQ(status.count(), 1);
    EXPECT_TRUE(status.at(0).at(0).toBool());
    EXPECT_EQ(status.at(0).at(1).value<SurfaceViewerItem*>()->id(), fx.topo);

    // Changing the state by id has to emit the same signal as a click, or the preview would miss
    // changes made by the program.
    tree.setSurfaceChecked(fx.topo, false);
    EXPECT_EQ(topo.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    ASSERT_EQ(status.count(), 2);
    EXPECT_FALSE(status.at(1).at(0).toBool());
    // The notification names the check state as the one role that changed, so a view need not
    // treat the text as new.
    EXPECT_EQ(changes.last().at(2).value<QVector<int>>(), QVector<int>{Qt::CheckStateRole});
    // No surface has this id, so the call is ignored without a signal.
    tree.setSurfaceChecked(4242, true);
    EXPECT_EQ(status.count(), 2);
}

TEST_F(SurfaceLimitsTest, RemovingASurfaceTheDatabaseRefusesChangesNothing)
{
    AbstractSurfaceTree tree(nullptr, s->getModel(0), project->getDatabase());
    const QStringList before = outline(tree);
    const Id period1 = surfaceNamed("Locked.Period1");
    // The database decides first and the item may go only once it agrees. In the other order a
    // refusal would leave the tree without a surface that the project still holds.
    EXPECT_FALSE(tree.removeSurfaceItem(period1)) << "the locked scenario's result needs it";
    EXPECT_FALSE(tree.removeSurfaceItem(0));
    EXPECT_FALSE(tree.removeSurfaceItem(4242));
    EXPECT_EQ(outline(tree), before);
    EXPECT_TRUE(database()->getModel(fx.model)->hasSurface(period1));
}

// ---------------------------------------------------------------- page

class FormSurfaceLimitsTest : public SurfaceLimitsTest {
protected:
    FormSurfaceLimitsTest()
    {
        // Has to be set before a test builds its page, so that the onboarding wizard does not come
        // up over it.
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + "/onboarding_surface_limit", true);
    }
    std::unique_ptr<FormSurfaceLimits> open(const SharedScenario& scenario)
    {
        auto form = std::make_unique<FormSurfaceLimits>(nullptr, scenario);
        // A fixed size, show() and a turn of the event loop give the views a real layout, which
        // the later tests need for clicks and item rectangles.
        form->resize(1280, 420);
        form->show();
        settle();
        return form;
    }
    QModelIndex treeIndex(FormSurfaceLimits& form, Id surfaceId)
    {
        return form.surfaceTree()->indexOf(form.surfaceTree()->findItem(surfaceId));
    }
    void select(FormSurfaceLimits& form, const QList<QPair<int, int>>& cells)
    {
        QItemSelection selection;
        // The pairs are row and column. Setting the selection through the selection model replaces
        // the previous one but leaves the current cell where it was, so tests can steer the two
        // separately.
        for (const auto& cell : cells)
            selection.select(form.model()->index(cell.first, cell.second), form.model()->index(cell.first, cell.second));
        form.table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    static int sceneActors(FormSurfaceLimits& form)
    {
        // The scene's own actors, such as the axes, are counted too, so tests compare against a
        // count taken earlier and not against a fixed number.
        return form.scene()->renderer()->GetActors()->GetNumberOfItems();
    }
};

TEST_F(FormSurfaceLimitsTest, ThePageIsBuiltAsThePagesAre)
{
    auto form = open(s);
    EXPECT_EQ(form->objectName(), "Surface Limits Parameters");
    EXPECT_EQ(form->model()->objectName(), "PeriodModel");
    EXPECT_EQ(form->delegate()->objectName(), "PeriodDelegate");
    EXPECT_EQ(form->vtkWidget()->objectName(), "vtkWidget");
    EXPECT_FALSE(form->stereoWidget()) << "offscreen has no OpenGL window";
    EXPECT_TRUE(hasEditGuard(form->table()));
    EXPECT_TRUE(form->isTableValid());
    EXPECT_EQ(s->getStatus(), ScenarioData::Ready);
    EXPECT_EQ(form->treeView()->model(), form->surfaceTree());

    form->setVtkVisible(false);
    // isHidden() reports the widget's own state, whereas isVisible() would also depend on its
    // parents being shown.
    EXPECT_TRUE(form->vtkWidget()->isHidden());
    form->setVtkVisible(true);
    EXPECT_FALSE(form->vtkWidget()->isHidden());
    EXPECT_FALSE(oltest::saveScreenshot(form.get(), oltest::currentTestName(), "surface-limits").isEmpty());
}

TEST_F(FormSurfaceLimitsTest, DoubleClickedSurfacesGoToTheSelectedOrCurrentSurfaceCells)
{
    auto form = open(s);
    Warnings warnings(s.data());
    // Selected cells: range cells cannot be selected, so a selection holds surfaces only.
    select(*form, {{0, Col::ForceMining}, {1, Col::RestrictMining}, {0, Col::To}});
    form->on_treeView_doubleClicked(treeIndex(*form, fx.topo));
    // Each selected cell takes the surface in its own column, and the other column of the row
    // stays 0.
    EXPECT_EQ(savedLimits(0), std::make_pair(fx.topo, Id(0)));
    EXPECT_EQ(savedLimits(1), std::make_pair(Id(0), fx.topo));

    // No selection: the current cell, unless it is a range cell.
    form->table()->selectionModel()->clearSelection();
    // NoUpdate moves the current cell without selecting it. Otherwise the cell would become the
    // selection and the fallback to the current cell would go untested.
    form->table()->selectionModel()->setCurrentIndex(form->model()->index(2, Col::From), QItemSelectionModel::NoUpdate);
    form->on_treeView_doubleClicked(treeIndex(*form, fx.topo));
    EXPECT_EQ(savedLimits(2), std::make_pair(Id(0), Id(0)));
    form->table()->selectionModel()->setCurrentIndex(form->model()->index(2, Col::ForceMining),
                                                     QItemSelectionModel::NoUpdate);
    form->on_treeView_doubleClicked(treeIndex(*form, fx.topo));
    EXPECT_EQ(savedLimits(2), std::make_pair(fx.topo, Id(0)));

    // Folders do nothing; a surface the scenario does not hold is refused with a warning.
    form->on_treeView_doubleClicked(treeIndex(*form, fx.topo).parent());
    // Checked before the refusal below, so that the one warning counted there can only come from
    // the foreign surface.
    EXPECT_EQ(warnings.count(), 0);
    select(*form, {{1, Col::ForceMining}});
    form->on_treeView_doubleClicked(treeIndex(*form, fx.foreignSurface));
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.title(), "Surface limits");
    EXPECT_EQ(warnings.text(), "Selected surface is not available in this scenario.");
    EXPECT_EQ(storedLimits(fx.open, 1).forceMiningId, 0u);
}

TEST_F(FormSurfaceLimitsTest, ClearSurfaceAndDeleteEmptyTheSelectedCells)
{
    auto form = open(s);
    // Every row is filled, so a clear that reaches beyond the selected cells shows up in the other
    // rows.
    for (int row = 0; row < 3; ++row)
        ASSERT_TRUE(form->model()->setData(form->model()->index(row, Col::ForceMining), fx.topo));
    select(*form, {{0, Col::ForceMining}});
    QTest::mouseClick(form->findChild<QPushButton*>("clearCell"), Qt::LeftButton);
    EXPECT_EQ(storedLimits(fx.open, 0).forceMiningId, 0u);
    EXPECT_EQ(storedLimits(fx.open, 1).forceMiningId, fx.topo);

    // Focus first: entering the table with no current cell selects the To column.
    form->table()->setFocus();
    select(*form, {{1, Col::ForceMining}, {2, Col::ForceMining}});
    QTest::keyClick(form->table(), Qt::Key_Delete);
    EXPECT_EQ(savedLimits(1), std::make_pair(Id(0), Id(0)));
    EXPECT_EQ(savedLimits(2), std::make_pair(Id(0), Id(0)));
}

TEST_F(FormSurfaceLimitsTest, TheTreeAndThePreviewFollowTheSelection)
{
    auto form = open(s);
    ASSERT_TRUE(form->model()->setData(form->model()->index(0, Col::RestrictMining), fx.topo));
    // Taken before anything is selected. Row 0 already holds a surface by now, but an assignment
    // alone does not draw it.
    const int axesOnly = sceneActors(*form);
    SurfaceViewerItem* topo = form->surfaceTree()->findItem(fx.topo);

    select(*form, {{0, Col::ForceMining}});
    EXPECT_FALSE(topo->isChecked()) << "a cell without surface checks nothing";
    select(*form, {{0, Col::RestrictMining}});
    EXPECT_TRUE(topo->isChecked());
    // A shown surface adds one actor, so the count tells whether the preview follows the check
    // mark.
    EXPECT_EQ(sceneActors(*form), axesOnly + 1);
    select(*form, {{1, Col::RestrictMining}});
    EXPECT_FALSE(topo->isChecked());
    EXPECT_EQ(sceneActors(*form), axesOnly);

    // Checking by hand shows the surface; assigning it to a selected cell keeps it shown.
    form->surfaceTree()->setData(treeIndex(*form, fx.topo), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(sceneActors(*form), axesOnly + 1);
    form->on_treeView_doubleClicked(treeIndex(*form, fx.topo));
    EXPECT_TRUE(topo->isChecked());
    // The assignment makes the page look at the selected cell again; the surface must be neither
    // removed nor added a second time.
    EXPECT_EQ(sceneActors(*form), axesOnly + 1);
}

TEST_F(FormSurfaceLimitsTest, ImportedSurfacesAreListedLastUncheckedAndAssignable)
{
    auto form = open(s);
    const QString csv = writeSurfaceCsv(QString::fromStdString(fx.dir.file("Pit shell.csv")), 320.0);
    // Serves as the old count and also as the index at which the new last child is expected.
    const int before = form->surfaceTree()->surfacesFolder()->childCount();

    const Id imported = importAndWait(*form, csv);
    ASSERT_TRUE(imported);
    SurfaceViewerItem* folder = form->surfaceTree()->surfacesFolder();
    ASSERT_EQ(folder->childCount(), before + 1);
    SurfaceViewerItem* last = folder->child(before);
    EXPECT_EQ(last->id(), imported);
    // The name comes from the file name without its extension.
    EXPECT_EQ(last->text(), "Pit shell");
    EXPECT_FALSE(last->isChecked());
    EXPECT_TRUE(oldb::readProject(fx.path) != nullptr);

    select(*form, {{2, Col::ForceMining}});
    form->on_treeView_doubleClicked(treeIndex(*form, imported));
    EXPECT_EQ(savedLimits(2), std::make_pair(imported, Id(0)));
    // Read afresh from disk, so a surface that existed only in the open project would not pass.
    auto reread = oldb::readProject(fx.path);
    EXPECT_EQ(reread->getModel(fx.model)->getSurface(imported)->getInfo().name, "Pit shell");
}

TEST_F(FormSurfaceLimitsTest, AMalformedFileIsReportedAndAddsNothing)
{
    auto form = open(s);
    // The added point 999, 999 lies far outside the grid's X of 105 to 135 and Y of 205 to 225,
    // while the twelve rows before it are valid. One bad row must reject the whole file.
    const QString csv = writeSurfaceCsv(QString::fromStdString(fx.dir.file("bad.csv")), 320.0, "999,999,1\n");
    const int before = form->surfaceTree()->surfacesFolder()->childCount();
    const size_t surfaces = database()->getModel(fx.model)->getSurfaceIds().size();
    // Armed before the import, because the failure is reported in a modal box that would otherwise
    // wait for a user.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    EXPECT_EQ(importAndWait(*form, csv), 0u);
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Import Failed");
    EXPECT_TRUE(answers.answered[0].text.contains("outside the grid")) << answers.answered[0].text.toStdString();
    EXPECT_EQ(form->surfaceTree()->surfacesFolder()->childCount(), before);
    EXPECT_EQ(database()->getModel(fx.model)->getSurfaceIds().size(), surfaces);
}

class FormSurfaceLimitsRegression : public FormSurfaceLimitsTest {};

TEST_F(FormSurfaceLimitsRegression, ThePageClosedWhileASurfaceIsReadDropsTheImport)
{
    auto form = open(s);
    const QString csv = writeSurfaceCsv(QString::fromStdString(fx.dir.file("Late.csv")), 320.0);
    const size_t surfaces = database()->getModel(fx.model)->getSurfaceIds().size();
    // Holds the reading back until release(), so the page is certain to be gone before the result
    // arrives.
    HeldPool pool;
    // The page goes at the next turn of the event loop, as when the scenario tab shows
    // another page; a page waiting for the reading in a loop of its own would die in it.
    QTimer::singleShot(0, [&form] { form.reset(); });
    // Turns null when the page is destroyed, whereas `form` gives no proof of that by itself.
    QPointer<FormSurfaceLimits> page(form.get());
    // The call has to return without running the event loop. Otherwise the timer above would reset
    // `form` inside it and the next line would use a null pointer.
    EXPECT_TRUE(form->importSurfaceFile(csv));
    EXPECT_TRUE(form->isImporting());
    settle();
    EXPECT_FALSE(page);
    // Only now can the reading finish. The turn of the loop after it gives its result the chance
    // to be delivered, which must neither reach the dead page nor add a surface.
    pool.release();
    settle();
    EXPECT_EQ(database()->getModel(fx.model)->getSurfaceIds().size(), surfaces) << "the reading's result is dropped";
}

TEST_F(FormSurfaceLimitsRegression, AFifoChosenAsTheSurfaceFileIsRefusedAtOnce)
{
    auto form = open(s);
    // No program writes to it: a reading that opens it the plain way waits for ever, and
    // Cancel only drops its result.
    const std::string fifo = fx.dir.file("pipe.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const size_t surfaces = database()->getModel(fx.model)->getSurfaceIds().size();
    // The last argument is called with the open modal widget, which allows a screenshot before the
    // box is answered.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk}, nullptr, [](int, QWidget* modal) {
        EXPECT_FALSE(oltest::saveScreenshot(modal, oltest::currentTestName(), "refused").isEmpty());
    });
    qRegisterMetaType<oldb::Id>("oldb::Id");
    QSignalSpy ended(form.get(), &FormSurfaceLimits::surfaceImported);
    ASSERT_TRUE(form->importSurfaceFile(QString::fromStdString(fifo)));
    // Kept in a variable and checked after the loop below: a failure at this point would leave the
    // test while a reading may still be stuck.
    const bool atOnce = !ended.isEmpty() || ended.wait(20000);
    // A reading stuck in open() goes on once a writer came and went.
    for (int tries = 0; ended.isEmpty() && tries < 100; ++tries) {
        // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it open for
        // reading, so this loop cannot hang itself. When it succeeds, a reader waiting in open()
        // goes on, and the close gives it the end of the file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        ended.wait(100);
    }
    EXPECT_TRUE(atOnce) << "the reading waited for a writer";
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Import Failed");
    EXPECT_TRUE(answers.answered[0].text.contains("pipe.csv' is not a regular file."))
        << answers.answered[0].text.toStdString();
    EXPECT_EQ(database()->getModel(fx.model)->getSurfaceIds().size(), surfaces);
}

TEST_F(FormSurfaceLimitsTest, ACancelledFileDialogImportsNothing)
{
    auto form = open(s);
    const int before = form->surfaceTree()->surfacesFolder()->childCount();
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The dialog blocks the click handler called below, so it is found from a timer running in
        // the dialog's own event loop. The timer must be started before that call.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // `seen` becomes true only when a dialog came up with exactly this title and filter,
            // so the test also fails if none opens.
            seen = dialog->windowTitle() == "Open file" && dialog->nameFilters() == QStringList{"Csv (*.csv)"};
            dialog->reject();
        }
    });
    poll.start(20);
    form->on_importSurface_clicked();
    EXPECT_TRUE(seen);
    EXPECT_EQ(form->surfaceTree()->surfacesFolder()->childCount(), before);
}

TEST_F(FormSurfaceLimitsTest, RemovalAsksAndTheDatabaseMayRefuse)
{
    auto form = open(s);
    // A freshly imported surface is used by no result, so the database has no such reason to
    // refuse its removal.
    const Id imported = importAndWait(*form, writeSurfaceCsv(QString::fromStdString(fx.dir.file("Gone.csv")), 310));
    ASSERT_TRUE(imported);
    // Ticked so that the surface has an actor, whose disappearance the Yes case can then count.
    form->surfaceTree()->setSurfaceChecked(imported, true);
    const int shown = sceneActors(*form);
    const auto requestMenu = [&](Id surfaceId) {
        // scrollTo opens the parent folders and brings the item into view. The rectangle of an
        // item in a closed folder is empty, and its centre would hit the wrong place.
        form->treeView()->scrollTo(treeIndex(*form, surfaceId));
        form->on_treeView_customContextMenuRequested(form->treeView()->visualRect(treeIndex(*form, surfaceId)).center());
    };

    {  // No keeps it.
        // Both helpers are armed before the request, because the menu and the box are answered
        // while that call runs. The scope ends their polling before the next case starts.
        MenuAnswer menu;
        BoxAnswer no({QMessageBox::No});
        requestMenu(imported);
        EXPECT_EQ(menu.text, "Remove Surface");
        EXPECT_EQ(no.titles, QStringList{"Confirm Surface Removal"});
        EXPECT_EQ(no.texts, QStringList{"Are you sure you want to remove the selected surface?"});
        EXPECT_TRUE(form->surfaceTree()->findItem(imported));
    }
    {  // Yes erases it from the project and the preview.
        MenuAnswer menu;
        BoxAnswer yes({QMessageBox::Yes});
        requestMenu(imported);
        // After a Yes the item, the stored surface and the actor have to go together, so all three
        // are checked.
        EXPECT_FALSE(form->surfaceTree()->findItem(imported));
        EXPECT_FALSE(database()->getModel(fx.model)->hasSurface(imported));
        EXPECT_EQ(sceneActors(*form), shown - 1);
    }
    {  // A result's surface is refused by the database.
        const Id period1 = surfaceNamed("Locked.Period1");
        MenuAnswer menu;
        // Yes confirms the removal, and Ok then closes the message with which the refusal is
        // reported. The buttons are used in this order.
        BoxAnswer answers({QMessageBox::Yes, QMessageBox::Ok});
        requestMenu(period1);
        EXPECT_EQ(answers.titles, QStringList({"Confirm Surface Removal", "Unable to remove surface"}));
        EXPECT_TRUE(form->surfaceTree()->findItem(period1));
    }
    // Folders offer no menu.
    MenuAnswer none;
    form->on_treeView_customContextMenuRequested(
        form->treeView()->visualRect(form->surfaceTree()->indexOf(form->surfaceTree()->surfacesFolder())).center());
    // Gives the helper's poll a turn of the event loop in which a menu would be found and its
    // actions counted.
    settle();
    EXPECT_EQ(none.actions, 0);
}
