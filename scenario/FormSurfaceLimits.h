#pragma once
// The surface-limits page of a scenario: per period range the surfaces that force and
// restrict mining, the block model's and the results' surfaces to choose from, CSV
// surface import and removal, and a 3-D preview of the checked surfaces.

#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QItemSelection>
#include <QPointer>
#include <QWidget>

#include <memory>

class AbstractSurfaceTree;
class CopyPasteTableView;
class QFutureWatcherBase;
class QProgressDialog;
class QTreeView;
class QVTKOpenGLStereoWidget;
class SurfaceLimitsDelegate;
class SurfaceLimitsModel;
class SurfaceViewerItem;
class Vtk;

namespace Ui {
class FormSurfaceLimits;
}

namespace oldb {
class ISurface;
}

/// Created by the scenario tab over one scenario; keeps no copy of its data. The 3-D
/// view needs an OpenGL display: without one (offscreen) a note takes its place and the
/// scene is still kept, unrendered. Without an operational back-end for the block model
/// the table has no model. Failures of the database reach the user as message boxes;
/// nothing throws into the event loop. GUI thread only.
class FormSurfaceLimits : public QWidget {
    Q_OBJECT
public:
    FormSurfaceLimits(QWidget* parent, SharedScenario scenario);
    ~FormSurfaceLimits() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    /// Shows or hides the 3-D view (the main window hides it under its backstage).
    void setVtkVisible(bool visible);
    /// Whether this platform can host the VTK widget (not offscreen or minimal).
    static bool canHostVtkWidget();

    /// Starts reading a CSV surface against the block model's grid, off the GUI thread
    /// with a cancellable progress box; once read it is stored in the project and listed,
    /// and `surfaceImported` tells how it ended. False when nothing started (an import
    /// is running, or the page has no block model or project).
    bool importSurfaceFile(const QString& path);
    /// A surface is being read; the "Import CSV" button is off meanwhile.
    bool isImporting() const;

    SharedScenario scenario() const { return scenario_; }
    SurfaceLimitsModel* model() const { return model_; }
    SurfaceLimitsDelegate* delegate() const { return delegate_; }
    AbstractSurfaceTree* surfaceTree() const { return tree_; }
    CopyPasteTableView* table() const;
    QTreeView* treeView() const;
    /// The 3-D view, or the note that stands in for it.
    QWidget* vtkWidget() const { return vtkWidget_; }
    /// The VTK widget; null where the platform cannot host one.
    QVTKOpenGLStereoWidget* stereoWidget() const;
    std::shared_ptr<Vtk> scene() const { return vtk_; }
    bool isTableValid() const { return tableValid_; }

signals:
    void sendUpdateVtk();
    void formStatusChanged();
    /// An import started by importSurfaceFile ended: the new surface's id; 0 after a
    /// cancel, an empty file or a failure (a failure is shown in a box titled "Import
    /// Failed"). Not emitted when the page closes first.
    void surfaceImported(oldb::Id surfaceId);

public slots:
    void on_clearCell_clicked();
    void on_importSurface_clicked();
    void on_tableOperational_doubleClicked(const QModelIndex& index);
    void on_tableOperational_customContextMenuRequested(const QPoint& position);
    void on_treeView_doubleClicked(const QModelIndex& index);
    void on_treeView_customContextMenuRequested(const QPoint& position);

    void onTableOperationalSelectChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void itemCheckedChange(bool checked, SurfaceViewerItem* item);
    void dataChanged(bool valid);
    void removeSurface(oldb::Id surfaceId);
    void statusChange();
    void updateVtk();

private:
    void setScenario(SharedScenario scenario);
    void createVtkView();
    void shareSplitter();
    void clearSelectedCells();
    void assignSurface(SurfaceViewerItem* item);
    void confirmAndRemove(SurfaceViewerItem* item);
    void showFailure(const QString& title, const QString& text);
    /// Drops the running import's watcher and progress box and turns the button back on.
    void endImport();
    /// Stores a read surface in the project and lists it; 0 after a failure, shown.
    oldb::Id storeSurface(const std::shared_ptr<oldb::ISurface>& surface);
    void handleTableEvent(QEvent* event);

    std::unique_ptr<Ui::FormSurfaceLimits> ui_;
    SharedScenario scenario_;
    QWidget* vtkWidget_ = nullptr;
    std::shared_ptr<Vtk> vtk_;
    SurfaceLimitsModel* model_ = nullptr;
    SurfaceLimitsDelegate* delegate_ = nullptr;
    AbstractSurfaceTree* tree_ = nullptr;
    QSharedPointer<ModelFileWrapper> modelFile_;
    bool onboardingStarted_ = false;
    bool tableValid_ = true;
    // The running import; both are children of the page.
    QPointer<QFutureWatcherBase> importWatcher_;
    QPointer<QProgressDialog> importProgress_;
};
