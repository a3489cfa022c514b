/*
 * Checks the default density and slope of a model, with their fields, as edited through
 * ConstraintsModel and stored in the project's configuration. The back-end comes from a
 * ModelFileWrapper, which does the writing when hasEdited is sent, so the tests that look at
 * stored values keep that wrapper alive. Typed text changes what the back-end shows and how it is
 * judged at once. It reaches the project only after setActive(true), and only when the default is
 * a valid number.
 */
#include "data/ConstraintsModel.h"

#include "common/StaticValues.h"
#include "data/ModelFileWrapper.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using fixtures::ProjectFixture;
using oldb::Id;

namespace {

class ConstraintsModelTest : public ::testing::Test {
protected:
    ConstraintsModelTest() : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)) {}

    /// The back-end as its model wrapper sets it up.
    QSharedPointer<ModelFileWrapper> wrapper()
    {
        return QSharedPointer<ModelFileWrapper>::create(nullptr, database, fx.model);
    }
    oldb::ConfigurationSettings stored() { return database->project->getConfigurationSettings(fx.model); }

    // Declared before the database, which is opened from its path and given the address of cancel.
    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
};

// Counts both signals of one back-end; clear() starts a new count between the steps of a test.
struct Spies {
    explicit Spies(ConstraintsModel* m) : status(m, &ConstraintsModel::statusChanged), edited(m, &ConstraintsModel::hasEdited) {}
    void clear()
    {
        status.clear();
        edited.clear();
    }
    QSignalSpy status;
    QSignalSpy edited;
};

}  // namespace

TEST_F(ConstraintsModelTest, ShowsTheStoredConfiguration)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();
    EXPECT_EQ(m->getDensityField(), StaticValues::NONE);
    EXPECT_EQ(m->getDensityDefault(), "2.5");
    EXPECT_EQ(m->getSlopeField(), StaticValues::NONE);
    EXPECT_EQ(m->getSlopeDefault(), "45");
    EXPECT_TRUE(m->isValid());

    database->project->setConfigurationSettings(fx.model, oldb::ConfigurationSettings(1.0 / 3.0, fx.density, 50, fx.slope));
    // A second wrapper is made after the change, so its back-end starts from the new
    // configuration. The wrapper itself is temporary, and the getters below work on configured
    // alone.
    auto configured = wrapper()->getConstraintsModel();
    EXPECT_EQ(configured->getDensityField(), "DENS");
    EXPECT_EQ(configured->getDensityDefault(), "0.333333");
    EXPECT_EQ(configured->getSlopeField(), "SLP");
    EXPECT_EQ(configured->getSlopeDefault(), "50");
}

TEST_F(ConstraintsModelTest, JudgesTheDefaults)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();
    struct Case {
        const char* text;
        bool densityValid;
        bool slopeValid;
    };
    // The density limit of 10 is included but the slope limit of 90 is not: 89.9 passes and 90
    // fails. The scenario's back-end accepts a slope of 90 and rejects "abc", so the two checks
    // are not interchangeable.
    const Case cases[] = {
        {"10", true, true},     {"10.01", false, true}, {"0", false, false},   {"-1", false, false},
        {"", false, false},     {"89.9", false, true},  {"90", false, false},   {"2.5", true, true},
        {"abc", true, true},  // not a number: accepted here, never written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m->densityDefault_textChanged(c.text);
        m->slopeDefault_textChanged(c.text);
        EXPECT_EQ(m->isDensityDefaultValid(), c.densityValid);
        EXPECT_EQ(m->isSlopeDefaultValid(), c.slopeValid);
        EXPECT_EQ(m->isValid(), c.densityValid && c.slopeValid);
    }
}

TEST_F(ConstraintsModelTest, SignalsFollowChanges)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();
    Spies spies(m.data());

    m->densityDefault_textChanged("2.5");  // the same text
    EXPECT_EQ(spies.edited.count() + spies.status.count(), 0);

    m->densityDefault_textChanged("11");
    EXPECT_EQ(spies.edited.count(), 1);
    EXPECT_EQ(spies.status.count(), 1);
    spies.clear();
    // 11 already lies above the limit of 10, so 12 is another edit but no change of validity, and
    // no status follows.
    m->densityDefault_textChanged("12");  // invalid to invalid
    EXPECT_EQ(spies.edited.count(), 1);
    EXPECT_EQ(spies.status.count(), 0);

    spies.clear();
    m->setDensity("DENS", "400", false);
    // The 400 lies outside the valid range and comes back as an empty text, which is judged
    // invalid once it passes through the slot.
    EXPECT_EQ(m->getDensityDefault(), "");
    EXPECT_EQ(m->getDensityField(), "DENS");
    m->densityDefault_textChanged(m->getDensityDefault());
    EXPECT_FALSE(m->isDensityDefaultValid());

    m->setDensity("NOT A CHOICE", "3", false);
    EXPECT_EQ(m->getDensityField(), StaticValues::NONE);
}

TEST_F(ConstraintsModelTest, FieldChoicesWhileNoEditorIsVisible)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();
    Spies spies(m.data());

    m->densityField_currentIndexChanged("DENS");
    // While the back-end is inactive, an ordinary choice is taken over without a signal.
    EXPECT_EQ(spies.edited.count() + spies.status.count(), 0);
    // An empty choice is announced even while inactive.
    m->densityField_currentIndexChanged("");
    EXPECT_EQ(spies.status.count(), 1);
    EXPECT_EQ(spies.edited.count(), 1);

    spies.clear();
    m->slopeField_currentIndexChanged("SLP");
    m->slopeField_currentIndexChanged("");  // density is "<none>"
    EXPECT_EQ(spies.edited.count() + spies.status.count(), 0);

    m->densityField_currentIndexChanged("DENS");
    m->slopeField_currentIndexChanged("SLP");
    spies.clear();
    m->slopeField_currentIndexChanged("");
    EXPECT_EQ(spies.edited.count(), 1);
    EXPECT_EQ(spies.status.count(), 1);

    m->setActive(true);
    spies.clear();
    m->slopeField_currentIndexChanged("SLP");
    // Once active, the same kind of choice that was silent at the start counts as an edit.
    EXPECT_EQ(spies.edited.count(), 1);
}

TEST_F(ConstraintsModelTest, WritesOnlyWhileActiveAndOnlyValidDefaults)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();

    m->densityDefault_textChanged("3");
    EXPECT_EQ(stored().densityValue, 2.5) << "no editor visible: nothing written";

    m->setActive(true);
    m->densityField_currentIndexChanged("DENS");  // hasEdited -> the wrapper writes
    m->densityDefault_textChanged("3");
    m->slopeDefault_textChanged("40");
    EXPECT_EQ(stored().densityVariableId, fx.density);
    EXPECT_EQ(stored().densityValue, 3.0);
    EXPECT_EQ(stored().slopeValue, 40.0);
    // Writing the density field and both defaults leaves the slope field unset.
    EXPECT_EQ(stored().slopeVariableId, 0u);

    // Invalid defaults are shown as typed but never stored.
    m->densityDefault_textChanged("11");
    m->slopeDefault_textChanged("90");
    m->densityDefault_textChanged("abc");
    // The last valid values remain: 11 and 90 are out of range, and "abc" passes the validity
    // check but is no number to store.
    EXPECT_EQ(stored().densityValue, 3.0);
    EXPECT_EQ(stored().slopeValue, 40.0);
    EXPECT_FALSE(m->isSlopeDefaultValid());

    // The configuration reaches the file through the model's push.
    database.reset();
    w.reset();
    m.reset();
    // The project is read from its path after the three handles are dropped, so the field found
    // here must have reached the file.
    auto reopened = oldb::readProject(fx.path);
    EXPECT_EQ(reopened->getConfigurationSettings(fx.model).densityVariableId, fx.density);
}

TEST_F(ConstraintsModelTest, AFieldRenamedSinceTheLastReloadIsNotWritten)
{
    auto w = wrapper();
    auto m = w->getConstraintsModel();
    m->setActive(true);
    m->densityField_currentIndexChanged("DENS");
    // The field has to be stored first, otherwise the 0 at the end could simply mean that it was
    // never written.
    ASSERT_EQ(stored().densityVariableId, fx.density);

    auto field = database->project->getModel(fx.model)->getVariable(fx.density);
    oldb::VariableSettings settings = field->getSettings();
    settings.name = "RHO";
    // Renames the variable in the project directly, so the back-end still holds the name "DENS".
    field->setSettings(settings);
    m->writeConfiguration();
    // No variable is called "DENS" any more, so the lookup by name yields 0 and replaces the old
    // id.
    EXPECT_EQ(stored().densityVariableId, 0u);
}
