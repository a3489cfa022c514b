/*
 * Checks a table view that keeps row 0 in sight in a second table, the strip, laid over its top. A
 * shared fixture fills a model whose first row names the columns, gives it to the view and shows
 * the window; the tests then change one table and read the other. Column widths, horizontal
 * scrolling and column selection must pass both ways, while the strip takes its height from row 0.
 * The window has to be exposed first, because geometry, scroll ranges and mouse clicks depend on a
 * finished layout.
 */
#include "common/FreezeTableView.h"

#include "testsupport/Screenshot.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Row 0 names the columns, as a CSV file's first line does; the other rows are data.
std::unique_ptr<QStandardItemModel> csvLikeModel(int rows = 30)
{
    const QStringList names{"X", "Y", "Z", "AU", "CU", "DENSITY", "SLOPE", "VALUE"};
    auto model = std::make_unique<QStandardItemModel>(rows, names.size());
    for (int column = 0; column < names.size(); ++column) {
        model->setItem(0, column, new QStandardItem(names.at(column)));
        // Data starts at row 1 and holds row * 1.5 + column with two decimals, so row 2, column 3
        // reads "6.00". The model owns the items given to setItem.
        for (int row = 1; row < rows; ++row)
            model->setItem(row, column, new QStandardItem(QString::number(row * 1.5 + column, 'f', 2)));
    }
    return model;
}

class FreezeTableViewTest : public ::testing::Test {
protected:
    FreezeTableViewTest() : model(csvLikeModel())
    {
        view.setupFrozenView(model.get());
        view.resize(520, 300);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Read after setupFrozenView, since a view that got no model has no strip.
        strip = view.frozenView();
    }

    QList<int> selectedColumns(QAbstractItemView* table) const
    {
        QList<int> columns;
        for (const QModelIndex& index : table->selectionModel()->selectedColumns())
            columns << index.column();
        return columns;
    }

    // Declared before the view, so it is destroyed after it and the view does not outlive its
    // model.
    std::unique_ptr<QStandardItemModel> model;
    FreezeTableView view;
    QTableView* strip = nullptr;
};

}  // namespace

TEST(FreezeTableViewSetup, ANullModelChangesNothing)
{
    FreezeTableView view;
    view.setupFrozenView(nullptr);
    EXPECT_EQ(view.model(), nullptr);
    EXPECT_EQ(view.frozenView(), nullptr);
    EXPECT_TRUE(view.verticalHeader()->isVisibleTo(&view));
}

TEST_F(FreezeTableViewTest, TheStripShowsRowZeroOverTheTable)
{
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), &view);
    const QAbstractItemModel* texts = strip->model();
    ASSERT_EQ(texts->columnCount(), model->columnCount());
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString name = model->index(0, column).data().toString();
        EXPECT_EQ(texts->headerData(column, Qt::Horizontal).toString(), name);
        EXPECT_EQ(texts->index(0, column).data().toString(), name);
    }
    EXPECT_EQ(strip->horizontalHeader()->height(), view.rowHeight(0));
    EXPECT_EQ(strip->geometry().top(), view.horizontalHeader()->height() + view.frameWidth());
    EXPECT_EQ(strip->height(), view.rowHeight(0));
    EXPECT_EQ(view.columnWidth(0), 150);
    EXPECT_FALSE(view.verticalHeader()->isVisibleTo(&view));

    // Scrolled down, the names stay in view above the rows.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    // The strip covers the top rowHeight(0) pixels of the viewport, so this point lies two pixels
    // below it. The row found there must be beyond row 1, or the table did not scroll.
    EXPECT_GT(view.rowAt(view.rowHeight(0) + 2), 1);
    EXPECT_FALSE(oltest::saveScreenshot(&view, "FreezeTableView", "scrolled").isEmpty());

    // Requests to bring row 0 into view are ignored: the strip already shows it.
    const int scrolled = view.verticalScrollBar()->value();
    view.scrollTo(model->index(0, 0));
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    // Row 1 is an ordinary row, so asking for it does scroll back up. This shows that the request
    // before it was refused for its row and not because scrollTo has no effect.
    view.scrollTo(model->index(1, 0));
    EXPECT_LT(view.verticalScrollBar()->value(), scrolled);
}

TEST_F(FreezeTableViewTest, ColumnsStayInStepBothWays)
{
    view.setColumnWidth(2, 210);
    EXPECT_EQ(strip->columnWidth(2), 210);
    strip->setColumnWidth(3, 95);
    EXPECT_EQ(view.columnWidth(3), 95);
    EXPECT_EQ(strip->columnWidth(3), 95);

    QScrollBar* tableBar = view.horizontalScrollBar();
    QScrollBar* stripBar = strip->horizontalScrollBar();
    ASSERT_GT(tableBar->maximum(), 100) << "the columns are wider than the view";
    tableBar->setValue(100);
    EXPECT_EQ(stripBar->value(), 100);
    stripBar->setValue(40);
    EXPECT_EQ(tableBar->value(), 40);
}

TEST_F(FreezeTableViewTest, ChoosingAColumnInEitherTableReportsRowZero)
{
    struct Case {
        const char* name;
        bool inStrip;
        int column;
    };
    const Case cases[] = {{"a cell of the table", false, 2}, {"a name in the strip", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy for each case keeps the clicks of the first case out of the second.
        QSignalSpy clicked(&view, &QAbstractItemView::clicked);
        if (c.inStrip) {
            QHeaderView* names = strip->horizontalHeader();
            // The names are header sections of the strip, so the click goes to the header's
            // viewport, 10 pixels inside the section and away from the edge where a press would
            // start a resize.
            QTest::mouseClick(names->viewport(), Qt::LeftButton, {},
                              QPoint(names->sectionViewportPosition(c.column) + 10, names->height() / 2));
        } else {
            const QRect cell = view.visualRect(model->index(3, c.column));
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        }
        EXPECT_EQ(selectedColumns(&view), QList<int>{c.column});
        EXPECT_EQ(selectedColumns(strip), QList<int>{c.column});
        // A click on row 3 may also report the clicked cell itself, so the loop counts just the
        // signals for row 0 and wants exactly one.
        int rowZero = 0;
        for (const QList<QVariant>& args : clicked) {
            const QModelIndex index = args.at(0).toModelIndex();
            if (index.row() == 0) {
                ++rowZero;
                EXPECT_EQ(index.column(), c.column);
            }
        }
        EXPECT_EQ(rowZero, 1);
    }
}

TEST_F(FreezeTableViewTest, TheStripFollowsTheHeightOfRowZeroOnly)
{
    view.setRowHeight(0, 44);
    EXPECT_EQ(strip->horizontalHeader()->minimumHeight(), 44);
    EXPECT_EQ(strip->horizontalHeader()->maximumHeight(), 44);
    EXPECT_EQ(strip->height(), 44);
    view.setRowHeight(4, 60);
    EXPECT_EQ(strip->horizontalHeader()->minimumHeight(), 44);
    EXPECT_EQ(strip->horizontalHeader()->maximumHeight(), 44);
}
