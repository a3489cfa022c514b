// The block-model editor over real project files: columns, block stepping, the new
// field's inputs, destinations, insertion and its failures.

#include "ModelFiles.h"
#include "common/StaticValues.h"
#include "project/DialogExpression.h"
#include "project/EditModelTable.h"
#include "project/FieldExpressions.h"
#include "project/FormEditModel.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTabWidget>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace modeltest;
using fixtures::ModalAnswers;
using fixtures::waitFor;

namespace {

template <class T>
T* child(const QWidget& form, const char* name)
{
    return form.findChild<T*>(QString::fromLatin1(name));
}

QStringList headers(const EditModelTable& table)
{
    QStringList texts;
    for (int c = 0; c < table.columnCount(); ++c)
        texts << table.headerData(c, Qt::Horizontal).toString();
    return texts;
}

int rowOf(const EditModelTable& table, const QString& name)
{
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.index(row, 0).data().toString() == name)
            return row;
    return -1;
}

class EditModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Numbers are compared as text below, such as "2.5" or "X 5.00", so the machine's own
        // locale must not decide the decimal sign.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, false);
        StaticValues::settings->remove(StaticValues::VIEWED_BLOCKS);
    }
    static ValidBlockSpinBox* box(const FormEditModel& form, char axis)
    {
        return form.findChild<ValidBlockSpinBox*>(QStringLiteral("doubleSpinBox") + QLatin1Char(axis));
    }
    // setText makes each box announce its change, so the form can react after the name and again
    // after the expression; between the two it sees the new name with the old expression.
    static void setInputs(FormEditModel& form, const QString& name, const QString& expression)
    {
        child<QLineEdit>(form, "newFieldName")->setText(name);
        child<QLineEdit>(form, "expression")->setText(expression);
    }
};

}  // namespace

TEST_F(EditModelTest, TheCalculatorAddsTheTypeColumn)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    for (const auto& [mode, expected] :
         std::vector<std::pair<int, QStringList>>{{0, {"Field", "Block Values", "Expression", "Simulations"}},
                                                  {1, {"Field", "Type", "Block Values", "Expression", "Simulations"}}}) {
        FormEditModel form(nullptr, open.project, mode);
        ASSERT_TRUE(form.fieldsModel());
        EXPECT_EQ(headers(*form.fieldsModel()), expected) << "mode " << mode;
        EXPECT_EQ(form.mode(), mode);
    }
    FormEditModel form(nullptr, open.project, 0);
    QStringList types;
    auto* fieldType = child<QComboBox>(form, "fieldType");
    for (int i = 0; i < fieldType->count(); ++i)
        types << fieldType->itemText(i);
    EXPECT_EQ(types, QStringList({"Average", "Density", "Economic value", "Other", "Predefined destinations",
                                  "Recovery", "Skip", "Slope", "Sum"}));
    // An untouched form starts on Other, which stores whole numbers; tests that need decimals in
    // the file choose Average first.
    EXPECT_EQ(fieldType->currentText(), "Other");
    EXPECT_EQ(child<QTabWidget>(form, "tabWidget")->tabText(0), "pit");
}

TEST_F(EditModelTest, BoxesSpanTheGridAndStepFromValidBlockToValidBlock)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    ValidBlockSpinBox* x = box(form, 'X');
    struct Range {
        char axis;
        double low, high, step, start;
    };
    // The limits are block centres, not block edges: ten blocks of 10 give 5 to 95, and five
    // blocks of 5 give 2.5 to 22.5.
    for (const Range& r : {Range{'X', 5, 95, 10, 5}, Range{'Y', 5, 95, 10, 5}, Range{'Z', 2.5, 22.5, 5, 2.5}}) {
        ValidBlockSpinBox* b = box(form, r.axis);
        EXPECT_DOUBLE_EQ(b->minimum(), r.low) << r.axis;
        EXPECT_DOUBLE_EQ(b->maximum(), r.high) << r.axis;
        EXPECT_DOUBLE_EQ(b->singleStep(), r.step) << r.axis;
        EXPECT_DOUBLE_EQ(b->value(), r.start) << r.axis;
        EXPECT_TRUE(b->hasStepFunction());
    }
    // Blocks 1, 2 and 9 of the first row are holes.
    x->stepBy(1);
    // Centres 15 and 25 belong to holes, so one step goes from 5 to 35, and the step back crosses
    // the same gap.
    EXPECT_DOUBLE_EQ(x->value(), 35);
    x->stepBy(-1);
    EXPECT_DOUBLE_EQ(x->value(), 5);
    x->stepBy(-1);
    EXPECT_DOUBLE_EQ(x->value(), 5) << "nothing below the first block";
    x->setValue(85);
    x->stepBy(1);
    // The one block further on is 95, a hole, so the step finds nothing and the value stays,
    // although the maximum would allow it.
    EXPECT_DOUBLE_EQ(x->value(), 85) << "the row's last valid block";
    // PageUp is one valid block too, as the arrow key.
    x->setValue(35);
    x->setFocus();
    // Qt's spin boxes take ten steps for PageUp; here it must move by a single valid block, from
    // 35 to 45.
    QTest::keyClick(x, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(x->value(), 45);
    // In the next row there are no holes: the step is one block.
    box(form, 'Y')->setValue(15);
    x->setValue(5);
    x->stepBy(1);
    // 15 was a hole at Y 5 and is a valid block at Y 15: the step looks at the row that the other
    // boxes point to.
    EXPECT_DOUBLE_EQ(x->value(), 15);
    // The table follows the position: Au is 1 + the block's X index.
    EditModelTable* table = form.fieldsModel();
    const int au = rowOf(*table, "Au");
    EXPECT_EQ(table->index(au, table->columnOfKey(EditModelTable::BlockValues)).data().toString(), "2");
}

TEST_F(EditModelTest, ARotatedGridNeverGetsAMinimumAboveItsMaximum)
{
    GridSpec spec;
    spec.grid = oldb::GridInfo(120.0, {10, 20, 5}, {1000, 2000, 0}, {4, 3, 2});
    spec.valid = [](size_t, size_t, size_t) { return true; };
    spec.scenario = false;
    OpenModel open(spec);
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    auto grid = open.model->model()->getGrid();
    for (const char axis : {'X', 'Y', 'Z'}) {
        // Starts beyond the grid's coordinates so that the first block sets both. The loop visits
        // the whole grid because on a turned grid the extremes need not be at the first and last
        // block.
        double low = 1e300, high = -1e300;
        for (size_t i = 0; i < grid->get3DSize(); ++i) {
            const oldb::Vector3d c = grid->get3DCoords(i);
            const double v = axis == 'X' ? c.x : axis == 'Y' ? c.y : c.z;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        EXPECT_NEAR(box(form, axis)->minimum(), low, 0.01) << axis;
        EXPECT_NEAR(box(form, axis)->maximum(), high, 0.01) << axis;
        // Qt's spin box, given a minimum above its maximum, keeps a single legal value, so the
        // user could not move along that axis.
        EXPECT_LT(box(form, axis)->minimum(), box(form, axis)->maximum()) << axis;
    }
}

TEST_F(EditModelTest, TheLastViewedBlockIsRestoredWhenItFits)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    struct Case {
        QVariant stored;
        double x, y, z;
    };
    // A stored position is judged axis by axis: X 500 lies past 95 and falls back to 5 while Y and
    // Z are kept. A list with two entries instead of three is dropped as a whole.
    const std::vector<Case> cases{{QStringList{"45", "55", "7.5"}, 45, 55, 7.5},
                                  {QStringList{"500", "55", "7.5"}, 5, 55, 7.5},
                                  {QStringList{"45", "55"}, 5, 5, 2.5},
                                  {QVariant(), 5, 5, 2.5}};
    for (const Case& c : cases) {
        QVariantMap map;
        if (c.stored.isValid())
            map.insert(open.file.qpath(), c.stored);
        // Written before the form is built, since the form starts from it; it also replaces what
        // the previous round's form stored when it was destroyed.
        StaticValues::settings->setValue(StaticValues::VIEWED_BLOCKS, map);
        FormEditModel form(nullptr, open.project, 0);
        EXPECT_DOUBLE_EQ(box(form, 'X')->value(), c.x) << c.stored.toStringList().join(',').toStdString();
        EXPECT_DOUBLE_EQ(box(form, 'Y')->value(), c.y);
        EXPECT_DOUBLE_EQ(box(form, 'Z')->value(), c.z);
    }
    // The editor's table remembers where it was when it goes.
    {
        FormEditModel form(nullptr, open.project, 0);
        box(form, 'X')->setValue(65);
    }
    const QVariantMap map = StaticValues::settings->value(StaticValues::VIEWED_BLOCKS).toMap();
    EXPECT_EQ(map.value(open.file.qpath()).toStringList(), QStringList({"65", "5", "2.5"}));
}

TEST_F(EditModelTest, TheNameIsCheckedAgainstTheFieldsAndTheExpressionAgainstItsPattern)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    auto* name = child<QLineEdit>(form, "newFieldName");
    auto* insert = child<QPushButton>(form, "insert");
    struct Case {
        QString name, expression, tip;
        bool ok;
    };
    // The references: [X], [Y], [Z], [Au], [Cu], [Au (g/t)], [DENS], [SIMS].
    const std::vector<Case> cases{{"", "[Au]", "Invalid empty name", false},
                                  {"Cu", "[Au]", "Repeated name in line 5 of table", false},
                                  {"Au (g/t)", "[Au]", "Invalid character", false},
                                  {"CUEQ", "", "", false},
                                  {"CUEQ", "[Au] + [Ag]", "", false},
                                  {"CUEQ", "[Cu] + [Au] * 0.5", "", true}};
    // "Au (g/t)" is the name of a field too, but its tip speaks of a character: that check comes
    // before the one for repeated names.
    for (const Case& c : cases) {
        setInputs(form, c.name, c.expression);
        // The tip covers the name alone. With CUEQ and an empty expression, or one with the
        // unknown [Ag], it is empty while the button stays disabled.
        EXPECT_EQ(name->toolTip(), c.tip) << c.name.toStdString();
        EXPECT_EQ(insert->isEnabled(), c.ok) << c.name.toStdString() << " " << c.expression.toStdString();
        EXPECT_EQ(form.validateFieldNames(), c.ok);
    }
}

TEST_F(EditModelTest, PredefinedDestinationsOfferTheirNumbers)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    form.resize(1134, 624);
    // Labels count as visible only inside a shown window, so without this the list below would be
    // empty whatever the type.
    form.show();
    auto* fieldType = child<QComboBox>(form, "fieldType");
    auto* expression = child<QLineEdit>(form, "expression");
    auto labels = [&] {
        QStringList texts;
        for (QLabel* label : child<QWidget>(form, "destinationsContainer")->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    };
    EXPECT_TRUE(labels().isEmpty());
    fieldType->setCurrentText("Predefined destinations");
    EXPECT_EQ(labels(), QStringList({"Undefined,", "Plant,", "Dump"}));
    expression->setText("[Au] > 1");
    expression->setCursorPosition(0);
    QLabel* dump = child<QLabel>(form, "destination2");
    ASSERT_TRUE(dump);
    QTest::mouseClick(dump, Qt::LeftButton);
    EXPECT_EQ(expression->text(), "2[Au] > 1");
    EXPECT_EQ(expression->cursorPosition(), 1);
    QApplication::processEvents();
    oltest::saveScreenshot(&form, oltest::currentTestName(), "destinations");
    fieldType->setCurrentText("Average");
    EXPECT_TRUE(labels().isEmpty());
}

TEST_F(EditModelTest, DoubleClickingAFieldPutsItsReferenceAtTheEnd)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    auto* expression = child<QLineEdit>(form, "expression");
    EditModelTable* table = form.fieldsModel();
    const QModelIndex au = table->index(rowOf(*table, "Au"), 0);
    // [Ag] is not a field of this file, but it is a trailing reference all the same; the double
    // click replaces it instead of adding a second one without an operator between.
    expression->setText("[Cu] + [Ag]");
    form.on_variables_doubleClicked(au);
    EXPECT_EQ(expression->text(), "[Cu] + [Au]");
    form.on_variables_doubleClicked(au);
    EXPECT_EQ(expression->text(), "[Cu] + [Au]");
    // A trailing field name without brackets is replaced too.
    expression->setText("[Cu] + DENS");
    form.on_variables_doubleClicked(table->index(rowOf(*table, "DENS"), 0));
    EXPECT_EQ(expression->text(), "[Cu] + [DENS]");
    // The new-field row is no field.
    child<QLineEdit>(form, "newFieldName")->setText("N");
    ASSERT_EQ(table->rowCount(), 9);
    form.on_variables_doubleClicked(table->index(8, 0));
    EXPECT_EQ(expression->text(), "[Cu] + [DENS]");
}

TEST_F(EditModelTest, PreviewAndBarFollowTheExpression)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    form.show();
    auto* expression = child<QLineEdit>(form, "expression");
    auto* green = child<QFrame>(form, "expressionLineLeft");
    auto* red = child<QFrame>(form, "expressionLineRigth");
    EditModelTable* table = form.fieldsModel();
    const QFontMetrics metrics(expression->font());
    // A line is hidden by a maximum width of 0; the two together underline the text, the left one
    // up to the fault and the right one from it on.
    EXPECT_EQ(green->maximumWidth(), 0);
    EXPECT_EQ(red->maximumWidth(), 0);

    child<QLineEdit>(form, "newFieldName")->setText("CUEQ");
    box(form, 'Y')->setValue(25);
    expression->setText("[Cu] + [Au] * 2");
    const int last = table->rowCount() - 1;
    // At X 5 and Y 25 both Cu and Au are 1, so the preview is 1 + 1 * 2 = 3.
    EXPECT_EQ(table->index(last, table->columnOfKey(EditModelTable::BlockValues)).data().toString(), "= 3");
    EXPECT_EQ(green->maximumWidth(), metrics.horizontalAdvance("[Cu] + [Au] * 2"));
    EXPECT_EQ(red->maximumWidth(), 0);

    // A fault the database places: the bar splits at that character of the user's text.
    expression->setText("[Cu] + [Au] * * 2");
    // Asks the model directly, with the same block and the id form, to learn where it places the
    // fault; a status of 0 or more is a character position in the id text, not in the user's.
    const ErrorCalculator failed = open.model->previewExpression({5, 25, 2.5}, form.convertColumnToId(expression->text()));
    ASSERT_GE(failed.status, 0) << failed.message.toStdString();
    // Ids and names differ in length, so the position has to be mapped before the user's text is
    // cut there. The character at the cut belongs to the right line.
    const int split = form.mapErrorPosition(failed.status, expression->text());
    EXPECT_EQ(expression->text().mid(split, 1), "*");
    EXPECT_EQ(green->maximumWidth(), metrics.horizontalAdvance(expression->text().left(split)));
    EXPECT_EQ(red->maximumWidth(), metrics.horizontalAdvance(expression->text().mid(split)));
    QApplication::processEvents();
    {
        QWidget* box = green->parentWidget();
        const QRect area(green->x() - 10, expression->y(), 200, green->y() + 8 - expression->y());
        box->grab(area).scaled(800, area.height() * 4).save(oltest::screenshotPath(oltest::currentTestName(), "zoom"));
    }
    oltest::saveScreenshot(&form, oltest::currentTestName(), "error-bar");

    // Emptied: no preview, both lines gone.
    expression->clear();
    EXPECT_EQ(green->maximumWidth(), 0);
    EXPECT_EQ(red->maximumWidth(), 0);
}

TEST_F(EditModelTest, AnInsertAddsTheFieldToTheFile)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 1);
    form.show();
    setInputs(form, "CUEQ", "[Cu] + [Au] * 2");
    child<QComboBox>(form, "fieldType")->setCurrentText("Average");
    child<QPushButton>(form, "insert")->click();
    // The insertion can run on after the click returns, so the test waits until it ends, for a
    // minute at most. The pass over events afterwards lets queued updates of the form arrive.
    ASSERT_TRUE(waitFor([&] { return !form.isInserting(); }, 60000));
    QApplication::processEvents();

    const oldb::Id id = open.model->getVariableId("CUEQ");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(open.model->getVariable(id)->getInfo().type, oldb::VariableType::AVERAGE);
    EXPECT_EQ(open.model->getExpression(id), "[Cu] + [Au] * 2");
    // Opens the file again as a separate project, so the checks below read what was written to
    // disk and not what the open model keeps in memory.
    auto reread = oldb::readProject(open.file.path);
    auto variable = reread->getModel(open.file.model)->getVariable(id);
    auto grid = reread->getModel(open.file.model)->getGrid();
    // Block (3, 4, 0): Cu 2, Au 4.
    const oldb::Data value = variable->readColumn(0)->getData(grid->getIndex(oldb::Vector3s{3, 4, 0}));
    // 2 + 4 * 2 = 10. The get throws when the data is not a double, so the storage type is checked
    // too.
    EXPECT_DOUBLE_EQ(std::get<double>(value), 10.0);
    // The name is now taken; the inputs kept their texts.
    EXPECT_EQ(child<QLineEdit>(form, "newFieldName")->toolTip(), "Repeated name in line 9 of table");
    EXPECT_TRUE(form.fieldReferences().contains("[CUEQ]"));
    EXPECT_FALSE(QApplication::overrideCursor());
}

// Typing the expression leaves its suggestions open; the press that closed them was
// swallowed, so the first "Add Field" click added nothing.
TEST_F(EditModelTest, FirstAddFieldClickOverOpenSuggestionsAddsTheFieldRegression)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 1);
    form.resize(1100, 600);
    form.show();
    // The click below goes to the native window, which has to be on screen before it can take
    // input.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* expression = child<QLineEdit>(form, "expression");
    child<QLineEdit>(form, "newFieldName")->setText("CUEQ");
    // A type that keeps decimals: a whole-number type would ask first.
    child<QComboBox>(form, "fieldType")->setCurrentText("Average");
    expression->setFocus();
    // Typed key by key because a completer opens its list for typed text, not for setText.
    QTest::keyClicks(expression, "[Cu] + [Au] * 2");
    ASSERT_TRUE(expression->completer()->popup()->isVisible());
    auto* insert = child<QPushButton>(form, "insert");
    ASSERT_TRUE(insert->isEnabled());

    // Sent to the window instead of the button: a click given to the button directly would pass by
    // the open popup, which is the very thing that gets the press in real use.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      insert->mapTo(&form, insert->rect().center()));
    EXPECT_FALSE(expression->completer()->popup()->isVisible());
    // A short insertion may already be over by now, so either sign will do: still running or the
    // field present.
    ASSERT_TRUE(form.isInserting() || open.model->getVariableId("CUEQ") != 0) << "the click added nothing";
    ASSERT_TRUE(waitFor([&] { return !form.isInserting(); }, 60000));
    QApplication::processEvents();
    EXPECT_NE(open.model->getVariableId("CUEQ"), 0u);
    EXPECT_FALSE(child<QProgressDialog>(form, "insertProgress")->isVisible());
}

TEST_F(EditModelTest, FailedInsertsExplainThemselves)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    form.show();

    // A parse fault with a position: the expression dialog, with the caret under it.
    setInputs(form, "BAD", "[Cu] + * 2");
    QString shown;
    {
        // The progress dialog stays up meanwhile; only the expression dialog is answered.
        ModalAnswers dialog({"pushButton"}, form.findChild<QProgressDialog*>("insertProgress"), [&](int, QWidget* modal) {
            if (auto* d = qobject_cast<DialogExpression*>(modal)) {
                shown = d->shownText();
                oltest::saveScreenshot(d, oltest::currentTestName(), "dialog");
            }
        });
        form.insert();
        ASSERT_TRUE(waitFor([&] { return dialog.done(); }, 60000));
        EXPECT_TRUE(dialog.unexpected.isEmpty());
    }
    // The dialog shows the expression with ids in place of names, as the database gets it, while
    // the user's own text stays in the box for correction.
    const QString ids = form.convertColumnToId("[Cu] + * 2");
    EXPECT_TRUE(shown.startsWith("Expression: [")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\n" + ids + "\n")) << shown.toStdString();
    EXPECT_EQ(open.model->getVariableId("BAD"), 0u);
    EXPECT_EQ(child<QLineEdit>(form, "expression")->text(), "[Cu] + * 2");

    // A fault without a position: a message box with the status.
    ModalAnswers box({ModalAnswers::kMessageBoxOk});
    // Hands the form a finished result directly. The negative status is no character position, so
    // the message box shows it in parentheses after the message and no expression dialog is
    // needed.
    form.completeInsert(ErrorCalculator{"The field could not be stored.", -2, 0.0}, "[5]");
    ASSERT_TRUE(box.done());
    EXPECT_EQ(box.answered.at(0).title, "Error");
    EXPECT_EQ(box.answered.at(0).text, "The field could not be stored. (-2)");
}

namespace {

/// Answers the next question box with the given button, once it is up.
void answerQuestion(QMessageBox::StandardButton button, QString* asked)
{
    // Must be called before the code that opens the box: a message box blocks its caller in an
    // event loop of its own, and the timer fires inside it. The lambda keeps the pointer, so the
    // string has to live until the answer.
    QTimer::singleShot(20, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerQuestion(button, asked);
            return;
        }
        *asked = box->text();
        box->button(button)->click();
    });
}

}  // namespace

namespace {

/// The editor's fixture again, for mends of faults once seen.
class EditModelRegression : public EditModelTest {};

/// Every question box shown while it lives, answered with `button`.
class QuestionWatch : public QObject {
public:
    explicit QuestionWatch(QMessageBox::StandardButton button) : button_(button)
    {
        // Looks every 10 ms, also inside the event loop of a blocking box, so it can answer one
        // that stops the test's own code.
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box can still be the active one at the next tick after its click; comparing it
            // with the last one keeps it from being counted twice.
            if (!box || !box->isVisible() || box == last_)
                return;
            last_ = box;
            asked << box->objectName() + ": " + box->text();
            box->button(button_)->click();
        });
        timer_.start(10);
    }
    QStringList asked;

private:
    QMessageBox::StandardButton button_;
    // A guarded pointer becomes null when the box is deleted, so a later box at the same address
    // still counts as new.
    QPointer<QMessageBox> last_;
    QTimer timer_;
};

}  // namespace

TEST_F(EditModelRegression, AWholeNumberTypeAsksBeforeItRoundsThePreviewedDecimals)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 1);
    form.show();
    auto* type = child<QComboBox>(form, "fieldType");
    ASSERT_EQ(type->currentText(), "Other");
    // Cu is 0.5 in the second row of blocks: the expression gives Au - 0.5 there.
    const QString fractional = "if([Cu] > 0.3, [Au] - [Cu], [Cu] * 2)";
    // The click does not return while a question is open, so a QuestionWatch has to exist before
    // this is called, or nothing would answer the box.
    const auto insert = [&] {
        child<QPushButton>(form, "insert")->click();
        EXPECT_TRUE(waitFor([&] { return !form.isInserting(); }, 60000));
        QApplication::processEvents();
    };

    // Cancel: nothing is stored and the inputs stay for another type.
    {
        QuestionWatch watch(QMessageBox::Cancel);
        setInputs(form, "RATIO", fractional);
        insert();
        ASSERT_EQ(watch.asked.size(), 1);
        const QString& asked = watch.asked[0];
        EXPECT_TRUE(asked.startsWith("wholeNumbersQuestion: ")) << asked.toStdString();
        // At that block Au is 1 and Cu 0.5: the condition holds and 1 - 0.5 gives 0.5. The message
        // has to name the block, as the form itself still stands at Y 5, in another row.
        EXPECT_TRUE(asked.contains("computes 0.5 for the block at X 5.00, Y 15.00, Z 2.50")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("type Other")) << asked.toStdString();
        EXPECT_TRUE(asked.contains("Average, Sum or Economic value")) << asked.toStdString();
    }
    EXPECT_EQ(open.model->getVariableId("RATIO"), 0u);
    EXPECT_EQ(child<QLineEdit>(form, "expression")->text(), fractional);
    EXPECT_TRUE(child<QPushButton>(form, "insert")->isEnabled());

    // Accepted: the field stores what its type holds.
    {
        QuestionWatch watch(QMessageBox::Ok);
        insert();
        EXPECT_EQ(watch.asked.size(), 1);
    }
    const oldb::Id rounded = open.model->getVariableId("RATIO");
    ASSERT_NE(rounded, 0u);
    EXPECT_EQ(open.model->getVariable(rounded)->getInfo().dataType, oldb::DataType::INT);

    // Whole numbers are stored without a word.
    {
        QuestionWatch watch(QMessageBox::Cancel);
        // Cu is a multiple of 0.5 in this grid, so twice Cu is whole. The watch would cancel a
        // question, and then the field looked up below would be missing as well.
        setInputs(form, "TWICE", "[Cu] * 2");
        insert();
        EXPECT_TRUE(watch.asked.isEmpty()) << watch.asked.join("; ").toStdString();
    }
    EXPECT_NE(open.model->getVariableId("TWICE"), 0u);
    EXPECT_FALSE(QApplication::overrideCursor());
}

TEST_F(EditModelTest, TheProgressCallbacksAskAndCancelFromAnyThread)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormEditModel form(nullptr, open.project, 0);
    oldb::ProgressCallbacks& callbacks = form.callbacks;

    // On the GUI thread the question is asked at once; "No" answers 1.
    QString asked;
    answerQuestion(QMessageBox::No, &asked);
    EXPECT_EQ(callbacks.question(callbacks.context, "Overwrite?"), 1);
    EXPECT_EQ(asked, "Overwrite?");

    // From a job's thread it waits for the GUI's answer; "Yes" answers 0.
    answerQuestion(QMessageBox::Yes, &asked);
    QFuture<int> reply = QtConcurrent::run([&] { return callbacks.question(callbacks.context, "Go on?"); });
    // The GUI thread must keep handling events here. Asking for result() right away would block
    // the thread that has to show the box, and neither side could go on.
    ASSERT_TRUE(waitFor([&] { return reply.isFinished(); }, 10000));
    EXPECT_EQ(reply.result(), 0);
    EXPECT_EQ(asked, "Go on?");

    // The cancel poll reads the flag the progress dialog's Cancel sets, never the dialog.
    auto poll = [&] { return QtConcurrent::run([&] { return callbacks.aborted(callbacks.context); }).result(); };
    // The poll blocks the GUI thread until the job returns, so a callback that needed the GUI to
    // answer would hang here; reading a flag does not.
    EXPECT_FALSE(poll());
    emit form.findChild<QProgressDialog*>("insertProgress")->canceled();
    EXPECT_TRUE(poll());
}

// ---------------------------------------------------------------- expressions as text

namespace {

// The ids have one, three and five digits because their length is what shifts positions between
// the two forms of an expression; a name it does not know gives 0.
unsigned idOf(const QString& name)
{
    static const QMap<QString, unsigned> ids{{"Au", 5}, {"Cu", 123}, {"Ag", 12345}, {"Au (g/t)", 7}};
    return ids.value(name, 0);
}

const QStringList kReferences{"[Au]", "[Cu]", "[Au (g/t)]"};
const QStringList kOperators{"+", "-", "*", "/", "**", "//", "%", "if(", ",", ")"};

}  // namespace

TEST(FieldExpressionsTest, TheBoxAcceptsTheShapeOfAnExpression)
{
    QRegExpValidator validator(fieldexpr::expressionPattern(kReferences, QLatin1Char('.')));
    struct Case {
        QString text;
        QValidator::State state;
    };
    // Acceptable speaks of shape alone: "[Au][Cu]" passes although nothing joins the two.
    // Intermediate means that more typing can still complete it: "[A" can become "[Au]", while
    // "[Ag" starts none of the three references.
    const std::vector<Case> cases{{"[Au] * 1.5 + [Cu]", QValidator::Acceptable},
                                  {"[Au] ^ 2", QValidator::Acceptable},
                                  {"if([Au] ^ 2 > 1, 1, 0)", QValidator::Acceptable},
                                  {"[Au][Cu]", QValidator::Acceptable},
                                  {"[Au (g/t)] / 2", QValidator::Acceptable},
                                  {"([Au] >= 1) & ([Cu] != 0)", QValidator::Acceptable},
                                  {"[A", QValidator::Intermediate},
                                  {"[Ag", QValidator::Invalid},
                                  {"[Au (g", QValidator::Intermediate},
                                  {"[Au (gx", QValidator::Invalid},
                                  {"x + 1", QValidator::Invalid},
                                  {"[Au] @", QValidator::Invalid}};
    for (const Case& c : cases) {
        QString text = c.text;
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.state) << c.text.toStdString();
    }
}

TEST(FieldExpressionsTest, ReferencesConvertToIdsAndPositionsBack)
{
    EXPECT_EQ(fieldexpr::toIdForm("[Au] + [Xx]", idOf), "[5] + [0]");
    // The whole text between the brackets is looked up, parentheses and slash included, so this is
    // id 7 and not the 5 of Au. The parentheses of the if stay as they are.
    EXPECT_EQ(fieldexpr::toIdForm("if([Au (g/t)] > 1, [Ag], 0)", idOf), "if([7] > 1, [12345], 0)");
    EXPECT_EQ(fieldexpr::toIdForm("2 * 3", idOf), "2 * 3");

    // The position of a character of the id form, mapped to the same character of the
    // user's text, for one-, three- and five-digit ids.
    struct Case {
        QString text;
        QString atError;  ///< the character the database points at
    };
    const std::vector<Case> cases{{"[Au] + [Cu] * x", "x"}, {"[Cu] + [Au] * x", "x"}, {"[Ag] + [Au] * x", "x"},
                                  {"[Ag] * [Cu] ) 1", ")"}, {"1 + [Cu] $", "$"}};
    for (const Case& c : cases) {
        const QString ids = fieldexpr::toIdForm(c.text, idOf);
        const int idPosition = ids.indexOf(c.atError);
        // "[Ag] + [Au] * x" becomes "[12345] + [5] * x": x stands at 16 there and at 14 in the
        // user's text, three characters more for the first id and one fewer for the second.
        const int mapped = fieldexpr::mapErrorPosition(idPosition, c.text, idOf);
        EXPECT_EQ(c.text.mid(mapped, 1), c.atError) << c.text.toStdString() << " from " << idPosition;
    }
    // Three-digit ids take five characters: position 7 of "[101] + [102] * x" is 6 here.
    auto threeDigits = [](const QString& name) { return name == "Au" ? 101u : 102u; };
    // One reference lies before the position, and with its id it is one character longer than with
    // its name: 7 - 1 = 6.
    EXPECT_EQ(fieldexpr::mapErrorPosition(7, "[Au] + [Cu] * x", threeDigits), 6);
    // Inside a reference: its first character; negative and empty stay.
    EXPECT_EQ(fieldexpr::mapErrorPosition(9, "1 + [Ag]", idOf), 4);
    EXPECT_EQ(fieldexpr::mapErrorPosition(-2, "[Au]", idOf), -2);
    EXPECT_EQ(fieldexpr::mapErrorPosition(3, "", idOf), 3);
}

TEST(FieldExpressionsTest, SuggestionsFollowWhatWasTyped)
{
    const QRegExp pattern = fieldexpr::expressionPattern(kReferences, QLatin1Char('.'));
    const QStringList earlier{"kept"};
    struct Case {
        QString text;
        QStringList expected;
    };
    // What is offered depends on the end of the text: a started reference is completed, after an
    // operator or nothing come the references, after a number or a closed reference the operators,
    // without "if(", which cannot follow a value. A suggestion is the whole text, not just the
    // added part. "12 " keeps the earlier list.
    const std::vector<Case> cases{
        {"", kReferences},
        {"[Au] +", {"[Au] +[Au]", "[Au] +[Cu]", "[Au] +[Au (g/t)]"}},
        {"[A", {"[Au]", "[Au (g/t)]"}},
        {"[Au (", {"[Au (g/t)]"}},
        {"12", {"12+", "12-", "12*", "12/", "12**", "12//", "12%", "12,", "12)"}},
        {"[Au]", {"[Au]+", "[Au]-", "[Au]*", "[Au]/", "[Au]**", "[Au]//", "[Au]%", "[Au],", "[Au])"}},
        {"12 ", earlier},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldexpr::suggestionsFor(c.text, kReferences, kOperators, pattern, earlier), c.expected)
            << c.text.toStdString();
}

TEST(DialogExpressionTest, TheCaretStandsUnderTheRewrittenPosition)
{
    struct Case {
        QString expression;
        int position;
        QString line, caret;
    };
    // In the second case 12 counts in the long form: column('5') is 11 characters and [5] is 3, so
    // 12 - 8 = 4, and three underscores put the caret on the fourth character. The last case needs
    // no rewriting, and 6 gives five underscores; in the first, 0 puts the caret at the start.
    const std::vector<Case> cases{
        {"[5] + x", 0, "[5] + x", "^"},
        {"column('5') + 1", 12, "[5] + 1", "___^"},
        {"numpy.where(column('3') > 1, 1, 0)", 20, "if([3] > 1, 1, 0)", QString(13, '_') + "^"},
        {"[5] + x", 6, "[5] + x", "_____^"},
    };
    for (const Case& c : cases) {
        DialogExpression dialog;
        dialog.setError(ErrorCalculator{"[1] line one\nline two", c.position, 0.0}, c.expression);
        EXPECT_EQ(dialog.shownText(), "Expression: [1] line one\nline two\n" + c.line + "\n" + c.caret)
            << c.expression.toStdString();
    }
    DialogExpression dialog;
    EXPECT_EQ(dialog.windowType(), Qt::Dialog);
    EXPECT_TRUE(dialog.isModal());
}
