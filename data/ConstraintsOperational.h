#pragma once
// Back-end of a scenario's operational constraints for one block model: per period
// range the minimum mining width (MW), mining length (ML) and bottom width (BW), the
// maximum vertical rate of advance (VR), and the surfaces that force or restrict mining.

#include "data/FailureText.h"
#include "data/ModelFileWrapper.h"
#include "oldb/oldb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <optional>

class PeriodRows;
class ScenarioWrapper;

/// Rows are the scenario's ranges (a scenario without one shows one open range, stored
/// by the first write); columns MW, ML, BW, VR, force and restrict surface. Every call
/// reads the scenario anew.
///
/// Writes keep ML at least MW and store a surface only when the model holds it and the
/// scenario has it (else 0). A value equal to the stored one writes nothing; a change of
/// a scenario with results is refused with `warningText`. A failed read gives the
/// neutral value (0 rows, minus infinity, 0, empty text, false) and a failed write
/// nothing; both are reported with `warningText` (a read once until another failure
/// comes). GUI thread only.
class ConstraintsOperational : public QObject {
    Q_OBJECT
public:
    enum Column { MiningWidth = 0, MiningLength = 1, BottomWidth = 2, VerticalAdvance = 3, ForceMining = 4,
                  RestrictMining = 5 };

    /// `modelFile` and `scenario` are never null; a parent that is the scenario state
    /// lends its ranges back-end to store a first range.
    ConstraintsOperational(QObject* parent, SharedModel modelFile, QSharedPointer<ScenarioWrapper> scenario);

    int rowCount();
    /// "MW", "ML", "BW", "VR", "Force mining", "Restrict mining"; empty elsewhere.
    QString headerText(int column) const;
    /// "Geometric constraint (m)" over columns 0 to 3, "Surface mining limits" over 4, 5.
    QString headerGroup(int column) const;
    /// Read-only (33) while the scenario has results unless `ignoreLock`, else 35.
    Qt::ItemFlags flags(int row, int column, bool ignoreLock);
    /// Columns 0 to 3; minus infinity elsewhere.
    double getValue(int column, int row);
    void setValue(int column, int row, double value);
    /// Columns 4 and 5 as stored; 0 elsewhere.
    oldb::Id getSurfaceId(int column, int row);
    /// The surface's name, "<none>" without one; empty outside the table.
    QString getSurfaceName(int column, int row);
    void setSurface(int column, int row, oldb::Id surfaceId);
    /// Numbers always; a surface when it is none or still in the model and the scenario.
    bool isValid(int column, int row);
    /// Every cell valid: only a surface that left the model or the scenario fails it.
    bool isTableValid();
    /// The catalog's help of the column.
    QString getToolTip(int column, int row);
    /// Distinct surface names of the column over all rows, in row order ("<none>" too).
    QStringList getForceMiningNames();
    QStringList getRestrictMiningNames();

public slots:
    /// Copies row `row` into the next row, or the last row onto itself.
    void duplicateRow(int row);
    void setMinWidthMining(double val, int interval);
    void setMinLengthMining(double val, int interval);
    void setMinWidthBottom(double val, int interval);
    void setVraMaximum(double val, int interval);
    void setForceMining(oldb::Id val, int interval);
    void setRestrictMining(oldb::Id val, int interval);
    /// Kept for connections: the back-end stays with the model it was made for.
    void setModelFile(SharedModel modelFile);

signals:
    void warningText(int col, int row, QString text);
    /// After a stored change, with the validity of the whole table.
    void dataChanged(bool isValid);
    /// Declared for connections; not emitted here.
    void statusChanged();
    void hasEdited();
    /// Declared for connections; not emitted here.
    void surfaceRemoved(oldb::Id surfaceId);

private:
    oldb::Id modelId() const;
    /// The row's record; nothing outside the table or when the read fails (reported).
    std::optional<oldb::OperationalConstraintSettings> readRecord(const PeriodRows& rows, int column, int row);
    std::optional<oldb::OperationalConstraintSettings> readRecord(int column, int row);
    static oldb::Id surfaceOf(const oldb::OperationalConstraintSettings& record, int column);
    bool isSurfaceUsable(oldb::Id surfaceId);
    /// Refuses with results, stores the first range when needed and writes the record.
    void write(int column, int row, const oldb::OperationalConstraintSettings& record);
    QStringList surfaceNames(int column);
    void reportRead(int column, int row, const QString& text);

    SharedModel modelFile_;
    QSharedPointer<ScenarioWrapper> scenario_;
    failure::RepeatFilter readFailures_;
};
