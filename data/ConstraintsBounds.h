#pragma once
// What the average and sum constraint back-ends share: bounds per period range, route
// (destination or group), model and field, their validity, flags, tool tips and the
// refusal of changes while the scenario has results.

#include "oldb/oldb.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class PeriodRows;
class ScenarioData;
class ScenarioWrapper;

/// A cell is (row, route type, route id, model id, field id): route type 0 is a
/// destination, any other a group. Each cell has a plain bound pair and one for the
/// field's simulations (`simulations`). A key never written reads as no limit (minus
/// and plus infinity). A row outside the table reads as no limit and writes nothing.
/// A change of a scenario with results is refused through the scenario's
/// `callWarning`; a stored change runs the table's step of the validation chain with
/// the table's validity. GUI thread only; the scenario state owns it.
class ConstraintsBounds {
public:
    virtual ~ConstraintsBounds();

    /// 35 under an edit guard or without results, else 33.
    Qt::ItemFlags flags(int row, bool guarded) const;
    /// The scenario's fields of the table's type; empty when the scenario lacks the model.
    std::vector<oldb::Id> getVariables(oldb::Id modelId);
    /// In the model and the scenario, with more than one column (simulations apply).
    bool isVariableValid(oldb::Id modelId, oldb::Id variableId);
    double getMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                      bool simulations);
    double getMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                      bool simulations);
    /// Minimum at most maximum (false when either is no number).
    bool isRangeValid(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                      bool simulations);
    /// Every cell of every field, range and route valid, plain and simulated.
    bool isTableValid();
    /// The catalog's help of a kind of cell (minimum, maximum, ...) naming the field, or
    /// the "invalid" text while the cell's minimum exceeds its maximum.
    QString getToolTip(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, int kind,
                       bool simulations);
    void setMinimum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, bool simulations,
                    double value);
    void setMaximum(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, bool simulations,
                    double value);

protected:
    using Key = oldb::PeriodVariableConstraintKey;
    using Revalidate = void (ScenarioData::*)(bool, bool);

    /// `kindFields`: the catalog field of each tool-tip kind, by kind.
    ConstraintsBounds(ScenarioData* scenario, oldb::VariableType type, QString helpKey, QStringList kindFields,
                      QString refusal, Revalidate revalidate);

    /// The bounds as the getters answer them, with the rows at hand.
    virtual double minimumAt(const PeriodRows& rows, int row, int routeType, oldb::Id routeId, oldb::Id modelId,
                             oldb::Id variableId, bool simulations);
    virtual double maximumAt(const PeriodRows& rows, int row, int routeType, oldb::Id routeId, oldb::Id modelId,
                             oldb::Id variableId, bool simulations);
    /// The row's key; the row must be one of the table's.
    static Key keyOf(const PeriodRows& rows, int row, int routeType, oldb::Id routeId, oldb::Id modelId,
                     oldb::Id variableId);
    virtual double storedBound(const Key& key, bool minimum, bool simulations) = 0;
    /// Writes one bound into the key's record; false when the write failed.
    virtual bool storeBound(const Key& key, bool minimum, bool simulations, double value) = 0;
    /// Refuses with results, stores a first range when needed, runs `store` on the
    /// row's key and, when it stored, marks the scenario edited and revalidates.
    void change(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId,
                const std::function<bool(const Key&)>& store);

    ScenarioData* scenario_;
    QSharedPointer<ScenarioWrapper> wrapper_;

private:
    bool isRangeValidAt(const PeriodRows& rows, int row, int routeType, oldb::Id routeId, oldb::Id modelId,
                        oldb::Id variableId, bool simulations);
    void setBound(int row, int routeType, oldb::Id routeId, oldb::Id modelId, oldb::Id variableId, bool simulations,
                  bool minimum, double value);

    oldb::VariableType type_;
    QString helpKey_;
    QStringList kindFields_;
    QString refusal_;
    Revalidate revalidate_;
};

/// The bounds stored in records of one kind, read and written through the wrapper.
template <class Settings>
class ConstraintsBoundsOf : public ConstraintsBounds {
protected:
    using Read = Settings (ScenarioWrapper::*)(const Key&);
    using Write = bool (ScenarioWrapper::*)(const Key&, const Settings&);

    ConstraintsBoundsOf(ScenarioData* scenario, oldb::VariableType type, QString helpKey, QStringList kindFields,
                        QString refusal, Revalidate revalidate, Read read, Write write)
        : ConstraintsBounds(scenario, type, std::move(helpKey), std::move(kindFields), std::move(refusal), revalidate),
          read_(read),
          write_(write)
    {
    }

    Settings readRecord(const Key& key) { return ((*wrapper_).*read_)(key); }
    bool writeRecord(const Key& key, const Settings& settings) { return ((*wrapper_).*write_)(key, settings); }

    double storedBound(const Key& key, bool minimum, bool simulations) override
    {
        Settings settings = readRecord(key);
        return boundOf(settings, minimum, simulations);
    }
    bool storeBound(const Key& key, bool minimum, bool simulations, double value) override
    {
        Settings settings = readRecord(key);
        boundOf(settings, minimum, simulations) = value;
        return writeRecord(key, settings);
    }

private:
    static double& boundOf(Settings& settings, bool minimum, bool simulations)
    {
        if (simulations)
            return minimum ? settings.simulationsMin : settings.simulationsMax;
        return minimum ? settings.averageMin : settings.averageMax;
    }

    Read read_;
    Write write_;
};
