#pragma once
#include "oldb/IColumn.h"

namespace oldb {

/// The stored result of a scenario: its generated fields and surfaces (model objects
/// of source RESULT), its indicator columns and its metadata.
class IResult {
public:
    virtual ~IResult() = default;
    virtual ResultInfo getInfo() = 0;
    virtual ResultSettings getSettings() = 0;
    /// Pending until push.
    virtual void setSettings(const ResultSettings& settings) = 0;
    /// Id of the generated field; 0 when the result has none for that model and type.
    virtual Id getVariableId(const ResultVariableKey& key) = 0;
    /// Id of the topography or period surface; 0 when none.
    virtual Id getSurfaceId(const ResultSurfaceKey& key) = 0;
    /// Period surfaces of the model in period order, without the topography.
    virtual std::vector<Id> getSurfaceIds(Id modelId) = 0;
    /// A DOUBLE column of one value per period (a private copy); IException 5 when no
    /// indicator is stored under the key.
    virtual std::shared_ptr<IColumn> readIndicator(const ResultIndicatorKey& key) = 0;
    /// Stores the column (converted to DOUBLE) under the key, persisted at once.
    virtual void pushIndicator(const ResultIndicatorKey& key, std::shared_ptr<IColumn> column) = 0;
    /// Every key stored, in key order.
    virtual std::vector<ResultIndicatorKey> getIndicatorKeys() = 0;
    virtual bool fetch() = 0;
    virtual bool push() = 0;
};

}  // namespace oldb
