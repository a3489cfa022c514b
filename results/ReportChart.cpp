/*
 * Turns one chart record into VTK objects. buildTable lays the rows out as float columns beside a
 * column of period positions, and draw hands that table to one plot per row, then sets up the axes
 * and the legend. Periods are plotted at positions counted from 0, while their label texts reach
 * the bottom axis as custom ticks. draw clears the old plots and sets the title before it asks for
 * the table, so a record without data leaves a titled chart with no plots.
 */
#include "results/ReportChart.h"

#include <vtkAxis.h>
#include <vtkChart.h>
#include <vtkChartLegend.h>
#include <vtkChartXY.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPlot.h>
#include <vtkPlotPoints.h>
#include <vtkStringArray.h>
#include <vtkTable.h>
#include <vtkTextProperty.h>

#include <limits>

namespace reportchart {

namespace {

constexpr int kFontSize = 12;
constexpr float kLineWidth = 4.0f;
constexpr float kMarkerSize = 8.0f;

// The first point label of a row serves as its name. value() yields an empty list for a row
// without labels, so the name is then empty and no index is out of range.
QString rowName(const DecisionTreeChartData& series, int row)
{
    const QVector<QString> names = series.pointLabels.value(row);
    return names.isEmpty() ? QString() : names.first();
}

}  // namespace

vtkSmartPointer<vtkTable> buildTable(const DecisionTreeChartData& series)
{
    const int periods = series.labels.size();
    if (periods == 0 || series.series.isEmpty())
        return nullptr;
    auto table = vtkSmartPointer<vtkTable>::New();
    auto x = vtkSmartPointer<vtkFloatArray>::New();
    x->SetName("Periods");
    table->AddColumn(x);
    for (int row = 0; row < series.series.size(); ++row) {
        auto y = vtkSmartPointer<vtkFloatArray>::New();
        y->SetName(rowName(series, row).toUtf8().constData());
        table->AddColumn(y);
    }
    // The rows are sized after the columns are added, because this call resizes the columns the
    // table already has; SetValue below needs that room.
    table->SetNumberOfRows(periods);
    for (int p = 0; p < periods; ++p) {
        table->SetValue(p, 0, float(p));
        for (int row = 0; row < series.series.size(); ++row) {
            const QVector<double>& values = series.series.at(row);
            // Three values over five periods give NaN at positions 3 and 4. Values beyond the last
            // period are left out.
            const float value = p < values.size() ? float(values.at(p)) : std::numeric_limits<float>::quiet_NaN();
            table->SetValue(p, row + 1, value);
        }
    }
    return table;
}

void clear(vtkChartXY* chart)
{
    if (chart)
        chart->ClearPlots();
}

void draw(vtkChartXY* chart, const DecisionTreeChartData& series, const QString& key)
{
    if (!chart)
        return;
    chart->ClearPlots();
    chart->SetTitle(series.title.toUtf8().constData());
    vtkSmartPointer<vtkTable> table = buildTable(series);
    if (!table)
        return;
    // The plots keep the table alive.
    for (int row = 0; row < series.series.size(); ++row) {
        const bool bars = series.barSeries.value(row) == 1;
        // Counts the row's own values, not the periods: a single value has no second point to draw
        // a line to, so it becomes a lone marker.
        const bool line = !bars && series.series.at(row).size() >= 2;
        vtkPlot* plot = chart->AddPlot(bars ? vtkChart::BAR : line ? vtkChart::LINE : vtkChart::POINTS);
        plot->SetInputData(table, 0, row + 1);
        plot->SetLabel(rowName(series, row).toUtf8().constData());
        const QColor color = series.colors.value(row, QColor(Qt::black));
        plot->SetColor(static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
                       static_cast<unsigned char>(color.blue()), static_cast<unsigned char>(color.alpha()));
        // Line plots are point plots too in VTK, so the cast succeeds for both and gives null for
        // bars, which take no marker.
        if (auto* points = vtkPlotPoints::SafeDownCast(plot)) {
            points->SetMarkerStyle(vtkPlotPoints::DIAMOND);
            if (line)
                plot->SetWidth(kLineWidth);
            else
                points->SetMarkerSize(kMarkerSize);
        }
    }

    const int periods = series.labels.size();
    const bool bars = series.barSeries.contains(1);
    vtkAxis* bottom = chart->GetAxis(vtkAxis::BOTTOM);
    bottom->SetTitle(series.xTitle.toUtf8().constData());
    bottom->GetTitleProperties()->SetFontSize(kFontSize);
    auto positions = vtkSmartPointer<vtkDoubleArray>::New();
    auto labels = vtkSmartPointer<vtkStringArray>::New();
    for (int p = 0; p < periods; ++p) {
        positions->InsertNextValue(p);
        labels->InsertNextValue(series.labels.at(p).toUtf8().constData());
    }
    bottom->SetCustomTickPositions(positions, labels);
    if (periods > 1) {
        // Bars stand beside their period: half a period more on each side keeps those of
        // the first and last period in sight.
        const double margin = bars ? 0.5 : 0.0;
        // Five periods give -0.5 to 4.5 with bars and 0 to 4 without.
        bottom->SetRange(-margin, double(periods - 1) + margin);
    } else {
        // One period stands alone in the middle, under its own label (not under 0).
        bottom->SetRange(-1.0, 1.0);
    }
    // A fixed axis keeps the range set above; otherwise the chart would fit it to the data again.
    bottom->SetBehavior(vtkAxis::FIXED);
    vtkAxis* left = chart->GetAxis(vtkAxis::LEFT);
    left->SetTitle(series.yTitle.toUtf8().constData());
    left->GetTitleProperties()->SetFontSize(kFontSize);

    chart->SetShowLegend(true);
    vtkChartLegend* legend = chart->GetLegend();
    legend->GetLabelProperties()->SetFontSize(kFontSize);
    legend->SetHorizontalAlignment(vtkChartLegend::RIGHT);
    legend->SetVerticalAlignment(key == ResultSeriesKind::CumulativeNpv ? vtkChartLegend::CENTER
                                                                         : vtkChartLegend::TOP);
    chart->Update();
}

}  // namespace reportchart
