// The viewer's display controls in the ribbon: the value filter and cut of the shown
// block object, opacity, colour, edges and cut of a selected surface, and the picking
// of a point on that surface.

#include "viewer/FormVisualization.h"

#include "common/vtk/Vtk.h"
#include "common/vtk/VtkSurface.h"
#include "common/vtk/VtkVolume.h"
#include "data/SurfaceView.h"
#include "platform/RibbonGroup.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QTreeView>
#include <QVBoxLayout>
#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkCornerAnnotation.h>
#include <vtkCubeAxesActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextProperty.h>
#include <QVTKOpenGLStereoWidget.h>

#include <algorithm>
#include <cmath>

namespace {

QFont smallFont()
{
    return QFont(QStringLiteral("Arial"), 8);
}

/// The cut controls of both groups: "Enable cut", the axis, the position and a slider.
void makeCutControls(QWidget* parent, const QString& prefix, QPointer<QCheckBox>& check, QPointer<QComboBox>& combo,
                     QPointer<QLabel>& label, QPointer<QSlider>& slider)
{
    // Only creates the widgets. fillGroup lays them out and the createGroup methods connect them
    // afterwards, so the start values set here reach no handler.
    check = new QCheckBox(QObject::tr("Enable cut"), parent);
    check->setObjectName(prefix + QStringLiteral("CutCheck"));
    check->setChecked(false);
    check->setFont(smallFont());
    combo = new QComboBox(parent);
    combo->setObjectName(prefix + QStringLiteral("CutAxisCombo"));
    combo->addItems({QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
    combo->setCurrentIndex(2);
    // The axis and the slider start disabled to match the unticked box. The toggle handlers enable
    // them, and a selection sets them from the object's own cut.
    combo->setEnabled(false);
    combo->setMaximumWidth(50);
    label = new QLabel(QObject::tr("Value: 0.00"), parent);
    label->setObjectName(prefix + QStringLiteral("CutValueLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(smallFont());
    slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(prefix + QStringLiteral("CutSlider"));
    // The slider counts percent of the extent along the chosen axis, not a coordinate: 50 is
    // halfway whatever the size of the object.
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setMaximumWidth(120);
    slider->setEnabled(false);
}

/// The left column of a ribbon group; fillGroup closes it.
QVBoxLayout* newColumn(QWidget* left)
{
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    // This stretch above the controls pairs with the one fillGroup adds below them, so the
    // controls sit in the vertical middle of the column.
    column->addStretch(1);
    return column;
}

}  // namespace

// Builds the filter and surface controls and wires them to their handlers. createGroupFilter and
// createGroupSurface dereference these pointers when they move the controls into the ribbon, so
// this has to run before either of them.
void FormVisualization::createControls()
{
    opacitySpin = new QDoubleSpinBox(this);
    opacitySpin->setObjectName(QStringLiteral("opacitySpin"));
    // The C locale fixes the decimal point to a dot, whatever the system's regional settings are.
    opacitySpin->setLocale(QLocale::c());
    opacitySpin->setToolTip(tr("Opacity"));
    opacitySpin->setMinimumSize(1, 21);
    opacitySpin->setRange(0.0, 1.0);
    opacitySpin->setSingleStep(0.1);
    opacitySpin->setDecimals(1);
    connect(opacitySpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormVisualization::opacitySurfaceChanged);

    edgeCheck = new QCheckBox(tr("Edge visibility"), this);
    edgeCheck->setObjectName(QStringLiteral("edgeCheck"));
    edgeCheck->setToolTip(tr("Edge visibility"));
    edgeCheck->setMinimumSize(edgeCheck->sizeHint().width(), 21);
    connect(edgeCheck, &QCheckBox::stateChanged, this, &FormVisualization::stateEdgeSurfaceChanged);

    colorSwatch = new QLabel(this);
    colorSwatch->setObjectName(QStringLiteral("colorSwatch"));
    colorSwatch->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         | Qt::LinksAccessibleByMouse);
    colorSwatch->setFixedHeight(21);
    colorSwatch->setAutoFillBackground(true);
    colorSwatch->setMouseTracking(true);
    // A QLabel has no clicked signal, so the page watches the swatch's events through an event
    // filter. Mouse tracking also delivers moves made with no button held.
    colorSwatch->installEventFilter(this);
    swatchEvents_ = colorSwatch.data();

    // Zero decimals is just the starting format: fillBlockControls sets decimals, step and range
    // anew for a field that has values.
    const auto makeFilterSpin = [this](const QString& name, const QString& tip) {
        auto* spin = new QDoubleSpinBox(this);
        spin->setObjectName(name);
        spin->setLocale(QLocale::c());
        spin->setDecimals(0);
        spin->setToolTip(tip);
        // Wide enough for five decimals of a four-digit value.
        spin->setMinimumSize(90, 21);
        // The page sees the events of both boxes, key presses among them, before the boxes handle
        // them.
        spin->installEventFilter(this);
        return spin;
    };
    minFilterSpin = makeFilterSpin(QStringLiteral("minFilterSpin"),
                                   tr("Minimum Period. Visualization will occur from this period forward."));
    maxFilterSpin = makeFilterSpin(QStringLiteral("maxFilterSpin"),
                                   tr("Maximum Period. Visualization will occur from this period rearward."));
    minSpinEvents_ = minFilterSpin.data();
    maxSpinEvents_ = maxFilterSpin.data();
    // These two handlers only keep the Apply button in step with the order of the two values. The
    // values reach the block object through applyFilterClicked.
    connect(minFilterSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormVisualization::minFilterValueChanged);
    connect(maxFilterSpin, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &FormVisualization::maxFilterValueChanged);

    applyFilterButton = new QPushButton(tr("&Apply Filter"), this);
    applyFilterButton->setObjectName(QStringLiteral("applyFilterButton"));
    applyFilterButton->setToolTip(tr("Apply Filter:"));
    applyFilterButton->setMinimumSize(1, 21);
    connect(applyFilterButton, &QPushButton::clicked, this, &FormVisualization::applyFilterClicked);

    // Until a group takes them, the controls are children of the page and stay hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{opacitySpin, edgeCheck, colorSwatch, minFilterSpin,
                                                      maxFilterSpin, applyFilterButton})
        w->hide();
}

// Closes the left column, puts it beside a vertical line and a newly built cut column, and hands
// the whole frame to the group. The cut widgets come back through the reference parameters, so
// callers can connect them only after this returns.
void FormVisualization::fillGroup(Qtitan::RibbonGroup* group, QWidget* left, QVBoxLayout* column,
                                  const QString& prefix, QPointer<QCheckBox>& cutCheck, QPointer<QComboBox>& axisCombo,
                                  QPointer<QLabel>& valueLabel, QPointer<QSlider>& slider)
{
    group->setControlsCentering(true);
    // Qt does not bring up an explicitly hidden widget together with its parent, so the controls
    // hidden in createControls need their own show below. Direct children are enough, because
    // nested layouts do not own widgets: their labels and controls are children of left itself.
    column->addStretch(1);
    // The page's controls were hidden until a group took them.
    for (QWidget* w : left->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->show();

    // Created without a parent; it goes to the group at the end, when its content is complete.
    auto* frame = new QFrame();
    frame->setLineWidth(0);
    frame->setMidLineWidth(0);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    left->setParent(frame);
    layout->addWidget(left, 1);
    auto* line = new QFrame(frame);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMaximumWidth(2);
    layout->addWidget(line);

    auto* right = new QWidget(frame);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(3);
    // Must come before the layout lines below, which use the four widgets this call creates.
    makeCutControls(right, prefix, cutCheck, axisCombo, valueLabel, slider);
    rightLayout->addStretch(1);
    rightLayout->addWidget(cutCheck);
    auto* axisRow = new QHBoxLayout();
    auto* axisLabel = new QLabel(tr("Axis:"), right);
    axisLabel->setFont(smallFont());
    axisRow->addWidget(axisLabel);
    axisRow->addWidget(axisCombo);
    axisRow->addStretch(1);
    rightLayout->addLayout(axisRow);
    rightLayout->addWidget(valueLabel);
    rightLayout->addWidget(slider);
    rightLayout->addStretch(1);
    layout->addWidget(right, 1);

    // Cleared first, so that the frame becomes the group's content instead of joining what was
    // there.
    group->clear();
    group->addWidget(frame);
    // The group stays hidden until itemSelectionChanged finds an item it applies to.
    group->hide();
}

void FormVisualization::createGroupFilter(Qtitan::RibbonGroup* group)
{
    // Without a group the block cut pointers are not filled. fillBlockControls and applyBlockCut
    // test blockCutCheck for that reason.
    if (!group)
        return;
    filterGroup = group;
    auto* left = new QWidget();
    QVBoxLayout* column = newColumn(left);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(tr("Min"), left));
    // Moves the control from the page to the column, which makes it a direct child that fillGroup
    // can find and show.
    minFilterSpin->setParent(left);
    row->addWidget(minFilterSpin);
    row->addSpacerItem(new QSpacerItem(5, 24, QSizePolicy::Fixed, QSizePolicy::Fixed));
    row->addWidget(new QLabel(tr("Max"), left));
    maxFilterSpin->setParent(left);
    row->addWidget(maxFilterSpin);
    column->addLayout(row);
    applyFilterButton->setParent(left);
    column->addWidget(applyFilterButton);

    fillGroup(group, left, column, QStringLiteral("block"), blockCutCheck, blockCutAxisCombo, blockCutValueLabel,
              blockCutSlider);
    // Connected after fillGroup, since the cut widgets do not exist before it. The start values
    // set during their creation therefore cut nothing.
    connect(blockCutCheck, &QCheckBox::toggled, this, &FormVisualization::onCuttingToggled);
    connect(blockCutAxisCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FormVisualization::onAxisChanged);
    connect(blockCutSlider, &QSlider::valueChanged, this, &FormVisualization::onValueChanged);
}

void FormVisualization::createGroupSurface(Qtitan::RibbonGroup* group)
{
    // Without a group the surface cut pointers are not filled, which is why the surface methods
    // test them before use.
    if (!group)
        return;
    surfaceGroup = group;
    auto* left = new QWidget();
    QVBoxLayout* column = newColumn(left);
    auto* opacityRow = new QHBoxLayout();
    opacityRow->addWidget(new QLabel(tr("Opacity"), left));
    opacitySpin->setParent(left);
    opacityRow->addWidget(opacitySpin);
    column->addLayout(opacityRow);
    auto* colorRow = new QHBoxLayout();
    colorRow->addWidget(new QLabel(tr("Color"), left));
    colorSwatch->setParent(left);
    colorRow->addWidget(colorSwatch);
    column->addLayout(colorRow);
    edgeCheck->setParent(left);
    column->addWidget(edgeCheck);

    fillGroup(group, left, column, QStringLiteral("surface"), surfaceCutCheck, surfaceCutAxisCombo,
              surfaceCutValueLabel, surfaceCutSlider);
    // Same order as in createGroupFilter: fillGroup creates the widgets, then their signals are
    // connected.
    connect(surfaceCutCheck, &QCheckBox::toggled, this, &FormVisualization::onCuttingSurfaceToggled);
    connect(surfaceCutAxisCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &FormVisualization::onAxisSurfaceChanged);
    connect(surfaceCutSlider, &QSlider::valueChanged, this, &FormVisualization::onValueSurfaceChanged);
}

// ---------------------------------------------------------------- selection

void FormVisualization::itemSelectionChange(const QItemSelection& selected, const QItemSelection&)
{
    // Reacts to newly selected rows only. A change that merely deselects brings an empty list and
    // leaves the controls and the current item as they are.
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty())
        return;
    if (ViewerItem* item = AbstractViewerTree::itemOf(indexes.first()))
        itemSelectionChanged(item);
}

// Points the ribbon at the given item. Both groups are hidden and both objects dropped first, then
// a surface or a block item fills and shows its own group. Other kinds of item, and null, end with
// no group shown. For a block object not yet loaded the method returns early and is called again
// once the load is done.
void FormVisualization::itemSelectionChanged(ViewerItem* item)
{
    if (filterGroup)
        filterGroup->hide();
    if (surfaceGroup)
        surfaceGroup->hide();
    // Set before any control is filled: the handlers for opacity, colour, edges and filter find
    // their object through selectedItem_, and some of them run while the controls are being
    // filled.
    selectedItem_ = item;
    selectedBlockObject_.reset();
    selectedSurfaceObject_.reset();
    if (!item)
        return;

    if (item->type == SurfaceItem) {
        // A missing scenario, surface view or actor ends the selection here, with both groups
        // hidden and no surface object set.
        QSharedPointer<SurfaceView> view = item->scenario ? item->scenario->getSurfaceView(item->surfaceId) : nullptr;
        QSharedPointer<VtkSurface> object = view ? view->buildSurfaceActor() : nullptr;
        if (!object)
            return;
        selectedSurfaceObject_ = object;
        double b[6] = {0, 0, 0, 0, 0, 0};
        object->bounds(b);
        // Pairs of low and high for X, Y and Z. The upper ends lie 0.01 below the surface's own,
        // so a slider at 100 puts the plane just short of the far edge.
        surfaceBounds = {b[0], b[1] - 0.01, b[2], b[3] - 0.01, b[4] - 0.01, b[5] - 0.01};
        // Tells surfaceCutPosition that surfaceBounds now holds real values; until then it answers
        // 0.
        surfaceSelectedOnce_ = true;
        // The surface view keeps the cut; read it before the controls' handlers store
        // their own values in it.
        const bool cutOn = view->isCutEnabled();
        // The axis combo has three entries, so a stored axis outside 0 to 2 is brought to the
        // nearest one.
        const int cutAxis = std::clamp(view->cutAxis(), 0, 2);
        const int cutValue = view->cutValue();
        if (surfaceCutCheck) {
            const QSignalBlocker b1(surfaceCutCheck), b2(surfaceCutAxisCombo), b3(surfaceCutSlider);
            surfaceCutCheck->setEnabled(true);
            surfaceCutCheck->setChecked(cutOn);
            surfaceCutAxisCombo->setCurrentIndex(cutAxis);
            surfaceCutSlider->setValue(cutValue);
            // With its signals blocked the check box does not run onCuttingSurfaceToggled, so the
            // enabled state of axis and slider has to be set by hand.
            surfaceCutAxisCombo->setEnabled(cutOn);
            surfaceCutSlider->setEnabled(cutOn);
        }
        // Reads the axis and slider back from the widgets, so it has to follow their update above.
        showSurfaceCutValue(surfaceCutPosition());
        // These two are not blocked. If the shown value changes, the handler runs at once and acts
        // on the item just selected.
        opacitySpin->setValue(object->opacity());
        edgeCheck->setCheckState(object->edgeVisibility() ? Qt::Checked : Qt::Unchecked);
        if (surfaceGroup) {
            surfaceGroup->setTitle(item->data(0).toString());
            surfaceGroup->show();
        }
        colorSwatch->setMinimumWidth(opacitySpin->minimumWidth());
        colorSwatch->setMaximumWidth(opacitySpin->maximumWidth());
        colorSwatch->setStyleSheet(QStringLiteral("QLabel{background-color: rgba(") +
                                   colorText(object, object->opacity()) + QStringLiteral(");}"));
        // The view stores just the settings of the cut. The plane itself is built from
        // surfaceBounds and the controls, so this waits until both are set.
        if (cutOn)
            applySurfaceCut();
        return;
    }

    // Groups, scenarios and other nodes without a drawable object stop here with the ribbon groups
    // hidden.
    if (item->type != ModelFieldItem && item->type != ResultBlocksItem)
        return;
    QSharedPointer<VtkVolume> object = cachedBlockObject(item);
    if (!object) {
        // Read off the GUI thread first; the controls follow once it is there.
        if (loadWatcher_) {
            // One load is already running, so no second one is started; the selection is only
            // marked as waiting.
            selectionWaiting_ = true;
            return;
        }
        // The item may be deleted while the load runs. The QPointer then turns null, and the
        // callback leaves the selection alone.
        QPointer<ViewerItem> target(item);
        loadBlockObject(item, [this, target](QSharedPointer<VtkVolume> loaded) {
            // Ends the loading state and reports the end of the load even if it failed or the
            // selection has moved on. Only the refill below depends on the result.
            if (loading_)
                toogleLoading();
            emit blockLoadFinished();
            // Refills the controls only if the loaded item is still the selected one; otherwise a
            // late load would replace the controls of a newer selection.
            if (loaded && target && selectedItem_ == target)
                itemSelectionChanged(target);
        });
        return;
    }
    if (surfaceGroup)
        surfaceGroup->hide();
    fillBlockControls(object);
    if (filterGroup) {
        filterGroup->setTitle(item->data(0).toString());
        filterGroup->show();
    }
    // Applies the filter just put in the boxes, so the drawn blocks match the shown Min and Max
    // without a click.
    applyFilterClicked();
}

// Takes format, range, filter and cut from the object into the controls. A NaN minimum or maximum
// stands for a field with no such value, and its box is switched off.
void FormVisualization::fillBlockControls(const QSharedPointer<VtkVolume>& object)
{
    const double minimum = object->minimum();
    const double maximum = object->maximum();
    const bool nanBound = std::isnan(minimum) || std::isnan(maximum);
    int decimals = 0;
    double step = 1.0;
    // Whole-number fields step by 1 without decimals. Others get five decimals and a thousandth of
    // their range: values from 0 to 117 give a step of 0.117.
    if (!object->isInteger() && !nanBound) {
        decimals = 5;
        step = (maximum - minimum) * 0.001;
    }
    if (object->isInteger() || !nanBound) {
        // Order matters. A QDoubleSpinBox rounds to its decimals and clamps to its range, so with
        // the previous field's format 0.6 could become 1. Decimals come first, then the range,
        // then the values.
        for (QDoubleSpinBox* spin : {minFilterSpin, maxFilterSpin}) {
            spin->setEnabled(true);
            spin->setDecimals(decimals);
            spin->setSingleStep(step);
            spin->setRange(minimum, maximum);
        }
        minFilterSpin->setValue(object->filterLow());
        maxFilterSpin->setValue(object->filterHigh());
    }
    for (auto [bound, spin] : {std::pair{minimum, minFilterSpin}, std::pair{maximum, maxFilterSpin}}) {
        if (std::isnan(bound)) {
            spin->setEnabled(false);
            spin->setRange(0.0, 0.0);
            spin->setValue(0.0);
        }
    }
    // From here on the block cut handlers act on this object.
    selectedBlockObject_ = object;

    if (!blockCutCheck)
        return;
    const bool cutOn = object->isCutEnabled();
    // A cut value that is not above zero is replaced by 50, which starts the slider halfway.
    if (object->cutValue() <= 0.0)
        object->setCutValue(50);
    {
        // Unblocked, ticking the box would run onCuttingToggled, and that would store the combo's
        // axis from the previous field in this object before its own axis is read two lines
        // further down.
        const QSignalBlocker b1(blockCutCheck), b2(blockCutAxisCombo), b3(blockCutSlider);
        blockCutAxisCombo->setEnabled(cutOn);
        blockCutSlider->setEnabled(cutOn);
        blockCutCheck->setChecked(cutOn);
        blockCutAxisCombo->setCurrentIndex(std::clamp(object->cutAxis(), 0, 2));
        blockCutSlider->setValue(int(object->cutValue()));
    }
    // The label shows the coordinate of the cut, while the slider holds its percentage.
    blockCutValueLabel->setText(tr("Value: %1").arg(object->cutPosition(), 0, 'f', 2));
}

// ---------------------------------------------------------------- value filter

void FormVisualization::minFilterValueChanged(double value)
{
    // Equal bounds are allowed and select a single value. With Max at 3, a Min of 4 switches Apply
    // off and puts the reason in its tooltip.
    if (value > maxFilterSpin->value()) {
        applyFilterButton->setToolTip(QStringLiteral("<html><body>Make sure <br>Max >= Min</body></html>"));
        applyFilterButton->setEnabled(false);
        return;
    }
    minFilterSpin->setStyleSheet(QString());
    maxFilterSpin->setStyleSheet(QString());
    applyFilterButton->setEnabled(true);
    applyFilterButton->setToolTip(QString());
}

void FormVisualization::maxFilterValueChanged(double value)
{
    // The mirror of minFilterValueChanged. Both are needed because either box can restore the
    // order: with Min at 4, raising Max from 3 to 4 enables Apply again here.
    if (value < minFilterSpin->value()) {
        applyFilterButton->setToolTip(QStringLiteral("<html><body>Make sure <br>Max >= Min</body></html>"));
        applyFilterButton->setEnabled(false);
        return;
    }
    minFilterSpin->setStyleSheet(QString());
    maxFilterSpin->setStyleSheet(QString());
    applyFilterButton->setEnabled(true);
    applyFilterButton->setToolTip(QString());
}

void FormVisualization::applyFilterClicked()
{
    const double low = minFilterSpin->value();
    const double high = maxFilterSpin->value();
    // The disabled button stops clicks only. A selection calls this method directly, so the order
    // is checked here as well.
    if (low > high)
        return;
    // Goes by the selected item and gives up quietly when there is no block object for it.
    QSharedPointer<VtkVolume> object = cachedBlockObject(selectedItem_);
    if (!object)
        return;
    object->setRange(low, high);
    emit sendUpdateVtk();
}

// ---------------------------------------------------------------- block cut

void FormVisualization::onCuttingToggled(bool enabled)
{
    if (!selectedBlockObject_)
        return;
    blockCutAxisCombo->setEnabled(enabled);
    blockCutSlider->setEnabled(enabled);
    if (enabled) {
        // Brings the object's stored percentage back into the slider, so a cut that is ticked
        // again resumes where the object last had it.
        onAxisChanged(blockCutAxisCombo->currentIndex());
        if (!selectedBlockObject_->isCutEnabled())
            selectedBlockObject_->setCutEnabled(true);
        applyBlockCut();
    } else if (selectedBlockObject_->isCutEnabled()) {
        selectedBlockObject_->setCutEnabled(false);
    }
    emit sendUpdateVtk();
}

void FormVisualization::onAxisChanged(int)
{
    if (!selectedBlockObject_ || !blockCutCheck->isChecked())
        return;
    // The percentage is kept when the axis changes, so 25 on Z becomes 25 on X. If the slider
    // already shows that value it emits nothing, hence the direct call of applyBlockCut below.
    blockCutSlider->setValue(int(selectedBlockObject_->cutValue()));
    applyBlockCut();
}

void FormVisualization::onValueChanged(int)
{
    applyBlockCut();
}

// The one place where the block cut widgets are written to the object; the toggle, axis and slider
// handlers all end up here. It does nothing while the box is unticked.
void FormVisualization::applyBlockCut()
{
    if (!selectedBlockObject_ || !blockCutCheck || !blockCutCheck->isChecked())
        return;
    const int index = blockCutAxisCombo->currentIndex();
    // Index 0 and an empty combo's -1 both give X.
    const int axis = index == 1 || index == 2 ? index : 0;
    if (!selectedBlockObject_->isCutEnabled())
        selectedBlockObject_->setCutEnabled(true);
    selectedBlockObject_->setCut(axis, blockCutSlider->value());
    // Read after setCut, because the coordinate follows from the new axis and percentage.
    blockCutValueLabel->setText(tr("Value: %1").arg(selectedBlockObject_->cutPosition(), 0, 'f', 2));
    emit sendUpdateVtk();
}

// ---------------------------------------------------------------- surface look

QString FormVisualization::colorText(const QSharedPointer<VtkSurface>& object, double opacity) const
{
    const std::array<double, 3> rgb = object->color();
    return QStringLiteral("%1, %2, %3, %4")
        .arg(int(std::lround(rgb[0] * 255)))
        .arg(int(std::lround(rgb[1] * 255)))
        .arg(int(std::lround(rgb[2] * 255)))
        .arg(QString::number(opacity));
}

bool FormVisualization::swatchActive() const
{
    // True only for an item whose surface can be found: a project, a scenario, an id other than 0
    // or all ones, and a view for that id.
    return project && selectedItem_ && selectedItem_->scenario && isValidId(selectedItem_->surfaceId)
           && selectedItem_->scenario->getSurfaceView(selectedItem_->surfaceId);
}

void FormVisualization::opacitySurfaceChanged(double value)
{
    // Also runs while a selection fills the spin box; without a surface object the change is
    // ignored.
    QSharedPointer<VtkSurface> object = surfaceObjectOf(selectedItem_);
    if (!object)
        return;
    object->setOpacity(value);
    colorSwatch->setStyleSheet(QStringLiteral("QLabel{background-color: rgba(") + colorText(object, value) +
                               QStringLiteral(");}"));
    emit sendUpdateVtk();
}

void FormVisualization::colorSurfaceChanged()
{
    QSharedPointer<VtkSurface> object = surfaceObjectOf(selectedItem_);
    if (!object)
        return;
    const std::array<double, 3> rgb = object->color();
    // The dialog deals with colour alone. Opacity belongs to the spin box, so it goes in as 1.0
    // and is taken from the object again for the swatch.
    const QColor initial = QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0);
    const QColor chosen = QColorDialog::getColor(initial, this, tr("Select surface color"));
    // A cancelled dialog answers an invalid colour: the surface keeps its own.
    if (!chosen.isValid())
        return;
    object->setColor({chosen.redF(), chosen.greenF(), chosen.blueF()});
    colorSwatch->setStyleSheet(QStringLiteral("QLabel{background-color: rgba(") +
                               colorText(object, object->opacity()) + QStringLiteral(");}"));
    emit sendUpdateVtk();
}

void FormVisualization::stateEdgeSurfaceChanged(int state)
{
    QSharedPointer<VtkSurface> object = surfaceObjectOf(selectedItem_);
    if (!object)
        return;
    object->setEdgeVisibility(state == Qt::Checked);
    emit sendUpdateVtk();
}

// ---------------------------------------------------------------- surface cut

double FormVisualization::surfaceCutPosition() const
{
    if (!surfaceSelectedOnce_ || !surfaceCutAxisCombo)
        return 0.0;
    const int axis = std::clamp(surfaceCutAxisCombo->currentIndex(), 0, 2);
    const double low = surfaceBounds[size_t(2 * axis)], high = surfaceBounds[size_t(2 * axis + 1)];
    // Turns the slider's percentage into a coordinate: bounds of 100 and 200 with the slider at 30
    // give 130.
    return low + (high - low) * surfaceCutSlider->value() / 100.0;
}

void FormVisualization::applySurfaceCut()
{
    if (!selectedSurfaceObject_ || !surfaceCutAxisCombo)
        return;
    const int axis = std::clamp(surfaceCutAxisCombo->currentIndex(), 0, 2);
    // The plane passes through the middle of the bounds, with only the coordinate on the cut axis
    // replaced by the slider's position. The normal is the unit vector of that axis.
    std::array<double, 3> origin{(surfaceBounds[0] + surfaceBounds[1]) / 2, (surfaceBounds[2] + surfaceBounds[3]) / 2,
                                 (surfaceBounds[4] + surfaceBounds[5]) / 2};
    origin[size_t(axis)] = surfaceCutPosition();
    std::array<double, 3> normal{0.0, 0.0, 0.0};
    normal[size_t(axis)] = 1.0;
    selectedSurfaceObject_->setCutPlane(origin, normal, 0.002);
    selectedSurfaceObject_->setCutEnabled(true);
    // Renders directly, so the axis and slider handlers need not emit sendUpdateVtk themselves.
    vtk->render();
}

void FormVisualization::showSurfaceCutValue(double coordinate)
{
    if (!surfaceCutValueLabel)
        return;
    // The axis name comes from the combo, giving for example "Y: 130.00". The combo must therefore
    // hold the new axis before this is called.
    surfaceCutValueLabel->setText(
        QStringLiteral("%1: %2").arg(surfaceCutAxisCombo->currentText()).arg(coordinate, 0, 'f', 2));
}

void FormVisualization::onCuttingSurfaceToggled(bool enabled)
{
    if (!selectedSurfaceObject_)
        return;
    surfaceCutAxisCombo->setEnabled(enabled);
    surfaceCutSlider->setEnabled(enabled);
    QSharedPointer<SurfaceView> view =
        selectedItem_ && selectedItem_->scenario ? selectedItem_->scenario->getSurfaceView(selectedItem_->surfaceId)
                                                 : nullptr;
    // Stored in the surface view, from which itemSelectionChanged restores the cut when this
    // surface is selected again.
    if (view)
        view->setCutEnabled(enabled);
    if (enabled) {
        applySurfaceCut();
        showSurfaceCutValue(surfaceCutPosition());
    } else {
        selectedSurfaceObject_->disableCut();
    }
    emit sendUpdateVtk();
}

void FormVisualization::onAxisSurfaceChanged(int index)
{
    if (!selectedSurfaceObject_ || !surfaceCutCheck->isChecked())
        return;
    // selectedItem_ and its scenario are used unchecked: selectedSurfaceObject_ is set only for an
    // item that has a scenario, and a new selection resets it.
    if (QSharedPointer<SurfaceView> view = selectedItem_->scenario->getSurfaceView(selectedItem_->surfaceId)) {
        view->setCutAxis(index);
        view->setCutValue(surfaceCutSlider->value());
    }
    applySurfaceCut();
    showSurfaceCutValue(surfaceCutPosition());
}

void FormVisualization::onValueSurfaceChanged(int value)
{
    if (!selectedSurfaceObject_ || !surfaceCutCheck->isChecked())
        return;
    if (QSharedPointer<SurfaceView> view = selectedItem_->scenario->getSurfaceView(selectedItem_->surfaceId))
        view->setCutValue(value);
    showSurfaceCutValue(surfaceCutPosition());
    applySurfaceCut();
}

// ---------------------------------------------------------------- picking

void FormVisualization::handleDoubleClick(const QPoint& pos)
{
    // A double click marks a point only on the selected surface. Without a scene, a surface with
    // cells or a render widget, an earlier mark is just removed.
    vtkRenderer* renderer = vtk ? vtk->renderer().Get() : nullptr;
    if (!selectedSurfaceObject_ || !renderer || !selectedSurfaceObject_->data()
        || selectedSurfaceObject_->data()->GetNumberOfCells() == 0 || !glWidget_) {
        clearPointSimple();
        return;
    }
    // The render window counts device pixels from the bottom.
    const double ratio = glWidget_->devicePixelRatioF();
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    // Limits the pick to the selected surface, so another actor in front of it cannot catch the
    // click.
    picker->PickFromListOn();
    picker->AddPickList(selectedSurfaceObject_->actor());
    picker->SetTolerance(0.001);
    // Qt gives logical pixels from the top. At height 500 and ratio 2, a click at y 100 becomes
    // 800 from the bottom. The cell id stays -1 when no cell was hit.
    const bool hit = picker->Pick(pos.x() * ratio, (vtkWidget_->height() - pos.y()) * ratio, 0, renderer) != 0
                     && picker->GetCellId() >= 0;
    if (hit)
        markPointSimple(picker->GetPickPosition());
    else
        clearPointSimple();
}

void FormVisualization::markPointSimple(const double coords[3])
{
    if (!vtk)
        return;
    // One point is marked at a time, so the earlier marker and its text leave the scene before new
    // ones are made.
    clearPointSimple();
    double b[6] = {0, 0, 0, 0, 0, 0};
    if (selectedSurfaceObject_ && selectedSurfaceObject_->data())
        selectedSurfaceObject_->data()->GetBounds(b);
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(coords[0], coords[1], coords[2]);
    // The radius follows the largest side of the surface: an extent of 200 gives a sphere of
    // radius 1.
    sphere->SetRadius(0.005 * extent);
    sphere->SetThetaResolution(16);
    sphere->SetPhiResolution(16);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    pickMarker_ = vtkSmartPointer<vtkActor>::New();
    pickMarker_->SetMapper(mapper);
    pickMarker_->GetProperty()->SetColor(0.576, 0.855, 0.286);
    pickMarker_->GetProperty()->SetOpacity(0.8);
    vtk->addActor(pickMarker_);

    pickAnnotation_ = vtkSmartPointer<vtkCornerAnnotation>::New();
    vtkTextProperty* text = pickAnnotation_->GetTextProperty();
    vtkCubeAxesActor* axes = vtk->cubeAxes().Get();
    // The text takes its font from the labels of the axes, so both look alike; Arial 12 serves
    // when there are none.
    if (axes && axes->GetLabelTextProperty(0)) {
        vtkTextProperty* label = axes->GetLabelTextProperty(0);
        text->SetFontFamilyAsString(label->GetFontFamilyAsString());
        text->SetFontSize(label->GetFontSize());
        text->SetBold(label->GetBold());
        text->SetItalic(label->GetItalic());
        text->SetShadow(label->GetShadow());
    } else {
        text->SetFontFamilyToArial();
        text->SetFontSize(12);
        text->BoldOff();
    }
    pickAnnotation_->SetMaximumFontSize(16);
    pickAnnotation_->SetLinearFontScaleFactor(4);
    text->SetJustificationToLeft();
    text->SetColor(0.0, 0.0, 0.0);
    text->BoldOff();
    // The temporary byte array lives until the end of this statement, which is long enough for the
    // call to read it.
    pickAnnotation_->SetText(1, QStringLiteral("X: %1\n Y: %2\n Z: %3")
                                    .arg(coords[0], 0, 'f', 3)
                                    .arg(coords[1], 0, 'f', 3)
                                    .arg(coords[2], 0, 'f', 3)
                                    .toUtf8()
                                    .constData());
    if (vtk->renderer())
        vtk->renderer()->AddViewProp(pickAnnotation_);
    emit sendUpdateVtk();
}

void FormVisualization::clearPointSimple()
{
    // The renderer holds its own references, so dropping the pointers alone would leave marker and
    // text on screen. They are removed from the scene first.
    if (pickMarker_ && vtk)
        vtk->removeActor(pickMarker_);
    pickMarker_ = nullptr;
    if (pickAnnotation_ && vtk && vtk->renderer())
        vtk->renderer()->RemoveViewProp(pickAnnotation_);
    pickAnnotation_ = nullptr;
}
