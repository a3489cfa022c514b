// The models page and its density and slope widgets over real project files.

#include "ModelFiles.h"
#include "common/StaticValues.h"
#include "data/ConstraintsModel.h"
#include "project/DefaultsWidgets.h"
#include "project/EditModelTable.h"
#include "project/FormModels.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/DialogDriver.h"
#include "testsupport/fixtures/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace modeltest;
using fixtures::ModalAnswers;
using fixtures::waitFor;

namespace {

// An absent widget gives "<missing>" instead of an empty string, so a renamed line edit can't pass
// for the blank field that a page without a model shows.
QString text(const QWidget& page, const char* name)
{
    auto* edit = page.findChild<QLineEdit*>(QString::fromLatin1(name));
    return edit ? edit->text() : QStringLiteral("<missing>");
}

// Names come from column 0 in the table's present row order, so sorting the table changes the
// result. Without a table the list is empty and rowOf gives -1.
QStringList fieldNames(const FormModels& page)
{
    QStringList names;
    if (EditModelTable* table = page.fieldsModel())
        for (int row = 0; row < table->rowCount(); ++row)
            names << table->index(row, 0).data().toString();
    return names;
}

// Callers use the result at once, so the button's object name has to stay "removeColumn".
QPushButton* removeButton(const FormModels& page)
{
    return page.findChild<QPushButton*>(QStringLiteral("removeColumn"));
}

// Compares whole names: "Au" does not match "Au (g/t)". An absent field gives -1, which select()
// turns into a failure.
int rowOf(const FormModels& page, const QString& name)
{
    return fieldNames(page).indexOf(name);
}

class ModelsPageTest : public ::testing::Test {
protected:
    // Both values are process-wide and outlive a test. The default locale decides the grouping and
    // decimal signs compared below, and the context menu test writes SHOW_RESULTS, so they are set
    // again before every test.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, false);
    }
    /// Selects a field as a click on its row would.
    static void select(FormModels& page, const QString& name)
    {
        // The row is looked up at the moment of the click because sorting moves fields. A failed
        // ASSERT leaves this helper but not the calling test.
        const int row = rowOf(page, name);
        ASSERT_GE(row, 0) << name.toStdString();
        page.on_fieldsTable_clicked(page.fieldsModel()->index(row, 0));
    }
    // The erasure goes on after the slot has returned. The button being enabled again is taken as
    // its end, so look at the model after this call and not right after the slot.
    static void removeAndWait(FormModels& page)
    {
        page.on_removeColumn_clicked();
        ASSERT_TRUE(waitFor([&] { return removeButton(page)->isEnabled(); }));
    }
};

}  // namespace

TEST_F(ModelsPageTest, GridTextsUseTheLocalesGroupingAndDropTrailingZeros)
{
    GridSpec spec;
    spec.grid = oldb::GridInfo(12.5, {10, 12.5, 0.1234567}, {-1500.25, 1000, 0}, {250000, 1, 1});
    // True for one index in a thousand along the long axis: 250 of 250,000.
    spec.valid = [](size_t i, size_t, size_t) { return i % 1000 == 0; };
    spec.fields = false;
    OpenModel open(spec);
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);

    // Whole numbers show no decimals (10, 1), 12.5 keeps its one digit, 0.1234567 is rounded to
    // 0.123457, and the grouping commas in 250,000 and -1,500.25 follow the US locale set in
    // SetUp.
    const std::vector<std::pair<const char*, QString>> expected{
        {"nx", "250,000"}, {"ny", "1"},        {"nz", "1"},    {"dx", "10"}, {"dy", "12.5"},
        {"dz", "0.123457"}, {"ox", "-1,500.25"}, {"oy", "1,000"}, {"oz", "0"},  {"rz", "12.5"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(text(page, name), value) << name;
    auto* tabs = page.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    EXPECT_EQ(tabs->tabText(0), "pit");
    EXPECT_EQ(tabs->tabToolTip(0), "<html><body><p>" + open.file.qpath() + "</p></body></html>");
}

TEST_F(ModelsPageTest, BindingShowsFieldsAndDefaultsAndANullModelResetsThePage)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);
    page.resize(1200, 560);
    page.show();

    // Field, Type, Unit and, for the field of 50 columns, Simulations; sorted by name.
    EditModelTable* table = page.fieldsModel();
    ASSERT_TRUE(table);
    QStringList headers;
    for (int c = 0; c < table->columnCount(); ++c)
        headers << table->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"Field", "Type", "Unit", "Simulations"}));
    EXPECT_EQ(fieldNames(page), QStringList({"Au", "Au (g/t)", "Cu", "DENS", "SIMS", "X", "Y", "Z"}));
    EXPECT_EQ(text(page, "nx"), "10");
    EXPECT_EQ(text(page, "dz"), "5");

    // The density widget stands left of the slope widget, both in the defaults box.
    auto* defaults = page.findChild<QGroupBox*>(QStringLiteral("gbDefaultParameters"));
    ASSERT_TRUE(page.densityWidget() && page.slopeWidget());
    EXPECT_EQ(page.densityWidget()->parentWidget(), defaults);
    // The layout assigns these positions; the page was shown above, so they are real by now.
    EXPECT_LT(page.densityWidget()->x(), page.slopeWidget()->x());
    EXPECT_EQ(page.densityWidget()->objectName(), "gbDefaultParameters-densityWidget");
    oltest::saveScreenshot(&page, oltest::currentTestName(), "bound");
    page.resize(900, 480);
    // Lets the layout settle into the smaller size before the picture is taken.
    QApplication::processEvents();
    oltest::saveScreenshot(&page, oltest::currentTestName(), "narrow");

    // A field is selected first so that the reset has something to clear: the button text, and the
    // id it carries in its variableId property.
    select(page, "Cu");
    EXPECT_EQ(removeButton(page)->text(), "Remove Cu");
    page.setModelFile(nullptr);
    for (const char* name : {"nx", "ny", "nz", "dx", "dy", "dz", "ox", "oy", "oz", "rz"})
        EXPECT_EQ(text(page, name), "") << name;
    EXPECT_EQ(page.findChild<QTabWidget*>(QStringLiteral("tabWidget"))->tabText(0), "Model Name");
    EXPECT_FALSE(page.fieldsModel());
    EXPECT_EQ(removeButton(page)->text(), "Select field to remove");
    // The property holds the id of the field to remove. An invalid value means no field is chosen,
    // which is why the click below has no effect.
    EXPECT_FALSE(removeButton(page)->property("variableId").isValid());
    // Nothing to remove, nothing to refresh.
    removeButton(page)->click();
    page.reloadModelFile();
    page.updateDefaultValues();
    // Cu was the selected field before the reset, so it is the one a leftover id would have
    // erased.
    EXPECT_TRUE(open.model->hasVariable(open.file.cu));
}

TEST_F(ModelsPageTest, RemovingAFieldErasesItInTheBackground)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);
    // The spies must exist before the removal starts, or its signals would go uncounted.
    QSignalSpy info(&page, &FormModels::emitInfo);
    QSignalSpy closed(&page, &FormModels::emitProgressClose);

    select(page, "Cu");
    // The id, not the row or the name, is what ties the button to the field.
    EXPECT_EQ(removeButton(page)->property("variableId").toULongLong(), open.file.cu);
    removeAndWait(page);

    EXPECT_FALSE(open.model->hasVariable(open.file.cu));
    EXPECT_EQ(fieldNames(page).indexOf("Cu"), -1);
    EXPECT_EQ(removeButton(page)->text(), "Select field to remove");
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info[0][0].toString(), "Removing Cu");
    EXPECT_EQ(closed.count(), 1);
    // Gone from the file, not only from the page.
    auto reread = oldb::readProject(open.file.path);
    EXPECT_FALSE(reread->getModel(open.file.model)->hasVariable(open.file.cu));
}

TEST_F(ModelsPageTest, AFieldTheQueuedScenarioNeedsIsRefusedWithAWarning)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);
    select(page, "DENS");
    // Has to be in place before the removal, because the warning box is answered while the removal
    // is being waited for.
    ModalAnswers answers({ModalAnswers::kMessageBoxOk});
    removeAndWait(page);
    // removeAndWait watches the button and knows nothing of the box, so the answer gets a wait of
    // its own before it is read.
    ASSERT_TRUE(waitFor([&] { return answers.done(); }, 5000));

    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, "Unable to remove field");
    EXPECT_EQ(answers.answered[0].text,
              "The field 'DENS' cannot be removed because it is required by a scenario in the execution queue or "
              "by a scenario with results.");
    // A refusal leaves the field in the model and on the page but drops the selection, so another
    // attempt needs a new click on the row.
    EXPECT_TRUE(open.model->hasVariable(open.file.dens));
    EXPECT_GE(rowOf(page, "DENS"), 0);
    EXPECT_EQ(removeButton(page)->text(), "Select field to remove");
}

TEST_F(ModelsPageTest, TheSelectedFieldIsRemovedEvenAfterTheRowsWereRebuilt)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);
    select(page, "Au");
    // Another order puts another field in that row; the button keeps the field.
    page.fieldsModel()->sort(0, Qt::DescendingOrder);
    emit open.model->updatedColumn();
    // In ascending order Au is row 0 of eight; descending order moves it to the far end. A button
    // that remembered row 0 would now remove some other field.
    EXPECT_NE(rowOf(page, "Au"), 0);
    EXPECT_EQ(removeButton(page)->text(), "Remove Au");
    removeAndWait(page);
    EXPECT_FALSE(open.model->hasVariable(open.file.au));
    // The field with the similar name, and Cu, must survive: exactly the chosen id is erased.
    EXPECT_TRUE(open.model->hasVariable(open.file.auGt));
    EXPECT_TRUE(open.model->hasVariable(open.file.cu));

    // A field removed behind the page's back: dropped without a word.
    select(page, "Cu");
    ASSERT_TRUE(open.model->removeVariable(open.file.cu));
    // No wait here: by the time the slot returns, the stale selection is cleared and the button is
    // enabled.
    page.on_removeColumn_clicked();
    EXPECT_EQ(removeButton(page)->text(), "Select field to remove");
    EXPECT_TRUE(removeButton(page)->isEnabled());
}

TEST_F(ModelsPageTest, TheContextMenuSwitchesTheResultFields)
{
    OpenModel open;
    ASSERT_TRUE(open.model);
    FormModels page(nullptr, open.project);
    page.show();
    // Counts the rebuilds that the toggles cause, over both rounds of the loop.
    QSignalSpy rebuilt(open.model.data(), &ModelFileWrapper::updatedColumn);
    for (const bool shown : {false, true}) {
        StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, shown);
        QString title;
        // Starts as the opposite of the expected value, and the title starts empty, so the checks
        // fail if the timer's code never reaches the menu.
        bool checked = !shown;
        // Armed before the menu is requested, because the request does not return until the menu
        // is closed. The lambda works on the open popup and stores what it saw for the checks
        // after the call.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            QAction* action = menu->actions().value(0);
            title = action->text();
            checked = action->isChecked();
            action->trigger();
            // Closing the menu gives control back to the slot, and with it to the test.
            menu->close();
        });
        page.on_fieldsTable_customContextMenuRequested(QPoint(10, 10));
        EXPECT_EQ(title, shown ? "Hide Results" : "Show Results");
        EXPECT_EQ(checked, shown);
        // Triggering toggles it: the setting flips and the tables rebuild.
        EXPECT_EQ(StaticValues::settings->value(StaticValues::SHOW_RESULTS).toBool(), !shown);
    }
    // One rebuild for each toggle, two rounds.
    EXPECT_EQ(rebuilt.count(), 2);
}

// ---------------------------------------------------------------- density and slope widgets

namespace {

// The constraints model stays null when the project does not open or the update fails, so tests
// assert it before use. As the later member it is released before the opened project.
struct Defaults {
    OpenModel open;
    QSharedPointer<ConstraintsModel> model;
    Defaults()
    {
        if (open.model && open.model->updateConstraintsModel())
            model = open.model->getConstraintsModel();
    }
};

}  // namespace

TEST_F(ModelsPageTest, ARefreshReachesTheModelOnceWithoutTheControlsOwnSignals)
{
    Defaults d;
    ASSERT_TRUE(d.model);
    DensityWidget density(nullptr, d.model);
    QSignalSpy field(&density, &DensityWidget::densityFieldChanged);
    QSignalSpy value(&density, &DensityWidget::densityDefaultValueEdited);
    d.model->setDensity("DENS", "2.6", false);
    density.updateFields();
    // One signal for each control: filling the combo box and the line edit during the refresh must
    // not add notifications of their own.
    EXPECT_EQ(field.count(), 1);
    EXPECT_EQ(value.count(), 1);
    EXPECT_EQ(density.fieldComboBox()->currentText(), "DENS");
    EXPECT_EQ(density.defaultValueEdit()->text(), "2.6");

    // A stored name that is not offered: no item selected, the empty text goes to the model.
    // (the back-end's own signal runs the refresh)
    field.clear();
    d.model->setDensityFields({"<none>"});
    EXPECT_EQ(density.fieldComboBox()->currentIndex(), -1);
    ASSERT_EQ(field.count(), 1);
    EXPECT_EQ(field[0][0].toString(), "");
}

TEST_F(ModelsPageTest, InvalidDefaultsGetTheRedBorder)
{
    Defaults d;
    ASSERT_TRUE(d.model);
    DensityWidget density(nullptr, d.model);
    SlopeWidget slope(nullptr, d.model);
    struct Case {
        DefaultValueWidget* widget;
        QString text;
        bool red;
    };
    // Zero and an empty text are invalid in both widgets. Each red pair is followed by a valid
    // number, which shows that the border is taken away again as well as set.
    const std::vector<Case> cases{{&density, "0", true},  {&density, "", true},   {&density, "2.7", false},
                                  {&density, "10", false}, {&slope, "0", true},    {&slope, "", true},
                                  {&slope, "45", false}};
    for (const Case& c : cases) {
        // setText emits textChanged but not textEdited, so the widget has to react to the former
        // for these cases to pass.
        c.widget->defaultValueEdit()->setText(c.text);
        EXPECT_EQ(c.widget->defaultValueEdit()->styleSheet(), c.red ? StaticValues::LINE_EDIT_ERROR_STYLE : "")
            << c.widget->objectName().toStdString() << " " << c.text.toStdString();
    }
    // The last slope text of the table has also reached the model.
    EXPECT_EQ(d.model->getSlopeDefault(), "45");
}

TEST_F(ModelsPageTest, EitherWidgetHiddenMakesTheModelInactive)
{
    Defaults d;
    ASSERT_TRUE(d.model);
    // Parent of both widgets and declared after `d`, so they are destroyed while the model still
    // exists.
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* density = new DensityWidget(&host, d.model);
    auto* slope = new SlopeWidget(&host, d.model);
    layout->addWidget(density);
    layout->addWidget(slope);
    QSignalSpy edited(d.model.data(), &ConstraintsModel::hasEdited);

    // Active, a field change counts as an edit; inactive, it does not.
    host.show();
    // Moves the field away from DENS so that the next call is a real change; the signals of this
    // preparation are then cleared.
    d.model->densityField_currentIndexChanged("<none>");
    edited.clear();
    d.model->densityField_currentIndexChanged("DENS");
    EXPECT_EQ(edited.count(), 1) << "active while both are shown";
    slope->hide();
    edited.clear();
    d.model->densityField_currentIndexChanged("<none>");
    EXPECT_EQ(edited.count(), 0) << "inactive once one is hidden";
    slope->show();
    edited.clear();
    // Showing the widget again is enough to make the model active; nothing else is called in
    // between.
    d.model->densityField_currentIndexChanged("DENS");
    EXPECT_EQ(edited.count(), 1);
    oltest::saveScreenshot(&host, oltest::currentTestName(), "widgets");
}
