#pragma once
// Cell editors and painting of the sum constraints table.

#include "scenario/RouteBoundsDelegate.h"

class SumModel;

/// The bound editors of RouteBoundsDelegate; the sum table has no weight. GUI thread only.
class SumDelegate : public RouteBoundsDelegate {
    Q_OBJECT
public:
    /// `parent` may be null: the sum page holds its delegates by shared pointer.
    SumDelegate(SumModel* model, QObject* parent);
    ~SumDelegate() override;
};
