#pragma once
// The 3-D mesh of one surface of a block model: one quadrilateral per grid column,
// coloured by the surface's place among its siblings, with the viewer's cut settings.

#include "common/ColorGradient.h"
#include "oldb/oldb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <memory>

class VtkSurface;

/// Made and cached by the model wrapper; GUI thread only. Reads the elevations once,
/// on first need, and builds the mesh once. Failures of the database go out through
/// `warning` and give NaN or a null mesh; nothing throws.
class SurfaceView : public QObject {
    Q_OBJECT
public:
    /// viewKind 3: placed by index among the views made so far; viewKind 0: the index
    /// is taken from the surface's name where it names one ("...TopographySurface" is
    /// 0, "S1.Period12" is 12).
    SurfaceView(QObject* parent, std::shared_ptr<oldb::ISurface> surface, std::shared_ptr<oldb::IGrid> grid,
                int viewKind, int index);
    ~SurfaceView() override;

    /// Why construction could not read the grid or the name; empty when it could.
    QString failureText() const { return failureText_; }

    void setColorCount(int count);
    int colorCount() const { return colorCount_; }
    int viewKind() const { return viewKind_; }
    int index() const { return index_; }
    /// Where the mesh's colour is taken from the ramp: (index - 1) / (count - 1) for two
    /// or more colours, index - 0.1 otherwise.
    double colorPosition() const;

    /// Elevation of grid column (i, j); NaN (and a warning) when it cannot be read.
    double elevationAt(uint64_t i, uint64_t j);
    /// The mesh, built on the first call and shared afterwards; null (and a warning)
    /// when the surface cannot be read.
    QSharedPointer<VtkSurface> buildSurfaceActor();

    int cutAxis() const { return cutAxis_; }
    void setCutAxis(int axis) { cutAxis_ = axis; }
    bool isCutEnabled() const { return cutEnabled_; }
    void setCutEnabled(bool enabled) { cutEnabled_ = enabled; }
    /// Percent.
    int cutValue() const { return cutValue_; }
    /// Stores the percent truncated toward zero.
    void setCutValue(double value);

signals:
    void warning(QString title, QString msg);
    void forwardAbort();
    void startReading();
    void finishReading();
    void setProgress(double progress);
    void setInfo(QString info);

private:
    /// Throws what the database throws, or when the cell holds no double.
    double readElevation(uint64_t i, uint64_t j);

    std::shared_ptr<oldb::ISurface> surface_;
    std::shared_ptr<oldb::IGrid> grid_;
    std::shared_ptr<oldb::IColumn> column_;
    int viewKind_;
    int index_;
    int colorCount_ = -1;
    bool cutEnabled_ = false;
    int cutAxis_ = 0;
    int cutValue_ = 50;
    oldb::GridInfo gridInfo_;
    QSharedPointer<VtkSurface> surfaceObject_;
    ColorGradient colors_;
    QString failureText_;
};
