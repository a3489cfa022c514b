// The model's cache of surface views: one view per surface id, numbered in the order
// they are made unless the caller places them.

#include "data/ModelFileWrapper.h"

#include "data/FailureText.h"
#include "data/SurfaceView.h"
#include "data/oldbWrapper.h"

using oldb::Id;

QSharedPointer<SurfaceView> ModelFileWrapper::getSurfaceView(Id surfaceId)
{
    if (!hasSurface(surfaceId))
        return {};
    return makeSurfaceView(surfaceId, -1, -1);
}

QSharedPointer<SurfaceView> ModelFileWrapper::makeSurfaceView(Id surfaceId, int colorCount, int index)
{
    if (QSharedPointer<SurfaceView> cached = surfaceViews_.value(surfaceId))
        return cached;
    int viewKind = 3;
    if (colorCount < 0)
        colorCount = surfaceViews_.size() + 1;
    else
        viewKind = 0;
    if (index < 0)
        index = surfaceViews_.size();

    std::shared_ptr<oldb::ISurface> surface;
    std::shared_ptr<oldb::IGrid> grid;
    try {
        if (!model_)
            throw oldb::IException(oldb::ErrorCode::UNKNOWN_ID, "The model cannot be read.");
        surface = model_->getSurface(surfaceId);
        grid = model_->getGrid();
    } catch (...) {
        reportReadFailure(failure::currentText());
        return {};
    }
    // No QObject parent: the shared pointer alone owns the view, which may outlive
    // this wrapper in a page that still shows it.
    QSharedPointer<SurfaceView> view(new SurfaceView(nullptr, surface, grid, viewKind, index));
    if (!view->failureText().isEmpty()) {
        reportReadFailure(view->failureText());
        return {};
    }
    connect(view.data(), &SurfaceView::warning, this,
            [this](const QString&, const QString& text) { reportReadFailure(text); });
    view->setColorCount(colorCount);
    surfaceViews_.insert(surfaceId, view);
    return view;
}

void ModelFileWrapper::clearSurfaceViews()
{
    surfaceViews_.clear();
}
