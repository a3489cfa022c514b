/*
 * Runs the viewer page: a checkable tree on the left, the VTK view on the right, and a progress
 * box that replaces the view during a read. A tick arrives in updateItemStatus(), which draws
 * surfaces at once and passes block items through loadBlockObject() to finishBlockItem(). Block
 * values that are not cached are read on a worker thread, one read at a time, while further ticks
 * wait for runWaitingItems(). loadGeneration_ marks which read a queued report belongs to, so
 * reports of an abandoned read are ignored. Hiding the page empties scene and caches; showing it
 * fills the page again.
 */
#include "viewer/FormVisualization.h"

#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioData.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"
#include "platform/RibbonGroup.h"
#include "viewer/CheckboxViewerDelegate.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVTKOpenGLStereoWidget.h>
#include <QVTKOpenGLWindow.h>
#include <QtConcurrent>
#include <vtkActor.h>
#include <vtkCornerAnnotation.h>
#include <vtkRenderer.h>

namespace {

/// VTK renders through X and GLX only; on the offscreen and minimal platforms making
/// its window would crash the program.
bool canRender()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

}  // namespace

FormVisualization::FormVisualization(QWidget* parent) : QWidget(parent)
{
    // Must come first: it creates vtkWidget_ and, where rendering is possible, glWidget_, which
    // the lines below use.
    setupUi();
    vtk = std::make_shared<Vtk>(glWidget_);
    // With one thread, a new read starts only after an abandoned one has really ended, so two
    // reads do not overlap.
    loadPool_.setMaxThreadCount(1);
    // The page filters its own events, because eventFilter() clears the viewer on Hide and
    // rebuilds it on Show.
    installEventFilter(this);
    if (glWidget_) {
        // Mouse events can arrive at the embedded window instead of the widget around it, so both
        // are watched.
        if (QWindow* window = glWidget_->embeddedOpenGLWindow())
            window->installEventFilter(this);
    }
    vtkWidget_->installEventFilter(this);
    connect(this, &FormVisualization::sendUpdateVtk, this, &FormVisualization::updateVtk);
    createControls();
    progressBox_->hide();
    splitter_->setSizes({400, 1});
    // Connects the on_treeView_... slots by object name. It has to run after setupUi(), and
    // renaming "treeView" there would silently cut off double-click and context menu.
    QMetaObject::connectSlotsByName(this);
}

FormVisualization::~FormVisualization()
{
    // The job reports to this page: stop it and let it end before the page goes. It
    // stops at its next row; what it posted here goes with the page.
    if (loadAbort_)
        loadAbort_->store(true);
    // The worker's callbacks hold the plain address of this page, so no member may go before the
    // job has ended.
    loadPool_.waitForDone();
    removeEventFilter(this);
    if (glWidget_)
        if (QWindow* window = glWidget_->embeddedOpenGLWindow())
            window->removeEventFilter(this);
    vtkWidget_->removeEventFilter(this);
    for (QObject* control : {swatchEvents_.data(), minSpinEvents_.data(), maxSpinEvents_.data()})
        if (control)
            control->removeEventFilter(this);
    // The model is also a QObject child of the page. Deleting it here takes it off the list of
    // children, so it is not deleted twice.
    delete treeModel_;
}

void FormVisualization::setupUi()
{
    setObjectName(QStringLiteral("Viewer"));
    setWindowTitle(QStringLiteral("Form"));
    resize(956, 398);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    gbVisualization_ = new QGroupBox(tr("Viewer"), this);
    gbVisualization_->setObjectName(QStringLiteral("gb_visualization"));
    gbVisualization_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gbVisualization_->setMinimumSize(500, 300);
    verticalLayout->addWidget(gbVisualization_);
    auto* horizontalLayout = new QHBoxLayout(gbVisualization_);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    splitter_ = new QSplitter(Qt::Horizontal, gbVisualization_);
    splitter_->setObjectName(QStringLiteral("splitter"));
    horizontalLayout->addWidget(splitter_);

    auto* formLayoutWidget = new QWidget(splitter_);
    formLayoutWidget->setObjectName(QStringLiteral("formLayoutWidget"));
    auto* verticalLayout7 = new QVBoxLayout(formLayoutWidget);
    verticalLayout7->setObjectName(QStringLiteral("verticalLayout_7"));
    verticalLayout7->setContentsMargins(0, 0, 0, 0);
    treeView_ = new QTreeView(formLayoutWidget);
    treeView_->setObjectName(QStringLiteral("treeView"));
    // Makes the view send customContextMenuRequested, which
    // on_treeView_customContextMenuRequested() answers.
    treeView_->setContextMenuPolicy(Qt::CustomContextMenu);
    treeView_->setSelectionBehavior(QAbstractItemView::SelectItems);
    treeView_->setIndentation(12);
    treeView_->setRootIsDecorated(true);
    treeView_->setUniformRowHeights(true);
    treeView_->setAnimated(true);
    verticalLayout7->addWidget(treeView_);
    splitter_->addWidget(formLayoutWidget);

    frame_ = new QFrame(splitter_);
    frame_->setObjectName(QStringLiteral("frame"));
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Raised);
    auto* verticalLayout2 = new QVBoxLayout(frame_);
    verticalLayout2->setObjectName(QStringLiteral("verticalLayout_2"));
    // Where VTK cannot render, a plain widget takes the view's place in the layout. glWidget_ is
    // not set then, which is why other code tests it before use.
    if (canRender()) {
        glWidget_ = new QVTKOpenGLStereoWidget(frame_);
        vtkWidget_ = glWidget_;
    } else {
        vtkWidget_ = new QWidget(frame_);
    }
    vtkWidget_->setObjectName(QStringLiteral("vtkWidget"));
    vtkWidget_->setContextMenuPolicy(Qt::CustomContextMenu);
    verticalLayout2->addWidget(vtkWidget_, 10);

    progressBox_ = new QGroupBox(frame_);
    progressBox_->setObjectName(QStringLiteral("progressBox"));
    progressBox_->setFlat(true);
    progressBox_->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* verticalLayout4 = new QVBoxLayout(progressBox_);
    verticalLayout4->setObjectName(QStringLiteral("verticalLayout_4"));
    verticalLayout4->addStretch(1);
    progressLabel_ = new QLabel(tr("Loading..."), progressBox_);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    progressLabel_->setAlignment(Qt::AlignCenter);
    verticalLayout4->addWidget(progressLabel_);
    auto* horizontalLayout2 = new QHBoxLayout();
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout2->addStretch(1);
    progressBar_ = new QProgressBar(progressBox_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setMaximumWidth(400);
    progressBar_->setValue(0);
    progressBar_->setAlignment(Qt::AlignCenter);
    horizontalLayout2->addWidget(progressBar_, 1);
    horizontalLayout2->addStretch(1);
    verticalLayout4->addLayout(horizontalLayout2);
    // Reading a large model takes a while; the planner may change his mind.
    cancelLoadingButton_ = new QPushButton(tr("Cancel"), progressBox_);
    cancelLoadingButton_->setObjectName(QStringLiteral("cancelLoadingButton"));
    connect(cancelLoadingButton_, &QPushButton::clicked, this, &FormVisualization::cancelLoading);
    verticalLayout4->addWidget(cancelLoadingButton_, 0, Qt::AlignHCenter);
    verticalLayout4->addStretch(1);
    verticalLayout2->addWidget(progressBox_, 1);
    splitter_->addWidget(frame_);
    // The tree keeps its width; the view takes what the window gains.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
}

vtkSmartPointer<vtkActor> FormVisualization::pickMarker() const
{
    return pickMarker_;
}

vtkSmartPointer<vtkCornerAnnotation> FormVisualization::pickAnnotation() const
{
    return pickAnnotation_;
}

// ---------------------------------------------------------------- project and tree

void FormVisualization::setProject(SharedProject newProject)
{
    // Runs while the old project is still set, because it is the old project's actors and result
    // caches that have to be cleared.
    clearViewer();
    loadedBlockItem_ = nullptr;
    shownBlockObject_.reset();
    // These members refer to items of the tree that is about to be deleted, blockObjects_ by using
    // them as keys, so they are emptied first.
    selectedItem_ = nullptr;
    blockObjects_.clear();
    // The view drops a model that goes; taking none instead would leave it a selection
    // model of the empty model that nothing deletes.
    delete treeModel_;
    treeModel_ = nullptr;
    project = std::move(newProject);
    // The new tree is not built here. The next Show event does it, unless refreshProject() builds
    // it right away.
    rebuildOnShow_ = true;
}

void FormVisualization::showTreeModel(QAbstractItemModel* model)
{
    // The view makes a selection model for every model it takes and never deletes the
    // one it drops.
    QItemSelectionModel* old = treeView_->selectionModel();
    treeView_->setModel(model);
    // Setting the model the view already has keeps the selection model, which must then not be
    // deleted.
    if (old != treeView_->selectionModel())
        delete old;
}

void FormVisualization::buildViewerTree()
{
    // A tree that is still there is used again: after a plain hide and show only its check marks
    // are gone.
    if (!treeModel_) {
        treeModel_ = new AbstractViewerTree(this, project);
        connect(treeModel_.data(), &AbstractViewerTree::updateItemStatus, this, &FormVisualization::updateItemStatus);
    }
    if (treeView_->model() != treeModel_) {
        QAbstractItemDelegate* old = treeView_->itemDelegate();
        showTreeModel(treeModel_);
        treeView_->setItemDelegate(new CheckboxViewerDelegate(treeView_));
        // A view does not own its delegate, so the one replaced is deleted here if it was a child
        // of the view. Otherwise one would be left behind with each new tree.
        if (old && old->parent() == treeView_)
            old->deleteLater();
        // The view has a new selection model after taking a model, so this connection is made anew
        // each time.
        connect(treeView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &FormVisualization::itemSelectionChange, Qt::UniqueConnection);
    }

    // Without a block model there is no grid to frame: the scene stays empty.
    SharedModel model = project ? project->getModel(0) : nullptr;
    // The grid comes from model 0 alone, also when the project has several models.
    if (model) {
        const oldb::Vector3s sizes = model->getSizes();
        const oldb::Vector3d spacings = model->getSpacings();
        const oldb::Vector3d origins = model->getOrigins();
        vtk->setGridGeometry({uint32_t(sizes.x), uint32_t(sizes.y), uint32_t(sizes.z)},
                             {spacings.x, spacings.y, spacings.z}, {origins.x, origins.y, origins.z},
                             model->getAzimuth());
    } else {
        vtk->resetRenderer();
    }
    treeView_->viewport()->update();
    vtk->render();

    // The 12 pixels match the distance by which CheckboxViewerDelegate::checkRect() moves the box
    // left of its cell. Change them together.
    treeView_->setIndentation(12);
    treeView_->header()->setStretchLastSection(false);
    // Column 0 takes the spare width; the last column would otherwise stretch as well.
    treeView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeView_->setStyleSheet(QStringLiteral(
        "QTreeView::branch { margin: 0px; padding: 0px; }QTreeView::item { padding-left: -12px; padding-bottom: 1px;}"));
    rebuildOnShow_ = false;
}

void FormVisualization::refreshProject()
{
    // setProject() takes its argument by value, so the project stays alive while the member is
    // cleared and set again. Passing the same project drops the old tree, and the next line reads
    // it anew.
    setProject(project);
    buildViewerTree();
}

// Takes the page back to an empty scene and can be called at any time, with or without a running
// read or a project. The tree model itself stays, with its marks removed.
void FormVisualization::clearViewer()
{
    // The read's job writes no cache: it is given up, not waited for.
    abandonRead();
    shownBlockObject_.reset();
    loadedBlockItem_ = nullptr;
    selectedBlockObject_.reset();
    selectedSurfaceObject_.reset();
    // Their controls go with the objects: a filter left up would act on nothing drawn.
    for (QWidget* group : {static_cast<QWidget*>(filterGroup.data()), static_cast<QWidget*>(surfaceGroup.data())})
        if (group)
            group->hide();
    clearPointSimple();
    blockObjects_.clear();
    // uncheckAll() does not emit updateItemStatus, so clearing the marks loads and draws nothing.
    if (treeModel_)
        treeModel_->uncheckAll();
    if (!project)
        return;
    vtk->resetRenderer();
    QSharedPointer<oldbWrapper> database = project->getDatabase();
    if (!database)
        return;
    // Models and scenarios keep actors and result tables of their own besides blockObjects_, so
    // emptying that map alone would leave them in memory.
    for (oldb::Id modelId : database->getModels()) {
        if (SharedModel model = project->getModel(int(modelId))) {
            model->clearColumnActors();
            model->clearSurfaceViews();
        }
    }
    for (oldb::Id treeId : project->getTreeIds())
        for (oldb::Id scenarioId : project->getScenarioIds(treeId))
            if (SharedScenario scenario = project->getScenario(treeId, scenarioId))
                scenario->clearResultCache();
}

// Serves four kinds of watched object: the page itself, the VTK view, the two filter spin boxes
// and the colour swatch. Apart from double-clicks in the view, events are passed on after they
// have been looked at.
bool FormVisualization::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == this) {
        if (type == QEvent::Hide) {
            clearViewer();
            rebuildOnShow_ = true;
        } else if (type == QEvent::Show && rebuildOnShow_) {
            buildViewerTree();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (type == QEvent::MouseButtonDblClick && (watched == vtkWidget_ || (glWidget_ && watched == glWidget_->embeddedOpenGLWindow()))) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        handleDoubleClick(mouse->pos());
        // Swallowed, so that VTK's own interaction does not act on the double-click too.
        return true;
    }
    if (watched == minSpinEvents_ || watched == maxSpinEvents_) {
        if (!qobject_cast<QDoubleSpinBox*>(watched))  // being destroyed
            return QWidget::eventFilter(watched, event);
        // Applied after the spin box took the step, so the blocks drawn match the
        // values shown.
        bool apply = false;
        // These are the ways a spin box is stepped: arrow and page keys, the wheel, and the left
        // button on its arrows. Typed digits apply nothing until Enter or Return.
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            apply = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown
                    || key == Qt::Key_Enter || key == Qt::Key_Return;
        } else if (type == QEvent::Wheel) {
            apply = true;
        } else if (type == QEvent::MouseButtonRelease) {
            apply = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        }
        if (apply) {
            QPointer<FormVisualization> self(this);
            QMetaObject::invokeMethod(
                this, [self] { if (self) self->applyFilterClicked(); }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == swatchEvents_) {
        if (!qobject_cast<QLabel*>(watched) || !swatchActive())  // being destroyed, or no surface
            return QWidget::eventFilter(watched, event);
        QSharedPointer<VtkSurface> object = surfaceObjectOf(selectedItem_);
        if (!object)
            return QWidget::eventFilter(watched, event);
        const QString color = colorText(object, object->opacity());
        // Qt sends MouseMove without a pressed button only to widgets with mouse tracking on, so
        // the hover border depends on that setting of the label.
        if (type == QEvent::MouseMove) {
            colorSwatch->setStyleSheet(QStringLiteral("QLabel{background-color: rgba(") + color
                                       + QStringLiteral(");border: 2px solid black;}"));
            colorSwatch->setCursor(Qt::PointingHandCursor);
        } else if (type == QEvent::Leave) {
            colorSwatch->setStyleSheet(QStringLiteral("QLabel{background-color: rgba(") + color
                                       + QStringLiteral(");border: none;}"));
            colorSwatch->setCursor(Qt::ArrowCursor);
        } else if (type == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            QPointer<FormVisualization> self(this);
            // The dialog is modal: open it once the release has been delivered.
            QMetaObject::invokeMethod(
                this, [self] { if (self) self->colorSurfaceChanged(); }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- loading items

QSharedPointer<VtkVolume> FormVisualization::cachedBlockObject(ViewerItem* item) const
{
    // Null means that no object is held for the item. Failed reads are not stored, so null does
    // not tell a failure from an item not read yet.
    return blockObjects_.value(item);
}

void FormVisualization::setInputBlocked(bool blocked)
{
    // The tree stays usable: what is ticked or selected meanwhile waits for the read.
    for (QWidget* group : {static_cast<QWidget*>(filterGroup.data()), static_cast<QWidget*>(surfaceGroup.data())})
        if (group)
            group->setEnabled(!blocked);
}

// Called on the GUI thread once a read has finished. The model or scenario turns the values into
// an object and keeps it in its own cache, where loadBlockObject() finds it after the page's map
// has been emptied.
QSharedPointer<VtkVolume> FormVisualization::keepBlockObject(ViewerItem* item, const BlockValues& read)
{
    QSharedPointer<VtkVolume> object;
    if (item->type == ModelFieldItem && item->model)
        object = item->model->keepColumnActor(item->variableId, read);
    else if (item->type == ResultBlocksItem && item->scenario)
        object = item->scenario->keepResultTable(item->data(0).toString(), read).dynamicCast<VtkVolume>();
    // A null object is not stored, so the next tick of this item tries the read again.
    if (object)
        blockObjects_.insert(item, object);
    return object;
}

// Gets the drawable object of a block item and hands it to then: at once if it is cached, with
// null if there is no valid source, otherwise after a read on the worker thread. An abandoned read
// does not call then at all. No other read may be running, as loadWatcher_ and loadAbort_ are
// overwritten; updateItemStatus() checks that before it calls.
void FormVisualization::loadBlockObject(ViewerItem* item, BlockCallback then)
{
    if (!item || (item->type != ModelFieldItem && item->type != ResultBlocksItem))
        return;
    if (blockObjects_.contains(item)) {
        then(blockObjects_.value(item));
        return;
    }
    // Built before, by this page or another: at once.
    QSharedPointer<VtkVolume> built;
    BlockSource source;
    if (item->type == ModelFieldItem && item->model) {
        built = item->model->cachedColumnActor(item->variableId);
        source = item->model->fieldSource(item->variableId);
    } else if (item->type == ResultBlocksItem && item->scenario) {
        const QString name = item->data(0).toString();
        built = item->scenario->cachedResultTable(name).dynamicCast<VtkVolume>();
        if (!built)
            source = item->scenario->resultSource(name);
    }
    if (built) {
        blockObjects_.insert(item, built);
        then(built);
        return;
    }
    // The callback still runs, with null, so that the caller can bring the item's handling to an
    // end.
    if (!source.isValid()) {
        then(nullptr);
        return;
    }

    // The number goes along with each report of this read. If read 3 is abandoned, the counter
    // moves to 4, and reports still queued with 3 no longer match.
    const quint64 generation = ++loadGeneration_;
    // The callback holds its own reference to the flag, so the worker can go on polling it after
    // loadAbort_ has been reset.
    auto abort = std::make_shared<std::atomic_bool>(false);
    loadAbort_ = abort;
    // The job reports to this page through queued calls; the page waits for the job
    // before it goes, so the address stays good while the job runs.
    oldb::ProgressCallbacks callbacks;
    callbacks.context = this;
    // Runs on the worker thread and so must not touch widgets; it only posts a call to the GUI
    // thread. The pause hook is copied when the read starts, so the worker does not access the
    // member.
    callbacks.progress = [generation, pause = readPausePoint_](void* page, double share) {
        if (pause)
            pause(share);
        auto* self = static_cast<FormVisualization*>(page);
        QMetaObject::invokeMethod(
            self, [self, generation, share] { self->showReadProgress(generation, share); }, Qt::QueuedConnection);
    };
    callbacks.info = [generation](void* page, const std::string& text) {
        auto* self = static_cast<FormVisualization*>(page);
        const QString info = QString::fromStdString(text);
        QMetaObject::invokeMethod(
            self, [self, generation, info] { self->showReadInfo(generation, info); }, Qt::QueuedConnection);
    };
    callbacks.aborted = [abort](void*) { return abort->load(); };
    // The lambda keeps its own copies of source and callbacks. The pointer it passes on refers to
    // its copy, not to the local variable, which is gone by then.
    QFuture<BlockValues> future = QtConcurrent::run(
        &loadPool_, [source, callbacks] { return ModelFileWrapper::readBlocks(source, &callbacks); });

    // toogleLoading() flips the state, so it is called only when the progress box is not showing
    // yet.
    if (!loading_)
        toogleLoading();
    progressLabel_->setText(tr("Loading..."));
    // finishBlockItem() leaves the bar with the range 0..0, so the percentage range is set again
    // for each read.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    setInputBlocked(true);
    auto* watcher = new QFutureWatcher<BlockValues>(this);
    loadWatcher_ = watcher;
    // Becomes null if the item is deleted during the read, whereas a plain pointer would dangle.
    QPointer<ViewerItem> target(item);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, target, then] {
        watcher->deleteLater();
        if (generation != loadGeneration_)
            return;
        // The page is put back to "no read running" before then() is called. runWaitingItems() and
        // updateItemStatus() test loadWatcher_ and would otherwise go on waiting.
        loadWatcher_ = nullptr;
        loadAbort_.reset();
        setInputBlocked(false);
        // Giving up the read also bumps the generation: the item is still of this tree.
        QSharedPointer<VtkVolume> object = target ? keepBlockObject(target, watcher->result()) : nullptr;
        // The finished item comes first; the ticks that waited for it follow and may start the
        // next read.
        then(object);
        runWaitingItems();
    });
    // Set after the connection is made, so the finished signal is not missed even if the read is
    // already over.
    watcher->setFuture(future);
}

// Gives up the running read without waiting for the worker and forgets the ticks and the selection
// that were waiting. It may be called when nothing is being read, as clearViewer() does.
void FormVisualization::abandonRead()
{
    ++loadGeneration_;
    if (loadAbort_)
        loadAbort_->store(true);
    loadAbort_.reset();
    if (loadWatcher_) {
        // With the connection cut, the finished handler does not run. Deleting the watcher does
        // not stop the job; only the abort flag does.
        loadWatcher_->disconnect(this);
        loadWatcher_->deleteLater();
    }
    loadWatcher_ = nullptr;
    waitingStatusItems_.clear();
    selectionWaiting_ = false;
    setInputBlocked(false);
    if (loading_)
        toogleLoading();
}

void FormVisualization::runWaitingItems()
{
    // Stops as soon as an item starts a read, because loadWatcher_ is then set; the handler of
    // that read calls this method again. With A, B and C waiting and only B uncached, A is
    // finished at once, B starts its read, and C follows when B is done.
    while (!loadWatcher_ && !waitingStatusItems_.isEmpty()) {
        QPointer<ViewerItem> next = waitingStatusItems_.takeFirst();
        if (next && treeModel_)
            updateItemStatus(treeModel_->indexOf(next));
    }
    // The postponed selection comes last, once no ticks are left and no read is running.
    if (!loadWatcher_ && selectionWaiting_) {
        selectionWaiting_ = false;
        if (selectedItem_)
            itemSelectionChanged(selectedItem_);
    }
}

void FormVisualization::showReadInfo(quint64 generation, const QString& text)
{
    // The two tests cover different cases. The generation drops reports of an abandoned read while
    // a newer one runs; the watcher drops those that arrive after their own read has finished.
    if (generation == loadGeneration_ && loadWatcher_)
        setInfo(text);
}

void FormVisualization::showReadProgress(quint64 generation, double share)
{
    if (generation == loadGeneration_ && loadWatcher_)
        setProgress(share);
}

void FormVisualization::cancelLoading()
{
    if (!loadWatcher_)
        return;
    // The read stops; the data objects keep nothing of it.
    abandonRead();
    // Uncheck whatever item waited for this read.
    if (treeModel_) {
        // Finds the block items that are ticked but have no object: the one being read and those
        // that waited. abandonRead() has already emptied the waiting list, so the tree is
        // searched. The item drawn before the read has its object and keeps its mark.
        std::function<void(ViewerItem*)> visit = [&](ViewerItem* node) {
            for (ViewerItem* child : node->children) {
                if ((child->type == ModelFieldItem || child->type == ResultBlocksItem) && child->checked
                    && !blockObjects_.contains(child)) {
                    child->setChecked(false);
                    const QModelIndex index = treeModel_->indexOf(child);
                    // The mark was not cleared through setData(), so the repaint has to be
                    // requested here.
                    emit treeModel_->dataChanged(index, index);
                }
                visit(child);
            }
        };
        visit(treeModel_->rootItem());
    }
    // Also sent after a cancel, so that whatever waits for the end of a load hears of it.
    emit blockLoadFinished();
}

// Reacts to a changed check mark. Surfaces are handled here and now, even during a read; block
// items may have to wait and are drawn in finishBlockItem().
void FormVisualization::updateItemStatus(const QModelIndex& index)
{
    ViewerItem* item = AbstractViewerTree::itemOf(index);
    if (!index.isValid() || index.column() == 1 || !item || !project)
        return;
    QSharedPointer<oldbWrapper> database = project->getDatabase();
    if (!database || database->getModels().empty())
        return;

    if (item->type == ModelFieldItem || item->type == ResultBlocksItem) {
        if (loadWatcher_) {
            // An item is noted once, and its mark is looked at only when its turn comes. Ticking
            // and unticking it during a read therefore ends in the last state, not in two loads.
            if (!waitingStatusItems_.contains(item))
                waitingStatusItems_.append(item);
            return;
        }
        // An object never read was never drawn: unchecking it has nothing to remove.
        if (!item->checked && !blockObjects_.contains(item))
            return;
        // The callback may run much later, when the tree could have been replaced, so it tests the
        // item before using it.
        QPointer<ViewerItem> target(item);
        loadBlockObject(item, [this, target](QSharedPointer<VtkVolume> object) {
            if (target)
                finishBlockItem(target, object);
        });
        return;
    }
    if (item->type == SurfaceItem) {
        QSharedPointer<VtkSurface> object = surfaceObjectOf(item);
        if (object) {
            if (item->checked) {
                selectIndex(index);
                vtk->addActor(object->actor());
            } else {
                vtk->removeActor(object->actor());
            }
        }
        vtk->render();
    }
    treeView_->viewport()->update();
}

// Ends the handling of a block item whether its object came from a cache, from a read or not at
// all. shownBlockObject_ is the object in the scene and loadedBlockItem_ the tree item it is tied
// to. Ticking B while A is shown removes A's actor, adds B's and then clears A's mark. A null
// object changes nothing in the scene, but the item still takes over as loadedBlockItem_.
void FormVisualization::finishBlockItem(ViewerItem* item, QSharedPointer<VtkVolume> object)
{
    if (object) {
        if (!shownBlockObject_)
            shownBlockObject_ = object;
        if (item->checked) {
            if (shownBlockObject_ == object) {
                vtk->addActor(object->actor());
            } else {
                vtk->removeActor(shownBlockObject_->actor());
                vtk->addActor(object->actor());
                shownBlockObject_ = object;
            }
            // Selecting fills the controls and applies the filter they show; an item
            // selected already is not selected anew.
            if (selectedItem_ == item)
                itemSelectionChanged(item);
            else if (treeModel_)
                selectIndex(treeModel_->indexOf(item));
        } else {
            vtk->removeActor(object->actor());
            // Its value filter would act on nothing drawn.
            if (selectedBlockObject_ == object) {
                selectedBlockObject_.reset();
                if (filterGroup)
                    filterGroup->hide();
            }
        }
    }
    if (!loadedBlockItem_) {
        loadedBlockItem_ = item;
    } else if (loadedBlockItem_ != item && item->checked) {
        // One block object at a time: the one it replaced loses its mark.
        loadedBlockItem_->setChecked(false);
        if (treeModel_) {
            const QModelIndex other = treeModel_->indexOf(loadedBlockItem_);
            emit treeModel_->dataChanged(other, other);
        }
        loadedBlockItem_ = item;
    }
    // With the range 0..0 Qt shows a busy bar without a percentage.
    progressBar_->setRange(0, 0);
    progressBar_->setValue(0);
    progressLabel_->setText(tr("Rendering..."));
    if (object)
        vtk->fitToActor(object->actor());
    // An object that came from a cache did not bring up the progress box, and flipping the state
    // then would show it.
    if (loading_)
        toogleLoading();
    treeView_->viewport()->update();
    emit blockLoadFinished();
}

// Makes the item both current and selected, which triggers itemSelectionChange() unless it was
// selected before.
void FormVisualization::selectIndex(const QModelIndex& index)
{
    if (!index.isValid() || !treeView_->selectionModel())
        return;
    treeView_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Null for anything but a named surface item whose scenario has a view for it, so callers have to
// test the result.
QSharedPointer<VtkSurface> FormVisualization::surfaceObjectOf(ViewerItem* item) const
{
    if (!item || item->type != SurfaceItem || !item->scenario || item->data(0).toString().isEmpty())
        return nullptr;
    QSharedPointer<SurfaceView> view = item->scenario->getSurfaceView(item->surfaceId);
    return view ? view->buildSurfaceActor() : nullptr;
}

// Opens the tree down to the project's current scenario, then selects and ticks one item. When a
// step finds nothing it logs that and returns, leaving what has been expanded so far.
void FormVisualization::expandItem(const QString& itemName)
{
    if (!treeModel_ || !project)
        return;
    const QModelIndex first = treeModel_->index(0, 0);
    treeView_->expand(first);
    const oldb::Id treeId = project->currentTreeId();
    const oldb::Id scenarioId = project->currentScenarioId();
    SharedScenario scenario = project->getScenario(treeId, scenarioId);
    const QString treeName = project->getTreeName(treeId);
    const QModelIndexList trees =
        treeModel_->match(first, Qt::DisplayRole, treeName, -1, Qt::MatchExactly | Qt::MatchRecursive);
    if (trees.isEmpty()) {
        qDebug() << "Tree not fount";
        return;
    }
    const QString scenarioName = scenario ? scenario->getName() : QString();
    QModelIndex treeIndex, scenarioIndex;
    // Several hits are possible, since a decision tree has a node per model and other items may
    // carry the same text; the item type sorts out the latter.
    for (const QModelIndex& hit : trees) {
        ViewerItem* treeItem = AbstractViewerTree::itemOf(hit);
        if (!treeItem || treeItem->type != DecisionTreeItem)
            continue;
        const QModelIndexList scenarios =
            treeModel_->match(hit, Qt::DisplayRole, scenarioName, -1, Qt::MatchExactly | Qt::MatchRecursive);
        for (const QModelIndex& s : scenarios) {
            ViewerItem* scenarioItem = AbstractViewerTree::itemOf(s);
            if (scenarioItem && scenarioItem->type == ScenarioItem && scenarioItem->data(0).toString() == scenarioName) {
                treeIndex = hit;
                scenarioIndex = s;
                break;
            }
        }
        if (scenarioIndex.isValid())
            break;
    }
    if (treeIndex.isValid())
        treeView_->expand(treeIndex);
    if (!scenarioIndex.isValid()) {
        qDebug() << "Scenario not fount";
        return;
    }
    treeView_->expandRecursively(scenarioIndex);
    // An empty name stands for the "Period Mined" item, whose text is set in
    // AbstractViewerTree::addResultItems().
    const QString name = itemName.isEmpty() ? QStringLiteral("Period Mined") : itemName;
    const QModelIndexList items =
        treeModel_->match(scenarioIndex, Qt::DisplayRole, name, 1, Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty()) {
        qDebug().noquote() << "Item " + name + " not found";
        return;
    }
    selectIndex(items.first());
    // Takes the same way as a click on the box: setData() emits updateItemStatus, which loads and
    // draws the item. An item that is ticked already is not loaded again.
    treeModel_->setData(items.first(), Qt::Checked, Qt::CheckStateRole);
}

void FormVisualization::setVtkWidgetVisible(bool visible)
{
    // The wish is remembered even if it cannot be met now; toogleLoading() applies it when the
    // read ends.
    viewWanted_ = visible;
    // While a read runs the progress box stands in for the view.
    vtkWidget_->setVisible(visible && !loading_);
}

void FormVisualization::setInfo(const QString& labelText)
{
    progressLabel_->setText(labelText);
}

void FormVisualization::setProgress(double value)
{
    // Reads report the share done, 0..1.
    progressBar_->setValue(int(value * 100));
}

// Switches between the progress box and the view. It flips the state instead of setting it, so
// callers test loading_ first; a second call for the same read would undo the first.
void FormVisualization::toogleLoading()
{
    if (!loading_) {
        progressBox_->show();
        vtkWidget_->hide();
    } else {
        progressBox_->hide();
        // Not over the backstage: it comes back when the backstage closes.
        vtkWidget_->setVisible(viewWanted_);
    }
    loading_ = !loading_;
}

void FormVisualization::expandAll()
{
    treeView_->expandAll();
}

void FormVisualization::collapseAll()
{
    treeView_->collapseAll();
}

void FormVisualization::updateVtk()
{
    vtk->render();
}

void FormVisualization::on_treeView_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid() || !treeModel_)
        return;
    const QVariant state = index.data(Qt::CheckStateRole);
    qDebug() << index << state;
    // Toggles the mark. A plain boolean will do, because setData() reads the value with toBool().
    treeModel_->setData(index, state.toInt() == Qt::Checked ? false : true, Qt::CheckStateRole);
}

void FormVisualization::on_treeView_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("viewerTreeContextMenu"));
    const QModelIndex index = treeView_->indexAt(pos);
    if (ViewerItem* item = AbstractViewerTree::itemOf(index)) {
        treeView_->setCurrentIndex(index);
        // Column 0 is taken because only it has children to expand. The index is persistent
        // because the menu runs its own event loop, in which the tree may change; the index then
        // turns invalid and does not point to a deleted item.
        const QPersistentModelIndex target(index.sibling(index.row(), 0));
        if (item->type == ScenarioItem) {
            QAction* action = menu.addAction(tr("Expand scenario"));
            action->setObjectName(QStringLiteral("expandScenarioAction"));
            connect(action, &QAction::triggered, this, [this, target] { treeView_->expandRecursively(target); });
        } else if (item->type == DecisionTreeItem) {
            QAction* action = menu.addAction(tr("Expand tree"));
            action->setObjectName(QStringLiteral("expandDecisionTreeAction"));
            connect(action, &QAction::triggered, this, [this, target] { treeView_->expandRecursively(target); });
        }
    }
    // The separator is needed only if an entry for the clicked item stands above the general ones.
    if (!menu.actions().isEmpty())
        menu.addSeparator();
    QAction* refresh = menu.addAction(tr("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshViewerTreeAction"));
    connect(refresh, &QAction::triggered, this, &FormVisualization::refreshProject);
    QAction* expand = menu.addAction(tr("Expand all"));
    expand->setObjectName(QStringLiteral("expandAllViewerTreeAction"));
    connect(expand, &QAction::triggered, this, &FormVisualization::expandAll);
    QAction* collapse = menu.addAction(tr("Collapse all"));
    collapse->setObjectName(QStringLiteral("collapseAllViewerTreeAction"));
    connect(collapse, &QAction::triggered, this, &FormVisualization::collapseAll);
    // For a scrolling view the signal gives the position relative to its viewport, so the viewport
    // has to do the mapping.
    menu.exec(treeView_->viewport()->mapToGlobal(pos));
}
