/*
 * Leaves all editing and painting to the base class.
 */
#include "scenario/SumDelegate.h"

#include "scenario/SumModel.h"

SumDelegate::SumDelegate(SumModel* model, QObject* parent) : RouteBoundsDelegate(model, parent) {}

SumDelegate::~SumDelegate() = default;
