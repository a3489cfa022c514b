#pragma once
#include "oldb/Records.h"

namespace oldb {

/// A processing plant or dump of the project.
class IDestination {
public:
    virtual ~IDestination() = default;
    virtual DestinationInfo getInfo() = 0;
    virtual DestinationSettings getSettings() = 0;
    virtual void setSettings(const DestinationSettings& settings) = 0;
    virtual bool push() = 0;
    virtual bool fetch() = 0;
    virtual Id copy() = 0;
};

}  // namespace oldb
