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

/// GUI thread only. Block objects (a field's or a result's volumes) are read off the GUI
/// thread, one at a time, while a progress box with a cancel button replaces the view;
/// everything else happens on the GUI thread. Without OpenGL (an offscreen platform)
/// the page keeps its tree, controls and scene but draws nothing.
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

public slots:
    void setProject(SharedProject project);
    void buildViewerTree();
    void refreshProject();
    void expandItem(const QString& itemName = QString());
    void updateItemStatus(const QModelIndex& index);
    void setVtkWidgetVisible(bool visible);
    void startProgress();
    void finishProgress();
    void setInfo(const QString& labelText);
    void setProgress(double value);
    void toogleLoading();
    void connectObject(QObject* object);
    void expandAll();
    void collapseAll();
    void updateVtk();
    /// Gives up waiting for the block object being read; the item is unchecked again.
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
    /// Closes the group's left column, adds the cut controls on its right and hides the
    /// group until an item of its kind is selected.
    void fillGroup(Qtitan::RibbonGroup* group, QWidget* left, QVBoxLayout* column, const QString& prefix,
                   QPointer<QCheckBox>& cutCheck, QPointer<QComboBox>& axisCombo, QPointer<QLabel>& valueLabel,
                   QPointer<QSlider>& slider);
    void clearViewer();
    /// The cached block object of a field or result-blocks item; null when not read yet.
    QSharedPointer<VtkVolume> cachedBlockObject(ViewerItem* item) const;
    /// Reads the item's block object off the GUI thread (at once when cached) and hands
    /// it to `then` on the GUI thread, unless the read is cancelled first.
    void loadBlockObject(ViewerItem* item, BlockCallback then);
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
    ViewerItem* selectedItem_ = nullptr;
    ViewerItem* loadedBlockItem_ = nullptr;
    QSharedPointer<VtkVolume> shownBlockObject_;
    bool loading_ = false;
    bool rebuildOnShow_ = true;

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

    // ---- block reading: one job at a time; the page's own cache is touched only here
    QThreadPool loadPool_;
    QHash<ViewerItem*, QSharedPointer<VtkVolume>> blockObjects_;
    QFutureWatcher<QSharedPointer<VtkVolume>>* loadWatcher_ = nullptr;
    /// A block item checked or unchecked while a read ran; handled once it ends.
    QPointer<ViewerItem> pendingStatusItem_;

    // ---- display controls; the ribbon groups own them once built, and may go first
    QPointer<Qtitan::RibbonGroup> filterGroup;
    QPointer<Qtitan::RibbonGroup> surfaceGroup;
    QPointer<QDoubleSpinBox> opacitySpin;
    QPointer<QCheckBox> edgeCheck;
    QPointer<QLabel> colorSwatch;
    QPointer<QDoubleSpinBox> minFilterSpin;
    QPointer<QDoubleSpinBox> maxFilterSpin;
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
