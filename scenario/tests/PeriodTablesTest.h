#pragma once
// What the tests of the period-range tables share: the parameter-tables project opened
// as the pages find it, read-backs of the stored values (and of the file after a save),
// a table view under an edit guard as a form holds it, and a few turns of the loop.

#include "common/CustomStandardItem.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/TableRoles.h"
#include "data/ConstraintsRanges.h"
#include "data/ScenarioEditLock.h"
#include "data/oldbWrapper.h"
#include "testsupport/fixtures/TablesTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace periodtest {

inline void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

/// Answers the next message box with the button of that role once it is up; its text
/// goes to `text` when given.
inline void answerBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    QTimer::singleShot(0, [button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        if (text)
            *text = box->text();
        box->button(button)->click();
    });
}

/// The leaves of a two-level header model, left to right, as "group/leaf".
inline QStringList headerLeaves(const QAbstractItemModel* model)
{
    QStringList leaves;
    auto* header = qobject_cast<QStandardItemModel*>(
        model->data(QModelIndex(), TableRoles::HorizontalHeaderModel).value<QObject*>());
    if (!header)
        return leaves;
    for (int g = 0; g < header->columnCount(); ++g) {
        const QStandardItem* group = header->item(0, g);
        for (int l = 0; l < group->columnCount(); ++l)
            leaves << group->text() + "/" + group->child(0, l)->text();
    }
    return leaves;
}

/// The texts a row shows, left to right.
inline QStringList rowTexts(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}

/// Switches the onboarding wizards of the pages off, so that no test starts one.
inline void hideOnboardingWizards()
{
    for (const char* wizard : {"onboarding_economics", "onboarding_material_flow"})
        StaticValues::settings->setValue(StaticValues::HIDE_WIZARDS + "/" + wizard, true);
}

/// Opens a page through `open` and shows it twice: the onboarding link `wizard` comes
/// after the first show (not at once) and never again; `atLink` checks more once it came.
template <class Open>
void expectOnboardingOnFirstShowOnly(Open open, const QString& wizard, const std::function<void()>& atLink = {})
{
    MessageBar* bar = MessageBar::instance();
    bar->showHelperLinkOnly("before");
    auto form = open();
    form->show();
    // Not at once: neither the show nor what it posts brings the link (a time would
    // decide by the machine's load).
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar->currentQuery(), "before") << "not at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentQuery() == wizard; }, 30000));
    if (atLink)
        atLink();
    bar->showHelperLinkOnly("later");
    form->hide();
    form->show();
    QTest::qWait(500);
    EXPECT_EQ(bar->currentQuery(), "later");
}

/// A page holding a table view under an edit guard of the scenario, as the forms hold
/// their tables.
struct GuardedView {
    explicit GuardedView(SharedScenario scenario) : view(new QTableView(&page))
    {
        new ScenarioEditGuard(&page, std::move(scenario));
        page.resize(900, 300);
    }
    QWidget page;
    QTableView* view;
};

class PeriodTablesTest : public fixtures::TablesTest {
protected:
    PeriodTablesTest() { hideOnboardingWizards(); }

    SharedScenario loaded(oldb::Id id)
    {
        SharedScenario s = scenario(id);
        if (s && !s->isLoaded())
            s->setupConstraints();
        return s;
    }
    oldb::PeriodSettings period(oldb::Id id, int row) { return stored(id)->getPeriodSettings(from(id, row)); }
    size_t periodCount(oldb::Id id) { return stored(id)->getPeriodFroms().size(); }
    oldb::Id economicId(oldb::Id id, int row, oldb::Id destination)
    {
        return stored(id)->getEconomicId({from(id, row), destination, fx.model});
    }
    double capacity(oldb::Id id, int row, oldb::RouteType type, oldb::Id route)
    {
        return stored(id)->getProduction({from(id, row), type, route});
    }
    /// The project file as another program finds it once the scenario was saved.
    std::shared_ptr<oldb::IScenario> savedScenario(const SharedScenario& s)
    {
        EXPECT_TRUE(s->save());
        file_ = oldb::readProject(fx.path);
        return file_->getTree(fx.tree)->getScenario(s->getScenarioId());
    }
    /// A scenario of the project's tree with the three destinations and the model but no
    /// period range, as other programs make them; with a result when `locked`.
    oldb::Id scenarioWithoutRanges(const std::string& name, bool locked)
    {
        auto project = project_database();
        const oldb::Id id = oldb::createScenario(project, fx.tree, name);
        auto s = project->getTree(fx.tree)->getScenario(id);
        s->attachModel(fx.model);
        for (oldb::Id d : {fx.plant, fx.mill, fx.dump})
            s->attachDestination(d);
        const oldb::Id total = s->createGroup(oldb::GroupSettings("TOTAL"));
        for (oldb::Id d : {fx.plant, fx.mill, fx.dump})
            s->attachGroupDestination({total, d});
        // The recoveries of the fixture's scenarios: the destinations are valid.
        s->setRecoverySettings({fx.plant, fx.model, fx.au}, oldb::RecoverySettings(0.9));
        s->setRecoverySettings({fx.plant, fx.model, fx.cu}, oldb::RecoverySettings(0.8, fx.recovery));
        s->setRecoverySettings({fx.mill, fx.model, fx.au}, oldb::RecoverySettings(0.7));
        s->setRecoverySettings({fx.mill, fx.model, fx.cu}, oldb::RecoverySettings(0.6));
        for (oldb::Id d : {fx.plant, fx.mill})
            s->setRecoverySettings({d, fx.model, fx.isValidLike}, oldb::RecoverySettings(1.0));
        s->setConfigurationSettings(fx.model, oldb::ConfigurationSettings(2.5, 0, 45.0, 0));
        s->setEconomicSettings(oldb::EconomicSettings(0.08, 0.0, 0.0, 1.0));
        s->push();
        if (locked)
            oldb::createResult(project, oldb::ScenarioKey{fx.tree, id}, 2);
        return id;
    }
    std::shared_ptr<oldb::IProject> project_database() { return project->getDatabase()->project; }

private:
    std::shared_ptr<oldb::IProject> file_;
};

}  // namespace periodtest
