/*
 * Tests the cell editor for a recovery, which is either one of the offered fields or a constant
 * from 0 to 1 typed into the last entry. Choosing that entry turns the box into an editable one
 * with a validator and a tip, and choosing a field turns it back. The typed number replaces the
 * entry's own text, and the border and signals follow whether it is usable. The choose helper
 * imitates a pick by the user, and the last test checks the keyboard focus inside a real table.
 */
#include "common/ComboBoxRecovery.h"

#include "common/StaticValues.h"

#include "EditorSignalLog.h"
#include "testsupport/QtPrinters.h"

#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QValidator>

#include <gtest/gtest.h>

namespace {

const QString kRedBorder = QStringLiteral("QComboBox{border: 1px solid red}");
const QString kConstantTip = QStringLiteral("Valid values: 0.00 to 1.00.");

using Fields = QList<QPair<oldb::Id, QString>>;

// Two fields put the constant entry at index 2, the number used throughout the tests below.
const Fields kTwoFields{{4, QStringLiteral("REC_cu")}, {5, QStringLiteral("REC_au")}};

using SignalLog = EditorSignalLog<ComboBoxRecovery>;

/// What the box does when the user picks an item from its list.
void choose(QComboBox* box, int index)
{
    // setCurrentIndex alone emits no activated(), which Qt keeps for choices made by the user. The
    // signal is therefore sent by hand, after the index has changed, as in a real pick.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

bool acceptsZeroToOneOnly(QComboBox* box)
{
    // An uneditable combo box has no validator; the null check turns that into a plain test
    // failure instead of a crash.
    const QValidator* validator = box->validator();
    if (!validator)
        return false;
    auto check = [validator](QString text) {
        int pos = 0;
        return validator->validate(text, pos);
    };
    // 1.5 and 2 must be Invalid, not merely Intermediate: a line edit refuses a key only if the
    // result would be Invalid, and Intermediate text would stay in the field.
    return check("0.75") == QValidator::Acceptable && check("1") == QValidator::Acceptable &&
           check("1.5") == QValidator::Invalid && check("2") == QValidator::Invalid;
}

/// The destinations table's recovery column.
class RecoveryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return new ComboBoxRecovery(parent, index, kTwoFields);
    }
};

}  // namespace

TEST(ComboBoxRecovery, FieldsThenTheConstantEntry)
{
    ComboBoxRecovery box(nullptr, QModelIndex(), kTwoFields);
    EXPECT_EQ(box.objectName(), "ComboBoxRecovery");
    EXPECT_EQ(box.insertPolicy(), QComboBox::InsertAtCurrent);
    EXPECT_FALSE(box.duplicatesEnabled());
    EXPECT_EQ(box.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "REC_cu");
    EXPECT_EQ(box.itemData(0), QVariant(4u));
    EXPECT_EQ(box.itemText(2), "<add constant>");
    EXPECT_EQ(box.itemData(2), QVariant(0u));
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_FALSE(box.isEditable());
    EXPECT_TRUE(box.toolTip().isEmpty());
    EXPECT_TRUE(box.styleSheet().isEmpty());
}

TEST(ComboBoxRecovery, EmptyFieldListStartsAsAnEmptyConstant)
{
    // The constant entry is then the only item and already current, so the box must set itself up
    // for typing without any choice being made.
    ComboBoxRecovery box(nullptr, QModelIndex(), {});
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.toolTip(), kConstantTip);
    EXPECT_TRUE(acceptsZeroToOneOnly(&box));
    EXPECT_EQ(box.styleSheet(), kRedBorder);
    EXPECT_EQ(box.currentText(), "") << "the words <add constant> make room for a number";
}

TEST(ComboBoxRecovery, ConstantTypedAfterChoosingTheConstantEntry)
{
    QStandardItemModel model(1, 1);
    const QModelIndex cell = model.index(0, 0);
    ComboBoxRecovery box(nullptr, cell, kTwoFields);
    SignalLog log(&box, cell);

    // The placeholder text gives way to an empty field, which is not a number yet; hence the red
    // border and status:0 although the entry was chosen correctly.
    choose(&box, 2);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.toolTip(), kConstantTip);
    EXPECT_TRUE(acceptsZeroToOneOnly(&box));
    EXPECT_EQ(box.styleSheet(), kRedBorder);
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(box.currentText(), "");
    EXPECT_EQ(log.take().first(), "status:0");

    ASSERT_TRUE(box.lineEdit());
    // The keys arrive one at a time and the first one, "0", is already a valid constant. The state
    // therefore changes once, and status:1 may appear only once among the signals for the four
    // keys.
    QTest::keyClicks(box.lineEdit(), "0.75");
    EXPECT_EQ(box.currentIndex(), 2);
    // The number is stored in the constant entry itself, so the list keeps its length and the
    // fields keep their positions.
    EXPECT_EQ(box.itemText(2), "0.75");
    EXPECT_TRUE(box.styleSheet().isEmpty());
    const QStringList typed = log.take();
    EXPECT_EQ(typed.count("status:1"), 1) << typed.join(" | ").toStdString();
    EXPECT_EQ(typed.last(), "text:0.75");

    // With everything selected the first key replaces 0.75 instead of adding to it.
    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), "1.5");
    EXPECT_EQ(box.itemText(2), "1") << "the validator refuses 1.5";
    EXPECT_EQ(log.take().last(), "text:1");

    box.lineEdit()->selectAll();
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box.styleSheet(), kRedBorder) << "an empty constant is invalid again";
    EXPECT_EQ(log.take().first(), "status:0");

    // The constant was just emptied, so picking a field turns an invalid box valid and status:1
    // comes before any text.
    choose(&box, 1);
    EXPECT_FALSE(box.isEditable());
    EXPECT_TRUE(box.toolTip().isEmpty());
    EXPECT_TRUE(box.styleSheet().isEmpty());
    const QStringList back = log.take();
    ASSERT_FALSE(back.isEmpty());
    EXPECT_EQ(back.first(), "status:1");
    // A set ignores repeats, so the text may be sent more than once, but at least once and with no
    // other entry after the status.
    EXPECT_EQ(QSet<QString>(back.begin() + 1, back.end()), QSet<QString>{"text:REC_au"})
        << "the new text, as often as it is told, is the field's";
}

TEST(ComboBoxRecovery, SetConstantItemTextShowsAStoredConstant)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    // The second row stands for a cell that never got a number: the placeholder is shown as an
    // empty field, not as words the user would have to delete.
    const Case cases[] = {{"0.8", "0.8"}, {"<add constant>", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ComboBoxRecovery box(nullptr, QModelIndex(), kTwoFields);
        setConstantItemText(&box, QString::fromUtf8(c.text));
        EXPECT_EQ(box.currentIndex(), 2);
        EXPECT_TRUE(box.isEditable());
        EXPECT_EQ(box.itemText(2), c.shown);
        EXPECT_EQ(box.currentText(), c.shown);
    }
}

TEST(ComboBoxRecovery, ChoosingAFieldHandsTheFocusBackToTheTable)
{
    QStandardItemModel model(2, 2);
    QTableView view;
    RecoveryDelegate delegate;
    view.setModel(&model);
    view.setItemDelegateForColumn(1, &delegate);
    view.show();
    // A widget gets keyboard focus only in the active window, so without this step and the wait
    // the focus checks below would fail whatever the box does.
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    const QModelIndex cell = model.index(0, 1);
    view.setCurrentIndex(cell);
    view.edit(cell);
    auto* box = qobject_cast<ComboBoxRecovery*>(view.indexWidget(cell));
    ASSERT_TRUE(box);
    choose(box, 2);
    box->setFocus();
    // In an editable box the focus may sit in the inner line edit. That exists only while the box
    // is editable, so this check has to come before the field is chosen.
    ASSERT_TRUE(box->hasFocus() || box->lineEdit()->hasFocus());
    choose(box, 0);
    EXPECT_FALSE(box->isEditable());
    EXPECT_TRUE(view.hasFocus());
}
