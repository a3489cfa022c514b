/*
 * Shows the geometry and the field list of the project's block model and lets the user remove a
 * field. Whenever a model is bound, the form is cleared first, then the read-only boxes are filled
 * and a new table and delegate are built for the view. A click on a row leaves the field's name
 * and id on the remove button, and the removal later reads both back from there. The removal
 * itself runs on Qt's global thread pool, with the button and the table disabled until its result
 * returns to the GUI thread.
 */
#include "project/FormModels.h"

#include "common/MessageBar.h"
#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/ConstraintsModel.h"
#include "platform/ToolTip.h"
#include "project/DefaultsWidgets.h"
#include "project/EditModelDelegate.h"
#include "project/EditModelTable.h"

#include <QAction>
#include <QChildEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Dynamic property of the remove button that holds the id of the clicked field. It is absent while
// no field is chosen, and on_removeColumn_clicked takes that as nothing to do.
const char* const kVariableId = "variableId";

// Formats with six decimals and the locale's separators before the zeros are cut: 2.5 is handed on
// as "2.500000" in an English locale. Anything finer than a millionth is rounded away.
QString decimalText(double value)
{
    return stripTrailingZeros(QStringLiteral("%L1").arg(value, 0, 'f', 6));
}

// Builds one read-only number box. The object name is more than a label: eventFilter passes the
// name of the watched object to the message bar.
QLineEdit* gridField(QWidget* parent, const QString& name, const QString& tip, bool narrow)
{
    auto* edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(84);
    if (narrow)
        edit->setMaximumWidth(84);
    // The limit also cuts text set from code, not just typed text. The rz box keeps Qt's own, far
    // larger limit.
    if (name != QLatin1String("rz"))
        edit->setMaxLength(64);
    edit->setToolTip(tip);
    return edit;
}

// Takes over boxes that were created under another parent and shares the row evenly between them,
// since each gets stretch 1.
QGroupBox* gridBox(QWidget* parent, const QString& name, const QString& title, const QList<QWidget*>& fields,
                   bool withTip = true)
{
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    if (withTip)
        box->setToolTip(FormModels::tr("To edit these fields, import your model again."));
    auto* row = new QHBoxLayout(box);
    for (QWidget* field : fields) {
        field->setParent(box);
        row->addWidget(field, 1);
    }
    return box;
}

// The text goes in as it is, so markup characters in it act as markup.
QString paragraph(const QString& text)
{
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(text);
}

}  // namespace

// buildForm comes first because the later steps use the widgets it creates. Without a project the
// form still goes through setModelFile, which leaves it in the cleared state.
FormModels::FormModels(QWidget* parent, SharedProject project) : QWidget(parent), project_(std::move(project))
{
    buildForm();
    removeColumn_->setText(tr("Select field to remove"));
    for (QWidget* widget : {static_cast<QWidget*>(dx_), static_cast<QWidget*>(dy_), static_cast<QWidget*>(dz_),
                            static_cast<QWidget*>(nx_), static_cast<QWidget*>(ny_), static_cast<QWidget*>(nz_),
                            static_cast<QWidget*>(ox_), static_cast<QWidget*>(oy_), static_cast<QWidget*>(oz_),
                            static_cast<QWidget*>(fieldsTable_)})
        MessageBar::instance()->setLabelToolTip(widget, this);
    if (project_) {
        const int id = project_->currentModelId();
        // A project with no valid current model falls back to the model with id 0.
        setModelFile(project_->getModel(isInvalidId(id) ? 0 : id));
        connect(project_.data(), &ProjectData::forwardDequeue, this, &FormModels::updateQueue);
    } else {
        setModelFile(nullptr);
    }
}

// The table and the delegate are created without a parent, so no QObject parent deletes them and
// it has to happen here. The delegate was built on the table and therefore goes first.
FormModels::~FormModels()
{
    // The view goes with the form; the table must not outlive its delegate's user.
    fieldsTable_->setModel(nullptr);
    fieldsTable_->setItemDelegate(nullptr);
    delete delegate_;
    delete table_;
}

// Creates the widgets and their layouts once; the values come later from setModelFile. The object
// names of the table and the button must match the on_..._... slots, or those slots are never
// connected.
void FormModels::buildForm()
{
    setObjectName(QStringLiteral("FormModels"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1103, 506);
    setMinimumSize(450, 290);
    setMaximumSize(3840, 1900);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    outer->addWidget(scrollArea);
    auto* scrolled = new QWidget(scrollArea);
    scrollArea->setWidget(scrolled);
    auto* scrolledLayout = new QVBoxLayout(scrolled);
    tabWidget_ = new QTabWidget(scrolled);
    tabWidget_->setObjectName(QStringLiteral("tabWidget"));
    scrolledLayout->addWidget(tabWidget_);
    auto* tab = new QWidget(tabWidget_);
    tab->setObjectName(QStringLiteral("tab_3"));
    tabWidget_->addTab(tab, tr("Model Name"));

    auto* tabLayout = new QHBoxLayout(tab);
    auto* content = new QWidget(tab);
    tabLayout->addWidget(content, 2);
    tabLayout->addStretch(2);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    auto tip = [](const QString& what) { return paragraph(what); };
    dx_ = gridField(content, QStringLiteral("dx"), tip(tr("Dimension of X in meters")), false);
    dy_ = gridField(content, QStringLiteral("dy"), tip(tr("Dimension of Y in meters")), false);
    dz_ = gridField(content, QStringLiteral("dz"), tip(tr("Dimension of Z in meters")), false);
    nx_ = gridField(content, QStringLiteral("nx"), tip(tr("Number of blocks in X dimension")), false);
    ny_ = gridField(content, QStringLiteral("ny"), tip(tr("Number of blocks in Y dimension")), false);
    nz_ = gridField(content, QStringLiteral("nz"), tip(tr("Number of blocks in Z dimension")), false);
    ox_ = gridField(content, QStringLiteral("ox"), tip(tr("Origin of X in meters")), true);
    oy_ = gridField(content, QStringLiteral("oy"), tip(tr("Origin of Y in meters")), true);
    oz_ = gridField(content, QStringLiteral("oz"), tip(tr("Origin of Z in meters")), true);
    rz_ = gridField(content, QStringLiteral("rz"),
                    QStringLiteral("<html><head/><body><p align=\"center\"><img src=\":/res/azimuth-example.jpg\"/>"
                                   "<br/>%1</p></body></html>")
                        .arg(tr("Azimuth rotation in the coordinate system.")),
                    true);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    auto* column1 = new QVBoxLayout;
    column1->addWidget(gridBox(content, QStringLiteral("groupBoxD_4"), tr("Block dimension (m) (X, Y, Z)"),
                               {dx_, dy_, dz_}));
    column1->addWidget(gridBox(content, QStringLiteral("groupBoxN_4"), tr("Number of blocks (X, Y, Z)"),
                               {nx_, ny_, nz_}));
    auto* column2 = new QVBoxLayout;
    column2->addWidget(gridBox(content, QStringLiteral("groupBoxO_4"), tr("Origin (m) (X, Y, Z)"), {ox_, oy_, oz_}));
    auto* rotation = new QGroupBox(tr("Rotation (Azimuth)"), content);
    rotation->setObjectName(QStringLiteral("groupBox"));
    auto* rotationRow = new QHBoxLayout(rotation);
    // The rotation box is built by hand instead of through gridBox, so it does not get the tip
    // about importing the model again.
    rz_->setParent(rotation);
    rotationRow->addWidget(rz_, 1);
    rotationRow->addStretch(1);
    rotationRow->addStretch(1);
    column2->addWidget(rotation);
    defaultsBox_ = new QGroupBox(tr("Default parameters"), content);
    defaultsBox_->setObjectName(QStringLiteral("gbDefaultParameters"));
    defaultsLayout_ = new QHBoxLayout(defaultsBox_);
    defaultsLayout_->setObjectName(QStringLiteral("defaultParametersLayout"));
    top->addLayout(column1);
    top->addLayout(column2);
    top->addWidget(defaultsBox_);
    contentLayout->addLayout(top);

    auto* fields = new QGroupBox(tr("Fields"), content);
    fields->setObjectName(QStringLiteral("groupBoxVariables_4"));
    auto* fieldsLayout = new QVBoxLayout(fields);
    fieldsTable_ = new QTableView(fields);
    fieldsTable_->setObjectName(QStringLiteral("fieldsTable"));
    // Without this policy the view does not emit customContextMenuRequested, and the menu with the
    // results switch would not open.
    fieldsTable_->setContextMenuPolicy(Qt::CustomContextMenu);
    fieldsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    fieldsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fieldsTable_->horizontalHeader()->setStretchLastSection(true);
    // A few rows stay readable at the smallest window.
    fieldsTable_->setMinimumHeight(fieldsTable_->horizontalHeader()->sizeHint().height() +
                                   3 * fieldsTable_->verticalHeader()->defaultSectionSize() + 4);
    fieldsLayout->addWidget(fieldsTable_);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    removeColumn_ = new QPushButton(fields);
    removeColumn_->setObjectName(QStringLiteral("removeColumn"));
    buttonRow->addWidget(removeColumn_);
    fieldsLayout->addLayout(buttonRow);
    contentLayout->addWidget(fields, 1);

    setTabOrder(scrollArea, dx_);
    QWidget* order[] = {dx_, dy_, dz_, nx_, ny_, nz_, ox_, oy_, oz_, rz_, fieldsTable_, removeColumn_, tabWidget_};
    // Links each widget to the next one. The 13 entries give 12 links, and the i + 1 bound keeps
    // the last step inside the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Must stay at the end: it searches the children that exist at this moment by object name, so
    // a widget created or named later would get no slot.
    QMetaObject::connectSlotsByName(this);
}

// Detaches the view before deleting what it shows, then sets the pointers to null, because this
// runs again at each rebind and the destructor deletes the same pointers. It already runs during
// construction, so both pointers must start out null.
void FormModels::reset()
{
    fieldsTable_->setModel(nullptr);
    fieldsTable_->setItemDelegate(nullptr);
    delete delegate_;
    delegate_ = nullptr;
    delete table_;
    table_ = nullptr;
    for (QLineEdit* edit : {dx_, dy_, dz_, nx_, ny_, nz_, ox_, oy_, oz_, rz_})
        edit->clear();
    tabWidget_->setTabText(0, tr("Model Name"));
    tabWidget_->setTabToolTip(0, QString());
    removeColumn_->setText(tr("Select field to remove"));
    removeColumn_->setProperty(kVariableId, QVariant());
}

// Rebinds the form to another model, or to none when given null. The reset has to come before the
// assignment: the old table was built on the old wrapper, which may lose its last owner when
// model_ is replaced.
void FormModels::setModelFile(SharedModel model)
{
    reset();
    // Cuts the old model's signals to this form, so that a wrapper kept alive elsewhere can no
    // longer reach it.
    if (model_)
        model_->disconnect(this);
    model_ = std::move(model);
    if (!model_)
        return;

    const QFileInfo file(model_->getProjectPath());
    // baseName stops at the first dot, so "pit.north.dat" gives the tab text "pit"; the tooltip
    // has the full path.
    tabWidget_->setTabText(0, file.baseName());
    tabWidget_->setTabToolTip(0, QStringLiteral("<html><body><p>%1</p></body></html>").arg(file.absoluteFilePath()));

    // The L flag groups digits by locale, so 1200 blocks read "1,200" in an English one. The boxes
    // therefore hold display text, not text to parse as a plain number.
    nx_->setText(QStringLiteral("%L1").arg(qulonglong(model_->getSizeX())));
    ny_->setText(QStringLiteral("%L1").arg(qulonglong(model_->getSizeY())));
    nz_->setText(QStringLiteral("%L1").arg(qulonglong(model_->getSizeZ())));
    dx_->setText(decimalText(model_->getSpacingX()));
    dy_->setText(decimalText(model_->getSpacingY()));
    dz_->setText(decimalText(model_->getSpacingZ()));
    ox_->setText(decimalText(model_->getOriginX()));
    oy_->setText(decimalText(model_->getOriginY()));
    oz_->setText(decimalText(model_->getOriginZ()));
    rz_->setText(decimalText(model_->getAzimuth()));

    table_ = new EditModelTable(nullptr, model_);
    delegate_ = new EditModelDelegate(nullptr, table_);
    // These two columns are switched off before the view gets the table, so it never shows them
    // here.
    table_->setColumnVisible(false, EditModelTable::BlockValues);
    table_->setColumnVisible(false, EditModelTable::Expression);
    fieldsTable_->setModel(table_);
    fieldsTable_->setItemDelegate(delegate_);
    fieldsTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The view sorts as the table already does (A to Z), not by the header's default.
    fieldsTable_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator has to be
    // set before this line.
    fieldsTable_->setSortingEnabled(true);
    fieldsTable_->verticalHeader()->hide();

    if (model_->updateConstraintsModel()) {
        model_->refreshFieldLists();
        // Deleting a widget also takes it out of the layout. Replacing density first and slope
        // second keeps density on the left: the row goes from old slope, new density to new
        // density, new slope.
        delete densityWidget_;
        densityWidget_ = new DensityWidget(defaultsBox_, model_->getConstraintsModel());
        defaultsLayout_->addWidget(densityWidget_);
        delete slopeWidget_;
        slopeWidget_ = new SlopeWidget(defaultsBox_, model_->getConstraintsModel());
        defaultsLayout_->addWidget(slopeWidget_);
    }
}

// The lists are refreshed first, so that the view reads the new state when the layout change makes
// it ask again.
void FormModels::reloadModelFile()
{
    if (!model_)
        return;
    model_->refreshFieldLists();
    if (table_)
        table_->emitLayoutChanged();
}

void FormModels::updateDefaultValues()
{
    if (model_)
        model_->refreshFieldLists();
}

// Runs on the project's forwardDequeue signal and enables the whole form again.
void FormModels::updateQueue()
{
    setDisabled(false);
}

// Stores the id and not the row, because a row number can point to another field after sorting.
// The text must start with the same translated "Remove " that on_removeColumn_clicked strips off.
void FormModels::on_fieldsTable_clicked(const QModelIndex& index)
{
    if (!index.isValid() || !table_) {
        clearSelection();
        return;
    }
    const QString name = table_->index(index.row(), 0).data(Qt::DisplayRole).toString();
    removeColumn_->setText(tr("Remove ") + name);
    removeColumn_->setProperty(kVariableId, QVariant::fromValue<quint64>(table_->variableIdAt(index.row())));
}

// Resets only the button; the highlighted row in the view stays. Setting an invalid QVariant
// deletes the dynamic property.
void FormModels::clearSelection()
{
    removeColumn_->setText(tr("Select field to remove"));
    removeColumn_->setProperty(kVariableId, QVariant());
}

// Starts the removal of the field remembered on the button and returns at once; completeRemoval
// does the rest. The name is cut from the button text: "Remove Cu" loses the 7 characters of the
// prefix and leaves "Cu".
void FormModels::on_removeColumn_clicked()
{
    if (!model_ || !table_)
        return;
    const QString prefix = tr("Remove ");
    const QString text = removeColumn_->text();
    const QString name = text.startsWith(prefix) ? text.mid(prefix.size()) : QString();
    const QVariant idValue = removeColumn_->property(kVariableId);
    if (name.isEmpty() || !idValue.isValid())
        return;
    const oldb::Id id = oldb::Id(idValue.toULongLong());
    // The field may have gone since the click. Then no job starts, and only the button and the
    // table are brought up to date.
    if (!model_->hasVariable(id)) {
        clearSelection();
        table_->emitLayoutChanged();
        return;
    }
    // A range of 0 to 0 is Qt's form of a busy bar without a percentage; completeRemoval puts back
    // 0 to 100.
    emit emitProgressRange(0, 0);
    emit emitInfo(tr("Removing ") + name);
    emit emitProgressShow();

    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture, so that a job that ends quickly cannot finish unnoticed. With
    // the form as context, the lambda no longer runs once the form is gone.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, name] {
        watcher->deleteLater();
        completeRemoval(watcher->result(), name);
    });
    // Keeps a second removal from starting and the chosen row from changing while the job runs.
    removeColumn_->setEnabled(false);
    fieldsTable_->setEnabled(false);
    // The job keeps the wrapper alive even when the page rebinds or goes meanwhile.
    SharedModel model = model_;
    watcher->setFuture(QtConcurrent::run([model, id] {
        try {
            return model->removeVariable(id);
        } catch (...) {
            // An exception left uncaught here would be thrown again by result() on the GUI thread.
            // As false it takes the same path as a refused removal.
            return false;
        }
    }));
}

// Undoes the busy state before the message box opens, as that box blocks until it is answered. The
// form may have been bound to another model or to none since the job began, hence the check of
// table_ at the end.
void FormModels::completeRemoval(bool erased, const QString& name)
{
    emit emitProgressClose();
    emit emitProgressRange(0, 100);
    removeColumn_->setEnabled(true);
    fieldsTable_->setEnabled(true);
    if (!erased)
        QMessageBox::warning(this, tr("Unable to remove field"),
                             tr("The field '%1' cannot be removed because it is required by a scenario in the "
                                "execution queue or by a scenario with results.")
                                 .arg(name),
                             QMessageBox::Ok);
    fieldsTable_->clearSelection();
    clearSelection();
    if (table_)
        table_->emitLayoutChanged();
}

void FormModels::on_fieldsTable_customContextMenuRequested(const QPoint& position)
{
    const bool show = StaticValues::settings->value(StaticValues::SHOW_RESULTS, false).toBool();
    QMenu menu(fieldsTable_);
    menu.setObjectName(QStringLiteral("fieldsMenu"));
    QAction* action = menu.addAction(show ? tr("Hide Results") : tr("Show Results"));
    action->setCheckable(true);
    // Set before the connect below, so that giving the action its initial state does not write the
    // setting.
    action->setChecked(show);
    connect(action, &QAction::toggled, this, &FormModels::updateVariableResults);
    // The position arrives in viewport coordinates, not in those of the view with its headers, so
    // the viewport has to map it.
    menu.exec(fieldsTable_->viewport()->mapToGlobal(position));
}

// Saves the choice for later sessions, then emits the model's own signal so that its listeners
// learn of the change.
void FormModels::updateVariableResults(bool show)
{
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, show);
    if (model_)
        emit model_->updatedColumn();
}

// The cast to QChildEvent is valid only after the type check to its left. The event is not
// consumed: it goes on to the base class even after the help was shown.
bool FormModels::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ChildPolished &&
        qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
        MessageBar::instance()->showHelp(watched->objectName(), QString());
    return QWidget::eventFilter(watched, event);
}
