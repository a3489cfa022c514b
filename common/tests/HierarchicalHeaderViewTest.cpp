/*
 * Checks a table header that draws group cells above leaf cells, and the item model that describes
 * those groups. Pairs of group and leaf names go into the header model, buildModel turns them into
 * a tree with groups as top-level columns and leaves as their children, and the table model hands
 * that tree to the header under a role. The tests compare the tree as text, then look at section
 * sizes, grabbed pixels and repainted regions. The header model must be filled and built before
 * the table takes its column count from it, and the header must cope with that model being deleted
 * while the table lives on.
 */
#include "common/HierarchicalHeaderView.h"

#include "common/CustomStandardItem.h"
#include "common/TableRoles.h"

#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<QString, QString>>;

/// A table model that hands its header model to the view, as the scenario tables do.
class HeaderedTable : public QStandardItemModel {
public:
    // The header model is filled and built first because its item count sets the number of
    // columns: kTwoGroups gives three. Cells hold row * 10 + column, so row 1, column 2 reads
    // "12".
    HeaderedTable(int rows, const Pairs& pairs) : header(new CustomStandardItem(this))
    {
        for (const auto& pair : pairs)
            header->addItem(pair.first, pair.second);
        header->buildModel();
        setRowCount(rows);
        setColumnCount(header->itemCount());
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columnCount(); ++column)
                setItem(row, column, new QStandardItem(QString::number(row * 10 + column)));
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The header model belongs to the whole table, so it is asked for with an invalid index.
        // Once it is deleted the guarded pointer is null and the request falls through to the base
        // class, which has no answer for an invalid index.
        if (!index.isValid() && role == TableRoles::HorizontalHeaderModel && header)
            return QVariant::fromValue<QObject*>(header.data());
        return QStandardItemModel::data(index, role);
    }
    // A QPointer turns null when the header model is deleted, which a test does on purpose while
    // this table is still in use.
    QPointer<CustomStandardItem> header;
};

/// Opens the sizing of a section to the test.
class OpenHeader : public HierarchicalHeaderView {
public:
    OpenHeader() : HierarchicalHeaderView(Qt::Horizontal) {}
    using HierarchicalHeaderView::sectionSizeFromContents;
};

/// "A[x,y] B[z]": the header model's top-level cells with their sub-cells.
QString describe(const QAbstractItemModel& model)
{
    // An unbuilt or cleared model gives an empty string instead of "0:", which is what the
    // "nothing added" case expects.
    if (model.rowCount() == 0)
        return QString();
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex cell = model.index(0, column);
        QString text = cell.data().toString();
        QStringList leaves;
        // The leaves are child columns of the group's index. A cell without children gets no
        // brackets, so a group with an empty leaf name reads "B" and not "B[]".
        for (int leaf = 0; leaf < model.columnCount(cell); ++leaf)
            leaves << model.index(0, leaf, cell).data().toString();
        if (!leaves.isEmpty())
            text += QLatin1Char('[') + leaves.join(QLatin1Char(',')) + QLatin1Char(']');
        cells << text;
    }
    // The row count leads the text, so a header model with a second top-level row would not pass
    // for the expected "1:".
    return QString::number(model.rowCount()) + QLatin1Char(':') + cells.join(QLatin1Char(' '));
}

/// Every area of the watched widget that was painted while it lived.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the watched widget handle the event, so it still paints as usual.
        return false;
    }
    QRegion painted;
};

// Three sections: A covers sections 0 and 1 with leaves x and y, and B covers section 2 with leaf
// z.
const Pairs kTwoGroups{{"A", "x"}, {"A", "y"}, {"B", "z"}};

}  // namespace

TEST(CustomStandardItem, BuildsEachGroupOverItsLeaves)
{
    struct Case {
        const char* name;
        Pairs pairs;
        const char* model;
        int items;
    };
    const Case cases[] = {
        {"two groups", kTwoGroups, "1:A[x,y] B[z]", 3},
        {"an empty leaf is a one-section cell", {{"A", "x"}, {"B", ""}}, "1:A[x] B", 2},
        {"a group named again joins the earlier one", {{"A", "x"}, {"B", "y"}, {"A", "z"}}, "1:A[x,z] B[y]", 3},
        {"repeated leaf names stay", {{"A", "min"}, {"B", "min"}, {"B", "min"}}, "1:A[min] B[min,min]", 3},
        {"nothing added", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomStandardItem header;
        for (const auto& pair : c.pairs)
            header.addItem(pair.first, pair.second);
        header.buildModel();
        EXPECT_EQ(describe(header), c.model);
        // The count follows the pairs added, not the groups: A[x,z] and B[y] are two top-level
        // cells but three items, one for each table column.
        EXPECT_EQ(header.itemCount(), c.items);
        // Building again gives the same model, not doubled children.
        header.buildModel();
        EXPECT_EQ(describe(header), c.model);
    }
}

TEST(CustomStandardItem, ClearItemsStartsANewHeader)
{
    CustomStandardItem header;
    header.addItem("A", "x");
    header.addItem("B", "z");
    header.buildModel();
    header.clearItems();
    // Both the list of pairs and the built tree must be empty. If the old pairs stayed, the next
    // build would bring A and B back beside C.
    EXPECT_EQ(header.itemCount(), 0);
    EXPECT_EQ(header.rowCount(), 0);
    header.addItem("C", "w");
    header.buildModel();
    EXPECT_EQ(describe(header), "1:C[w]");
}

TEST(HierarchicalHeaderView, TakesTheHeaderModelFromTheTable)
{
    HeaderedTable table(2, kTwoGroups);
    HierarchicalHeaderView header(Qt::Horizontal);
    header.setModel(&table);
    EXPECT_EQ(header.headerModel(), table.header.data());
    EXPECT_EQ(header.count(), 3);

    // A table model that answers nothing under the role gets a plain header.
    QStandardItemModel plain(2, 3);
    header.setModel(&plain);
    EXPECT_EQ(header.headerModel(), nullptr);
    EXPECT_EQ(header.count(), 3);

    // A vertical header asks its own role; this table answers only the horizontal one.
    HierarchicalHeaderView vertical(Qt::Vertical);
    // The same table gave its header model to the horizontal header above, so a null here comes
    // from the orientation and not from the table.
    vertical.setModel(&table);
    EXPECT_EQ(vertical.headerModel(), nullptr);
    header.setModel(nullptr);
    EXPECT_EQ(header.headerModel(), nullptr);
}

TEST(HierarchicalHeaderView, SizesASectionByItsLeafAndTheCellsAboveIt)
{
    const QString longName = QStringLiteral("a long leaf name");
    // Builds a fresh table and header for each measurement, so no size carries over from the one
    // before. The rotation flag is set before the header sees the table.
    auto sectionSize = [](const Pairs& pairs, bool rotated) {
        HeaderedTable table(1, pairs);
        if (rotated) {
            // The leaf of the first group (or the group itself when it has none).
            QStandardItem* top = table.header->item(0, 0);
            // With a leaf name the group has a child to turn; with an empty leaf name the group is
            // itself the lowest cell, so the flag goes on the group.
            QStandardItem* leaf = top->columnCount() > 0 ? top->child(0, 0) : top;
            leaf->setData(true, TableRoles::RotatedText);
        }
        OpenHeader header;
        header.setModel(&table);
        return header.sectionSizeFromContents(0);
    };
    // Names are measured in bold because the expected extents are compared with the width of bold
    // text, which is normally wider than the regular font.
    QFont bold = OpenHeader().font();
    bold.setBold(true);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(longName);

    const QSize plainLeaf = sectionSize({{longName, ""}}, false);
    const QSize turnedLeaf = sectionSize({{longName, ""}}, true);
    // A group with no leaf is a single cell, so its height stands for one level. The two-level
    // checks add it to the leaf's height.
    const QSize plainGroup = sectionSize({{"G", ""}}, false);
    const QSize twoLevels = sectionSize({{"G", longName}}, false);
    const QSize twoLevelsTurned = sectionSize({{"G", longName}}, true);

    EXPECT_GE(plainLeaf.width(), textWidth);
    EXPECT_LT(plainLeaf.height(), textWidth);
    // Rotated text swaps the text's extent: tall and narrow.
    EXPECT_GE(turnedLeaf.height(), textWidth);
    EXPECT_LT(turnedLeaf.width(), textWidth);
    // Each level above the leaf adds its own height; the width is the leaf's.
    EXPECT_EQ(twoLevels, QSize(plainLeaf.width(), plainLeaf.height() + plainGroup.height()));
    // The rotation is on the leaf alone, so the group level adds the same height as before and the
    // width is that of the turned leaf.
    EXPECT_EQ(twoLevelsTurned, QSize(turnedLeaf.width(), turnedLeaf.height() + plainGroup.height()));

    // Without a header model the sizes are those of a plain header.
    QStandardItemModel plainTable(1, 1);
    plainTable.setHorizontalHeaderLabels({longName});
    OpenHeader header;
    header.setModel(&plainTable);
    EXPECT_LT(header.sectionSizeFromContents(0).height(), turnedLeaf.height());
}

TEST(HierarchicalHeaderView, AGroupCellSpansItsMembers)
{
    // Fusion draws a separator at the right edge of every section but the last.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // setStyle does not take ownership, so the style is held here and declared before the view,
    // which is destroyed first.
    ASSERT_TRUE(fusion);
    HeaderedTable table(6, kTwoGroups);
    QTableView view;
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, &view);
    header->setStyle(fusion.get());
    view.setHorizontalHeader(header);
    view.setModel(&table);
    for (int column = 0; column < 3; ++column)
        view.setColumnWidth(column, 90);
    view.resize(340, 220);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QImage image = header->grab().toImage();
    // Three pixels above the bottom edge lies in the lower row of cells; the checks on the upper
    // row use y = 2.
    const int leafRow = image.height() - 3;
    ASSERT_GT(image.height(), 2 * QFontMetrics(header->font()).height()) << "two rows of cells";
    // A separator shows as a pixel that differs from the one six pixels to its left in the same
    // section. With sections 90 wide the right edges are at x = 89 and x = 179, compared with x =
    // 83 and x = 173.
    auto separatorAt = [&](int x, int y) { return image.pixel(x, y) != image.pixel(x - 6, y); };
    // Top row: A runs across sections 0 and 1 without a line between them; B starts
    // after a line. Bottom row: every leaf is a cell of its own.
    EXPECT_FALSE(separatorAt(89, 2)) << "no line inside A";
    EXPECT_TRUE(separatorAt(179, 2)) << "line between A and B";
    EXPECT_TRUE(separatorAt(89, leafRow)) << "line between x and y";
    EXPECT_TRUE(separatorAt(179, leafRow)) << "line between y and z";

    view.selectColumn(1);
    EXPECT_FALSE(oltest::saveScreenshot(&view, "HierarchicalHeaderView", "two-level-table").isEmpty());
}

TEST(HierarchicalHeaderView, PaintsPlainSectionsOnceTheHeaderModelIsGone)
{
    HeaderedTable table(2, kTwoGroups);
    QStandardItemModel reference(2, 3);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* header = new HierarchicalHeaderView(Qt::Horizontal);
    auto* plain = new QHeaderView(Qt::Horizontal);
    layout->addWidget(header);
    layout->addWidget(plain);
    header->setModel(&table);
    plain->setModel(&reference);
    // Both headers get the same size and section widths, so that their images can be compared
    // pixel by pixel.
    for (QHeaderView* h : {static_cast<QHeaderView*>(header), plain}) {
        h->setFixedSize(300, 40);
        for (int section = 0; section < 3; ++section)
            h->resizeSection(section, 80);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The images must differ while the groups exist; otherwise their equality after the deletion
    // would prove nothing.
    ASSERT_NE(header->grab().toImage(), plain->grab().toImage()) << "two levels while the model lives";

    // Deletes the header model alone. The table keeps its three columns, so the header still has
    // sections to draw.
    delete table.header.data();
    EXPECT_EQ(header->headerModel(), nullptr);
    EXPECT_EQ(header->grab().toImage(), plain->grab().toImage());
}

TEST(HierarchicalHeaderView, ResizingAMemberRepaintsTheWholeGroupCell)
{
    struct Case {
        const char* name;
        bool hierarchical;
        int resized;
        bool firstSectionRepainted;
    };
    const Case cases[] = {
        {"second member of A", true, 1, true},
        {"first member of A", true, 0, true},
        {"B, a group of its own", true, 2, false},
        // The control: a plain header repaints only from the resized section on.
        {"plain header", false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderedTable table(2, kTwoGroups);
        std::unique_ptr<QHeaderView> header(c.hierarchical ? new HierarchicalHeaderView(Qt::Horizontal)
                                                           : new QHeaderView(Qt::Horizontal));
        // The plain header gets the same table, so the classes are compared on equal data.
        header->setModel(&table);
        header->resize(400, 50);
        for (int section = 0; section < 3; ++section)
            header->resizeSection(section, 80);
        header->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(header.get()));
        PaintRecorder recorder(header->viewport());
        // Lets the paints left over from showing and resizing run, then drops their region, so the
        // recorder holds what the next resize causes.
        QApplication::processEvents();
        recorder.painted = QRegion();

        header->resizeSection(c.resized, 120);
        QApplication::processEvents();
        EXPECT_FALSE(recorder.painted.isEmpty());
        // The point (5, 5) is inside section 0. Section 1 starts at x = 80, so resizing it reaches
        // that point only if the whole cell of A, which starts at x = 0, is repainted.
        EXPECT_EQ(recorder.painted.contains(QPoint(5, 5)), c.firstSectionRepainted);
    }
}

TEST(HierarchicalHeaderView, ARotatedLeafMakesTheHeaderTall)
{
    const QString name = QStringLiteral("zinc grade");
    HeaderedTable table(4, {{"A", "x"}, {"A", "y"}, {"B", name}});
    // Column 1 of the header model is group B, and its first child is the leaf "zinc grade". The
    // flag is set before the view takes the table, so the first layout already uses it.
    table.header->item(0, 1)->child(0, 0)->setData(true, TableRoles::RotatedText);
    QTableView view;
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, &view);
    view.setHorizontalHeader(header);
    view.setModel(&table);
    view.resize(300, 260);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QFont bold = header->font();
    bold.setBold(true);
    // The turned name needs its full text width as height, and the group level above needs at
    // least one more line of text.
    EXPECT_GT(header->height(), QFontMetrics(bold).horizontalAdvance(name) + QFontMetrics(bold).height());
    EXPECT_FALSE(oltest::saveScreenshot(&view, "HierarchicalHeaderView", "rotated-leaf").isEmpty());
}

TEST(HierarchicalHeaderViewRegression, AGroupWiderThanItsLeavesWidensThemToItsText)
{
    const QString group = QStringLiteral("Production capacities");
    QFont bold = OpenHeader().font();
    bold.setBold(true);
    const int groupText = QFontMetrics(bold).horizontalAdvance(group);
    // The lists cover a group over one leaf, over three leaves, and between two other groups whose
    // widths must not be counted.
    for (const Pairs& pairs : {Pairs{{group, "A"}}, Pairs{{group, "A"}, {group, "B"}, {group, "Mill"}},
                               Pairs{{"Ranges", "From"}, {group, "A"}, {"Economic Value", "A"}}}) {
        HeaderedTable table(1, pairs);
        OpenHeader header;
        header.setModel(&table);
        // Adds up the sections under the long group name. Section numbers can index the pairs
        // because these lists keep the leaves of a group next to each other, so building does not
        // reorder them.
        int spanned = 0;
        for (int section = 0; section < table.columnCount(); ++section)
            if (pairs[size_t(section)].first == group)
                spanned += header.sectionSizeFromContents(section).width();
        EXPECT_GT(spanned, groupText) << pairs.size() << " leaves";
    }
}

TEST(HierarchicalHeaderView, AGroupsShareFollowsItsTextItsCellsAndTheFont)
{
    HeaderedTable table(1, {{"G", "a"}, {"G", "b"}});
    OpenHeader header;
    header.setModel(&table);
    const int narrow = header.sectionSizeFromContents(0).width();

    // Each change makes the group need more than before: its leaves widen at once.
    table.header->item(0, 0)->setText(QStringLiteral("A group far wider than its leaves"));
    // The size is asked for again on the same header, without a new setModel, so a width
    // remembered from the first call would fail here.
    const int longText = header.sectionSizeFromContents(0).width();
    EXPECT_GT(longText, narrow) << "the group's text";

    // One leaf fewer: the one left carries all the group needs beyond it.
    table.header->item(0, 0)->removeColumn(1);
    // The group's text is unchanged but has one leaf left to carry it, so that leaf must be wider
    // than when two shared the need.
    const int oneLeaf = header.sectionSizeFromContents(0).width();
    EXPECT_GT(oneLeaf, longText) << "the group's cells";

    // The font changes on the header and not in the model, so the sizes must follow both.
    QFont larger = header.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    header.setFont(larger);
    EXPECT_GT(header.sectionSizeFromContents(0).width(), oneLeaf) << "the font";
}
