// The add-destination dialog over the scenario fixture: what it lists, when OK may be
// pressed, and what it hands over.

#include "scenario/DestinationListCombobox.h"
#include "scenario/DialogAddDestination.h"
#include "scenario/tests/DestinationsHarness.h"

#include "common/StaticValues.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using desttest::DestinationsTest;
using desttest::S;
using oldb::Id;

namespace {

QStringList entries(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

/// The Ready scenario (Plant, Mill, Dump) in a project that also has two more
/// processes and a dump of its own.
class DialogAddDestinationTest : public DestinationsTest {
protected:
    DialogAddDestinationTest() : ready(states.inState(S::Ready))
    {
        auto database = states.project->getDatabase();
        heap = database->createDestination("Heap leach", oldb::DestinationType::PROCESS);
        waste = database->createDestination("Waste north", oldb::DestinationType::DUMP);
        stock = database->createDestination("Stock", oldb::DestinationType::PROCESS);
    }

    /// Chooses an entry as the user does: current, then activated.
    static void choose(DestinationListCombobox* list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    SharedScenario ready;
    Id heap = 0, waste = 0, stock = 0;
};

}  // namespace

TEST_F(DialogAddDestinationTest, ListsTheProjectDestinationsOfTheTypeThatTheScenarioLacks)
{
    DialogAddDestination dialog(ready, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Add Destination in Scenario");
    EXPECT_EQ(dialog.destinationList()->objectName(), "ComboBoxAddDestination");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("processType")->isChecked());
    EXPECT_EQ(entries(dialog.destinationList()), (QStringList{"Heap leach", "Stock", "<add new name>"}));
    EXPECT_EQ(dialog.destinationList()->itemData(1).toUInt(), stock);
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_TRUE(dialog.okButton()->isEnabled()) << "the first entry is chosen";

    // The dump button's path: Dump chosen, dumps listed; switching back refills.
    dialog.selectType(true);
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("dumpType")->isChecked());
    EXPECT_EQ(dialog.destinationType(), 1);
    EXPECT_EQ(entries(dialog.destinationList()), (QStringList{"Waste north", "<add new name>"}));
    dialog.findChild<QRadioButton*>("processType")->click();
    EXPECT_EQ(dialog.destinationType(), 0);
    EXPECT_EQ(entries(dialog.destinationList()), (QStringList{"Heap leach", "Stock", "<add new name>"}));
}

TEST_F(DialogAddDestinationTest, AnExistingEntryIsHandedOverByItsId)
{
    DialogAddDestination dialog(ready, nullptr);
    choose(dialog.destinationList(), 1);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_FALSE(dialog.isNew());
    EXPECT_EQ(dialog.destinationId(), stock);
    EXPECT_EQ(dialog.destinationName(), "Stock");
    QTimer::singleShot(0, dialog.okButton(), &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(DialogAddDestinationTest, ANewNameNeedsThreeCharactersThatNoDestinationHas)
{
    DialogAddDestination dialog(ready, nullptr);
    DestinationListCombobox* list = dialog.destinationList();
    choose(list, list->count() - 1);
    ASSERT_TRUE(list->isEditable());
    EXPECT_EQ(list->currentText(), "") << "the placeholder is cleared";
    EXPECT_EQ(list->styleSheet(), StaticValues::COMBO_BOX_ERROR_STYLE);
    EXPECT_EQ(list->toolTip(), "Valid values: 3 or more caracteres, without repeating previous names");
    EXPECT_TRUE(dialog.isNew());
    EXPECT_FALSE(dialog.okButton()->isEnabled());

    struct Case {
        const char* typed;
        bool ok;
    };
    const Case cases[] = {
        {"ab", false},
        {"abc", true},
        {"HEAP LEACH", false},  // a listed entry in other letter case
        {"heap leach2", true},
        {"plant", false},       // a destination the scenario has
        {" Dump ", false},      // blanks around it do not count
        {"  ab  ", false},
        {"  Heap 2 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        list->lineEdit()->clear();
        QTest::keyClicks(list->lineEdit(), c.typed);
        EXPECT_EQ(dialog.okButton()->isEnabled(), c.ok);
        EXPECT_EQ(dialog.destinationName(), c.typed) << "handed over as typed";
    }
    EXPECT_TRUE(dialog.isNew());
    EXPECT_EQ(list->itemText(list->count() - 1), "  Heap 2 ") << "the last entry follows the text";

    // Angle brackets are refused: the placeholder cannot be typed; given to the field,
    // it is cleared.
    list->lineEdit()->clear();
    QTest::keyClicks(list->lineEdit(), "<add new name>");
    EXPECT_EQ(list->currentText(), "add new name");
    list->setEditText(DestinationListCombobox::addNewName());
    EXPECT_EQ(list->currentText(), "");
    EXPECT_FALSE(dialog.okButton()->isEnabled());

    // Back to an existing entry: editing ends and OK takes the focus.
    choose(list, 0);
    EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(list->styleSheet(), "");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_FALSE(dialog.isNew());
    EXPECT_EQ(dialog.destinationId(), heap);
}

TEST_F(DialogAddDestinationTest, WithNothingToListTheNameEditorOpensAtOnce)
{
    // Every dump of the project is in the scenario once Waste north is.
    stored(ready)->attachDestination(waste);
    DialogAddDestination dialog(ready, nullptr);
    dialog.selectType(true);
    DestinationListCombobox* list = dialog.destinationList();
    EXPECT_EQ(entries(list), QStringList{""}) << "the new-name entry, emptied for typing";
    EXPECT_TRUE(list->isEditable());
    EXPECT_EQ(list->styleSheet(), StaticValues::COMBO_BOX_ERROR_STYLE);
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_TRUE(dialog.isNew());
    QTest::keyClicks(list->lineEdit(), "South dump");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(list->styleSheet(), "");
    EXPECT_EQ(dialog.destinationName(), "South dump");
    // The dialog itself writes nothing.
    EXPECT_EQ(destinationNamed("South dump"), 0u);
}
