// The column type page and its preview model over CSV files parsed by the real library:
// grouping, the type buttons, the completeness messages, the step to the next Other
// column, the average-name marks, conversion on Next, and the library's failures.

#include "wizards/DataCsv.h"
#include "wizards/WizardHeadersPicker.h"

#include "WizardTestSupport.h"
#include "common/FreezeTableView.h"
#include "oldb/oldb.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using fixtures::ModalAnswers;
using oldb::VariableType;

namespace {

// Compared with the label word for word, so a change of wording on the page has to be made here
// too.
const QString kInvalid = QStringLiteral("Column data contains an invalid value.");
// Expected for basic.csv once column 3 is set to Skip: the three coordinates alone do not make a
// model, at least one further column has to hold data.
const QString kEmpty = QStringLiteral("Model needs at least one column data to start project.");

/// A field whose every value read fails, as a damaged store would.
class FailingColumn : public oldb::IColumn {
public:
    // Claims three blocks of doubles, in step with nBlocks in FailingField, so a reader asks for
    // cells that seem to exist and fails at the read itself.
    oldb::ColumnInfo getInfo() override { return {oldb::DataType::DOUBLE, 3}; }
    // Throws whichever index is asked. AnUnreadableCellShowsEmptyAndIsReportedOnce looks for this
    // message in the reported text, so the two must stay in step.
    oldb::Data getData(size_t) override { throw oldb::IException(oldb::ErrorCode::FILE_IO, "block store unreadable"); }
    void setData(size_t, const oldb::Data&) override {}
    const void* getRawData() override { return nullptr; }
    std::shared_ptr<IColumn> getRange(size_t, size_t) override { return nullptr; }
    oldb::Data getMinData(std::shared_ptr<IColumn>) override { return 0.0; }
    oldb::Data getMinData() override { return 0.0; }
    oldb::Data getMaxData(std::shared_ptr<IColumn>) override { return 0.0; }
    oldb::Data getMaxData() override { return 0.0; }
};

// A field that fails at one of two depths. With failInfo false its name and size can be read, but
// a cell read throws from FailingColumn; with failInfo true getInfo throws already, so a caller
// learns neither the name nor the block count.
class FailingField : public oldb::IVariable {
public:
    explicit FailingField(bool failInfo = false) : failInfo_(failInfo) {}
    oldb::VariableInfo getInfo() override
    {
        if (failInfo_)
            throw oldb::IException(oldb::ErrorCode::FILE_IO, "field header unreadable");
        oldb::VariableInfo info;
        info.name = "damaged";
        info.nColumns = 1;
        // More than one block is needed, so that two cells of the same field can fail and the
        // reports can be counted.
        info.nBlocks = 3;
        return info;
    }
    oldb::VariableSettings getSettings() override { return {}; }
    void setSettings(const oldb::VariableSettings&) override {}
    // Hands out a new column on each call, so a failed read leaves no trace in the field; a caller
    // that wants to report the failure once has to remember it itself.
    std::shared_ptr<oldb::IColumn> readColumn(size_t) override { return std::make_shared<FailingColumn>(); }
    std::shared_ptr<oldb::IColumn> readColumnRange(size_t, size_t, size_t) override { return nullptr; }
    void pushColumn(size_t, std::shared_ptr<oldb::IColumn>) override {}
    bool push() override { return false; }
    bool fetch() override { return false; }
    oldb::Id copy() override { return 0; }

private:
    bool failInfo_;
};

class HeadersPickerTest : public ::testing::Test {
protected:
    // Must stay declared before host: members are initialised in the order of their declaration,
    // and host is built from this pointer.
    WizardHeadersPicker* page = new WizardHeadersPicker;
    wiztest::HostWizard host{page};

    /// Hands the page the fixture's fields and enters it, answering the boxes given.
    void enter(const QString& fixture, QStringList answers = {})
    {
        page->setParserCsv(wiztest::parsed(fixture));
        // In place before the wizard is shown, because a box opened while the page is entered is
        // modal and would wait for an answer that nobody gives.
        ModalAnswers modal(std::move(answers));
        host.wizard.show();
        // Qt reports a focus widget only for an active window, and the test of the step to the
        // next Other column reads QApplication::focusWidget().
        QApplication::setActiveWindow(&host.wizard);
        host.settle();
        // A failed ASSERT leaves only this helper, not the test that called it; the caller runs on
        // after the failure is recorded.
        ASSERT_TRUE(fixtures::waitFor([&] { return modal.done(); }, 10000));
        EXPECT_TRUE(modal.unexpected.isEmpty()) << modal.unexpected.join('\n').toStdString();
        ASSERT_TRUE(page->model());
    }

    // Finds the button by its object name and returns null for a name the page does not have, so a
    // renamed button shows up as a crash in the callers.
    QRadioButton* button(const char* name) { return page->findChild<QRadioButton*>(QLatin1String(name)); }
    QLabel* warning() { return page->findChild<QLabel*>(QStringLiteral("warningLabel")); }
    QString header(int column) { return page->model()->headerData(column, Qt::Horizontal).toString(); }
    QStringList headers()
    {
        QStringList out;
        for (int c = 0; c < page->model()->columnCount(); ++c)
            out << header(c);
        return out;
    }
    bool nextEnabled() { return host.wizard.button(QWizard::NextButton)->isEnabled(); }

    /// Chooses a type for a column as the user does: selects the column, clicks the button.
    void choose(int column, const char* buttonName)
    {
        // The column comes first because a type button acts on the selected column. Settling in
        // between lets the page react to the selection, which also decides the buttons that are
        // enabled for the click.
        page->table()->selectColumn(column);
        host.settle();
        // A disabled button ignores the click. A type that the column does not allow therefore
        // leaves the headers as they were, and the test notices it at its next check.
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        host.settle();
    }

    QStringList enabledButtons()
    {
        QStringList out;
        for (QRadioButton* b : page->findChildren<QRadioButton*>())
            if (b->isEnabled())
                out << b->objectName();
        // Sorted so that the comparison does not depend on the order in which the page creates its
        // buttons.
        out.sort();
        return out;
    }
};

}  // namespace

// The result holds, for each column, the index of the column that heads its group. In {"Cu", "@Cu
// {2}"} the second name loses its prefix and its braces, leaves "Cu" and gets index 0. Without a
// prefix "Cu {2}" is taken as it stands and gets its own index 1. A prefixed name whose base is
// not found also heads its own group, but sets the failure flag.
TEST(HeadersPickerGrouping, ColumnsJoinTheFieldTheirNameNames)
{
    struct Case {
        const char* name;
        QStringList names;
        QVector<int> groups;
        bool failed;
    };
    const Case cases[] = {
        {"prefixed continuation joins its base", {"Cu", "@Cu {2}"}, {0, 0}, false},
        {"plain continuation is a field of its own", {"Cu", "Cu {2}"}, {0, 1}, false},
        {"prefixed name of a field", {"grade", "-grade"}, {0, 0}, false},
        {"blanks inside the braces", {"Au", "#Au { 12 }"}, {0, 0}, false},
        {"continuation without a base heads its own group", {"X", "!w {3}", "Y"}, {0, 1, 2}, true},
        {"prefixed name of no field heads its own group", {"X", "--a"}, {0, 1}, true},
        {"same name twice groups with the first", {"Cu", "Cu"}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so a groupColumns that forgets to write
        // the flag fails in the good cases as well as in the bad ones.
        bool failed = !c.failed;
        EXPECT_EQ(WizardHeadersPicker::groupColumns(c.names, &failed), c.groups);
        EXPECT_EQ(failed, c.failed);
    }
}

TEST_F(HeadersPickerTest, PrefixedContinuationTakesTheTypeOfItsGroupAndATextOneFailsConversion)
{
    enter("grouped.csv");
    // Column 4 carries index 3, the column of its base name, while the others carry their own
    // index. This pair is what the rest of the test works on.
    EXPECT_EQ(page->groups(), QVector<int>({0, 1, 2, 3, 3, 5, 6}));
    EXPECT_EQ(headers(), QStringList({"Coordinate X", "Coordinate Y", "Coordinate Z", "Other", "Other", "Skip",
                                      "Other"}));
    // The click is made on the continuation, not on the head of the group: the type has to reach
    // column 3 as well, whichever member was chosen.
    choose(4, "rb_average");
    EXPECT_EQ(header(3), "Average");
    EXPECT_EQ(header(4), "Average");

    // "@Cu {2}" holds text: the library refuses the type and the page stays.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    EXPECT_FALSE(page->validatePage());
    // Exactly one box, and an ASSERT because the next lines read answered[0].
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Warning");
    EXPECT_TRUE(answers.answered[0].text.contains("@Cu {2}")) << answers.answered[0].text.toStdString();
    // The headers already show Average for columns 3 and 4, yet the stored fields are untouched.
    // Conversion is all or nothing: the failure at column 4 must not leave column 3 converted.
    EXPECT_EQ(page->fields().size(), 7u);
    EXPECT_EQ(page->fields()[3]->getInfo().type, VariableType::OTHER) << "nothing replaced after a failure";
}

TEST_F(HeadersPickerTest, TextColumnAllowsOnlySkipAndANumericColumnClearsTheMessage)
{
    enter("grouped.csv");
    // Calls the header's handler directly. Column 5 is the text column "rock", so the invalid
    // value message goes with a choice cut down to Skip.
    page->headerViewClicked(5);
    EXPECT_EQ(enabledButtons(), QStringList{"rb_skip"});
    EXPECT_TRUE(warning()->isVisible());
    EXPECT_EQ(warning()->text(), kInvalid);
    EXPECT_EQ(page->findChild<QGroupBox*>("gb_type")->title(), "Field type for rock");
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "text").isEmpty());

    // Moving to a numeric column has to undo both effects of the text column, the message and the
    // disabled buttons.
    page->headerViewClicked(6);
    EXPECT_EQ(enabledButtons().size(), 12);
    EXPECT_FALSE(warning()->isVisible());

    // The way to change a coordinate is to give it to another column, which turns the old one into
    // Other; the coordinate column itself cannot be given a different type.
    page->headerViewClicked(0);
    EXPECT_EQ(enabledButtons(), QStringList{"rb_x"}) << "a coordinate column leaves only its own button";
}

// Ties four signs of one state together: the message, the marked buttons, isComplete() and the
// Next button. The message names one missing coordinate at a time, X first, while the buttons mark
// all that are missing: no_coordinates.csv asks for X but marks x, y and z.
TEST_F(HeadersPickerTest, CompletenessMessagesAndRedCoordinateButtons)
{
    struct Case {
        const char* fixture;
        int skipColumn;  ///< given Skip first, or -1
        QString message;
        QStringList red;
    };
    const Case cases[] = {
        {"basic.csv", 3, kEmpty, {}},
        {"no_y.csv", -1, "Model needs Y coordinate", {"rb_y"}},
        {"no_coordinates.csv", -1, "Model needs X coordinate", {"rb_x", "rb_y", "rb_z"}},
        {"basic.csv", -1, QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // One page serves all the cases, so each one also checks that nothing is left from the
        // case before. The last case loads basic.csv again, without the Skip that made it
        // incomplete in the first.
        page->setParserCsv(wiztest::parsed(c.fixture));
        host.wizard.show();
        // From the second case on the wizard is already shown, so show() alone would not enter the
        // page again; restart() does, and the new fields are taken up.
        host.wizard.restart();
        host.settle();
        if (c.skipColumn >= 0)
            choose(c.skipColumn, "rb_skip");
        EXPECT_EQ(warning()->isVisible(), !c.message.isEmpty());
        // When no message is expected the label is hidden and its text does not matter, so it is
        // left out of the comparison.
        if (!c.message.isEmpty())
            EXPECT_EQ(warning()->text(), c.message);
        QStringList red;
        // A style sheet of whatever content counts as the mark. A button that is no longer missing
        // must therefore get an empty style sheet, not one with a neutral colour.
        for (const char* name : {"rb_x", "rb_y", "rb_z"})
            if (!button(name)->styleSheet().isEmpty())
                red << name;
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(page->isComplete(), c.message.isEmpty());
        EXPECT_EQ(nextEnabled(), c.message.isEmpty());
        if (!c.message.isEmpty()) {
            ModalAnswers none({});
            // The page refuses by itself, not just through the disabled button, because
            // QWizard::next() called from code asks validatePage() and does not look at the
            // button.
            EXPECT_FALSE(page->validatePage());
        }
    }
}

TEST_F(HeadersPickerTest, GivingTheMissingCoordinateClearsTheMessageAndEnablesNext)
{
    enter("no_y.csv");
    EXPECT_EQ(warning()->text(), "Model needs Y coordinate");
    choose(2, "rb_average");
    choose(3, "rb_y");
    EXPECT_FALSE(warning()->isVisible());
    EXPECT_TRUE(button("rb_y")->styleSheet().isEmpty());
    EXPECT_TRUE(nextEnabled());
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "complete").isEmpty());
}

// A coordinate belongs to one column at a time. Column 3 takes X from column 0, which becomes
// Other and so counts as the data column that column 3 no longer is; that is why no message
// appears.
TEST_F(HeadersPickerTest, ACoordinateGivenToAnotherColumnMovesTheOldOneToOther)
{
    enter("basic.csv");
    choose(3, "rb_x");
    EXPECT_EQ(headers(), QStringList({"Other", "Coordinate Y", "Coordinate Z", "Coordinate X"}));
    EXPECT_FALSE(warning()->isVisible()) << "the old X column is data now";
    EXPECT_TRUE(nextEnabled());
}

TEST_F(HeadersPickerTest, AfterATypeThePageStepsToTheNextOtherColumn)
{
    enter("formats.csv");
    // value is economic, density and count Other, rock Skip: entering lands on density.
    EXPECT_EQ(page->table()->currentIndex().column(), 4);
    // The model keeps its own highlighted column beside the table's current index, and the two
    // have to move together.
    EXPECT_EQ(page->model()->highlightedColumn(), 4);
    EXPECT_EQ(page->findChild<QGroupBox*>("gb_type")->title(), "Field type for density");

    // Column 4 stays Other here, so a search for the first Other column would find it again and
    // the user would never get on; the step has to go to column 5.
    choose(4, "rb_other");
    EXPECT_EQ(page->table()->currentIndex().column(), 5) << "Other passes over the column just set";

    // Column 4 is still Other, but the page does not turn back to it. With nothing left ahead the
    // selection stays on 5 and the focus moves to the button that leads on.
    choose(5, "rb_average");
    EXPECT_EQ(page->table()->currentIndex().column(), 5);
    QAbstractButton* forward = host.wizard.button(QWizard::NextButton);
    // On a commit page QWizard shows Commit in the place of Next, so the visible one of the two is
    // the one that should hold the focus.
    if (!forward->isVisible())
        forward = host.wizard.button(QWizard::CommitButton);
    EXPECT_EQ(QApplication::focusWidget(), forward);
}

// The marks belong to columns of type Average: too long a name in column 3, characters to be
// removed in column 4, a good name in column 5, and the X column 0, which gets no mark whatever
// its name.
TEST_F(HeadersPickerTest, AverageNamesLongerThanTwelveOrWithAccentsAreMarked)
{
    enter("average_names.csv");
    for (int column : {3, 4, 5})
        choose(column, "rb_average");
    DataCsv* model = page->model();
    struct Case {
        int column;
        bool icon;
        const char* tip;
    };
    const Case cases[] = {
        {3, true, "The following average variable names have more than 12 characters."},
        {4, true,
         "The following average variable names has no valid characters and these will be removed to allow graphic "
         "reporting in spreadsheet."},
        {5, false, ""},
        {0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Row 0 of the model holds the names, so the marks sit on the name cells and not on the
        // values below them.
        const QModelIndex name = model->index(0, c.column);
        EXPECT_EQ(name.data(Qt::DecorationRole).isValid(), c.icon);
        EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.tip));
    }
    // A valid variant can still carry an empty icon, for instance when an image is not found; this
    // looks into the icon itself.
    EXPECT_FALSE(qvariant_cast<QIcon>(model->index(0, 3).data(Qt::DecorationRole)).isNull());
    // The names stay in view in the table's overlay, which shows the same marks.
    auto* overlay = page->table()->frozenView()->model();
    EXPECT_FALSE(qvariant_cast<QIcon>(overlay->headerData(3, Qt::Horizontal, Qt::DecorationRole)).isNull());
    EXPECT_FALSE(overlay->headerData(5, Qt::Horizontal, Qt::DecorationRole).isValid());
    EXPECT_EQ(overlay->headerData(4, Qt::Horizontal, Qt::ToolTipRole).toString(),
              model->index(0, 4).data(Qt::ToolTipRole).toString());
    // Thirteen is the smallest length over the limit of twelve, so the fixture checks the limit
    // itself and not just some very long name.
    EXPECT_EQ(model->index(0, 3).data().toString().size(), 13);
    EXPECT_FALSE(oltest::saveScreenshot(&host.wizard, oltest::currentTestName(), "averages").isEmpty());
}

TEST_F(HeadersPickerTest, NextConvertsEveryFieldToItsType)
{
    enter("grouped_numeric.csv");
    choose(3, "rb_average");
    std::vector<std::shared_ptr<oldb::IVariable>> sent;
    // The slot runs inside the emit and fills `sent` by reference, so the fields are there as soon
    // as validatePage() returns.
    QObject::connect(page, &WizardHeadersPicker::sendParserCsv,
                     [&](const std::vector<std::shared_ptr<oldb::IVariable>>& fields) { sent = fields; });
    ModalAnswers none({});
    ASSERT_TRUE(page->validatePage());
    // Must hold before the loop, which uses the same index for the seven expected types.
    ASSERT_EQ(sent.size(), 7u);
    // "@Cu {2}" heads no group: it takes the type its column shows, Cu's group's.
    const VariableType expected[] = {VariableType::X,       VariableType::Y,    VariableType::Z,    VariableType::AVERAGE,
                                     VariableType::AVERAGE, VariableType::SKIP, VariableType::OTHER};
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i]->getInfo().type, expected[i]);
    }
    // The type says how a field is used, the data type how it is stored; becoming an Average
    // leaves the numbers as doubles.
    EXPECT_EQ(sent[3]->getInfo().dataType, oldb::DataType::DOUBLE);
    EXPECT_TRUE(none.unexpected.isEmpty()) << none.unexpected.join('\n').toStdString();
}

// The one warning box comes up while the page is entered, so its answer is handed to enter().
// After it each column heads its own group, and typing and converting go on as for a good file.
TEST_F(HeadersPickerTest, HostileHeaderRowWarnsAndStillGivesEveryColumnAGroup)
{
    enter("hostile.csv", {ModalAnswers::kMessageBoxOk});
    EXPECT_EQ(page->groups(), QVector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(page->model()->columnCount(), 6);
    // Nothing is compared here: each column is visited once so that an odd name which breaks the
    // selection code shows up as a crash or an exception.
    for (int c = 0; c < 6; ++c)
        page->headerViewClicked(c);
    choose(4, "rb_sum");
    EXPECT_EQ(header(4), "Sum");
    std::vector<std::shared_ptr<oldb::IVariable>> sent;
    QObject::connect(page, &WizardHeadersPicker::sendParserCsv,
                     [&](const std::vector<std::shared_ptr<oldb::IVariable>>& fields) { sent = fields; });
    ASSERT_TRUE(page->validatePage());
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4]->getInfo().type, VariableType::SUM);
}

// Exercises the model without a page. Row 0 holds the names and row r the block r - 1, so index(2,
// 5) is the second block of column 5.
TEST(DataCsvModel, RowsColumnsAndCellsOfTheFields)
{
    auto fields = wiztest::parsed("formats.csv");
    QVector<VariableType> types;
    for (const auto& f : fields)
        types << f->getInfo().type;
    // Joins as column 7 with no blocks at all. It must not shorten the table, whose three rows
    // come from the fields that have two blocks.
    fields.push_back(oldb::createTemporaryVariable("empty", VariableType::OTHER, 1, oldb::DataType::DOUBLE, 0));
    types << VariableType::OTHER;
    DataCsv model(nullptr, types, fields);
    EXPECT_EQ(model.rowCount(), 3) << "names and two blocks";
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.index(0, 3).data().toString(), "value");
    EXPECT_EQ(model.index(1, 3).data().toDouble(), 1234.5);
    EXPECT_EQ(model.index(2, 5).data().toInt(), 12);
    // Column 6 holds text: its cells show a fixed notice instead of a number, in both blocks.
    EXPECT_EQ(model.index(1, 6).data().toString(), "Unsupported type");
    EXPECT_EQ(model.index(2, 6).data().toString(), "Unsupported type");
    EXPECT_FALSE(model.index(0, 7).data().isValid()) << "a field without blocks shows nothing, not even its name";
    // 132 is 128 + 4, Qt::AlignVCenter and Qt::AlignHCenter together, which is Qt::AlignCenter.
    EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).toInt(), 132);
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(DataCsv::headerText(VariableType(42)), "Invalid");

    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    // Columns run from 0 to 7, so -1 and 8 are the nearest values outside on either side. Had 8
    // been let through, X would also have been taken from column 0.
    model.updateHeaderSection(-1, VariableType::X);
    model.updateHeaderSection(8, VariableType::X);
    EXPECT_EQ(headers.count(), 0) << "out of range changes nothing";
    model.updateHeaderSection(4, VariableType::AVERAGE);
    model.updateHeaderSection(5, VariableType::AVERAGE);
    EXPECT_EQ(model.typeAt(4), VariableType::AVERAGE) << "other types may be held by many columns";
    // Unlike Average, X is exclusive in the model itself: giving it to column 3 sends column 0
    // back to Other.
    model.updateHeaderSection(3, VariableType::X);
    EXPECT_EQ(model.typeAt(0), VariableType::OTHER);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Coordinate X");

    model.setSectionClicked(2);
    // 75 is bold on the font weight scale of Qt 5. The name cell of the clicked column gets it;
    // its value cells and the neighbour's name give no font and keep the view's own.
    EXPECT_EQ(qvariant_cast<QFont>(model.index(0, 2).data(Qt::FontRole)).weight(), 75);
    EXPECT_FALSE(model.index(0, 1).data(Qt::FontRole).isValid());
    EXPECT_FALSE(model.index(1, 2).data(Qt::FontRole).isValid());
}

TEST(DataCsvModel, AnUnreadableCellShowsEmptyAndIsReportedOnce)
{
    std::vector<std::shared_ptr<oldb::IVariable>> fields{std::make_shared<FailingField>()};
    DataCsv model(nullptr, {VariableType::OTHER}, fields);
    QStringList reported;
    // Connected before the first read, since the report is made once and would otherwise be
    // missed.
    QObject::connect(&model, &DataCsv::warningText, [&](const QString& text) { reported << text; });
    // The name comes from getInfo(), which works for this field; the broken store is touched only
    // from row 1 on.
    EXPECT_EQ(model.index(0, 0).data().toString(), "damaged");
    EXPECT_FALSE(model.index(1, 0).data().isValid());
    EXPECT_FALSE(model.index(2, 0).data().isValid());
    // Two cells failed, one report came out. A view asks for its cells again at each repaint, so a
    // report per read would flood the user.
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("block store unreadable"));
}

TEST_F(HeadersPickerTest, AFieldWhoseHeaderCannotBeReadStaysAnEmptyColumn)
{
    auto fields = wiztest::parsed("basic.csv");
    // This one throws from getInfo() already. It has to keep its place as column 4, or the columns
    // and the fields would no longer share their index.
    fields.push_back(std::make_shared<FailingField>(true));
    page->setParserCsv(fields);
    host.wizard.show();
    host.settle();
    ASSERT_TRUE(page->model());
    EXPECT_EQ(page->model()->columnCount(), 5);
    EXPECT_FALSE(page->model()->index(0, 4).data().isValid());
    EXPECT_EQ(page->groups().size(), 5);
    // Selecting the damaged column makes the page work with a field whose name and type cannot be
    // read; it must come through without an exception.
    page->headerViewClicked(4);
    EXPECT_TRUE(page->isComplete()) << "X, Y, Z and grade are there";
}
