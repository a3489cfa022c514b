/*
 * Checks the wrapper that presents one model of a project: its queries, its edits to fields and
 * surfaces, the signals those edits raise, and the density and slope lists that follow them. The
 * fixture's tests open a project through oldbWrapper and look at it through a ModelFileWrapper.
 * Some edits and checks go straight to database->project instead, because the wrapper works on
 * that same project and the stored form can differ from the shown one. Signal spies are created
 * before the edit they count, since a spy records only what is emitted after it exists.
 */
#include "data/ModelFileWrapper.h"

#include "common/StaticValues.h"
#include "data/ConstraintsModel.h"
#include "data/oldbWrapper.h"

#include "testsupport/fixtures/ProjectFixture.h"

#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using fixtures::ProjectFixture;
using oldb::Id;

namespace {

// GoogleTest builds a new object of this class for each test, so the fixture, the database and the
// wrapper are set up afresh and no test may rely on ids from another.
class ModelFileWrapperTest : public ::testing::Test {
protected:
    ModelFileWrapperTest()
        : database(new oldbWrapper(nullptr, fx.qpath(), &cancel, true)), model(nullptr, database, fx.model)
    {
    }

    // Expressions are stored with field ids in brackets: id 7 gives "[7]". Tests build their input
    // this way because ids are only known once the fixture has run.
    QString idRef(Id id) const { return QStringLiteral("[%1]").arg(id); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The database takes the path from fx and the address of cancel, and the model takes
    // the database, so each must stay below what it uses.
    ProjectFixture fx;
    bool cancel = false;
    QSharedPointer<oldbWrapper> database;
    ModelFileWrapper model;
};

}  // namespace

TEST_F(ModelFileWrapperTest, AnswersGridAndFieldQueries)
{
    EXPECT_EQ(model.getModelId(), fx.model);
    EXPECT_EQ(model.getName(), "Blocks");
    EXPECT_EQ(model.getSizeX(), 4u);
    EXPECT_EQ(model.getSizeY(), 3u);
    EXPECT_EQ(model.getSizeZ(), 2u);
    EXPECT_EQ(model.getSpacingZ(), 10.0);
    EXPECT_EQ(model.getOriginY(), 200.0);
    EXPECT_EQ(model.getAzimuth(), 0.0);

    // Id 0 stands for "no such field", which is why a failed lookup by name is compared with 0
    // here and in later tests.
    EXPECT_EQ(model.getVariableId("AU"), fx.grade);
    EXPECT_EQ(model.getVariableId("au"), 0u) << "names are compared with their case";
    EXPECT_EQ(model.getVariableName(fx.slope), "SLP");
    EXPECT_EQ(model.getVariableName(999), "");
    EXPECT_EQ(model.getVariableUnit(999), oldb::VariableUnit::UNDEFINED);
    EXPECT_EQ(model.getColumnCount(fx.grade), 1u);
    EXPECT_EQ(model.getColumnCount(999), 0u);
    EXPECT_EQ(model.countVariablesOfType(oldb::VariableType::DENSITY), 1);
    EXPECT_EQ(model.getVariableCount(), 5);  // with "isValid"
    // 99 lies outside the named enumerators, so this covers the fallback for a value the name
    // tables do not know.
    EXPECT_EQ(getVariableTypeName(oldb::VariableType(99)), "Unknown");
    EXPECT_EQ(getVariableUnitName(oldb::VariableUnit(99)), "Unknown");

    const auto types = ModelFileWrapper::getVariableTypes();
    // Has to stop the test on a wrong size, because the fixed indices 10 and 11 below would
    // otherwise read past the end.
    ASSERT_EQ(types.size(), 12);
    EXPECT_EQ(types.front(), oldb::VariableType::X);
    EXPECT_EQ(types[10], oldb::VariableType::OTHER);
    EXPECT_EQ(types[11], oldb::VariableType::SKIP);
}

TEST_F(ModelFileWrapperTest, LeavesOutOnlyAFieldNamedExactlyIsValid)
{
    auto project = database->project;
    using oldb::testing::doubleField;
    // Both fields are created in the project directly, past the wrapper, so the expected list also
    // shows that the wrapper picks up fields it did not create itself.
    oldb::createVariable(project, fx.model, doubleField("IsValid", oldb::VariableType::OTHER, fx.constant(1)));
    oldb::createVariable(project, fx.model, doubleField("ISVALID", oldb::VariableType::OTHER, fx.constant(1)));
    EXPECT_EQ(model.getVariableNames(oldb::VariableType::OTHER), QStringList{"ISVALID"});
}

TEST_F(ModelFileWrapperTest, ShowsExpressionsWithNames)
{
    struct Case {
        QString stored;
        QString shown;
    };
    // Only a bracketed number that matches a field is replaced: the unknown 9999 and the 0 stay as
    // written, and so does a name already in brackets. In the fourth case 4294967296 is 2 to the
    // power 32, so adding it to the grade's id leaves the low 32 bits equal to that id.
    const Case cases[] = {
        {idRef(fx.grade) + " * 2 + [9999]", "[AU] * 2 + [9999]"},
        {"[AU] + [0]", "[AU] + [0]"},
        {idRef(fx.grade) + "+" + idRef(fx.value), "[AU]+[VAL]"},
        {"[" + QString::number(4294967296ull + fx.grade) + "]", "[AU]"},  // low 32 bits
        {"no references", "no references"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(model.replaceIdsByNames(c.stored), c.shown) << c.stored.toStdString();
}

TEST_F(ModelFileWrapperTest, FindsTheErrorPosition)
{
    // The number in the leading brackets wins over the later [3]. Text without a bracketed number
    // gives -1, which cannot be mistaken for a position.
    EXPECT_EQ(ModelFileWrapper::parseErrorIndex("[12] unknown, later [3]"), 12);
    EXPECT_EQ(ModelFileWrapper::parseErrorIndex("no position [x]"), -1);
    EXPECT_EQ(ModelFileWrapper::parseErrorIndex(""), -1);
}

TEST_F(ModelFileWrapperTest, CreatesFieldsFromExpressions)
{
    QSignalSpy updated(&model, &ModelFileWrapper::updatedColumn);
    QSignalSpy progress(&model, &ModelFileWrapper::setProgress);

    const ErrorCalculator ok =
        model.createVariable("AU2", oldb::VariableType::AVERAGE, idRef(fx.grade) + " * 2");
    EXPECT_EQ(ok.status, ErrorCalculator::Success);
    EXPECT_TRUE(ok.message.isEmpty());
    EXPECT_EQ(updated.count(), 1);
    const Id created = model.getVariableId("AU2");
    // Stops here on a failed creation, because the lookups below need a real id.
    ASSERT_NE(created, 0u);
    EXPECT_EQ(model.getExpression(created), "[AU] * 2");
    for (const QList<QVariant>& p : progress)
        EXPECT_LE(p[0].toDouble(), 1.0) << "progress is a fraction";

    // The stored expression keeps the id although getExpression shows the name, so the two checks
    // together pin down both forms.
    EXPECT_EQ(database->project->getModel(fx.model)->getVariable(created)->getInfo().expression,
              idRef(fx.grade).toStdString() + " * 2");

    // Cleared so that the count below belongs to the failing call alone.
    updated.clear();
    const ErrorCalculator bad = model.createVariable("B", oldb::VariableType::AVERAGE, idRef(fx.grade) + " * * 2");
    // For a syntax error the status is itself the position, from 0 up, and must agree with the
    // number at the start of the message. A rejected expression leaves neither a field nor a
    // signal behind.
    EXPECT_GE(bad.status, 0);
    EXPECT_FALSE(bad.message.isEmpty());
    EXPECT_EQ(bad.status, ModelFileWrapper::parseErrorIndex(bad.message));
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(model.getVariableId("B"), 0u);
}

TEST_F(ModelFileWrapperTest, PreviewsOneBlock)
{
    // Cell (1, 0, 0) is the second cell: grade 1.0.
    const ErrorCalculator ok = model.previewExpression({115, 205, 305}, idRef(fx.grade) + " + 0.5");
    // The block's grade of 1.0 plus 0.5 gives 1.5.
    EXPECT_EQ(ok.status, ErrorCalculator::Success);
    EXPECT_DOUBLE_EQ(ok.value, 1.5);

    const ErrorCalculator bad = model.previewExpression({115, 205, 305}, idRef(fx.grade) + " +");
    EXPECT_NE(bad.status, ErrorCalculator::Success);
    EXPECT_FALSE(bad.message.isEmpty());
}

TEST_F(ModelFileWrapperTest, RemovalsAnnounceThemselves)
{
    QSignalSpy updated(&model, &ModelFileWrapper::updatedColumn);
    QSignalSpy removed(&model, &ModelFileWrapper::surfaceRemoved);

    EXPECT_TRUE(model.removeVariable(fx.grade));
    EXPECT_EQ(updated.count(), 2) << "its own signal and the database's erase announcement";
    EXPECT_FALSE(model.hasVariable(fx.grade));

    // Erasing an unknown id reports false and must not emit, or listeners would react to a removal
    // that never happened.
    EXPECT_FALSE(model.eraseSurface(999));
    EXPECT_EQ(removed.count(), 0);
    const Id surface =
        oldb::createSurface(database->project, fx.model, oldb::createTemporarySurface("topo", 12, 320.0));
    // Without this check, the final hasSurface could be false merely because the surface was never
    // there.
    ASSERT_TRUE(model.hasSurface(surface));
    EXPECT_TRUE(model.eraseSurface(surface));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(model.hasSurface(surface));
}

TEST_F(ModelFileWrapperTest, UnitChangesStayInMemoryUntilPushed)
{
    model.setVariableUnit(fx.grade, oldb::VariableUnit::PPM);
    EXPECT_EQ(model.getVariableUnit(fx.grade), oldb::VariableUnit::PPM);
    model.setVariableUnit(999, oldb::VariableUnit::PPM);  // ignored
}

TEST_F(ModelFileWrapperTest, OffersTheModelsDensityAndSlopeFields)
{
    // This handle is kept across the removal below, so the last check shows that the update
    // changes the existing object and does not replace it.
    auto defaults = model.getConstraintsModel();
    EXPECT_EQ(defaults->getSlopeFields(), (QStringList{StaticValues::NONE, "SLP"}));
    EXPECT_EQ(defaults->getDensityFields(), (QStringList{StaticValues::NONE, "DENS"}));

    ASSERT_TRUE(model.removeVariable(fx.slope));
    EXPECT_TRUE(model.updateConstraintsModel());
    EXPECT_EQ(defaults->getSlopeFields(), QStringList{StaticValues::NONE});
}

namespace {

/// The fixture again, for mends of faults once seen.
class ModelFileWrapperRegression : public ModelFileWrapperTest {};

}  // namespace

TEST_F(ModelFileWrapperRegression, DensityAndSlopeChoicesFollowAddedAndRemovedFields)
{
    auto defaults = model.getConstraintsModel();
    // Attached before the job starts, so that an early refresh is counted too.
    QSignalSpy refreshed(defaults.data(), &ConstraintsModel::updateFields);

    // Added on a pool thread, as the field calculator adds them: the lists follow once
    // the GUI thread has the announcement.
    QFuture<ErrorCalculator> density = QtConcurrent::run(
        [&] { return model.createVariable("DENS2", oldb::VariableType::DENSITY, idRef(fx.density) + " * 1.1"); });
    // Blocks this thread without running its event loop, so a queued announcement is still
    // undelivered afterwards. It also keeps the locals captured by reference alive until the job
    // has ended.
    density.waitForFinished();
    ASSERT_EQ(density.result().status, ErrorCalculator::Success) << density.result().message.toStdString();
    // The count is tested first because wait() only reports an emission that arrives during the
    // wait; for one already recorded it would run into the 5 second limit. While waiting it runs
    // the event loop that delivers the announcement.
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(5000)) << "the editors are told";
    EXPECT_TRUE(defaults->getDensityFields().contains("DENS2"));

    // Created on the test's own thread this time, so the list is expected to be up to date on
    // return, with no wait.
    ASSERT_EQ(model.createVariable("SLP2", oldb::VariableType::SLOPE, "40").status, ErrorCalculator::Success);
    EXPECT_TRUE(defaults->getSlopeFields().contains("SLP2"));

    ASSERT_TRUE(model.removeVariable(fx.slope));
    EXPECT_EQ(defaults->getSlopeFields(), (QStringList{StaticValues::NONE, "SLP2"}));
    EXPECT_TRUE(defaults->getDensityFields().contains("DENS")) << "the other list keeps its fields";
}

TEST_F(ModelFileWrapperRegression, AWholeNumberTypeAsksBeforeRoundingWhatItComputes)
{
    // VAL is 10 times the block's index: a quarter of it has decimals from block 1 on.
    const QString quarter = idRef(fx.value) + " / 4";
    const QString doubled = idRef(fx.value) + " * 2";
    struct Case {
        const char* name;
        oldb::VariableType type;
        QString expression;
        bool hasAnswer;  ///< a caller that can be asked
        bool answer;
        bool asked;
        bool stored;
        oldb::DataType storedType;
        double block1;  ///< the stored value of block 1
    };
    // Together the rows show that the question depends on both type and values: OTHER and SKIP ask
    // only if a result has decimals, while AVERAGE stores 2.5 as it is. Rows that store nothing
    // leave storedType and block1 at placeholders that are not read.
    const Case cases[] = {
        {"Other with decimals, declined", oldb::VariableType::OTHER, quarter, true, false, true, false, {}, 0},
        {"Other with decimals, rounding accepted", oldb::VariableType::OTHER, quarter, true, true, true, true,
         oldb::DataType::INT, 3},
        {"Other with decimals and no one to ask", oldb::VariableType::OTHER, quarter, false, false, false, false, {}, 0},
        {"Other with whole numbers", oldb::VariableType::OTHER, doubled, true, false, false, true, oldb::DataType::INT,
         20},
        {"Skip with decimals, declined", oldb::VariableType::SKIP, quarter, true, false, true, false, {}, 0},
        {"Average keeps decimals", oldb::VariableType::AVERAGE, quarter, true, false, false, true,
         oldb::DataType::DOUBLE, 2.5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model and stored fields remain in it, so each needs its own name, F1
        // to F6.
        const QString name = QStringLiteral("F%1").arg(++n);
        std::vector<WholeNumberChange> questions;
        std::function<bool(const WholeNumberChange&)> ask;
        // Otherwise ask stays an empty std::function, which stands for a caller that cannot be
        // asked; decimals are then declined without a question.
        if (c.hasAnswer)
            ask = [&](const WholeNumberChange& change) {
                questions.push_back(change);
                return c.answer;
            };
        const ErrorCalculator result = model.createVariable(name, c.type, c.expression, {}, ask);

        // Block 0 gives 0 and block 1 gives 10 / 4 = 2.5, so block 1 is the first with decimals.
        // Block 3 would give 7.5, yet only one question is expected for the whole field. The check
        // must stop the test, as questions[0] is read next.
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(questions[0].block, 1u);
            EXPECT_DOUBLE_EQ(questions[0].computed, 2.5);
            EXPECT_EQ(questions[0].stored, 3) << "half away from zero, as the database rounds";
            EXPECT_DOUBLE_EQ(questions[0].centroid.x, 115.0);
            EXPECT_DOUBLE_EQ(questions[0].centroid.y, 205.0);
            EXPECT_DOUBLE_EQ(questions[0].centroid.z, 305.0);
        }
        const Id id = model.getVariableId(name);
        if (!c.stored) {
            // A refusal and the lack of anyone to ask end in the same status.
            EXPECT_EQ(result.status, ErrorCalculator::Declined);
            EXPECT_EQ(id, 0u) << "nothing stored";
            continue;
        }
        EXPECT_EQ(result.status, ErrorCalculator::Success) << result.message.toStdString();
        ASSERT_NE(id, 0u);
        auto stored = database->project->getModel(fx.model)->getVariable(id);
        EXPECT_EQ(stored->getInfo().dataType, c.storedType);
        EXPECT_EQ(stored->getInfo().type, c.type);
        const oldb::Data value = stored->readColumn(0)->getData(1);
        // std::get throws if the variant holds another type, so the alternative is chosen by the
        // expected data type. The accepted quarter is read as 3, the doubled value as 10 * 2 = 20.
        const double block1 = c.storedType == oldb::DataType::INT ? double(std::get<int32_t>(value))
                                                                  : std::get<double>(value);
        EXPECT_DOUBLE_EQ(block1, c.block1);
    }
}

TEST_F(ModelFileWrapperTest, AMissingModelAnswersNeutralValues)
{
    // No model has id 999, yet the wrapper can be built and queried: names come back empty, sizes
    // 0 and lists empty.
    ModelFileWrapper missing(nullptr, database, 999);
    EXPECT_EQ(missing.getName(), "");
    EXPECT_EQ(missing.getSizeX(), 0u);
    EXPECT_TRUE(missing.getVariableIds().empty());
    EXPECT_EQ(missing.getVariableName(1), "");
    // The expression "1" has no syntax error to point at, hence the status without a position.
    const ErrorCalculator failed = missing.createVariable("X", oldb::VariableType::OTHER, "1");
    EXPECT_EQ(failed.status, ErrorCalculator::FailureWithoutPosition);
    EXPECT_FALSE(failed.message.isEmpty());
    // Even without a model the constraints object exists and can be dereferenced.
    EXPECT_EQ(missing.getConstraintsModel()->getDensityField(), StaticValues::NONE);
}

TEST(ColumnDataToVariant, ReadsCellsAndGivesInvalidOnFailure)
{
    auto column = oldb::createColumn(std::vector<double>{1.5, 2.5});
    EXPECT_EQ(columnDataToVariant(column, 1).toDouble(), 2.5);
    // Row 7 is beyond the two values, and the failure shows as an invalid QVariant, which a caller
    // can tell apart from a real 0.
    EXPECT_FALSE(columnDataToVariant(column, 7).isValid());
    const QVariant count = columnDataToVariant(oldb::createColumn(std::vector<int32_t>{4, 7}), 1);
    // The type is checked as well as the value, since toInt() would also convert a double or a
    // numeric string.
    EXPECT_EQ(count.userType(), QMetaType::Int);
    EXPECT_EQ(count.toInt(), 7);
    // A text cell is its text, not a placeholder.
    const QVariant rock = columnDataToVariant(oldb::createColumn(std::vector<std::string>{"ore", "wäste"}), 1);
    EXPECT_EQ(rock.userType(), QMetaType::QString);
    EXPECT_EQ(rock.toString(), QString::fromUtf8("wäste"));
}
