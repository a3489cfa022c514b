/*
 * Drives ConstraintsGeneral, the back-end for default density and slope, their fields, the
 * discount rate, the costs and the stockpile state, on a project opened through oldbWrapper and
 * ScenarioWrapper. Tests pass text to its slots and then read the scenario from the same database,
 * so what is shown, stored and judged valid can be compared separately. EditSignals records the
 * outcome: status and edited signals for accepted edits, a warning text for refused ones. A
 * scenario with results must keep its settings, and a scenario that can no longer be read gives
 * neutral values while the wrapper reports the failure.
 */
#include "data/ConstraintsGeneral.h"

#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"
#include "testsupport/QtPrinters.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using fixtures::MessageLog;
using fixtures::ProjectFixture;
using oldb::ConfigurationSettings;
using oldb::EconomicSettings;
using oldb::Id;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class ConstraintsGeneralTest : public ::testing::Test {
protected:
    // The database is opened from the fixture's path and the wrapper is built on the database, so
    // the members below must keep their declaration order.
    ConstraintsGeneralTest()
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)),
          wrapper(new ScenarioWrapper(nullptr, database, fx.tree, fx.scenario))
    {
    }

    // Looks the scenario up in the database on each call, so expectations compare with the project
    // and not with values held by the back-end.
    std::shared_ptr<oldb::IScenario> scenario() { return database->getTree(fx.tree)->getScenario(fx.scenario); }
    // The configuration is kept per model, while the economics below belong to the scenario as a
    // whole.
    ConfigurationSettings configuration() { return scenario()->getConfigurationSettings(fx.model); }
    EconomicSettings economics() { return scenario()->getEconomicSettings(); }
    /// A run needs the model attached; the result comes after it.
    void giveResult()
    {
        scenario()->attachModel(fx.model);
        oldb::createResult(database->project, oldb::ScenarioKey{fx.tree, fx.scenario}, 2);
    }

    ProjectFixture fx;
    // The database is given the address of this flag, so it is declared first and destroyed after
    // the database member.
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    QSharedPointer<ScenarioWrapper> wrapper;
};

/// The signals of a successful edit, in the order they came, while it lives.
struct EditSignals {
    explicit EditSignals(ConstraintsGeneral* g)
    {
        // The flag is part of the recorded word, so a test that expects "status" also checks that
        // the back-end reported a valid state.
        QObject::connect(g, &ConstraintsGeneral::statusChanged, &context, [this](bool valid) {
            order << (valid ? "status" : "status(false)");
        });
        QObject::connect(g, &ConstraintsGeneral::hasEdited, &context, [this] { order << "edited"; });
        QObject::connect(g, &ConstraintsGeneral::warningText, &context,
                         [this](const QString& text) { warnings << text; });
    }
    // Receiver of the three connections. Qt drops them when it is destroyed, so a back-end that
    // outlives this recorder no longer calls into its lists.
    QObject context;
    QStringList order;
    QStringList warnings;
};

}  // namespace

TEST_F(ConstraintsGeneralTest, ShowsTheStoredSettings)
{
    scenario()->setConfigurationSettings(fx.model, ConfigurationSettings(1.0 / 3.0, fx.density, 50, fx.slope));
    scenario()->setEconomicSettings(EconomicSettings(0.08, 0, 2.5, 1234.5));
    ConstraintsGeneral g(nullptr, wrapper);

    // One third is shown with six digits, so the text is no exact copy of the stored number.
    EXPECT_EQ(g.getDensityDefault(), "0.333333");
    EXPECT_EQ(g.getSlopeDefault(), "50");
    EXPECT_EQ(g.getDensityField(), "DENS");
    EXPECT_EQ(g.getSlopeField(), "SLP");
    EXPECT_EQ(g.getDensityFields(), (QStringList{"DENS", "<none>"}));
    EXPECT_EQ(g.getSlopeFields(), (QStringList{"SLP", "<none>"}));
    // The rate is stored as a fraction and shown in percent: 0.08 becomes "8".
    EXPECT_EQ(g.getDiscountRate(), "8");
    EXPECT_EQ(g.getMiningCost(), "1,234.5");
    EXPECT_EQ(g.getRehandlingCost(), "2.5");

    struct Case {
        const char* name;
        EconomicSettings settings;
        const char* rate;
        const char* mining;
        const char* rehandling;
    };
    const Case cases[] = {
        {"unset rate is empty", {-kInf, 0, 0, 0}, "", "0", "0"},
        {"costs beyond the numbers", {0.1, 0, kInf, -kInf}, "10", "<none>", "<unlimited>"},
        {"not a number", {0.125, 0, std::nan(""), 7}, "12.5", "7", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing tells g about the new settings, so the getters have to read them from the
        // scenario on each call.
        scenario()->setEconomicSettings(c.settings);
        EXPECT_EQ(g.getDiscountRate(), c.rate);
        EXPECT_EQ(g.getMiningCost(), c.mining);
        EXPECT_EQ(g.getRehandlingCost(), c.rehandling);
    }
}

TEST_F(ConstraintsGeneralTest, AFieldTheScenarioCannotUseShowsAsNone)
{
    ConstraintsGeneral g(nullptr, wrapper);
    scenario()->setConfigurationSettings(fx.model,
                                         ConfigurationSettings(2.5, 999, 45, std::numeric_limits<Id>::max()));
    EXPECT_EQ(g.getDensityField(), StaticValues::NONE);
    EXPECT_EQ(g.getSlopeField(), StaticValues::NONE);

    // Without fields of a kind only "<none>" is offered.
    ASSERT_TRUE(database->eraseVariable(fx.model, fx.density));
    EXPECT_EQ(g.getDensityFields(), QStringList{StaticValues::NONE});
}

TEST_F(ConstraintsGeneralTest, TypedValuesAreStoredAndJudged)
{
    ConstraintsGeneral g(nullptr, wrapper);
    struct Case {
        const char* text;
        double stored;
        bool densityValid;
        bool slopeValid;
    };
    // A density is valid above 0 and up to 10, a slope above 0 and up to 90, upper limits
    // included: 10 passes for both, 10.5 only as a slope, 90.5 for neither. The last case shows
    // that a good value clears the invalid state.
    const Case cases[] = {
        {"10", 10, true, true},     {"10.5", 10.5, false, true}, {"0", 0, false, false},
        {"90", 90, false, true},    {"90.5", 90.5, false, false}, {"-1", -1, false, false},
        {"abc", 0, false, false},  // not a number: stored as 0
        {"2.5", 2.5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        g.densityDefault_textChanged(c.text);
        g.slopeDefault_textChanged(c.text);
        // The typed value is stored even when it is invalid; validity is only reported.
        // ConstraintsModel differs here and leaves invalid defaults unwritten.
        EXPECT_EQ(configuration().densityValue, c.stored);
        EXPECT_EQ(configuration().slopeValue, c.stored);
        EXPECT_EQ(g.isDensityDefaultValid(), c.densityValid);
        EXPECT_EQ(g.isSlopeDefaultValid(), c.slopeValid);
    }

    struct CostCase {
        const char* text;
        double stored;
        bool valid;
    };
    // Zero is a valid cost and a negative one is not. Group separators are understood, so
    // "1,500.25" is 1500.25, and text that is no number becomes a valid 0.
    const CostCase costs[] = {{"0", 0, true}, {"-1", -1, false}, {"1,500.25", 1500.25, true}, {"x", 0, true}};
    for (const CostCase& c : costs) {
        SCOPED_TRACE(c.text);
        g.miningCost_textChanged(c.text);
        g.rehandlingStock_textChanged(c.text);
        EXPECT_EQ(economics().miningCost, c.stored);
        EXPECT_EQ(economics().rehandlingStock, c.stored);
        EXPECT_EQ(g.isMiningCostValid(), c.valid);
        EXPECT_EQ(g.isRehandlingCostValid(), c.valid);
    }
    // Neither NaN, here the rehandling cost, nor minus infinity, the mining cost, counts as a
    // valid cost.
    scenario()->setEconomicSettings(EconomicSettings(0, 0, std::nan(""), -kInf));
    EXPECT_FALSE(g.isMiningCostValid());
    EXPECT_FALSE(g.isRehandlingCostValid());
}

TEST_F(ConstraintsGeneralTest, SmallChangesAreNoEdits)
{
    scenario()->setConfigurationSettings(fx.model, ConfigurationSettings(2.5, 0, 45, 0));
    scenario()->setEconomicSettings(EconomicSettings(0.08, 0.5, 3, 4));
    ConstraintsGeneral g(nullptr, wrapper);
    EditSignals seen(&g);

    struct Case {
        const char* name;
        std::function<void()> edit;
        QStringList expected;
    };
    // Each setting has its own tolerance. The step of 0.00005 is below 1e-4 and ignored for the
    // density, but above 1e-5 and an edit for the slope. The rate is compared as a fraction, so
    // 8.00000001 percent is only 1e-10 away from the stored 0.08. The signal order differs too:
    // status comes first for a default, edited first for a cost, and the rate sends no status.
    const Case cases[] = {
        {"density within 1e-4", [&] { g.densityDefault_textChanged("2.50005"); }, {}},
        {"slope beyond 1e-5", [&] { g.slopeDefault_textChanged("45.00005"); }, {"status", "edited"}},
        {"rate within 1e-7 of a fraction", [&] { g.discountRate_textChanged("8.00000001"); }, {}},
        {"rate in percent", [&] { g.discountRate_textChanged("9"); }, {"edited"}},
        {"the same cost", [&] { g.miningCost_textChanged("4"); }, {}},
        {"a new cost", [&] { g.rehandlingStock_textChanged("3.5"); }, {"edited", "status"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is judged on its own signals, while the stored values carry over to the next
        // one.
        seen.order.clear();
        c.edit();
        EXPECT_EQ(seen.order, c.expected);
    }
    // Exactly the old number: a change within the tolerance is not written at all.
    EXPECT_EQ(configuration().densityValue, 2.5);
    EXPECT_DOUBLE_EQ(configuration().slopeValue, 45.00005);
    EXPECT_DOUBLE_EQ(economics().discountRate, 0.09);
    EXPECT_EQ(economics().rehandlingStock, 3.5);
    EXPECT_EQ(economics().discountFromZero, 0.5) << "carried along unchanged";
    EXPECT_TRUE(seen.warnings.isEmpty());
}

TEST_F(ConstraintsGeneralTest, FieldChoices)
{
    ConstraintsGeneral g(nullptr, wrapper);
    EditSignals seen(&g);

    // "<none>" is written even when nothing was chosen: the scenario then keeps its own
    // set-up instead of following the project's.
    g.slopeField_currentIndexChanged(StaticValues::NONE);
    EXPECT_EQ(seen.order, (QStringList{"status", "edited"}));
    database->project->setConfigurationSettings(fx.model, ConfigurationSettings(2.5, 0, 45, fx.slope));
    // Without a configuration of its own the scenario would show the project's fx.slope here.
    EXPECT_EQ(configuration().slopeVariableId, 0u);

    seen.order.clear();
    g.densityField_currentIndexChanged("DENS");
    EXPECT_EQ(configuration().densityVariableId, fx.density);
    EXPECT_EQ(g.getDensityField(), "DENS");
    EXPECT_EQ(seen.order, (QStringList{"status", "edited"}));

    seen.order.clear();
    g.densityField_currentIndexChanged("DENS");  // the chosen one again
    EXPECT_TRUE(seen.order.isEmpty());

    g.densityField_currentIndexChanged("NO SUCH FIELD");
    EXPECT_EQ(configuration().densityVariableId, 0u);
}

TEST_F(ConstraintsGeneralTest, FieldAndDefaultTogether)
{
    ConstraintsGeneral g(nullptr, wrapper);
    EditSignals seen(&g);

    g.updateDensitySettings("DENS", "2.7");
    g.updateSlopeSettings("SLP", "38");
    EXPECT_EQ(configuration().densityVariableId, fx.density);
    EXPECT_EQ(configuration().densityValue, 2.7);
    EXPECT_EQ(configuration().slopeVariableId, fx.slope);
    EXPECT_EQ(configuration().slopeValue, 38.0);
    // Field and default are written as one edit, so each call gives one pair of signals and not
    // one per value. Here edited comes before status, the reverse of the single slots.
    EXPECT_EQ(seen.order, (QStringList{"edited", "status", "edited", "status"}));

    seen.order.clear();
    g.updateDensitySettings("DENS", "2.7");  // unchanged: only the status
    EXPECT_EQ(seen.order, QStringList{"status"});

    // An empty default is no number and is stored as 0, together with the cleared field.
    g.updateDensitySettings(StaticValues::NONE, "");
    EXPECT_EQ(configuration().densityVariableId, 0u);
    EXPECT_EQ(configuration().densityValue, 0.0);
}

TEST_F(ConstraintsGeneralTest, StockpileStateFollowsBothCosts)
{
    struct Case {
        const char* name;
        double mining;
        double rehandling;
        bool checked;
    };
    // The group counts as checked only when both costs are set; either one alone leaves it
    // unchecked.
    const Case cases[] = {
        {"mining cost only", 5, 0, false},
        {"both costs", 5, 2, true},
        {"rehandling cost only", 0, 2, false},
    };
    ConstraintsGeneral g(nullptr, wrapper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenario()->setEconomicSettings(EconomicSettings(0.1, 0, c.rehandling, c.mining));
        // The costs were changed behind the back-end, and changing the set-up mode makes it derive
        // the stockpile state from them again.
        g.changeSetupMode();
        EXPECT_EQ(g.isStockPileGroupChecked(), c.checked);
    }

    EditSignals seen(&g);
    // The last case already left the group unchecked, so this repeats the state. The status is
    // sent all the same, but no edited signal.
    g.stockPileGroup_toggled(false);
    EXPECT_FALSE(g.isStockPileGroupChecked());
    EXPECT_EQ(seen.order, QStringList{"status"});
}

TEST_F(ConstraintsGeneralTest, SetupModeMakesTheDefaultHelpCurrent)
{
    MessageBar* bar = MessageBar::instance();
    // The message bar is one shared instance, so a default text could be left over from an earlier
    // test. Replacing it first proves that the constructor sets it.
    bar->setTooltipText("densityDefault", "something else");
    ConstraintsGeneral g(nullptr, wrapper);
    for (const char* key : {"densityDefault", "densityField", "slopeDefault", "slopeField", "stockPileGroup",
                            "miningCost", "rehandlingStock", "discountRate"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(bar->tooltipText(key), bar->textFor(key, "default"));
        // Guards against a key the bar does not know, for which both texts compared above could be
        // equally empty.
        EXPECT_FALSE(bar->tooltipText(key).isEmpty());
    }
    EXPECT_EQ(bar->tooltipText("stockPileGroup"), "Consider one stockpile for each processing route available.");
}

TEST_F(ConstraintsGeneralTest, ConstructionAttachesNothing)
{
    auto s = scenario();
    // A model attached beforehand would make the same check after construction meaningless.
    ASSERT_TRUE(s->getModelIds().empty());
    ConstraintsGeneral g(nullptr, wrapper);
    EXPECT_TRUE(s->getModelIds().empty()) << "the model is looked up on first use";
    EXPECT_EQ(g.getDensityDefault(), "2.5");
}

TEST_F(ConstraintsGeneralTest, EditsOfAScenarioWithResultsAreRefused)
{
    // The settings have to be in place before the result exists. Both costs are above zero so that
    // the stockpile group starts checked and unchecking it is a real change.
    scenario()->setConfigurationSettings(fx.model, ConfigurationSettings(2.5, fx.density, 45, 0));
    scenario()->setEconomicSettings(EconomicSettings(0.08, 0, 3, 4));
    ConstraintsGeneral g(nullptr, wrapper);
    ASSERT_TRUE(g.isStockPileGroupChecked());
    giveResult();
    ASSERT_TRUE(wrapper->hasResult());

    const QString general = "General settings cannot be changed while this scenario has results.";
    const QString economic = "Economic settings cannot be changed while this scenario has results.";
    struct Case {
        const char* name;
        std::function<void()> edit;
        QString refusal;  // empty: the stored value again, neither refused nor written
    };
    // The first nine cases change something and are refused, the other seven repeat the stored
    // value and pass silently, so the comparison has to come before the results check. In "field
    // and default" the slope of 45 is unchanged and the new field alone is enough for a refusal.
    const Case cases[] = {
        {"density default", [&] { g.densityDefault_textChanged("3"); }, general},
        {"slope default", [&] { g.slopeDefault_textChanged("40"); }, general},
        {"density field", [&] { g.densityField_currentIndexChanged(StaticValues::NONE); }, general},
        {"slope field", [&] { g.slopeField_currentIndexChanged("SLP"); }, general},
        {"field and default", [&] { g.updateSlopeSettings("SLP", "45"); }, general},
        {"discount rate", [&] { g.discountRate_textChanged("10"); }, economic},
        {"mining cost", [&] { g.miningCost_textChanged("5"); }, economic},
        {"rehandling cost", [&] { g.rehandlingStock_textChanged("0"); }, economic},
        {"stockpiles", [&] { g.stockPileGroup_toggled(false); }, economic},
        {"same density default", [&] { g.densityDefault_textChanged("2.5"); }, QString()},
        {"same density field", [&] { g.densityField_currentIndexChanged("DENS"); }, QString()},
        {"same slope field", [&] { g.slopeField_currentIndexChanged(StaticValues::NONE); }, QString()},
        {"same field and default", [&] { g.updateDensitySettings("DENS", "2.5"); }, QString()},
        {"same rate", [&] { g.discountRate_textChanged("8"); }, QString()},
        {"same cost", [&] { g.miningCost_textChanged("4"); }, QString()},
        {"same stockpiles", [&] { g.stockPileGroup_toggled(true); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder and log for each case, so a refusal cannot be credited to the wrong edit.
        EditSignals seen(&g);
        MessageLog log;
        c.edit();
        // Neither signal is sent with results present. That includes updateDensitySettings with
        // unchanged values, which sends a status when there are none.
        EXPECT_TRUE(seen.order.isEmpty()) << seen.order.join(",").toStdString();
        EXPECT_EQ(seen.warnings, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
        // The log line belongs to the general settings only; economic refusals show their warning
        // without it.
        EXPECT_EQ(log.contains("scenario already has result"), c.refusal == general);
    }
    // Checked after all cases: none of the refused edits has left a trace in the stored settings.
    EXPECT_EQ(configuration().densityValue, 2.5);
    EXPECT_EQ(configuration().densityVariableId, fx.density);
    EXPECT_EQ(configuration().slopeValue, 45.0);
    EXPECT_EQ(configuration().slopeVariableId, 0u);
    EXPECT_EQ(economics().discountRate, 0.08);
    EXPECT_EQ(economics().miningCost, 4.0);
    EXPECT_EQ(economics().rehandlingStock, 3.0);
    EXPECT_TRUE(g.isStockPileGroupChecked());
    // The direct call is refused as well and reports it through its return value.
    EXPECT_FALSE(g.updateConfiguration(ConfigurationSettings(), "Error test:"));
}

TEST_F(ConstraintsGeneralTest, AnUnreadableScenarioGivesNeutralValuesAndWarnsThroughTheWrapper)
{
    ConstraintsGeneral g(nullptr, wrapper);
    EXPECT_EQ(g.getDensityDefault(), "2.5");  // the model is known from here on
    // Read failures are announced by the wrapper, not by the back-end's own warningText, so both
    // are watched.
    QSignalSpy warnings(wrapper.data(), &ScenarioWrapper::warning);
    ASSERT_TRUE(oldb::eraseScenario(database->project, oldb::ScenarioKey{fx.tree, fx.scenario}));
    EditSignals seen(&g);

    EXPECT_EQ(g.getDensityDefault(), "");
    EXPECT_EQ(g.getSlopeField(), "");
    EXPECT_FALSE(g.isDensityDefaultValid());
    EXPECT_FALSE(g.isSlopeDefaultValid());
    EXPECT_EQ(g.getDiscountRate(), "");
    EXPECT_EQ(g.getMiningCost(), "");
    EXPECT_FALSE(g.isMiningCostValid());
    EXPECT_EQ(g.getDensityFields(), QStringList{StaticValues::NONE});

    g.densityDefault_textChanged("3");
    g.slopeField_currentIndexChanged(StaticValues::NONE);
    g.updateDensitySettings("DENS", "3");
    g.discountRate_textChanged("9");
    g.miningCost_textChanged("9");
    // An edit that cannot reach the scenario must not be announced as done.
    EXPECT_TRUE(seen.order.isEmpty()) << seen.order.join(",").toStdString();
    EXPECT_TRUE(seen.warnings.isEmpty());

    // The first argument of the signal is the title. Collecting the titles keeps the check
    // independent of the order in which the failures came.
    QStringList titles;
    for (const QList<QVariant>& w : warnings)
        titles << w[0].toString();
    EXPECT_TRUE(titles.contains("Error get configuration: ")) << titles.join("|").toStdString();
    EXPECT_TRUE(titles.contains("Error get economics: ")) << titles.join("|").toStdString();
    EXPECT_LE(warnings.count(), 4) << "a repeated failure is shown once";
}
