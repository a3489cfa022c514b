/*
 * Checks the combo box that edits a period's timeframe, first alone and then as the editor of a
 * table cell. The box offers six presets and a custom entry; choosing the custom entry makes it
 * editable, and a red border marks a value that is missing or too small. Keys and focus events are
 * sent straight to the widgets, and the tests read back the texts, the signals and the model. In
 * the table tests a small delegate carries the text from the cell into the box and back, and the
 * last test fills its table from a real scenario.
 */
#include "data/ComboBoxTimeframe.h"

#include "data/CenterDelegate.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

#include <memory>

using fixtures::ProjectFixture;

namespace {

// Compared with the whole style sheet, so the spelling must match to the character. An empty style
// sheet is how the tests recognise a valid value.
const QString kRedBorder = "QComboBox{border: 1px solid red}";
const QString kCustomTip = "Valid values: 0.00 to 999.00 where 1 represent one year.";

/// The timeframe column's delegate as a page builds it: the editor selects the shown
/// text, or takes it as its custom value, and hands its text back.
class TimeframeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The index goes into the box as well, which hands it back in its signals to say which cell
    // they are about.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return createComboBoxTimeframe(parent, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<ComboBoxTimeframe*>(editor);
        const QString text = index.data().toString();
        // The whole text must match an entry: "Quarters (1/4)" selects that preset, while
        // "2.500000" matches none and becomes the custom value.
        const int found = box->findText(text, Qt::MatchExactly);
        if (found >= 0)
            box->setCurrentIndex(found);
        else
            ComboBoxTimeframe::setCustomText(box, text);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The cast relies on createEditor above being the only source of editors for this
        // delegate. What is written is the shown text, not the years stored behind the entry.
        model->setData(index, static_cast<ComboBoxTimeframe*>(editor)->currentText());
    }
};

// sendEvent delivers the event before it returns, so the event can live on the stack, and the box
// reacts without the window having to be active on the screen.
void sendFocus(QWidget* widget, QEvent::Type type)
{
    QFocusEvent event(type, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(widget, &event);
}

/// A scenario's ranges as the period-ranges page shows them: timeframes by their
/// preset text.
struct RangesTable {
    RangesTable()
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)),
          wrapper(new ScenarioWrapper(nullptr, database, fx.tree, fx.scenario)),
          ranges(nullptr, wrapper)
    {
        // One period for each way a timeframe can be shown: 1 and 0.25 years have a preset, 2.5
        // years has none. The last period has an undefined end, which the table shows as "<end>".
        wrapper->createPeriod(oldb::PeriodSettings(2, 1.0, "Pre-strip"));
        wrapper->createPeriod(oldb::PeriodSettings(6, 0.25, "Ramp-up"));
        wrapper->createPeriod(oldb::PeriodSettings(oldb::UNDEFINED_PERIOD, 2.5, "Steady state"));
        model.setColumnCount(ranges.columnCount());
        for (int column = 0; column < ranges.columnCount(); ++column)
            model.setHeaderData(column, Qt::Horizontal, ranges.headerText(column));
        for (int row = 0; row < ranges.rowCount(); ++row) {
            QList<QStandardItem*> items;
            for (int column = 0; column < ranges.columnCount(); ++column) {
                QString text = ranges.getText(column, row);
                // Column 2 holds the timeframe in years with six decimals, which is also the key
                // of the preset texts. "0.250000" becomes "Quarters (1/4)"; "2.500000" has no
                // entry, so the default passed to value() keeps it as it is.
                if (column == 2)
                    text = ComboBoxTimeframe::timeframeTexts().value(text, text);
                items << new QStandardItem(text);
            }
            model.appendRow(items);
        }
        // The view takes ownership of neither the model nor the delegate. Both are members
        // declared before it, so they are destroyed after it.
        view.setModel(&model);
        view.setItemDelegateForColumn(2, &delegate);
        view.horizontalHeader()->setStretchLastSection(true);
        view.setColumnWidth(2, 150);
        view.resize(520, 160);
        view.show();
    }

    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    QSharedPointer<ScenarioWrapper> wrapper;
    ConstraintsRanges ranges;
    TimeframeDelegate delegate;  // outlives the view and its editors
    QStandardItemModel model;
    QTableView view;
};

}  // namespace

TEST(ComboBoxTimeframe, PresetsCarryTheirYears)
{
    // Without a parent no other widget deletes the box, so the test owns it.
    std::unique_ptr<ComboBoxTimeframe> box(createComboBoxTimeframe(nullptr, QModelIndex()));
    EXPECT_EQ(box->objectName(), "ComboBoxTimeframe");
    EXPECT_EQ(box->insertPolicy(), QComboBox::InsertAtCurrent);
    EXPECT_FALSE(box->duplicatesEnabled());
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(box->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(qobject_cast<CenterDelegate*>(box->itemDelegate()));

    struct Item {
        const char* text;
        // Years and Custom carry their number as text, the other five as double.
        QVariant data;
        // The years written with six decimals: 1/48 is 0.0208333..., which gives "0.020833".
        const char* key;
    };
    const Item items[] = {
        {"Weeks (1/48)", 1.0 / 48, "0.020833"},  {"Months (1/12)", 1.0 / 12, "0.083333"},
        {"Quarters (1/4)", 0.25, "0.250000"},    {"Years (1)", QString("1"), "1.000000"},
        {"Trienniums (3)", 3.0, "3.000000"},     {"Decades (10)", 10.0, "10.000000"},
        {"Custom", QString("-1"), "-1.000000"},
    };
    ASSERT_EQ(box->count(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(items[i].text);
        EXPECT_EQ(box->itemText(i), items[i].text);
        EXPECT_EQ(box->itemData(i), items[i].data);
        // 256 is the number of Qt::UserRole, the role itemData uses by default, so this must give
        // the same value as the line before.
        EXPECT_EQ(box->itemData(i, 256), items[i].data);
        EXPECT_EQ(ComboBoxTimeframe::timeframeTexts().value(items[i].key), items[i].text);
    }
    // Together with the loop this shows that the map has the seven known keys and no others.
    EXPECT_EQ(ComboBoxTimeframe::timeframeTexts().size(), 7);
}

TEST(ComboBoxTimeframe, CenterDelegateCentresTexts)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), "Years (1)");
    CenterDelegate delegate;
    QStyleOptionViewItem option;
    // Starts from the left so that the centring checked below can only come from the delegate.
    option.displayAlignment = Qt::AlignLeft;
    delegate.initStyleOption(&option, model.index(0, 0));
    // 132 is Qt::AlignCenter: 4 for the horizontal centre plus 128 for the vertical one.
    EXPECT_EQ(int(option.displayAlignment), 132);
    EXPECT_EQ(option.text, "Years (1)") << "the base behaviour comes first";
}

TEST(ComboBoxTimeframe, CustomValueChosenAndTypedByKeyboard)
{
    QStandardItemModel model(1, 1);
    const QModelIndex cell = model.index(0, 0);
    std::unique_ptr<ComboBoxTimeframe> box(createComboBoxTimeframe(nullptr, cell));
    QSignalSpy status(box.get(), &ComboBoxTimeframe::changeStatus);
    QSignalSpy activated(box.get(), &ComboBoxTimeframe::sendTextActived);

    // End jumps to the last entry, index 6, just as a user at the keyboard would.
    QTest::keyClick(box.get(), Qt::Key_End);  // the custom entry
    ASSERT_EQ(box->currentIndex(), 6);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->toolTip(), kCustomTip);
    ASSERT_TRUE(box->lineEdit());
    EXPECT_TRUE(box->lineEdit()->validator());
    EXPECT_FALSE(box->completer()) << "no auto-completion";
    EXPECT_EQ(box->currentText(), "") << "the word Custom makes room for a number";
    EXPECT_EQ(box->styleSheet(), kRedBorder);
    // Choosing the custom entry sends its status at once, before anything is typed: the empty
    // value is already invalid.
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toModelIndex(), cell);
    EXPECT_FALSE(status[0][1].toBool());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toString(), "");
    EXPECT_EQ(activated[0][1].toModelIndex(), cell);

    // Every text on the way, from "0" to "0.000", is below 0.001 as well. The box is invalid after
    // each key, so the status does not change and no second signal comes. The entry's own text
    // follows the typing without Return.
    QTest::keyClicks(box->lineEdit(), "0.0005");  // below what the editor accepts
    EXPECT_EQ(box->itemText(6), "0.0005");
    EXPECT_EQ(box->styleSheet(), kRedBorder);
    EXPECT_EQ(status.count(), 1) << "still invalid: nothing new to tell";

    // With everything selected the next key replaces the old number instead of adding to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "2.5x");  // the letter is refused
    EXPECT_EQ(box->itemText(6), "2.5");
    EXPECT_TRUE(box->styleSheet().isEmpty());
    EXPECT_TRUE(status.last()[1].toBool());

    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box->styleSheet(), kRedBorder) << "an empty custom value";
    // The border goes only with the last digit, since "0.00" still counts as too small.
    QTest::keyClicks(box->lineEdit(), "0.001");
    EXPECT_TRUE(box->styleSheet().isEmpty()) << "0.001 years is the shortest";

    // Drops the signals sent so far, so the count below covers only the step back to the preset.
    activated.clear();
    QTest::keyClick(box.get(), Qt::Key_Up);  // back to a preset
    EXPECT_EQ(box->currentIndex(), 5);
    EXPECT_FALSE(box->isEditable());
    EXPECT_TRUE(box->toolTip().isEmpty());
    EXPECT_TRUE(box->styleSheet().isEmpty());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toString(), "Decades (10)");
}

TEST(ComboBoxTimeframe, CustomTextSetFromTheCell)
{
    std::unique_ptr<ComboBoxTimeframe> box(createComboBoxTimeframe(nullptr, QModelIndex()));
    ComboBoxTimeframe::setCustomText(box.get(), "2.5");
    EXPECT_EQ(box->currentIndex(), 6);
    EXPECT_TRUE(box->isEditable());
    EXPECT_EQ(box->currentText(), "2.5");
    EXPECT_TRUE(box->styleSheet().isEmpty());

    // The word itself is not taken as a value: it leaves the custom entry empty and invalid.
    ComboBoxTimeframe::setCustomText(box.get(), "Custom");
    EXPECT_EQ(box->currentText(), "");
    EXPECT_EQ(box->itemText(6), "");
    EXPECT_EQ(box->styleSheet(), kRedBorder);
    // Passing no box is allowed; the check is simply that the call returns.
    ComboBoxTimeframe::setCustomText(nullptr, "1");
}

TEST(ComboBoxTimeframe, FocusShowsTheWordCustomAndCommitsToTheView)
{
    QStandardItemModel model(2, 3);
    QTableView view;
    TimeframeDelegate delegate;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    const QModelIndex cell = model.index(1, 2);
    view.setCurrentIndex(cell);
    // Built as the delegate builds it: on the view's viewport.
    auto* box = createComboBoxTimeframe(view.viewport(), cell);
    // Starts from an empty custom value. The box is a child of the viewport and is deleted along
    // with the view.
    ComboBoxTimeframe::setCustomText(box, "Custom");

    // view.edit() was never called for this cell, so the box itself has to bring its text into the
    // model when it loses the focus.
    sendFocus(box, QEvent::FocusOut);
    EXPECT_EQ(box->currentText(), "Custom") << "an empty value shows the word";
    EXPECT_EQ(model.data(cell).toString(), "Custom");
    // The word is only shown in place of a number; the value still counts as missing.
    EXPECT_EQ(box->styleSheet(), kRedBorder);

    // Coming back takes the word away again, so that typing starts on an empty line.
    sendFocus(box, QEvent::FocusIn);
    EXPECT_EQ(box->currentText(), "");
    QTest::keyClicks(box->lineEdit(), "0.5");
    sendFocus(box, QEvent::FocusOut);
    EXPECT_EQ(box->currentText(), "0.5");
    EXPECT_EQ(model.data(cell).toString(), "0.5");
    EXPECT_TRUE(box->styleSheet().isEmpty());

    // Leaving custom mode hands the keyboard back to the table.
    QTest::keyClick(box, Qt::Key_Up);
    // focusWidget() tells which widget inside the view was last given the focus. That works
    // although this view is never shown.
    EXPECT_EQ(view.focusWidget(), &view);
    EXPECT_FALSE(box->isEditable());
    sendFocus(box, QEvent::FocusOut);
    EXPECT_EQ(model.data(cell).toString(), "Decades (10)");
}

TEST(ComboBoxTimeframe, TimeframeEditorInARangesTable)
{
    const QString test = "TimeframeEditorInARangesTable";
    RangesTable table;
    // Checks the fixture itself first: two timeframes appear as presets, the third as a plain
    // number.
    EXPECT_EQ(table.model.data(table.model.index(0, 2)).toString(), "Years (1)");
    EXPECT_EQ(table.model.data(table.model.index(1, 2)).toString(), "Quarters (1/4)");
    EXPECT_EQ(table.model.data(table.model.index(2, 2)).toString(), "2.500000");
    EXPECT_EQ(table.model.data(table.model.index(2, 1)).toString(), "<end>");

    const QModelIndex quarters = table.model.index(1, 2);
    table.view.setCurrentIndex(quarters);
    table.view.edit(quarters);
    // While a cell is being edited, indexWidget returns its editor. The ASSERT stops the test if
    // the view did not open one.
    auto* box = qobject_cast<ComboBoxTimeframe*>(table.view.indexWidget(quarters));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->currentText(), "Quarters (1/4)");
    EXPECT_FALSE(oltest::saveScreenshot(&table.view, test, "preset").isEmpty());

    box->showPopup();
    // The drop-down list is a window of its own and would not appear in a picture of the table, so
    // it is captured separately.
    QWidget* list = box->view()->window();
    ASSERT_NE(list, &table.view);
    EXPECT_FALSE(oltest::saveScreenshot(list, test, "list").isEmpty());
    box->hidePopup();

    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(box->styleSheet(), kRedBorder);
    EXPECT_FALSE(oltest::saveScreenshot(&table.view, test, "custom-empty").isEmpty());

    // Leaving for another cell writes the editor's value into its own cell only.
    const QModelIndex custom = table.model.index(2, 2);
    // The open editor is empty and invalid at this moment, and that must not spill into the cell
    // that becomes current.
    table.view.setCurrentIndex(custom);
    EXPECT_EQ(table.model.data(custom).toString(), "2.500000");

    // A custom timeframe shown in the table opens as the custom value.
    table.view.setCurrentIndex(custom);
    table.view.edit(custom);
    auto* customBox = qobject_cast<ComboBoxTimeframe*>(table.view.indexWidget(custom));
    ASSERT_TRUE(customBox);
    // "2.500000" is no preset's text, so the delegate passes it on as the custom value; 2.5 years
    // is long enough, hence no red border.
    EXPECT_EQ(customBox->currentIndex(), 6);
    EXPECT_EQ(customBox->currentText(), "2.500000");
    EXPECT_TRUE(customBox->styleSheet().isEmpty());
    EXPECT_FALSE(oltest::saveScreenshot(&table.view, test, "custom-value").isEmpty());
}
