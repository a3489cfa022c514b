// The block-model geometry page over small CSV grids parsed and checked by the real
// library: inference, manual entry, the editors' marks, re-derivation after edits, the
// grid sent on, and the coordinate checks on entry.

#include "wizards/WizardModelInfo.h"

#include "ImportTestSupport.h"
#include "common/StaticValues.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

using fixtures::ModalAnswers;
using oldb::VariableType;

namespace {

// The order is rotation, origins, block dimensions, counts, and the tests index into it: expected
// texts line up with it position by position, and loops starting at 1 skip the rotation, which
// follows other rules when empty.
const char* const kEditors[10] = {"leRz", "leOx", "leOy", "leOz", "leDx", "leDy", "leDz", "leNx", "leNy", "leNz"};

// Runs the page inside a host wizard and keeps what it sends on. The order of the members matters,
// as host is built from page. The connected lambdas hold this, so an instance must stay where it
// was built and not be copied.
struct GeometryPage {
    WizardModelInfo* page = new WizardModelInfo;
    wiztest::MiddleWizard host{page};
    // Null until the page emits sendModelInfo, so tests assert it before reading the grid.
    std::shared_ptr<oldb::IGrid> sent;
    std::vector<std::shared_ptr<oldb::IVariable>> sentFields;

    explicit GeometryPage(std::vector<std::shared_ptr<oldb::IVariable>> fields)
    {
        // The fields are handed over here, before a test calls host.enter(), because the page
        // judges the coordinates on entry.
        page->setParserCsv(std::move(fields));
        QObject::connect(page, &WizardModelInfo::sendModelInfo, [this](std::shared_ptr<oldb::IGrid> g) { sent = g; });
        QObject::connect(page, &WizardModelInfo::sendParserCsv,
                         [this](std::vector<std::shared_ptr<oldb::IVariable>> f) { sentFields = f; });
    }
    // Looks the editor up by object name and gives null when there is none. text() and marked()
    // use the result unchecked, so renaming an editor in the page means renaming it here.
    QLineEdit* edit(const char* name) const { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QString text(const char* name) const { return edit(name)->text(); }
    // Any style sheet set on the editor itself counts as a mark; its colour or wording is not
    // looked at.
    bool marked(const char* name) const { return !edit(name)->styleSheet().isEmpty(); }
    // Gives false if a check still runs after 30 seconds. With no check running it is true at
    // once, so it says something about an edit only once that edit has been made.
    bool settled() const { return fixtures::waitFor([this] { return !page->isChecking(); }, 30000); }
    /// Types into an editor as the user does: focus, select all, type.
    void type(const char* name, const QString& value)
    {
        QLineEdit* e = edit(name);
        e->setFocus();
        // Selecting has to follow the focus: gaining focus can rewrite a grouped text such as
        // "1,000" to "1000", and a new text drops the selection. The keys that follow then replace
        // the whole value.
        e->selectAll();
        // Clicking the keys of an empty string would send nothing, so clearing takes a Delete on
        // the selection. Other values arrive key by key: "12" reaches the page as "1" first and
        // then as "12".
        if (value.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, value);
    }
    QWidget* next() const { return host.wizard.button(QWizard::NextButton); }
};

double num(const QString& text)
{
    return QLocale().toDouble(text);
}

}  // namespace

TEST(WizardModelInfoTest, ARegularGridFillsTheTenEditorsAndIsSentAsShown)
{
    GeometryPage g(wiztest::typedFields("grid_regular.csv"));
    g.host.enter();
    ASSERT_EQ(g.host.wizard.currentPage(), g.page);
    ASSERT_TRUE(g.settled());

    // In the order of kEditors. The two origins from 1000 upwards are shown grouped, which is why
    // they are compared as text here and as numbers once sent.
    const QStringList expected = {"0", "1,000", "2,000", "300", "10", "20", "5", "3", "2", "2"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(g.text(kEditors[i]), expected[i]) << kEditors[i];
        EXPECT_FALSE(g.marked(kEditors[i])) << kEditors[i];
    }
    EXPECT_FALSE(g.page->isManual());
    EXPECT_TRUE(g.page->isComplete());
    EXPECT_TRUE(g.next()->isEnabled());
    EXPECT_TRUE(g.edit("leNx")->isReadOnly()) << "counts are derived while inferring";
    EXPECT_FALSE(oltest::saveScreenshot(&g.host.wizard, oltest::currentTestName(), "regular").isEmpty());

    // The grid is read after the wizard has moved on, since leaving the page is what is expected
    // to send it.
    g.host.wizard.next();
    ASSERT_EQ(g.host.wizard.currentPage(), g.host.after);
    ASSERT_TRUE(g.sent);
    const oldb::GridInfo info = g.sent->getInfo();
    EXPECT_DOUBLE_EQ(info.azimuth, 0.0);
    EXPECT_DOUBLE_EQ(info.origins.x, 1000.0);
    EXPECT_DOUBLE_EQ(info.origins.y, 2000.0);
    EXPECT_DOUBLE_EQ(info.origins.z, 300.0);
    EXPECT_DOUBLE_EQ(info.spacings.x, 10.0);
    EXPECT_DOUBLE_EQ(info.spacings.y, 20.0);
    EXPECT_DOUBLE_EQ(info.spacings.z, 5.0);
    EXPECT_EQ(info.sizes.x, 3u);
    EXPECT_EQ(info.sizes.y, 2u);
    EXPECT_EQ(info.sizes.z, 2u);
    // Only the number of fields is compared: the three coordinates and two further columns.
    EXPECT_EQ(g.sentFields.size(), 5u) << "the fields go on unchanged";
}

TEST(WizardModelInfoTest, ARotatedGridIsSentAsTheEditorsShowIt)
{
    GeometryPage g(wiztest::typedFields("grid_rotated.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    for (const char* name : kEditors)
        EXPECT_FALSE(g.marked(name)) << name << " " << g.text(name).toStdString();
    // Makes sure the file really yields a rotation; with 0 here the test would show no more than
    // the regular grid does.
    EXPECT_NE(num(g.text("leRz")), 0.0);
    ASSERT_TRUE(g.page->isComplete());
    EXPECT_FALSE(oltest::saveScreenshot(&g.host.wizard, oltest::currentTestName(), "rotated").isEmpty());

    g.host.wizard.next();
    ASSERT_TRUE(g.sent);
    const oldb::GridInfo info = g.sent->getInfo();
    // What the editors show, rounded as they show it, is exactly what goes on.
    EXPECT_DOUBLE_EQ(info.azimuth, g.text("leRz").toDouble());
    // Origins can carry group separators, so they go through num(). The comparison is with the
    // shown text and not with fixed numbers, because a grid sent with more digits than the editor
    // shows would be a different grid from the one the user accepted.
    EXPECT_DOUBLE_EQ(info.origins.x, num(g.text("leOx")));
    EXPECT_DOUBLE_EQ(info.origins.y, num(g.text("leOy")));
    EXPECT_DOUBLE_EQ(info.origins.z, num(g.text("leOz")));
    EXPECT_DOUBLE_EQ(info.spacings.x, num(g.text("leDx")));
    EXPECT_DOUBLE_EQ(info.spacings.y, num(g.text("leDy")));
    EXPECT_DOUBLE_EQ(info.spacings.z, num(g.text("leDz")));
    // The product holds whichever axis takes which count.
    EXPECT_EQ(info.sizes.x * info.sizes.y * info.sizes.z, 18u);
}

TEST(WizardModelInfoTest, AGridThatCannotBeInferredIsTypedByHand)
{
    GeometryPage g(wiztest::typedFields("grid_scattered.csv"));
    // Has to exist before the page is entered, as it answers the message box that the failed
    // inference opens.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    g.host.enter();
    ASSERT_TRUE(g.settled());
    ASSERT_TRUE(fixtures::waitFor([&] { return answers.done(); }, 10000));
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Model Geometry");
    EXPECT_EQ(answers.answered[0].text,
              "The block model geometry could not be inferred from the selected coordinate columns. Enter the "
              "rotation, origin, block dimensions, and number of blocks manually.");
    EXPECT_TRUE(answers.unexpected.isEmpty());
    ASSERT_TRUE(g.page->isManual());

    // Manual entry starts with a rotation of 0, which is valid as it stands. The other nine
    // editors start empty and marked, so Next stays off until they are filled.
    EXPECT_EQ(g.text("leRz"), "0");
    EXPECT_FALSE(g.marked("leRz"));
    for (int i = 1; i < 10; ++i) {
        EXPECT_TRUE(g.text(kEditors[i]).isEmpty()) << kEditors[i];
        EXPECT_TRUE(g.marked(kEditors[i])) << kEditors[i];
    }
    EXPECT_FALSE(g.next()->isEnabled());
    // Counts are read-only while they are inferred and open for typing in manual entry.
    EXPECT_FALSE(g.edit("leNx")->isReadOnly());

    // Starts at the first origin, hence the i - 1 below: typed[0], "12.5", goes to leOx and
    // typed[6], "4", to leNx.
    const QStringList typed = {"12.5", "-3", "1000.25", "2", "2.5", "4", "4", "3", "2"};
    for (int i = 1; i < 10; ++i)
        g.type(kEditors[i], typed[i - 1]);
    g.type("leRz", "15");
    EXPECT_FALSE(g.page->isChecking()) << "nothing is derived in manual entry";
    for (const char* name : kEditors)
        EXPECT_FALSE(g.marked(name)) << name;
    EXPECT_TRUE(g.next()->isEnabled());
    EXPECT_FALSE(oltest::saveScreenshot(&g.host.wizard, oltest::currentTestName(), "manual").isEmpty());

    g.host.wizard.next();
    ASSERT_TRUE(g.sent);
    const oldb::GridInfo info = g.sent->getInfo();
    EXPECT_DOUBLE_EQ(info.azimuth, 15.0);
    EXPECT_DOUBLE_EQ(info.origins.x, 12.5);
    EXPECT_DOUBLE_EQ(info.origins.y, -3.0);
    EXPECT_DOUBLE_EQ(info.origins.z, 1000.25);
    EXPECT_DOUBLE_EQ(info.spacings.x, 2.0);
    EXPECT_DOUBLE_EQ(info.spacings.y, 2.5);
    EXPECT_DOUBLE_EQ(info.spacings.z, 4.0);
    EXPECT_EQ(info.sizes.x, 4u);
    EXPECT_EQ(info.sizes.y, 3u);
    EXPECT_EQ(info.sizes.z, 2u);
}

// Scattered coordinates put the page into manual entry, where no derivation rewrites an editor
// between two cases and the counts can be edited.
TEST(WizardModelInfoTest, EditorRulesMarkWhatCannotBeAGrid)
{
    GeometryPage g(wiztest::typedFields("grid_scattered.csv"));
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    g.host.enter();
    ASSERT_TRUE(fixtures::waitFor([&] { return answers.done(); }, 10000));

    struct Case {
        const char* editor;
        QString text;
        bool marked;
    };
    // The pairs fix the limits. A block dimension must be above 0.5, so 0.5 is marked and 0.51 is
    // not; a count must be a whole number from 1 up; an origin may be negative but not empty; a
    // rotation may be both. Grouped input such as "1,000.5" is accepted.
    const Case cases[] = {
        {"leDx", "0.5", true},  {"leDx", "0.51", false}, {"leDy", "1,000.5", false}, {"leDz", "", true},
        {"leNx", "0", true},    {"leNx", "1", false},    {"leNy", "1.5", true},      {"leNz", "", true},
        {"leOx", "", true},     {"leOx", "-0.25", false}, {"leRz", "", false},       {"leRz", "-30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.editor) + " '" + c.text.toStdString() + "'");
        // Setting the text brings the value in one change, without the partial values that typing
        // passes through. The mark is read straight afterwards, so the page has to set it while
        // handling the change.
        g.edit(c.editor)->setText(c.text);
        EXPECT_EQ(g.marked(c.editor), c.marked);
        // Nothing is said about completeness for an unmarked editor: others, such as leOy, stay
        // empty throughout, so one valid value does not complete the page.
        if (c.marked)
            EXPECT_FALSE(g.page->isComplete());
    }
}

TEST(WizardModelInfoTest, AnEmptiedRotationIsNotMarkedAndGoesOnAsZero)
{
    GeometryPage g(wiztest::typedFields("grid_regular.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    // The empty string makes type() press Delete on the selected "0".
    g.type("leRz", QString());
    ASSERT_TRUE(g.settled());
    EXPECT_TRUE(g.text("leRz").isEmpty());
    EXPECT_FALSE(g.marked("leRz"));
    ASSERT_TRUE(g.page->isComplete());
    g.host.wizard.next();
    ASSERT_TRUE(g.sent);
    EXPECT_DOUBLE_EQ(g.sent->getInfo().azimuth, 0.0);
}

TEST(WizardModelInfoTest, RotationZeroReDerivesTheOriginsAnotherRotationEmptiesTheCounts)
{
    GeometryPage g(wiztest::typedFields("grid_rotated.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    // Kept as shown, to tell later whether the page rewrote the origins or left them alone.
    const QString ox = g.text("leOx"), oy = g.text("leOy");

    // Under another rotation the grid no longer fits: counts emptied, origins kept.
    g.type("leRz", "45");
    ASSERT_TRUE(g.settled());
    // Empty counts are how the page shows that no whole number of blocks fits the rows; being
    // marked, they also hold Next back.
    for (const char* n : {"leNx", "leNy", "leNz"}) {
        EXPECT_TRUE(g.text(n).isEmpty()) << n;
        EXPECT_TRUE(g.marked(n)) << n;
    }
    EXPECT_EQ(g.text("leOx"), ox);
    EXPECT_FALSE(g.page->isComplete());
    EXPECT_FALSE(g.next()->isEnabled());

    // Rotation 0: the origins come from the coordinates and the dimensions.
    g.type("leRz", "0");
    ASSERT_TRUE(g.settled());
    EXPECT_NE(g.text("leOx"), ox);
    EXPECT_NE(g.text("leOy"), oy);
    // Read from the page itself without moving on, so this is the grid under edit and not one
    // already sent.
    EXPECT_DOUBLE_EQ(g.page->grid()->getInfo().azimuth, 0.0);
}

// Two edits are needed: the first makes the dimensions wrong, the second touches the origin and
// lets the page put them right. In the regular file 10 becomes 12, the counts empty, and typing
// 1000 over the origin brings 10 back.
TEST(WizardModelInfoTest, AnOriginThatNoLongerFitsReDerivesTheDimensions)
{
    for (const char* file : {"grid_regular.csv", "grid_rotated.csv"}) {
        SCOPED_TRACE(file);
        GeometryPage g(wiztest::typedFields(file));
        g.host.enter();
        ASSERT_TRUE(g.settled());
        const QString dx = g.text("leDx");
        // The separator goes because a focused editor holds its number plain. Typing the same
        // value still counts as an edit, since the keys replace the text one by one.
        const QString ox = QString(g.text("leOx")).remove(QLatin1Char(','));

        g.type("leDx", "12");
        ASSERT_TRUE(g.settled());
        // A dimension that does not fit is left as typed and empties the counts; it does not set
        // off the derivation that an origin does.
        EXPECT_TRUE(g.text("leNx").isEmpty());
        EXPECT_FALSE(g.page->isComplete());

        // Retyping the origin finds the grid unfit: the dimensions come from the
        // coordinates again and the grid fits once more.
        g.type("leOx", ox);
        ASSERT_TRUE(g.settled());
        EXPECT_EQ(g.text("leDx"), dx);
        EXPECT_FALSE(g.text("leNx").isEmpty());
        EXPECT_TRUE(g.page->isComplete());
    }
}

TEST(WizardModelInfoTest, GroupedOriginsAreEditedPlainAndTheGridFollowsTheTypedValue)
{
    GeometryPage g(wiztest::typedFields("grid_regular.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    QLineEdit* ox = g.edit("leOx");
    EXPECT_EQ(ox->text(), "1,000");
    ox->setFocus();
    // Lets a focus change that is still waiting for the window take effect before the text is
    // read.
    QApplication::processEvents();
    EXPECT_EQ(ox->text(), "1000") << "plain while edited";
    EXPECT_FALSE(g.page->isChecking()) << "reformatting is no edit";
    // Puts the cursor behind the last digit and drops any selection, so that ".5" is appended to
    // 1000 and does not replace it.
    QTest::keyClick(ox, Qt::Key_End);
    QTest::keyClicks(ox, ".5");
    // Read before the check has settled: the grid takes the typed value at once, and the check
    // only decides whether it fits.
    EXPECT_DOUBLE_EQ(g.page->grid()->getInfo().origins.x, 1000.5);
    ASSERT_TRUE(g.settled());
    // Moving to another editor makes leOx lose the focus, which is when its number is grouped
    // again.
    g.edit("leOy")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ox->text(), "1,000.5") << "grouped once left";
    EXPECT_DOUBLE_EQ(g.page->grid()->getInfo().origins.x, 1000.5);
}

TEST(WizardModelInfoTest, WithoutZTheWizardGoesBackToTheTypesPage)
{
    // Column 2, counted from 0, is Z; typed as an average it leaves X and Y as the only
    // coordinates.
    auto fields = wiztest::typedFields("grid_regular.csv", {{2, VariableType::AVERAGE}});
    GeometryPage g(fields);
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    g.host.enter();
    // The page leaves by itself here, so the test waits for the page before it and not for a check
    // to end.
    ASSERT_TRUE(fixtures::waitFor([&] { return g.host.wizard.currentPage() == g.host.before; }, 10000));
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "CSV Parser Error");
    EXPECT_EQ(answers.answered[0].text, "Coordinates not found.");
    // Missing coordinates can be mended on the page before, so the wizard stays open, unlike when
    // there are no fields at all.
    EXPECT_TRUE(g.host.wizard.isVisible());
}

TEST(WizardModelInfoTest, WithoutFieldsTheWizardCloses)
{
    GeometryPage g({});
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    g.host.enter();
    ASSERT_TRUE(fixtures::waitFor([&] { return !g.host.wizard.isVisible(); }, 10000));
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].text, "Data lost, please try again.");
    // 0 is QDialog::Rejected: the wizard ends as if cancelled.
    EXPECT_EQ(g.host.wizard.result(), 0);
}

namespace {

/// A coordinate field whose values cannot be read, as a damaged store would give.
class UnreadableField : public oldb::IVariable {
public:
    // Broken from the start unless told otherwise. Passing false lets the page infer a grid first,
    // so that a test can make the reads fail later.
    explicit UnreadableField(std::shared_ptr<oldb::IVariable> inner, bool broken = true)
        : broken(broken), inner_(std::move(inner))
    {
    }
    // Looked at on every read, so a change takes effect with the next one. Atomic because a test
    // may change it while another thread is reading columns.
    std::atomic<bool> broken;
    // Still answers while broken: the page must recognise the field as a coordinate, so that the
    // failure comes from reading its values and not from a missing X.
    oldb::VariableInfo getInfo() override { return inner_->getInfo(); }
    oldb::VariableSettings getSettings() override { return inner_->getSettings(); }
    void setSettings(const oldb::VariableSettings& s) override { inner_->setSettings(s); }
    std::shared_ptr<oldb::IColumn> readColumn(size_t index) override
    {
        if (broken)
            throw oldb::IException(oldb::ErrorCode::FILE_IO, "coordinate store unreadable");
        return inner_->readColumn(index);
    }
    // Fails in the same way as readColumn, so the error arises whether the values are read whole
    // or in ranges.
    std::shared_ptr<oldb::IColumn> readColumnRange(size_t index, size_t first, size_t count) override
    {
        if (broken)
            throw oldb::IException(oldb::ErrorCode::FILE_IO, "coordinate store unreadable");
        return inner_->readColumnRange(index, first, count);
    }
    // The writing side does nothing, as these tests only read from the field.
    void pushColumn(size_t, std::shared_ptr<oldb::IColumn>) override {}
    bool push() override { return false; }
    bool fetch() override { return false; }
    oldb::Id copy() override { return 0; }

private:
    std::shared_ptr<oldb::IVariable> inner_;
};

}  // namespace

TEST(WizardModelInfoTest, ALibraryErrorWhileInferringMeansManualEntry)
{
    auto fields = wiztest::typedFields("grid_regular.csv");
    // Field 0 is X. The wrapper passes on the information of the field it holds, so only the
    // reading differs.
    fields[0] = std::make_shared<UnreadableField>(fields[0]);
    GeometryPage g(fields);
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    g.host.enter();
    ASSERT_TRUE(fixtures::waitFor([&] { return answers.done(); }, 10000));
    EXPECT_EQ(answers.answered[0].title, "Model Geometry");
    EXPECT_TRUE(g.page->isManual());
    EXPECT_FALSE(g.page->isComplete());
}

TEST(WizardModelInfoTest, ALibraryErrorWhileCheckingAnEditMeansTheGridDoesNotFit)
{
    auto fields = wiztest::typedFields("grid_regular.csv");
    // The concrete type is kept in x, because the list holds plain IVariable pointers through
    // which broken could not be reached.
    auto x = std::make_shared<UnreadableField>(fields[0], false);
    fields[0] = x;
    GeometryPage g(fields);
    g.host.enter();
    ASSERT_TRUE(g.settled());
    ASSERT_TRUE(g.page->isComplete());
    x->broken = true;
    // The same value as the 10 already shown but a different text, so it counts as an edit. The
    // grid would still fit, which leaves the failed read as the reason for the emptied counts.
    g.type("leDx", "10.0");
    ASSERT_TRUE(g.settled());
    // An error during inference leads to manual entry; one while checking an edit does not, so the
    // page can recover as soon as the reads work again.
    EXPECT_FALSE(g.page->isManual());
    EXPECT_TRUE(g.text("leNx").isEmpty());
    EXPECT_TRUE(g.marked("leNx"));
    EXPECT_FALSE(g.page->isComplete());
    x->broken = false;
    g.type("leDx", "10");
    ASSERT_TRUE(g.settled());
    EXPECT_EQ(g.text("leNx"), "3");
    EXPECT_TRUE(g.page->isComplete());
}

TEST(WizardModelInfoTest, AnEditWhileCheckingRestartsTheCheckWithTheNewestValues)
{
    GeometryPage g(wiztest::typedFields("grid_regular.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    // Several edits in a row: only the last values count, and Next waits for them.
    g.edit("leDx")->setText("12");
    // No events have run since the edit, so the check must count as begun within the change
    // itself. Otherwise Next could be pressed with values not yet checked.
    EXPECT_TRUE(g.page->isChecking());
    EXPECT_FALSE(g.next()->isEnabled());
    g.edit("leDx")->setText("11");
    // Of the three values only 10 fits the rows. A result for 12 or 11 applied late would leave
    // leNx empty instead of 3.
    g.edit("leDx")->setText("10");
    ASSERT_TRUE(g.settled());
    EXPECT_EQ(g.text("leNx"), "3");
    EXPECT_TRUE(g.page->isComplete());
    EXPECT_TRUE(g.next()->isEnabled());
}

namespace {

// Gives an empty text both when the label is missing and when it is hidden. isVisibleTo asks
// whether the label would show with its page, so the answer does not depend on the page being on
// screen.
QString noteOf(const GeometryPage& g)
{
    QLabel* note = g.page->findChild<QLabel*>(QStringLiteral("geometryNote"));
    return note && note->isVisibleTo(g.page) ? note->text() : QString();
}

}  // namespace

TEST(WizardModelInfoRegression, AStrayRowIsNamedAndATypedGridNamesTheRowItDoesNotFit)
{
    GeometryPage g(wiztest::typedFields("grid_stray_row.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    // The inference the rows allow: 1 m blocks along X, because row 4 lies at 106.
    EXPECT_EQ(g.text("leDx"), "1");
    // 271 blocks of 1 m from the origin 14.5 reach to 285.5, so the block centres run from 15 to
    // 285.
    EXPECT_EQ(g.text("leNx"), "271");
    EXPECT_TRUE(g.page->isComplete()) << "a note, not a refusal";
    const QString hint = noteOf(g);
    EXPECT_TRUE(hint.contains("30 m along X")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("row 4 (X 106, Y 15, Z 15)")) << hint.toStdString();
    // The page sits inside the wizard, so window() is the wizard and the picture is taken at this
    // size.
    g.page->window()->resize(900, 420);
    EXPECT_FALSE(oltest::saveScreenshot(&g.host.wizard, oltest::currentTestName(), "stray").isEmpty());

    // The grid the planner types: the row it does not fit is named.
    g.type("leOx", "0");
    ASSERT_TRUE(g.settled());
    g.type("leDx", "30");
    ASSERT_TRUE(g.settled());
    // Blocks of 30 m from 0 have their centres at 15, 45, 75 and 105, so a row at X 106 is 1 m off
    // and no count is given.
    EXPECT_TRUE(g.text("leNx").isEmpty());
    EXPECT_FALSE(g.page->isComplete());
    const QString misfit = noteOf(g);
    EXPECT_TRUE(misfit.contains("row 4 (X 106, Y 15, Z 15)")) << misfit.toStdString();
    EXPECT_FALSE(oltest::saveScreenshot(&g.host.wizard, oltest::currentTestName(), "typed").isEmpty());

    // Back to the inferred origin: the dimensions are derived for it, the grid fits and
    // the note goes.
    g.type("leOx", "14.5");
    ASSERT_TRUE(g.settled());
    EXPECT_EQ(g.text("leDx"), "1");
    EXPECT_TRUE(g.page->isComplete());
    EXPECT_TRUE(noteOf(g).isEmpty());
}

TEST(WizardModelInfoRegression, ARowWithoutACoordinateIsNamedWithTheManualEntry)
{
    GeometryPage g(wiztest::typedFields("grid_empty_x.csv"));
    QString informative;
    // The informative text is copied while the box is still open; the answers are checked
    // afterwards by title alone. The string is declared first because the callback writes to it by
    // reference.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk}, nullptr, [&](int, QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            informative = box->informativeText();
    });
    g.host.enter();
    ASSERT_TRUE(g.settled());
    ASSERT_TRUE(fixtures::waitFor([&] { return answers.done(); }, 10000));
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Model Geometry");
    EXPECT_TRUE(g.page->isManual());
    EXPECT_TRUE(informative.contains("row 5 (X empty, Y 2030, Z 302.5)")) << informative.toStdString();
    // The row is named on the page as well, so the planner can still see it after closing the box.
    EXPECT_TRUE(noteOf(g).contains("row 5")) << noteOf(g).toStdString();
}

TEST(WizardModelInfoRegression, AQuickSecondEditKeepsTheFirstEditsReDerivation)
{
    GeometryPage g(wiztest::typedFields("grid_regular.csv"));
    g.host.enter();
    ASSERT_TRUE(g.settled());
    g.type("leDx", "12");
    ASSERT_TRUE(g.settled());
    ASSERT_TRUE(g.text("leNx").isEmpty());
    // An origin that does not fit asks for the dimensions to be derived again; a rotation
    // typed before that check answers must not drop it.
    g.edit("leOx")->setText("1000");
    // Confirms that the first check is still unanswered when the second edit comes; otherwise the
    // test would show two separate edits.
    ASSERT_TRUE(g.page->isChecking());
    // "0.0" differs from the shown "0" as text but not as a rotation, so it restarts the check
    // without changing the grid.
    g.edit("leRz")->setText("0.0");
    ASSERT_TRUE(g.settled());
    // Had the second edit dropped the request, the dimension would still be 12 and the counts
    // empty.
    EXPECT_EQ(g.text("leDx"), "10");
    EXPECT_EQ(g.text("leNx"), "3");
    EXPECT_TRUE(g.page->isComplete());
}
