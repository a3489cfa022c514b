/*
 * Tests copying and pasting table cells as tab-separated text. Each case builds a fresh Table,
 * sets the selection, the current cell and the clipboard, runs the view's command, and compares
 * the changed cells and the debug output. A lone value fills the selected cells, whereas text with
 * several cells is laid out from one starting cell. The message handler and its list are global
 * state, so a handler must be put back after each use.
 */
#include "common/CopyPasteTableView.h"
#include "common/NumberTexts.h"

#include "testsupport/DefaultLocale.h"
#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Row -1 stands for no cell at all; setCurrent turns it into an invalid index.
struct Cell {
    int row;
    int column;
};

/// Qt's debug output while a test runs.
QStringList g_debug;

// Qt takes a plain function pointer here, so the messages can only go into a global list. Warnings
// and other kinds are dropped while this handler is installed.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        g_debug << message;
}

/// A 4 x 4 parameter table whose cells show "r<row>c<column>". Cells (0,3) and (2,2)
/// are read-only; the model refuses the text "bad", as a back-end refuses a value it
/// cannot read.
class ParameterModel : public QStandardItemModel {
public:
    ParameterModel() : QStandardItemModel(4, 4)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        // QStandardItemModel::setData writes to items that are not editable as well, so these
        // cells stay unchanged only if the view checks their flags before writing.
        item(0, 3)->setEditable(false);
        item(2, 2)->setEditable(false);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Returning false is the model's way to refuse a value, and is what leads the view to its
        // "Failed to set" message.
        if (value.toString() == QLatin1String("bad"))
            return false;
        return QStandardItemModel::setData(index, value, role);
    }
    /// The cells whose text is no longer the original one, as "row,column=text".
    QStringList changes() const
    {
        // Goes row by row, so expected lists must be written in that order. A cell emptied by a
        // paste counts as changed and appears with nothing after the equals sign.
        QStringList out;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const QString text = index(row, column).data().toString();
                if (text != QStringLiteral("r%1c%2").arg(row).arg(column))
                    out << QStringLiteral("%1,%2=%3").arg(row).arg(column).arg(text);
            }
        return out;
    }
};

/// A table with its model and the debug output of the view.
struct Table {
    Table()
    {
        view.setModel(&model);
        // Lets the tests select cells that lie apart, which a contiguous selection mode is not
        // meant for.
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        g_debug.clear();
        // Installed last, so output from setting up the view stays out of the list.
        previous = qInstallMessageHandler(collectDebug);
    }
    ~Table() { qInstallMessageHandler(previous); }
    void select(const std::vector<Cell>& cells)
    {
        view.clearSelection();
        // Cells are selected in the order given, which lets a case hand them over unsorted and
        // still expect sorted output.
        for (const Cell& cell : cells)
            view.selectionModel()->select(model.index(cell.row, cell.column), QItemSelectionModel::Select);
    }
    void setCurrent(Cell cell)
    {
        // NoUpdate moves the current cell without touching the selection, since the paste rules
        // depend on the two separately.
        view.selectionModel()->setCurrentIndex(cell.row < 0 ? QModelIndex() : model.index(cell.row, cell.column),
                                               QItemSelectionModel::NoUpdate);
    }
    // Declared before the view and so destroyed after it; the view never outlives its model.
    ParameterModel model;
    CopyPasteTableView view;
    QtMessageHandler previous = nullptr;
};

}  // namespace

TEST(CopyPasteTableView, CopiesTheSelectionRowByRow)
{
    struct Case {
        const char* name;
        std::vector<Cell> selection;
        const char* text;
    };
    // Only selected cells are written, with no filler for the others. Cells (2,0) and (0,1) give
    // "r0c1\nr2c0": no blank line for row 1 and no leading tab for column 0, so the text does not
    // keep the original columns.
    const Case cases[] = {
        {"rectangle", {{1, 1}, {0, 0}, {1, 0}, {0, 1}}, "r0c0\tr0c1\nr1c0\tr1c1"},
        {"ragged rows without gaps", {{2, 0}, {0, 1}}, "r0c1\nr2c0"},
        {"cells apart in one row", {{0, 3}, {0, 0}}, "r0c0\tr0c3"},
        {"single cell", {{3, 2}}, "r3c2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        // A known text shows whether the copy really replaced the clipboard, since the clipboard
        // is shared by all tests.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        table.select(c.selection);
        table.view.copySelection();
        EXPECT_EQ(QApplication::clipboard()->text(), c.text);
        // Debug output quotes a string and escapes its control characters, so the expected text
        // needs the same treatment.
        EXPECT_EQ(g_debug, QStringList{"Copied to clipboard: \"" + QString::fromUtf8(c.text).replace('\t', "\\t").replace('\n', "\\n") + '"'});
    }

    Table table;
    QApplication::clipboard()->setText(QStringLiteral("before"));
    table.view.copySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "nothing selected, nothing copied";
}

TEST(CopyPasteTableView, PastesASingleValueOrABlock)
{
    const Cell none{-1, -1};
    struct Case {
        const char* name;
        const char* clipboard;
        std::vector<Cell> selection;
        Cell current;
        QStringList changes;
        QStringList debug;
    };
    // A block ignores the selection if there is a current cell. Three columns pasted at (1,2) give
    // 1 in (1,2) and 2 in (1,3), and drop the 3; in the next row 4 falls on the read-only (2,2), 5
    // lands in (2,3) and 6 is dropped. Read-only cells and cells outside the table are passed over
    // silently, while a value the model refuses is reported and the rest still written. "1,234.5"
    // becomes 1234.5 as a single value but stays as it is in a block.
    const Case cases[] = {
        {"single value into every selected editable cell",
         "1,234.5",
         {{0, 0}, {1, 1}, {3, 0}, {0, 3}},
         {0, 0},
         {"0,0=1234.5", "1,1=1234.5", "3,0=1234.5"},
         {}},
        {"single value with its line feed", "7\n", {{1, 0}, {1, 1}}, {1, 0}, {"1,0=7", "1,1=7"}, {}},
        {"single text that is no number", " Plant A ", {{2, 3}}, {2, 3}, {"2,3=Plant A"}, {}},
        {"single value refused",
         "bad",
         {{1, 1}},
         {1, 1},
         {},
         {"Failed to set (single-value) data at 1 , 1"}},
        {"block from the current cell, whatever the selection",
         "1\t2\n3\t4",
         {{0, 0}},
         {1, 1},
         {"1,1=1", "1,2=2", "2,1=3"},
         {}},  // (2,2) is read-only and is passed over
        {"line feed after the last row adds no row",
         "1\t2\n",
         {{1, 0}},
         {1, 0},
         {"1,0=1", "1,1=2"},
         {}},
        {"columns past the last are dropped, rows go on",
         "1\t2\t3\n4\t5\t6",
         {},
         {1, 2},
         {"1,2=1", "1,3=2", "2,3=5"},
         {}},
        {"rows past the last are dropped", "1\n2\n3", {}, {2, 0}, {"2,0=1", "3,0=2"}, {}},
        {"ragged block", "1\t2\t3\n4", {}, {1, 0}, {"1,0=1", "1,1=2", "1,2=3", "2,0=4"}, {}},
        {"a row that starts with an empty cell is a block", "\t5\n", {{3, 3}}, {3, 0}, {"3,0=", "3,1=5"}, {}},
        {"a row that ends with an empty cell is a block", "5\t\n", {{3, 3}}, {3, 0}, {"3,0=5", "3,1="}, {}},
        {"CR LF line ends", "1\t2\r\n3\t4\r\n", {}, {0, 0}, {"0,0=1", "0,1=2", "1,0=3", "1,1=4"}, {}},
        {"grouped numbers reach the model unchanged",
         "1,234.5\t2,000",
         {},
         {3, 1},
         {"3,1=1,234.5", "3,2=2,000"},
         {}},
        {"refused cell, the rest written",
         "1\tbad\t3",
         {},
         {1, 0},
         {"1,0=1", "1,2=3"},
         {"Failed to set (multi-cell) data at 1 , 1"}},
        {"without a current cell, from the first selected",
         "1\t2",
         {{2, 1}, {1, 2}},
         none,
         {"1,2=1", "1,3=2"},
         {}},
        {"block without current cell or selection", "1\t2", {}, none, {}, {}},
        {"empty clipboard", "", {{0, 0}}, {0, 0}, {}, {"Paste aborted: Clipboard is empty."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        table.select(c.selection);
        // Must follow select(), so that the case's own current cell, or none, is in force when the
        // paste runs.
        table.setCurrent(c.current);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        table.view.pasteClipboard();
        EXPECT_EQ(table.model.changes(), c.changes);
        EXPECT_EQ(g_debug, c.debug);
    }
}

TEST(CopyPasteTableView, WithoutAModelNothingIsPasted)
{
    // There is no Table here because it would set a model; the handler is therefore installed and
    // put back by hand.
    CopyPasteTableView view;
    g_debug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    QApplication::clipboard()->setText(QStringLiteral("1"));
    view.pasteClipboard();
    view.copySelection();
    qInstallMessageHandler(previous);
    // One message for two calls: the copy without a model gives up without a word.
    EXPECT_EQ(g_debug, QStringList{"Paste aborted: No model or selection model."});
}

TEST(CopyPasteTableView, KeyboardCopyAndPaste)
{
    Table table;
    table.view.show();
    table.select({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
    QTest::keyClick(&table.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "r0c0\tr0c1\nr1c0\tr1c1");

    // With the selection gone, the block can only start from the current cell.
    table.view.clearSelection();
    table.setCurrent({2, 0});
    QTest::keyClick(&table.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(table.model.changes(), (QStringList{"2,0=r0c0", "2,1=r0c1", "3,0=r1c0", "3,1=r1c1"}));

    QTest::keyClick(&table.view, Qt::Key_Right);
    // The current cell is still (2,0) after the paste, so one step to the right gives (2,1).
    EXPECT_EQ(table.view.currentIndex(), table.model.index(2, 1)) << "other keys still move around";
}

TEST(CopyPasteTableViewRegression, ASingleValueReachesTheModelAsANumberItReadsAsPasted)
{
    // Models read a pasted text in the user's form first. A German "1,500" made plain is
    // "1.500", which they read as 1500: such a value goes in as it was pasted.
    const oltest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // In German "1,5" can safely become "1.5", because one digit after the dot is no thousands
    // group. "0,125" has three digits there, like "1,500", and stays as pasted. "1.234,5" loses
    // its grouping dot and becomes 1234.5.
    const struct {
        const char* clipboard;
        const char* written;
    } cases[] = {{"1,500", "1,500"}, {"0,125", "0,125"}, {"1.234,5", "1234.5"}, {"1,5", "1.5"}, {"5e-3", "5e-3"}, {"2.5E-05", "0.000025"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        Table table;
        table.select({{0, 0}});
        table.setCurrent({0, 0});
        QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        table.view.pasteClipboard();
        const QString written = table.model.index(0, 0).data().toString();
        EXPECT_EQ(written, c.written);
        // The real requirement: whatever form was written, it must read back as the same number as
        // the pasted text.
        EXPECT_EQ(readNumber(written), readNumber(c.clipboard));
    }
}
