#pragma once
// The access object of one block model: grid and field queries, fields defined by
// expressions, removal of fields and surfaces, and the model's density and slope
// defaults.

#include "oldb/oldb.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConstraintsModel;
class SurfaceView;
class VtkVolume;
class oldbWrapper;

/// What a block object (a 3-D volume of one column) is read from: column 0 of a model
/// field, or an integer result column whose blocks count only where the mined-block field
/// is not 0. Plain values: a pool thread may read from it.
struct BlockSource {
    std::shared_ptr<oldb::IModel> model;
    oldb::Id valuesId = 0;  ///< the field, or the result column's field
    oldb::Id minedId = 0;   ///< the mined-block field of a result column; 0 for a model field
    QString name;           ///< a result column's name; a field's is read with its field
    bool isValid() const { return model && valuesId != 0; }
};

/// One column's values laid out on the model's grid, one per cell in VTK's order (x
/// fastest, then y, then z), NaN where no block counts: what a read hands from its thread
/// to the GUI thread, which builds the volume.
struct BlockValues {
    enum class Outcome { Read, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    QString failure;  ///< the database's text when Failed
    oldb::GridInfo grid;
    std::vector<double> values;
    double minimum = 0.0, maximum = 0.0;  ///< NaN when nothing counts (model fields)
    bool isInteger = false;
    bool startAboveMinimum = false;  ///< model fields start their filter above the minimum
};

/// Outcome of an expression operation.
struct ErrorCalculator {
    static constexpr int Success = -3;
    static constexpr int FailureWithoutPosition = -2;
    /// Nothing stored: the planner would not have the computed values rounded.
    static constexpr int Declined = -4;

    QString message;        ///< empty on success
    int status = Success;   ///< -3 success, -2 failure without position, -4 declined, >= 0 failure at that position
    double value = 0.0;     ///< the previewed value (previewExpression only)
};
Q_DECLARE_METATYPE(ErrorCalculator)

/// The first valid block whose computed value a whole-number field would store as
/// another value (the database rounds half away from zero and keeps 0 for what no
/// integer holds).
struct WholeNumberChange {
    size_t block = 0;           ///< index in the grid
    oldb::Vector3d centroid{};  ///< metres
    double computed = 0.0;
    int32_t stored = 0;
};

/// Queries never throw: a failure of the database gives the neutral value (0, empty,
/// UNDEFINED) and is reported once through the project wrapper's warning. Grid values
/// are read once per wrapper: a model's grid never changes. Lives on the GUI thread;
/// createVariable and removeVariable may run as pool jobs, and the static readBlocks on
/// any thread. The 3-D caches take no lock: only the GUI thread touches them.
class ModelFileWrapper : public QObject {
    Q_OBJECT
public:
    ModelFileWrapper(QObject* parent, QSharedPointer<oldbWrapper> database, oldb::Id modelId);
    ~ModelFileWrapper() override;

    QString getProjectPath() const;
    /// The block model itself (its grid, its fields); null without a database.
    std::shared_ptr<oldb::IModel> model() const { return model_; }
    oldb::Id getModelId();
    QString getName();
    QSharedPointer<ConstraintsModel> getConstraintsModel() const;

    double getAzimuth();
    oldb::Vector3d getSpacings();
    double getSpacingX();
    double getSpacingY();
    double getSpacingZ();
    oldb::Vector3d getOrigins();
    double getOriginX();
    double getOriginY();
    double getOriginZ();
    oldb::Vector3s getSizes();
    size_t getSizeX();
    size_t getSizeY();
    size_t getSizeZ();

    std::shared_ptr<oldb::IVariable> getVariable(oldb::Id id);
    bool hasVariable(oldb::Id id);
    std::vector<oldb::Id> getVariableIds();
    int getVariableCount();
    int countVariablesOfType(oldb::VariableType type);
    QString getVariableName(oldb::Id id);
    /// First field named exactly so (case-sensitive); 0 when none.
    oldb::Id getVariableId(const QString& name);
    oldb::VariableUnit getVariableUnit(oldb::Id id);
    uint64_t getColumnCount(oldb::Id id);
    /// The stored expression with field ids shown as their names.
    QString getExpression(oldb::Id id);
    /// Names of the fields of that kind, leaving out one named exactly "IsValid".
    QStringList getVariableNames(oldb::VariableType type);
    /// The twelve kinds in the order lists show them.
    static QList<oldb::VariableType> getVariableTypes();
    bool hasSurface(oldb::Id surfaceId);

    /// "[3] * 2" -> "[Au] * 2" where field 3 is Au; unknown ids stay as they are.
    QString replaceIdsByNames(const QString& expression);
    /// The number of the first "[n]" in a failure text; -1 when none.
    static int parseErrorIndex(const QString& message);

    /// Sets the unit in memory; the next push of the model stores it.
    void setVariableUnit(oldb::Id id, oldb::VariableUnit unit);
    /// Evaluates the expression into a new field and stores it. Safe on a pool thread;
    /// `aborted`, asked from that thread, cancels the evaluation when it returns true.
    /// Where the type stores whole numbers (Other, Skip, Predefined destinations) and a
    /// valid block computes another value, `storeWholeNumbers` is asked, from that
    /// thread, with the first such block; without it, or when it answers false, nothing
    /// is stored and the result is Declined.
    ErrorCalculator createVariable(const QString& name, oldb::VariableType type, const QString& expression,
                                   std::function<bool()> aborted = {},
                                   std::function<bool(const WholeNumberChange&)> storeWholeNumbers = {});
    ErrorCalculator previewExpression(const oldb::Vector3d& position, const QString& expression);
    bool removeVariable(oldb::Id variableId);
    bool eraseSurface(oldb::Id surfaceId);

    /// Offers the model's DENSITY and SLOPE fields to the defaults' back-end and
    /// re-applies its field and default; false without a back-end.
    bool updateConstraintsModel();
    void refreshFieldLists();

    // ---- 3-D objects of the model's columns and surfaces (ModelColumnActors.cpp,
    // ModelSurfaceViews.cpp). GUI thread, but for readBlocks. A build that cannot read the
    // database emits finishReading all the same, warns and gives a null object.

    /// The cached volume of column 0 of the field, read and built on the calling (GUI)
    /// thread on first request, with the read's signals.
    QSharedPointer<VtkVolume> getColumnActor(oldb::Id variableId);
    void clearColumnActors();
    /// The cached volume of the field; null when none was built yet.
    QSharedPointer<VtkVolume> cachedColumnActor(oldb::Id variableId) const;
    /// Where the volume of a field is read from.
    BlockSource fieldSource(oldb::Id variableId) const;
    /// Reads a block object's values from the database alone, touching no wrapper and no
    /// cache, so any thread may call it. Reports "Creating 3D object from column <name>"
    /// and the share of rows read (0..1) through `callbacks` (may be null) and stops,
    /// Cancelled, at the first row after `aborted` answers true.
    static BlockValues readBlocks(const BlockSource& source, const oldb::ProgressCallbacks* callbacks);
    /// The volume of values read; null unless they were read.
    static QSharedPointer<VtkVolume> buildVolume(const BlockValues& read);
    /// The cached volume of the field, or one built from `read` and cached; a failed read
    /// warns and gives null, a cancelled one gives null.
    QSharedPointer<VtkVolume> keepColumnActor(oldb::Id variableId, const BlockValues& read);
    /// A new volume of column 0 of a model field; not cached.
    QSharedPointer<VtkVolume> createColumnActor(oldb::Id variableId);
    /// A new volume of an integer result column in which only the blocks whose mined
    /// value is not 0 count; not cached.
    QSharedPointer<VtkVolume> createColumnActor(const QString& name, std::shared_ptr<oldb::IColumn> values,
                                                std::shared_ptr<oldb::IColumn> mined);
    /// Null when the model has no such surface; otherwise the cached or a new view.
    QSharedPointer<SurfaceView> getSurfaceView(oldb::Id surfaceId);
    /// The cached view of the surface, whatever the numbers; a new one takes them (a
    /// negative count or index: placed after the views made so far).
    QSharedPointer<SurfaceView> makeSurfaceView(oldb::Id surfaceId, int colorCount, int index);
    /// Views others still hold live on.
    void clearSurfaceViews();
    // ---- end of 3-D objects

public slots:
    /// Writes the density and slope configuration.
    void updateGeneral();
    /// Announces that fields changed in the database.
    void updateOLDB();

signals:
    void startReading();
    void finishReading();
    /// Completed share, 0..1.
    void setProgress(double value);
    void setInfo(QString text);
    /// Fields were added, removed or shown differently; may come from a pool job's
    /// thread. The density and slope choices of the back-end follow it.
    void updatedColumn();
    /// createVariable ended, with or without a new field, on the thread it ran on: its
    /// `setProgress` and `setInfo` reports are over, as a read's are at `finishReading`.
    void creationFinished();
    void surfaceRemoved();

private:
    const oldb::GridInfo& grid();
    /// The first valid block whose computed decimal a whole-number field would store
    /// otherwise. Throws when the model cannot be read.
    std::optional<WholeNumberChange> firstWholeNumberChange(const double* values, size_t size);
    /// The computed decimals as the whole-number field `info` stores them.
    static std::shared_ptr<oldb::IVariable> asWholeNumbers(oldb::VariableInfo info, const double* values, size_t size);
    std::optional<oldb::VariableInfo> variableInfo(oldb::Id id);
    void reportFailure(const QString& title);

    oldb::Id modelId_;
    QSharedPointer<oldbWrapper> database_;
    std::shared_ptr<oldb::IModel> model_;
    QSharedPointer<ConstraintsModel> constraintsModel_;
    std::optional<oldb::GridInfo> grid_;

    // ---- 3-D caches
    void reportReadFailure(const QString& text);
    QMap<oldb::Id, QSharedPointer<VtkVolume>> columnActors_;
    QMap<oldb::Id, QSharedPointer<SurfaceView>> surfaceViews_;
    // ---- end of 3-D caches
};

/// Display texts of the enumerations; "Unknown" for a value the tables lack.
QString getVariableUnitName(oldb::VariableUnit unit);
QString getVariableTypeName(oldb::VariableType type);
/// One cell as a Qt value; invalid when the read fails.
QVariant columnDataToVariant(std::shared_ptr<oldb::IColumn> column, uint64_t index);

using SharedModel = QSharedPointer<ModelFileWrapper>;
Q_DECLARE_METATYPE(SharedModel)
