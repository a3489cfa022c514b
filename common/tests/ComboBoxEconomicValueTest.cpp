#include "common/ComboBoxEconomicValue.h"

#include "common/StaticValues.h"

#include "EditorSignalLog.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Compared as a whole string, so a change in the spacing or wording of the style sheet fails the
// tests even if the box looks the same.
const QString kRedBorder = QStringLiteral("QComboBox{border: 1px solid red}");

using Fields = QList<QPair<oldb::Id, QString>>;

const Fields kTwoFields{{7, QStringLiteral("EV_plant")}, {9, QStringLiteral("EV_dump")}};

/// The editor's signals, "addNew" for a request of a new field.
struct SignalLog : EditorSignalLog<ComboBoxEconomicValue> {
    // Adds the one signal that the shared log is not shown to cover here, and checks that the
    // request names the cell being edited, since the receiver needs it to know where the new field
    // belongs.
    SignalLog(ComboBoxEconomicValue* box, const QModelIndex& cell) : EditorSignalLog(box, cell)
    {
        QObject::connect(box, &ComboBoxEconomicValue::addNewRequested, [this](QModelIndex index) {
            EXPECT_EQ(index, this->cell);
            entries << QStringLiteral("addNew");
        });
    }
};

/// The economic-values column as a page delegates it.
class EconomicDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The parent comes from the view, which also disposes of the editor, so the delegate keeps
        // no pointer to it.
        return new ComboBoxEconomicValue(parent, index, kTwoFields);
    }
};

}  // namespace

TEST(ComboBoxEconomicValue, FieldsThenNoneThenAddNew)
{
    QStandardItemModel model(1, 1);
    ComboBoxEconomicValue box(nullptr, model.index(0, 0), kTwoFields);
    // ComboBoxRecovery uses the same object name, so a lookup by name alone does not tell the two
    // editors apart.
    EXPECT_EQ(box.objectName(), "ComboBoxRecovery");
    EXPECT_EQ(box.insertPolicy(), QComboBox::InsertAtCurrent);
    EXPECT_FALSE(box.duplicatesEnabled());
    EXPECT_FALSE(box.isEditable());
    EXPECT_EQ(box.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(box.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    const QStringList texts{"EV_plant", "EV_dump", "<none>", "Add New"};
    const QList<uint> ids{7, 9, 0, 0};
    ASSERT_EQ(box.count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(box.itemText(i), texts[i]);
        EXPECT_EQ(box.itemData(i), QVariant(ids[i])) << "the id as unsigned data";
    }
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(box.styleSheet().isEmpty()) << "a field is chosen";
    EXPECT_EQ(box.modelIndex(), model.index(0, 0));
}

TEST(ComboBoxEconomicValue, EmptyFieldListStartsInvalid)
{
    ComboBoxEconomicValue box(nullptr, QModelIndex(), {});
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "<none>");
    EXPECT_EQ(box.itemText(1), "Add New");
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.styleSheet(), kRedBorder);
}

// The border and changeStatus follow the state; sendTextActived follows every choice
// except "Add New", which only asks for a new field.
TEST(ComboBoxEconomicValue, SignalsAndBorderFollowEachChoice)
{
    struct Step {
        // Index into the list, which depends on the case: "Add New" is 3 with two fields but 1
        // with none.
        int choose;
        // The complete output of this step in order; an extra signal fails the test just as a
        // missing one does.
        QStringList emitted;
        // Whether the border is red after the step, including steps that leave it as it was.
        bool red;
    };
    struct Case {
        const char* name;
        Fields fields;
        std::vector<Step> steps;
    };
    // With two fields the box starts valid on index 0. Index 2 makes it invalid and sends
    // status:0; "Add New" then changes neither state nor border, so returning to index 2 sends
    // only the text. Index 0 makes it valid again with status:1, and moving on to index 1 sends
    // the text alone. Asking for a new field from a valid state likewise leaves the border off.
    const Case cases[] = {
        {"two fields",
         kTwoFields,
         {
             {2, {"status:0", "text:<none>"}, true},
             {3, {"addNew"}, true},
             {2, {"text:<none>"}, true},  // "<none>" again: no news of the state
             {0, {"status:1", "text:EV_plant"}, false},
             {1, {"text:EV_dump"}, false},
             {3, {"addNew"}, false},
             {1, {"text:EV_dump"}, false},
         }},
        {"no fields",
         {},
         {
             {1, {"addNew"}, true},
             {0, {"text:<none>"}, true},
         }},
    };
    QStandardItemModel model(2, 2);
    const QModelIndex cell = model.index(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboBoxEconomicValue box(nullptr, cell, c.fields);
        SignalLog log(&box, cell);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.choose);
            // QComboBox reports only a changed index, so each step must choose another item than
            // the one before, and the first step another than index 0.
            box.setCurrentIndex(step.choose);
            EXPECT_EQ(log.take(), step.emitted);
            EXPECT_EQ(box.styleSheet(), step.red ? kRedBorder : QString());
        }
    }
}

TEST(ComboBoxEconomicValue, RedBorderInATable)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({"Range", "Plant", "Dump"});
    const QStringList rows[] = {{"Periods 1-2", "EV_plant", "EV_dump"}, {"Periods 3-end", "EV_plant", "EV_dump"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            model.setData(model.index(row, column), rows[row][column]);
    QTableView view;
    // The view does not take ownership of a delegate, so it has to live as long as the view is
    // used.
    EconomicDelegate delegate;
    view.setModel(&model);
    view.setItemDelegateForColumn(2, &delegate);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resize(420, 110);
    view.show();

    const QModelIndex cell = model.index(1, 2);
    view.setCurrentIndex(cell);
    // Makes the view call createEditor; only then does indexWidget return the combo box for this
    // cell.
    view.edit(cell);
    auto* box = qobject_cast<ComboBoxEconomicValue*>(view.indexWidget(cell));
    ASSERT_TRUE(box);
    box->setCurrentIndex(2);
    EXPECT_EQ(box->currentText(), "<none>");
    EXPECT_EQ(box->styleSheet(), kRedBorder);
    EXPECT_FALSE(oltest::saveScreenshot(&view, "ComboBoxEconomicValue", "none-in-table").isEmpty());
}
