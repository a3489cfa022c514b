/*
 * Shows one scenario's result series, one at a time, as a chart and a table, with the run's
 * warnings beside them. The constructor fetches the result, fills the series map and the tree
 * once, and then checks the cumulative NPV series. Checking an item is the only route to a
 * drawing: the tree's change signal reaches onItemChanged, which unchecks the others and has
 * drawChart fill the table and the VTK chart from the map. A click on an item's text arrives there
 * too, by toggling its check box. The height of the warnings box is refitted whenever its width
 * may have changed.
 */
#include "results/FormReport.h"

#include "common/DesktopFiles.h"
#include "data/FailureText.h"
#include "results/ReportChart.h"
#include "results/ResultSeries.h"
#include "ui_FormReport.h"

#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QUrl>
#include <QVBoxLayout>

#include <QVTKOpenGLStereoWidget.h>
#include <vtkChartXY.h>
#include <vtkContextScene.h>
#include <vtkContextView.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <algorithm>
#include <cmath>

namespace {

// The limits are in pixels, the delay in milliseconds.
constexpr int kMaxWarningsHeight = 200;
constexpr int kRenderDelayMs = 100;
constexpr int kMaxTreeWidth = 320;
constexpr int kCellPadding = 16;
constexpr int kMaxColumnWidth = 200;

}  // namespace

// Order matters here: the groups must exist before the series are added, and the chart object
// before the first series is checked at the end, since that check draws at once.
FormReport::FormReport(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(new Ui::FormReport), scenario_(std::move(scenario)), table_(new ChartTableModel(this))
{
    ui_->setupUi(this);
    ui_->resultWarningsText->hide();
    if (scenario_) {
        result_ = scenario_->getResult();
        if (result_) {
            try {
                result_->fetch();
            } catch (...) {
                // A failed fetch is only logged; result_ stays set, so the warnings and the series
                // are still tried.
                qDebug().noquote() << QStringLiteral("Error fetching the result: ") + failure::currentText();
            }
        }
    }
    showWarnings();
    buildSeriesTree();
    setupChart();

    // Connected before the series are added, so adding them sends signals too. They draw nothing,
    // because a new item is unchecked and its key is not currentKey_.
    connect(ui_->treeWidget, &QTreeWidget::itemChanged, this, &FormReport::onItemChanged);
    // Mouse presses go to the viewport, not to the tree widget itself, so the filter has to sit
    // there.
    ui_->treeWidget->viewport()->installEventFilter(this);
    if (scenario_)
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &FormReport::updatedScenario);

    if (result_) {
        const ResultSeries built(scenario_, result_);
        series_ = built.series();
        // A group number outside the list gives null here, and addSeriesItem then puts the series
        // at the top level of the tree.
        for (const ResultSeries::Item& item : built.items())
            addSeriesItem(item.label, item.key, groups_.value(item.group));
    }

    // Wide enough for the labels, up to a limit: longer ones scroll.
    QTreeWidget* tree = ui_->treeWidget;
    // Measured only now, when the series labels are in the tree.
    tree->resizeColumnToContents(0);
    const int labels =
        tree->columnWidth(0) + 2 * tree->frameWidth() + tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With a column of 250, a frame of 1 and a scroll bar of 16 the minimum is 268; a column of
    // 340 would need 358 and gets 320.
    tree->setMinimumWidth(std::min(labels, kMaxTreeWidth));
    // The first pane asks for next to nothing, so the splitter holds it at its minimum width and
    // gives the rest to the second.
    ui_->splitter->setSizes({1, 300});
    // The chart takes what the window gains; the tree keeps its width.
    ui_->splitter->setStretchFactor(0, 0);
    ui_->splitter->setStretchFactor(1, 1);
    ui_->tableView->setModel(table_);
    ui_->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui_->tableView->horizontalHeader()->setStretchLastSection(true);
    ui_->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui_->tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ui_->resultWarningsText->installEventFilter(this);

    // This goes through onItemChanged and draws the first chart. A result without this series
    // leaves the page with nothing checked and an empty chart.
    if (QTreeWidgetItem* cumulative = items_.value(ResultSeriesKind::CumulativeNpv))
        cumulative->setCheckState(0, Qt::Checked);
}

// Defined here because unique_ptr needs the complete Ui::FormReport to delete it, and the header
// only declares that class.
FormReport::~FormReport() = default;

bool FormReport::canRenderCharts()
{
    // Debian's VTK renders through X only; these platforms crash it.
    static const QStringList withoutDisplay{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                            QStringLiteral("minimalegl"), QStringLiteral("eglfs"),
                                            QStringLiteral("linuxfb"), QStringLiteral("vnc")};
    // The list names what cannot render, so a platform it does not know counts as able to.
    return !withoutDisplay.contains(QGuiApplication::platformName());
}

// Kept out of the header, as the smart pointer can only hand out its object where the VTK class is
// complete.
vtkChartXY* FormReport::chart() const
{
    return chart_;
}

vtkGenericOpenGLRenderWindow* FormReport::renderWindow() const
{
    return renderWindow_;
}

// ---------------------------------------------------------------- chart

void FormReport::setupChart()
{
    // Created before the platform check, so that drawChart can fill the chart even where no window
    // will ever show it.
    chart_ = vtkSmartPointer<vtkChartXY>::New();
    // The form's frame has to carry a vertical box layout; both branches insert the chart's widget
    // at its top.
    auto* layout = qobject_cast<QVBoxLayout*>(ui_->frame->layout());
    if (!canRenderCharts()) {
        auto* note = new QLabel(tr("The chart needs an OpenGL display; its numbers are in the table below."),
                                ui_->frame);
        note->setObjectName(QStringLiteral("chartNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        chartWidget_ = note;
        layout->insertWidget(0, note, 2);
        return;
    }
    auto* widget = new QVTKOpenGLStereoWidget(ui_->frame);
    widget->setObjectName(QStringLiteral("vtkWidget"));
    widget->setMinimumHeight(150);
    chartWidget_ = widget;
    layout->insertWidget(0, widget, 2);
    // One part for the table against two for the chart: of 600 spare pixels the chart gets 400 and
    // the table 200.
    layout->setStretchFactor(ui_->tableView, 1);

    renderWindow_ = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    // The widget takes the window first, since the view below borrows the widget's interactor for
    // that same window.
    widget->setRenderWindow(renderWindow_);
    view_ = vtkSmartPointer<vtkContextView>::New();
    view_->SetRenderWindow(renderWindow_);
    view_->SetInteractor(widget->interactor());
    view_->GetScene()->AddItem(chart_);
    // The page is the timer's context, so a page deleted within the delay is not rendered.
    QTimer::singleShot(kRenderDelayMs, this, [this] { render(); });
}

void FormReport::render()
{
    // Without a render window only the note that stands in for the chart is repainted.
    if (renderWindow_)
        renderWindow_->Render();
    if (chartWidget_)
        chartWidget_->update();
}

// An empty or unknown key clears both chart and table; onItemChanged passes an empty one when the
// drawn series is unchecked. The table is filled before its columns are fitted, because the fit
// measures the model's values.
void FormReport::drawChart(const QString& key)
{
    auto it = series_.constFind(key);
    if (it == series_.constEnd()) {
        reportchart::clear(chart_);
        table_->setChartData(DecisionTreeChartData());
    } else {
        table_->setChartData(*it);
        reportchart::draw(chart_, *it, key);
    }
    fitTableColumns();
    render();
}

void FormReport::fitTableColumns()
{
    // Stretched columns, but never narrower than their numbers: many periods scroll
    // instead of eliding every value. The labels' column fits its row names.
    QTableView* view = ui_->tableView;
    QHeaderView* header = view->horizontalHeader();
    // With no columns there is no section 0 whose mode could be set below.
    if (table_->columnCount() == 0)
        return;
    const auto* delegate = qobject_cast<const QStyledItemDelegate*>(view->itemDelegate());
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int row = 0; row < table_->rowCount(); ++row)
        for (int column = 1; column < table_->columnCount(); ++column) {
            const QVariant value = table_->index(row, column).data();
            // Measured in the form the delegate displays, which can be longer or shorter than the
            // plain value.
            const QString text = delegate ? delegate->displayText(value, locale()) : value.toString();
            widest = std::max(widest, metrics.horizontalAdvance(text));
        }
    // A widest number of 70 pixels gives columns of at least 86; one of 190 would need 206 and is
    // held to 200.
    header->setMinimumSectionSize(std::min(widest + kCellPadding, kMaxColumnWidth));
    // A lone column fills the width instead of shrinking to its contents.
    header->setSectionResizeMode(0, table_->columnCount() > 1 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
}

void FormReport::setVtkWidgetVisible(bool visible)
{
    if (chartWidget_)
        chartWidget_->setVisible(visible);
}

// ---------------------------------------------------------------- series tree

void FormReport::buildSeriesTree()
{
    QTreeWidget* tree = ui_->treeWidget;
    tree->setHeaderHidden(true);
    tree->setIndentation(12);
    tree->setStyleSheet(QStringLiteral("QTreeWidget::branch { margin: 0px; padding: 0px; }"
                                       "QTreeWidget::item { padding-left: 0px; padding-bottom: 1px;}"));
    for (int group = 0; group < ResultSeries::GroupCount; ++group) {
        auto* item = new QTreeWidgetItem(tree, QStringList(ResultSeries::groupText(group)));
        // Groups get neither a check box nor a key, and the missing key makes the change and click
        // handlers pass over them.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        // The position in this list must equal the group number, since the constructor looks a
        // series' group up by it.
        groups_ << item;
    }
    tree->expandAll();
}

// Keys must be unique: items_ keeps one item per key, and unchecking the other series walks
// items_.
QTreeWidgetItem* FormReport::addSeriesItem(const QString& label, const QString& key, QTreeWidgetItem* group)
{
    QTreeWidgetItem* item = group ? new QTreeWidgetItem(group) : new QTreeWidgetItem(ui_->treeWidget);
    item->setText(0, label);
    item->setData(0, Qt::UserRole, key);
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    // Qt draws a check box only once an item has a check state, so the unchecked state is set
    // explicitly.
    item->setCheckState(0, Qt::Unchecked);
    items_[key] = item;
    return item;
}

// Keeps at most one series checked and the chart in step with it. Checking B while A is drawn
// makes B current, unchecks A and draws B once. Unchecking B afterwards clears the chart.
void FormReport::onItemChanged(QTreeWidgetItem* item, int column)
{
    if (updatingChecks_ || column != 0 || !item)
        return;
    const QString key = item->data(0, Qt::UserRole).toString();
    if (key.isEmpty())
        return;
    if (item->checkState(0) == Qt::Checked) {
        currentKey_ = key;
        // Each uncheck below sends this same signal again; the flag makes those nested calls
        // return at once.
        updatingChecks_ = true;
        for (QTreeWidgetItem* other : qAsConst(items_))
            if (other != item && other->checkState(0) != Qt::Unchecked)
                other->setCheckState(0, Qt::Unchecked);
        updatingChecks_ = false;
        // Only unchecking the drawn series empties the chart; changes to other unchecked items are
        // ignored.
        drawChart(key);
    } else if (key == currentKey_) {
        currentKey_.clear();
        drawChart(QString());
    }
}

bool FormReport::eventFilter(QObject* watched, QEvent* event)
{
    // The edit learns its width from the layout only once it is shown.
    if (watched == ui_->resultWarningsText && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        fitWarningsHeight();
    if (watched == ui_->treeWidget->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The filter runs before the tree handles the press, so this is the check state before any
        // toggle. A press beside the items is kept as an empty key and -1.
        const auto* press = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = ui_->treeWidget->itemAt(press->pos());
        pressedKey_ = item ? item->data(0, Qt::UserRole).toString() : QString();
        pressedState_ = item ? int(item->checkState(0)) : -1;
    }
    return QWidget::eventFilter(watched, event);
}

// Lets a click anywhere on a series toggle it. setupUi connects the slot by its name, so renaming
// it would cut the connection.
void FormReport::on_treeWidget_clicked(const QModelIndex& index)
{
    const QString key = index.data(Qt::UserRole).toString();
    const QString pressed = pressedKey_;
    const int pressedState = pressedState_;
    // Each press is used for one click only, so a later click is not compared with an old state.
    pressedKey_.clear();
    pressedState_ = -1;
    QTreeWidgetItem* item = items_.value(key);
    if (!item)
        return;
    // A click on the check box has toggled the item already; one on the text has not.
    if (pressed == key && pressedState != int(item->checkState(0)))
        return;
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// ---------------------------------------------------------------- report and state

void FormReport::on_exportXlsx_clicked()
{
    if (!scenario_)
        return;
    // The name the writer gives the report: a scenario named "../x" stays in its folder.
    const QString path = scenario_->reportXlsxPath();
    if (path.isEmpty())
        return;
    // A report already on disk is opened as it is; the export runs only when there is no file.
    if (!QFileInfo(path).isFile()) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            scenario_->exportResult();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error exporting the result: ") + failure::currentText();
        }
        // Reached after a failed export as well, so the wait cursor does not stay.
        QGuiApplication::restoreOverrideCursor();
    }
    // Looked up afresh, because the export may have failed; without a file nothing opens.
    const QFileInfo report(path);
    if (report.isFile())
        openOnDesktop(report.absoluteFilePath(), this);
}

void FormReport::updatedScenario(int status)
{
    if (status == ScenarioData::Optimized)
        return;
    // Dropped before showWarnings, which hides the box when there is no result.
    result_.reset();
    showWarnings();
}

// ---------------------------------------------------------------- warnings

void FormReport::showWarnings()
{
    // The list stays empty without a result or when reading fails at the start, and then the box
    // is hidden. Warnings read before a failure are still shown.
    QStringList warnings;
    if (result_) {
        try {
            for (const std::string& warning : result_->getInfo().warnings)
                warnings << QString::fromUtf8(warning.data(), int(warning.size()));
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error reading the result's warnings: ") + failure::currentText();
        }
    }
    QTextEdit* edit = ui_->resultWarningsText;
    if (warnings.isEmpty()) {
        edit->clear();
        edit->hide();
        return;
    }
    edit->document()->clear();
    QTextCursor cursor(edit->document());
    QTextCharFormat bold, normal;
    bold.setFontWeight(75);
    normal.setFontWeight(50);
    cursor.insertText(warnings.size() == 1 ? tr("1 warning") : tr("%1 warnings").arg(warnings.size()), bold);
    static const QRegularExpression prefix(QStringLiteral("^\\s*(Warning\\s+\\d+:)"));
    for (int i = 0; i < warnings.size(); ++i) {
        cursor.insertBlock();
        // The first warning follows the heading directly; each later one gets an empty line above
        // it.
        if (i > 0)
            cursor.insertBlock();
        const QString& text = warnings.at(i);
        const QRegularExpressionMatch match = prefix.match(text);
        if (match.hasMatch()) {
            // "  Warning 12: Low grade" becomes a bold "Warning 12:" and a normal " Low grade";
            // the leading spaces are dropped.
            cursor.insertText(match.captured(1), bold);
            cursor.insertText(text.mid(match.capturedEnd(0)), normal);
        } else {
            cursor.insertText(text, normal);
        }
    }
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
    // Shown before fitting, since fitWarningsHeight does nothing for a hidden box.
    edit->show();
    auto fitAndScroll = [this] {
        fitWarningsHeight();
        ui_->resultWarningsText->verticalScrollBar()->setValue(0);
    };
    fitAndScroll();
    // The layout gives the edit its width only later.
    QTimer::singleShot(0, this, fitAndScroll);
}

// Makes the box as tall as its wrapped text, up to the limit. Until the page itself is visible it
// returns early, and the Show event caught by eventFilter brings it back.
void FormReport::fitWarningsHeight()
{
    QTextEdit* edit = ui_->resultWarningsText;
    if (!edit->isVisible() || edit->viewport()->width() < 1)
        return;
    // The height depends on where lines wrap, so the document must know the current width before
    // its size is read.
    edit->document()->setTextWidth(edit->viewport()->width());
    // A text 83.4 high with a frame of 1 gives 84 + 2 = 86; one of 250 is cut to 200 and scrolls.
    const int height =
        std::min(kMaxWarningsHeight, int(std::ceil(edit->document()->size().height())) + 2 * edit->frameWidth());
    // A new height sends a Resize event that leads back here through eventFilter; the comparison
    // ends that loop on the second pass.
    if (height != edit->height())
        edit->setFixedHeight(height);
}

// A new page width can change how the warnings wrap, and so the height they need.
void FormReport::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitWarningsHeight();
}
