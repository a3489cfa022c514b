#pragma once
// The page of the VIEWER ribbon page: the tree of the project's drawable items beside a
// 3-D view, and the display controls it places into the ribbon's "Filter" and
// "Surfaces" groups.

#include "data/ProjectData.h"
#include "viewer/AbstractViewerTree.h"

#include <QFutureWatcher>
#include <QHash>
#include <QItemSelection>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

#include <vtkSmartPointer.h>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QVBoxLayout;
class QTreeView;
class QVTKOpenGLStereoWidget;
class Vtk;
class VtkSurface;
class VtkVolume;
class vtkActor;
class vtkCornerAnnotation;

namespace Qtitan {
class RibbonGroup;
}

/// GUI thread only. The values of block objects (a field's or a result's volumes) are
/// read from the database off the GUI thread, one read at a time, while a progress box
/// with a cancel button replaces the view; the objects are built and cached on the GUI
/// thread. A read that ends after its tree, project or page is gone is dropped. Items
/// ticked or selected during a read are handled once it ends. Without OpenGL (an
/// offscreen platform) the page keeps its tree, controls and scene but draws nothing.
class FormVisualization : public QWidget {
    Q_OBJECT
public:
    explicit FormVisualization(QWidget* parent);
    ~FormVisualization() override;

    // ---- state the ribbon page and tests read
    QTreeView* treeView() const { return treeView_; }
    AbstractViewerTree* treeModel() const { return treeModel_; }
    SharedProject getProject() const { return project; }
    std::shared_ptr<Vtk> scene() const { return vtk; }
    /// Null without OpenGL.
    QVTKOpenGLStereoWidget* vtkWidget() const { return glWidget_; }
    ViewerItem* selectedItem() const { return selectedItem_; }
    ViewerItem* loadedBlockItem() const { return loadedBlockItem_; }
    QSharedPointer<VtkVolume> shownBlockObject() const { return shownBlockObject_; }
    QSharedPointer<VtkVolume> selectedBlockObject() const { return selectedBlockObject_; }
    QSharedPointer<VtkSurface> selectedSurfaceObject() const { return selectedSurfaceObject_; }
    /// A block object is being read.
    bool isLoading() const { return loading_; }
    bool rebuildOnShow() const { return rebuildOnShow_; }
    vtkSmartPointer<vtkActor> pickMarker() const;
    vtkSmartPointer<vtkCornerAnnotation> pickAnnotation() const;

    /// Called on the reading thread with the share read (0..1) before each progress report
    /// of a block read, the first at 0; blocking there holds the read at that point. For
    /// tests, which place a read deterministically instead of relying on a model's size.
    using ReadPausePoint = std::function<void(double)>;
    void setReadPausePoint(ReadPausePoint pause) { readPausePoint_ = std::move(pause); }

public slots:
    void setProject(SharedProject project);
    void buildViewerTree();
    void refreshProject();
    void expandItem(const QString& itemName = QString());
    void updateItemStatus(const QModelIndex& index);
    void setVtkWidgetVisible(bool visible);
    void setInfo(const QString& labelText);
    void setProgress(double value);
    void toogleLoading();
    void expandAll();
    void collapseAll();
    void updateVtk();
    /// Gives up the block object being read and the items waiting for it; they are
    /// unchecked again.
    void cancelLoading();

    // ---- display controls
    void createGroupFilter(Qtitan::RibbonGroup* group);
    void createGroupSurface(Qtitan::RibbonGroup* group);
    void onAxisChanged(int index);
    void onValueChanged(int value);
    void onCuttingToggled(bool enabled);
    void onAxisSurfaceChanged(int index);
    void onValueSurfaceChanged(int value);
    void onCuttingSurfaceToggled(bool enabled);

signals:
    void sendUpdateVtk();
    /// A block object finished loading (or failed to) and the view is back.
    void blockLoadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_treeView_doubleClicked(const QModelIndex& index);
    void on_treeView_customContextMenuRequested(const QPoint& pos);
    void itemSelectionChange(const QItemSelection& selected, const QItemSelection& deselected);
    void itemSelectionChanged(ViewerItem* item);
    void minFilterValueChanged(double value);
    void maxFilterValueChanged(double value);
    void applyFilterClicked();
    void opacitySurfaceChanged(double value);
    void colorSurfaceChanged();
    void stateEdgeSurfaceChanged(int state);
    void handleDoubleClick(const QPoint& pos);
    void markPointSimple(const double coords[3]);
    void clearPointSimple();

private:
    using BlockCallback = std::function<void(QSharedPointer<VtkVolume>)>;

    void setupUi();
    void createControls();
    /// The tree view takes the model (null for none) and drops its old selection model.
    void showTreeModel(QAbstractItemModel* model);
    /// Closes the group's left column, adds the cut controls on its right and hides the
    /// group until an item of its kind is selected.
    void fillGroup(Qtitan::RibbonGroup* group, QWidget* left, QVBoxLayout* column, const QString& prefix,
                   QPointer<QCheckBox>& cutCheck, QPointer<QComboBox>& axisCombo, QPointer<QLabel>& valueLabel,
                   QPointer<QSlider>& slider);
    void clearViewer();
    /// The cached block object of a field or result-blocks item; null when not read yet.
    QSharedPointer<VtkVolume> cachedBlockObject(ViewerItem* item) const;
    /// Reads the item's block object off the GUI thread (at once when cached) and hands
    /// it to `then` on the GUI thread, unless the read is given up first.
    void loadBlockObject(ViewerItem* item, BlockCallback then);
    /// The cached object of the item's field or result, or one built from `read`.
    QSharedPointer<VtkVolume> keepBlockObject(ViewerItem* item, const BlockValues& read);
    /// Gives up the running read: its job stops at its next row and its finish is dropped.
    void abandonRead();
    /// The items ticked, then the one selected, while the read that just ended ran.
    void runWaitingItems();
    /// Progress of the read of that generation only.
    void showReadInfo(quint64 generation, const QString& text);
    void showReadProgress(quint64 generation, double share);
    void finishBlockItem(ViewerItem* item, QSharedPointer<VtkVolume> object);
    void setInputBlocked(bool blocked);
    QSharedPointer<VtkSurface> surfaceObjectOf(ViewerItem* item) const;
    void fillBlockControls(const QSharedPointer<VtkVolume>& object);
    void applyBlockCut();
    void applySurfaceCut();
    double surfaceCutPosition() const;
    void showSurfaceCutValue(double coordinate);
    QString colorText(const QSharedPointer<VtkSurface>& object, double opacity) const;
    bool swatchActive() const;
    void selectIndex(const QModelIndex& index);

    // ---- page
    std::shared_ptr<Vtk> vtk;
    SharedProject project;
    QPointer<AbstractViewerTree> treeModel_;
    // Items die with their tree: these clear themselves.
    QPointer<ViewerItem> selectedItem_;
    QPointer<ViewerItem> loadedBlockItem_;
    QSharedPointer<VtkVolume> shownBlockObject_;
    bool loading_ = false;
    bool rebuildOnShow_ = true;
    /// The view is wanted: false while the main window's backstage covers the page.
    bool viewWanted_ = true;

    QGroupBox* gbVisualization_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTreeView* treeView_ = nullptr;
    QFrame* frame_ = nullptr;
    QWidget* vtkWidget_ = nullptr;
    QVTKOpenGLStereoWidget* glWidget_ = nullptr;
    QGroupBox* progressBox_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelLoadingButton_ = nullptr;

    // ---- block reading: one job at a time, reading the database only; the caches are
    // touched on the GUI thread alone
    QThreadPool loadPool_;
    /// Keys are only compared, never followed: the cache is emptied with its tree.
    QHash<ViewerItem*, QSharedPointer<VtkVolume>> blockObjects_;
    QPointer<QFutureWatcher<BlockValues>> loadWatcher_;
    /// Set to stop the running read's job.
    std::shared_ptr<std::atomic_bool> loadAbort_;
    /// Counts reads started and given up; a finish or report of another generation is stale.
    quint64 loadGeneration_ = 0;
    /// Block items ticked or unticked while a read ran, in order; handled once it ends.
    QList<QPointer<ViewerItem>> waitingStatusItems_;
    /// The selected block item waits for the running read to end to be read itself.
    bool selectionWaiting_ = false;
    ReadPausePoint readPausePoint_;

    // ---- display controls; the ribbon groups own them once built, and may go first
    QPointer<Qtitan::RibbonGroup> filterGroup;
    QPointer<Qtitan::RibbonGroup> surfaceGroup;
    QPointer<QDoubleSpinBox> opacitySpin;
    QPointer<QCheckBox> edgeCheck;
    QPointer<QLabel> colorSwatch;
    QPointer<QDoubleSpinBox> minFilterSpin;
    QPointer<QDoubleSpinBox> maxFilterSpin;
    // The controls this page filters, by identity alone: one being destroyed gets its last
    // events as a plain widget, when its typed pointer must not be taken any more.
    QPointer<QObject> swatchEvents_, minSpinEvents_, maxSpinEvents_;
    QPointer<QPushButton> applyFilterButton;
    QPointer<QCheckBox> blockCutCheck;
    QPointer<QComboBox> blockCutAxisCombo;
    QPointer<QLabel> blockCutValueLabel;
    QPointer<QSlider> blockCutSlider;
    QPointer<QCheckBox> surfaceCutCheck;
    QPointer<QComboBox> surfaceCutAxisCombo;
    QPointer<QLabel> surfaceCutValueLabel;
    QPointer<QSlider> surfaceCutSlider;
    QSharedPointer<VtkVolume> selectedBlockObject_;
    QSharedPointer<VtkSurface> selectedSurfaceObject_;
    std::array<double, 6> surfaceBounds{};
    bool surfaceSelectedOnce_ = false;
    vtkSmartPointer<vtkActor> pickMarker_;
    vtkSmartPointer<vtkCornerAnnotation> pickAnnotation_;
};
