/*
 * Runs a page with three panes: a table of surface limits, a tree of surfaces and a 3-D preview.
 * Selecting table cells checks their surfaces in the tree, the tree's check signal adds or removes
 * actors in the scene, and double-clicking a tree surface writes its id into the selected cells. A
 * CSV import parses on a worker thread, then stores and lists the surface on the GUI thread. The
 * constructor's order matters: the scene and block model come first, then the table model through
 * setScenario, then the tree. Modal boxes run an event loop, so code after them checks that the
 * page still exists.
 */
#include "scenario/FormSurfaceLimits.h"

#include "ui_FormSurfaceLimits.h"

#include "common/CopyPasteTableView.h"
#include "common/HierarchicalHeaderView.h"
#include "common/MessageBar.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "data/ConstraintsOperational.h"
#include "data/FailureText.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioEditLock.h"
#include "data/ScenarioWrapper.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"
#include "oldb/oldb.h"
#include "scenario/AbstractSurfaceTree.h"
#include "scenario/PeriodTableKit.h"
#include "scenario/SurfaceLimitsDelegate.h"
#include "scenario/SurfaceLimitsModel.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QVTKOpenGLStereoWidget.h>
#include <vtkCamera.h>
#include <vtkCubeAxesActor.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>
#include <QtConcurrent/QtConcurrentRun>

using oldb::Id;

namespace {

const QString kWizard = QStringLiteral("onboarding_surface_limit");
const QString kLimitsTitle = QStringLiteral("Surface limits");
const QString kNotAvailable = QStringLiteral("Selected surface is not available in this scenario.");
const QString kImportFailed = QStringLiteral("Import Failed");
const QString kAssignHint = QStringLiteral(
    "Keep a cell selected and double-click on the surface listed on the side to assign it to the cell. Import a "
    "CSV to add to the list.");
const QString kRemoveTitle = QStringLiteral("Confirm Surface Removal");
const QString kRemoveQuestion = QStringLiteral("Are you sure you want to remove the selected surface?");
const QString kRemoveRefusedTitle = QStringLiteral("Unable to remove surface");
const QString kRemoveRefused = QStringLiteral(
    "The selected surface cannot be removed because it is required by a scenario in the execution queue or by a "
    "scenario with results.");
constexpr int kMinimumSectionSize = 80;
constexpr int kProgressDelayMs = 300;

/// What the reading thread hands back: the parsed surface, or why there is none.
struct ParsedSurface {
    // Null together with an empty failure means the parser gave no surface; the import then ends
    // with id 0 and no message box.
    std::shared_ptr<oldb::ISurface> surface;
    QString failure;
};

}  // namespace

FormSurfaceLimits::FormSurfaceLimits(QWidget* parent, SharedScenario scenario)
    : QWidget(parent), ui_(std::make_unique<Ui::FormSurfaceLimits>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("Surface Limits Parameters"));
    createVtkView();
    connect(this, &FormSurfaceLimits::sendUpdateVtk, this, &FormSurfaceLimits::updateVtk);

    periodtable::runGuarded(scenario.data(), kLimitsTitle, [&] {
        if (scenario && !scenario->isLoaded())
            scenario->setupConstraints();
        // Without a scenario or block model this stays null; itemCheckedChange and
        // importSurfaceFile test it and do nothing.
        modelFile_ = scenario ? scenario->getModel(0) : nullptr;
        if (modelFile_) {
            const oldb::Vector3s sizes = modelFile_->getSizes();
            const oldb::Vector3d spacings = modelFile_->getSpacings();
            const oldb::Vector3d origins = modelFile_->getOrigins();
            vtk_->setGridGeometry({uint32_t(sizes.x), uint32_t(sizes.y), uint32_t(sizes.z)},
                                  {spacings.x, spacings.y, spacings.z}, {origins.x, origins.y, origins.z},
                                  modelFile_->getAzimuth());
            // Seen from the south-west and above, so that a pit shell reads as a shape;
            // zoomed out for the narrow pane.
            vtkCamera* camera = vtk_->renderer()->GetActiveCamera();
            // Elevation and Azimuth move the camera but leave its view-up vector alone, so
            // OrthogonalizeViewUp squares it with the new direction. ResetCamera then fits the
            // scene along that direction. Zoom has to come last, because a later reset would fit
            // the scene again and cancel it; a factor of 0.5 makes things look smaller.
            camera->Elevation(-60.0);
            camera->Azimuth(-30.0);
            camera->OrthogonalizeViewUp();
            vtk_->renderer()->ResetCamera();
            camera->Zoom(0.5);
            // From there the north axis runs away from the viewer and shows short: its
            // labels stand across it, as the elevations' do, so that they stack instead
            // of running into each other.
            vtk_->cubeAxes()->GetLabelTextProperty(1)->SetOrientation(90);
        }
    });

    CopyPasteTableView* view = ui_->tableOperational;
    MessageBar::instance()->setLabelToolTip(view, this);
    auto* header = new HierarchicalHeaderView(Qt::Horizontal, view);
    header->setHighlightSections(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(kMinimumSectionSize);
    // The header must be in place before setScenario, which sets resize modes on whatever
    // horizontal header the view has at that time.
    view->setHorizontalHeader(header);

    setScenario(scenario);

    // A section's resize mode can be set only once a model gives the header its sections, and
    // these modes refine the Stretch that setScenario put on the whole header. The selection
    // signal waits too, since setModel gives the view a new selection model and a connection to an
    // earlier one would hear nothing.
    if (model_) {
        for (int column = SurfaceLimitsModel::From; column <= SurfaceLimitsModel::Timeframe; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(SurfaceLimitsModel::ForceMining, QHeaderView::Stretch);
        header->setSectionResizeMode(SurfaceLimitsModel::RestrictMining, QHeaderView::Stretch);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &FormSurfaceLimits::onTableOperationalSelectChanged);
    }

    // Equal factors share out later changes of width evenly, while shareSplitter sets the starting
    // widths.
    for (int pane = 0; pane < ui_->splitter->count(); ++pane)
        ui_->splitter->setStretchFactor(pane, 1);
    shareSplitter();

    // The tree comes after setScenario because scenario_ is assigned there. The selection handler
    // is already connected by now, which is one reason why it tests tree_ first.
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [this] {
        tree_ = new AbstractSurfaceTree(this, modelFile_, scenario_ ? scenario_->getDatabase() : nullptr);
    });
    if (tree_) {
        connect(tree_, &AbstractSurfaceTree::itemStatusChange, this, &FormSurfaceLimits::itemCheckedChange);
        ui_->treeView->setModel(tree_);
        ui_->treeView->setStyleSheet(QStringLiteral("QTreeView::item { margin-top: 1px; margin-bottom: 1px; }"));
        ui_->treeView->expandAll();
    }

    ui_->scrollArea->installEventFilter(this);
    new ScenarioEditGuard(this, scenario_);
}

FormSurfaceLimits::~FormSurfaceLimits()
{
    // The import's watcher and box die with the page, after its members: nothing of
    // theirs may reach the page's handlers then.
    if (importWatcher_)
        importWatcher_->disconnect(this);
    if (importProgress_)
        importProgress_->disconnect(this);
}

CopyPasteTableView* FormSurfaceLimits::table() const
{
    return ui_->tableOperational;
}

QTreeView* FormSurfaceLimits::treeView() const
{
    return ui_->treeView;
}

// ---------------------------------------------------------------- 3-D view

void FormSurfaceLimits::shareSplitter()
{
    // Nearly thirds; the table takes a little from the tree so that its five columns
    // of at least 80 pixels fit beside the preview in a 1280-pixel window.
    const int width = std::max(3, ui_->operationalConstraints->width());
    // Integer division rounds down, so the preview takes the remainder and the three widths add up
    // exactly: a width of 1001 gives 360, 280 and 361.
    const int table = width * 36 / 100;
    const int tree = width * 28 / 100;
    ui_->splitter->setSizes({table, tree, width - table - tree});
}

// Decides by the name of the Qt platform plugin: "xcb" is not in the list and gives true,
// "offscreen" is and gives false. A platform missing from the list is taken to be able to host the
// widget.
bool FormSurfaceLimits::canHostVtkWidget()
{
    // Debian's VTK renders through X only; these platforms crash it.
    static const QStringList withoutDisplay{QStringLiteral("offscreen"), QStringLiteral("minimal"),
                                            QStringLiteral("minimalegl"), QStringLiteral("eglfs"),
                                            QStringLiteral("linuxfb"), QStringLiteral("vnc")};
    return !withoutDisplay.contains(QGuiApplication::platformName());
}

void FormSurfaceLimits::createVtkView()
{
    // Stays null when the label is used, and Vtk is then built with that null pointer. The scene
    // object exists in both cases, so callers can add and remove actors without asking which
    // widget is shown.
    QVTKOpenGLStereoWidget* stereo = nullptr;
    if (canHostVtkWidget()) {
        stereo = new QVTKOpenGLStereoWidget(ui_->splitter);
        stereo->setEnableHiDPI(true);
        vtkWidget_ = stereo;
    } else {
        auto* note = new QLabel(tr("The 3-D preview needs an OpenGL display."), ui_->splitter);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        vtkWidget_ = note;
    }
    // Widget and label share one object name, so a lookup or style rule by name finds whichever
    // was made.
    vtkWidget_->setObjectName(QStringLiteral("vtkWidget"));
    ui_->splitter->addWidget(vtkWidget_);
    vtk_ = std::make_shared<Vtk>(stereo);
}

QVTKOpenGLStereoWidget* FormSurfaceLimits::stereoWidget() const
{
    return qobject_cast<QVTKOpenGLStereoWidget*>(vtkWidget_);
}

void FormSurfaceLimits::setVtkVisible(bool visible)
{
    if (vtkWidget_)
        vtkWidget_->setVisible(visible);
}

void FormSurfaceLimits::updateVtk()
{
    if (vtk_)
        vtk_->render();
}

// Reached from a tick in the tree, whether the user set it or the table selection did through
// setSurfaceChecked. The surface is looked up by id in the block model; an unknown id leaves the
// scene as it was, without a new render.
void FormSurfaceLimits::itemCheckedChange(bool checked, SurfaceViewerItem* item)
{
    if (!item || !modelFile_ || !vtk_)
        return;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] {
        QSharedPointer<SurfaceView> view = modelFile_->getSurfaceView(item->id());
        if (!view)
            return;
        if (QSharedPointer<VtkSurface> surface = view->buildSurfaceActor()) {
            if (checked)
                vtk_->addActor(surface->actor());
            else
                vtk_->removeActor(surface->actor());
        }
        vtk_->render();
    });
}

// Answers the constraints' surfaceRemoved signal. The lookup goes through the scenario by id and
// needs no tree node, and no render is started here, so the change shows with the next one.
void FormSurfaceLimits::removeSurface(Id surfaceId)
{
    if (isInvalidId(surfaceId) || !scenario_ || !vtk_)
        return;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] {
        if (QSharedPointer<SurfaceView> view = scenario_->getSurfaceView(surfaceId))
            if (QSharedPointer<VtkSurface> surface = view->buildSurfaceActor())
                vtk_->removeActor(surface->actor());
    });
}

// ---------------------------------------------------------------- table

void FormSurfaceLimits::setScenario(SharedScenario scenario)
{
    // Assigned before the null test, so a page without a scenario holds a null pointer and no
    // table model. The methods that need either one test for it.
    scenario_ = std::move(scenario);
    if (!scenario_)
        return;
    CopyPasteTableView* view = ui_->tableOperational;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] {
        const Id modelId = scenario_->getModelId();
        QSharedPointer<ConstraintsOperational> operational = scenario_->getOperational(modelId);
        // Without the geometric back-end there is nothing to show or assign.
        if (!operational)
            return;
        model_ = new SurfaceLimitsModel(view, operational, scenario_->getRanges());
        model_->setObjectName(QStringLiteral("PeriodModel"));
        view->setModel(model_);
        delegate_ = new SurfaceLimitsDelegate(model_, view);
        delegate_->setObjectName(QStringLiteral("PeriodDelegate"));
        view->setItemDelegate(delegate_);
        view->verticalHeader()->hide();
        view->setWordWrap(false);
        // Long text loses its beginning and keeps its end when the column is too narrow.
        view->setTextElideMode(Qt::ElideLeft);
        connect(operational.data(), &ConstraintsOperational::surfaceRemoved, this, &FormSurfaceLimits::removeSurface);
        connect(operational.data(), &ConstraintsOperational::dataChanged, this, &FormSurfaceLimits::dataChanged);
        // The two integers sent with the warning are dropped; just the text is passed on, under
        // this page's title.
        connect(operational.data(), &ConstraintsOperational::warningText, this,
                [this](int, int, const QString& text) { emit scenario_->callWarning(kLimitsTitle, text); });
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        view->resizeColumnsToContents();
    });
    ui_->operationalConstraints->setChecked(true);
    ui_->operationalConstraints->setCheckable(false);
    statusChange();
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [this] { scenario_->updatedGeometrics(true, false); });
}

// Works out validity afresh from the model and emits formStatusChanged only when the answer
// differs from the stored one. tableValid_ starts as true, so a first check that finds a valid
// table emits nothing, while one that finds an invalid table does.
void FormSurfaceLimits::statusChange()
{
    if (!model_) {
        // A page without a table model counts as invalid.
        tableValid_ = false;
        return;
    }
    const bool valid = periodtable::isTableValid(model_);
    if (valid != tableValid_) {
        tableValid_ = valid;
        emit formStatusChanged();
    }
    ui_->tableOperational->horizontalHeader()->reset();
}

void FormSurfaceLimits::onTableOperationalSelectChanged(const QItemSelection& selected,
                                                        const QItemSelection& deselected)
{
    if (tree_) {
        const auto follow = [this](const QModelIndexList& cells, bool checked) {
            for (const QModelIndex& cell : cells) {
                if (!SurfaceLimitsModel::isSurfaceColumn(cell.column()))
                    continue;
                // The edit role carries the surface id as a number, the same form in which
                // assignSurface writes it.
                const Id surfaceId = cell.data(Qt::EditRole).toUInt();
                if (!isInvalidId(surfaceId))
                    tree_->setSurfaceChecked(surfaceId, checked);
            }
        };
        // Deselected cells go first so that a surface found in both lists ends up checked. Moving
        // from one cell holding surface 7 to another holding 7 unchecks it and then checks it
        // again; the other order would leave it hidden.
        follow(deselected.indexes(), false);
        follow(selected.indexes(), true);
    }
    emit sendUpdateVtk();
}

// The flag sent with the signal is ignored, since statusChange asks the model itself.
void FormSurfaceLimits::dataChanged(bool)
{
    // Selecting again unchecks the old surfaces of the cells and checks the new ones.
    QItemSelectionModel* selection = ui_->tableOperational->selectionModel();
    if (selection) {
        // Taken as a copy, because clearSelection empties the live selection before it is selected
        // again.
        const QItemSelection cells = selection->selection();
        selection->clearSelection();
        selection->select(cells, QItemSelectionModel::Select);
    }
    statusChange();
}

// A double click here only explains how to assign a surface; the cells are filled by a double
// click in the tree, in on_treeView_doubleClicked.
void FormSurfaceLimits::on_tableOperational_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    QMessageBox box(QMessageBox::Warning, StaticValues::APPLICATION_NAME + QLatin1Char(' ') + StaticValues::VERSION,
                    kAssignHint, QMessageBox::Ok, ui_->tableOperational);
    box.exec();
}

void FormSurfaceLimits::on_tableOperational_customContextMenuRequested(const QPoint& position)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("surfaceLimitsMenu"));
    connect(menu.addAction(tr("Clear Cell Value")), &QAction::triggered, this, &FormSurfaceLimits::on_clearCell_clicked);
    menu.exec(ui_->tableOperational->viewport()->mapToGlobal(position));
}

void FormSurfaceLimits::on_clearCell_clicked()
{
    // The edit check comes before the model is touched; a refusal leaves the cells as they are.
    if (!ensureScenarioEditable(scenario_, this, true))
        return;
    clearSelectedCells();
}

void FormSurfaceLimits::clearSelectedCells()
{
    if (!model_)
        return;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle,
                            [this] { periodtable::clearSelectedCells(ui_->tableOperational); });
}

// ---------------------------------------------------------------- tree

void FormSurfaceLimits::on_treeView_doubleClicked(const QModelIndex& index)
{
    // The tree is tested first, so a page without one never gets as far as the edit check.
    if (!tree_ || !ensureScenarioEditable(scenario_, this, true))
        return;
    SurfaceViewerItem* item = tree_->itemAt(index);
    // Nodes that are not surfaces, or that have no valid id, cannot be assigned to a cell.
    if (!item || isInvalidId(item->id()) || !item->isSurface())
        return;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] { assignSurface(item); });
}

// Writes the item's id into the selected cells or, with nothing selected, into the current cell.
// The scenario must know the surface, and this is checked before the first write, so a refusal
// changes no cell.
void FormSurfaceLimits::assignSurface(SurfaceViewerItem* item)
{
    if (!model_)
        return;
    CopyPasteTableView* view = ui_->tableOperational;
    // setData can set off dataChanged, which clears and restores the selection. The targets are
    // therefore collected beforehand, and persistent indexes follow their cells if the model moves
    // rows meanwhile.
    QList<QPersistentModelIndex> targets;
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        targets << index;
    if (targets.isEmpty() && view->currentIndex().isValid())
        targets << view->currentIndex();
    if (targets.isEmpty())
        return;
    QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    const Id surfaceId = item->id();
    if (!wrapper || !wrapper->hasSurface(scenario_->getModelId(), surfaceId)) {
        emit scenario_->callWarning(kLimitsTitle, kNotAvailable);
        return;
    }
    // The selection may span other columns: cells outside the surface columns are skipped, as are
    // cells that an earlier write made invalid.
    for (const QPersistentModelIndex& cell : targets)
        if (cell.isValid() && SurfaceLimitsModel::isSurfaceColumn(cell.column()))
            model_->setData(cell, QVariant::fromValue<uint>(surfaceId), Qt::EditRole);
}

void FormSurfaceLimits::on_treeView_customContextMenuRequested(const QPoint& position)
{
    if (!tree_)
        return;
    const QModelIndex index = ui_->treeView->indexAt(position);
    if (!index.isValid()) {
        qDebug() << "Invalid index to make menu";
        return;
    }
    SurfaceViewerItem* item = tree_->itemAt(index);
    if (!item) {
        qDebug() << "Invalid view item";
        return;
    }
    if (isInvalidId(item->id())) {
        qDebug() << "Invalid surfaceId for menu";
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("surfaceMenu"));
    QAction* remove = menu.addAction(tr("Remove Surface"));
    // The menu runs an event loop in which the page or the node can be destroyed; these pointers
    // then turn null.
    QPointer<FormSurfaceLimits> self(this);
    QPointer<SurfaceViewerItem> target(item);
    // The conditions are evaluated from left to right, so both pointers are tested after the menu
    // has closed, when their state matters.
    if (menu.exec(ui_->treeView->viewport()->mapToGlobal(position)) != remove || !self || !target)
        return;
    confirmAndRemove(target);
}

void FormSurfaceLimits::confirmAndRemove(SurfaceViewerItem* item)
{
    // The id is copied before the question opens, because the item may be gone by the time it is
    // answered; from here on the node is looked up by id.
    const Id surfaceId = item->id();
    QPointer<FormSurfaceLimits> self(this);
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, kRemoveTitle, kRemoveQuestion, QMessageBox::Yes | QMessageBox::No);
    if (!self)
        return;
    if (answer != QMessageBox::Yes) {
        qDebug() << "Surface removal canceled";
        return;
    }
    qDebug() << "Surface removal confirmed for surfaceId:" << surfaceId;
    bool removed = false;
    bool wasChecked = false;
    QSharedPointer<SurfaceView> view;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] {
        // The node may have gone while the question was open.
        SurfaceViewerItem* node = tree_->findItem(surfaceId);
        // The tick and the view have to be read before removeSurfaceItem, since the node is no
        // longer there to ask afterwards.
        wasChecked = node && node->isChecked();
        view = scenario_->getSurfaceView(surfaceId);
        removed = tree_->removeSurfaceItem(surfaceId);
    });
    // The flag starts as false, so the refusal box appears whenever the guarded block ends without
    // a successful removal.
    if (!removed) {
        QMessageBox::warning(this, kRemoveRefusedTitle, kRemoveRefused);
        return;
    }
    // An unchecked surface has no actor in the scene, so there is nothing to take out or redraw
    // for it.
    if (wasChecked && view && vtk_) {
        if (QSharedPointer<VtkSurface> surface = view->buildSurfaceActor())
            vtk_->removeActor(surface->actor());
        emit sendUpdateVtk();
    }
    statusChange();
}

// ---------------------------------------------------------------- import

void FormSurfaceLimits::on_importSurface_clicked()
{
    if (isImporting())
        return;
    // The dialog opens in the stored default directory, or in the current directory when none is
    // stored.
    const QString start = StaticValues::settings->value(StaticValues::DEFAULT_DIR, QDir::currentPath()).toString();
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), start, tr("Csv (*.csv)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    importSurfaceFile(QFileInfo(path).absoluteFilePath());
}

// The box runs its own event loop, so the page may be destroyed before this returns. A caller must
// not touch members afterwards without checking, as the import's finished handler does with its
// QPointer.
void FormSurfaceLimits::showFailure(const QString& title, const QString& text)
{
    qWarning().noquote() << title << text;
    QMessageBox::warning(this, title, text);
}

bool FormSurfaceLimits::isImporting() const
{
    // The watcher pointer itself marks a running import: importSurfaceFile sets it and endImport
    // clears it.
    return !importWatcher_.isNull();
}

// The checks and the fetching of the grid come first, so a false return leaves no watcher, box or
// disabled button behind. A true return means only that reading has begun; how it ended comes
// through surfaceImported.
bool FormSurfaceLimits::importSurfaceFile(const QString& path)
{
    if (isImporting() || !modelFile_ || !scenario_ || !tree_)
        return false;
    std::shared_ptr<oldb::IModel> model = modelFile_->model();
    QSharedPointer<oldbWrapper> database = scenario_->getDatabase();
    if (!model || !database || !database->project)
        return false;
    std::shared_ptr<oldb::IGrid> grid;
    try {
        // Fetched here on the GUI thread, so that the worker needs just the file path and the
        // grid.
        grid = model->getGrid();
    } catch (...) {
        showFailure(kImportFailed, failure::currentText(failure::CodeSpacing::Spaced));
        return false;
    }

    // A large file takes a while: it is read on a worker while the page goes on. No loop
    // waits for it here, so the page may be closed meanwhile: the watcher and the box go
    // with it, and the reading's result is dropped.
    auto* watcher = new QFutureWatcher<ParsedSurface>(this);
    importWatcher_ = watcher;
    // Equal minimum and maximum values make the bar a busy indicator, as the parser reports no
    // progress.
    auto* progress = new QProgressDialog(tr("Reading the surface %1 ...").arg(QFileInfo(path).fileName()),
                                         tr("Cancel"), 0, 0, this);
    importProgress_ = progress;
    progress->setObjectName(QStringLiteral("surfaceImportProgress"));
    progress->setWindowTitle(tr("Import CSV"));
    progress->setWindowModality(Qt::WindowModal);
    // A file that is read within this delay never brings the box up.
    progress->setMinimumDuration(kProgressDelayMs);
    ui_->importSurface->setEnabled(false);
    connect(progress, &QProgressDialog::canceled, this, [this] {
        // The reading goes on alone; its result is dropped.
        endImport();
        emit surfaceImported(0);
    });
    // Connected before setFuture, so that even a very quick read cannot finish unheard.
    connect(watcher, &QFutureWatcher<ParsedSurface>::finished, this, [this, watcher] {
        // The result is copied out before endImport gives up the watcher. endImport in turn runs
        // before any failure box, so the progress box is gone and the button is on again while the
        // user reads the message.
        const ParsedSurface parsed = watcher->result();
        endImport();
        QPointer<FormSurfaceLimits> self(this);
        Id surfaceId = 0;
        if (!parsed.failure.isEmpty())
            showFailure(kImportFailed, parsed.failure);
        else if (parsed.surface)
            surfaceId = storeSurface(parsed.surface);
        // A message box may have been open while the page was closed.
        if (self)
            emit surfaceImported(surfaceId);
    });
    const std::string file = path.toStdString();
    // The lambda captures the path and the shared grid by value and not the page, so the reading
    // can go on after a cancel or after the page is closed.
    watcher->setFuture(QtConcurrent::run([file, grid]() {
        ParsedSurface parsed;
        try {
            parsed.surface = oldb::parseCsvSurface(file, grid);
        } catch (...) {
            // The exception is turned into text on the worker, where it is still the current one.
            // Left uncaught, it would be thrown again by result() in the finished handler.
            parsed.failure = failure::currentText(failure::CodeSpacing::Spaced);
        }
        return parsed;
    }));
    return true;
}

void FormSurfaceLimits::endImport()
{
    if (QFutureWatcherBase* watcher = importWatcher_.data()) {
        // Disconnecting comes first in both branches, so that nothing the watcher or the box emits
        // on its way out can report the end of the import a second time. deleteLater is needed
        // because this runs inside a signal handler of one of them, and deleting the sender there
        // would pull it away under its own emit.
        watcher->disconnect(this);
        watcher->deleteLater();
    }
    // Cleared by hand because the deferred deletion would leave the pointer set until the event
    // loop runs, and isImporting would go on saying true.
    importWatcher_.clear();
    if (QProgressDialog* progress = importProgress_.data()) {
        progress->disconnect(this);
        progress->reset();
        progress->deleteLater();
    }
    importProgress_.clear();
    ui_->importSurface->setEnabled(true);
}

// Runs on the GUI thread once parsing is done: it creates the surface in the project, updates the
// wrapper's model, checks that the surface can be read back and then adds it to the tree. Each
// step needs the one before, since the view and the tree node are found by the new id.
Id FormSurfaceLimits::storeSurface(const std::shared_ptr<oldb::ISurface>& surface)
{
    std::shared_ptr<oldb::IModel> model = modelFile_ ? modelFile_->model() : nullptr;
    QSharedPointer<oldbWrapper> database = scenario_ ? scenario_->getDatabase() : nullptr;
    if (!model || !database || !database->project || !tree_)
        return 0;
    Id surfaceId = 0;
    QString updateFailure;
    try {
        const Id modelId = model->getInfo().id;
        surfaceId = oldb::createSurface(database->project, modelId, surface);
        const QMetaObject::Connection watch =
            connect(database.data(), &oldbWrapper::warning, this,
                    [&updateFailure](const QString&, const QString& text) { updateFailure = text; });
        database->updateModel(modelId);
        disconnect(watch);
    } catch (...) {
        showFailure(kImportFailed, failure::currentText(failure::CodeSpacing::Spaced));
        return 0;
    }
    // A warning emitted while the model was updated counts as a failure even though nothing was
    // thrown; if several came, the last text is shown.
    if (!updateFailure.isEmpty()) {
        showFailure(kImportFailed, updateFailure);
        return 0;
    }
    QSharedPointer<SurfaceView> view;
    periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] { view = modelFile_->getSurfaceView(surfaceId); });
    // A surface that cannot be shown cannot be chosen either.
    if (!view) {
        showFailure(kImportFailed, tr("The imported surface cannot be read back from the project."));
        return 0;
    }
    try {
        tree_->addSurfaceItem(surfaceId);
    } catch (...) {
        showFailure(kImportFailed, failure::currentText(failure::CodeSpacing::Spaced));
        return 0;
    }
    return surfaceId;
}

// ---------------------------------------------------------------- events

void FormSurfaceLimits::handleTableEvent(QEvent* event)
{
    CopyPasteTableView* view = ui_->tableOperational;
    // When the table gains focus with no current cell, or with one in column 0, column 1 is
    // selected, so keyboard work starts there. A current cell further right is left alone.
    if (event->type() == QEvent::FocusIn) {
        const QModelIndex current = view->currentIndex();
        if (model_ && (!current.isValid() || current.column() == 0))
            view->selectColumn(1);
        return;
    }
    if (event->type() != QEvent::KeyPress)
        return;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete)
        clearSelectedCells();
    // Each key press gets here, Delete included; the helper decides what to do with it.
    handleTableTabKey(view, key);
}

bool FormSurfaceLimits::eventFilter(QObject* watched, QEvent* event)
{
    // A true result from the helper makes the page share out the splitter again, replacing the
    // current pane widths.
    if (periodtable::followPageEvent(this, watched, event, ui_->scrollArea, onboardingStarted_, kWizard))
        shareSplitter();
    if (watched == ui_->tableOperational)
        periodtable::runGuarded(scenario_.data(), kLimitsTitle, [&] { handleTableEvent(event); });
    // The result comes from the base class, so table events handled above are not swallowed here
    // and still reach the table.
    return QWidget::eventFilter(watched, event);
}
