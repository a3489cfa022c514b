#pragma once
// Draws one result series of the results viewer into an XY chart: its table, one plot per
// row (bars, lines with diamonds, or diamonds alone below two values), axes and legend.
// Builds VTK objects only: nothing here needs a render window.

#include "results/DecisionTreeChartData.h"

#include <QString>

#include <vtkSmartPointer.h>

class vtkChartXY;
class vtkTable;

namespace reportchart {

/// Column 0 "Periods" (0 .. n-1), then one column per row named after it, all floats;
/// null without period labels or without rows. A row shorter than the periods is padded
/// with NaN.
vtkSmartPointer<vtkTable> buildTable(const DecisionTreeChartData& series);

/// Removes every plot.
void clear(vtkChartXY* chart);

/// Replaces the chart's plots by the series': the title always; plots, bottom axis
/// (a tick per period labelled with its label, over the periods, half a period beyond
/// them on each side when there are bars; one period in the middle), left axis and the
/// right-aligned legend (centred for "cumulative_npv", at the top otherwise) only when
/// the series has periods and rows.
void draw(vtkChartXY* chart, const DecisionTreeChartData& series, const QString& key);

}  // namespace reportchart
