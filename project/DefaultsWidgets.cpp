/*
 * Edits a field choice and a default value of a ConstraintsModel, with one shared widget that
 * serves both densities and slope angles. The kinds differ only in an Access record of texts, a
 * validator key and pointers to model methods, through which the base class reads and writes the
 * model. User input goes to the model and then out as a signal, while the model's updateFields
 * refills the controls through refresh. Showing and hiding the line edit switches the model
 * between active and inactive.
 */
#include "project/DefaultsWidgets.h"

#include "common/MessageBar.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/ConstraintsModel.h"
#include "platform/ToolTip.h"

#include <QChildEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Builds and fills the controls but connects none of them; the derived constructor must call
// connectControls. A null model is allowed and leaves the field list empty.
DefaultValueWidget::DefaultValueWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model, const Access& access)
    : QWidget(parent), model_(std::move(model)), access_(access)
{
    // The parent's object name must be set before this runs: a parent named "page" gives
    // "page-densityWidget", a nameless one just the suffix.
    setObjectName((parent ? parent->objectName() : QString()) + access_.suffix);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(access_.title, this);
    outer->addWidget(box_);
    auto* grid = new QGridLayout(box_);
    fieldLabel_ = new QLabel(tr("Field:"), box_);
    // Label and control share one object name, so a search by name must also give the type. The
    // event filter passes the watched object's name on to showHelp.
    fieldLabel_->setObjectName(access_.fieldName);
    field_ = new QComboBox(box_);
    field_->setObjectName(access_.fieldName);
    defaultLabel_ = new QLabel(tr("Default value:"), box_);
    defaultLabel_->setObjectName(access_.defaultName);
    defaultEdit_ = new QLineEdit(box_);
    defaultEdit_->setObjectName(access_.defaultName);
    // A density or an angle is a few digits; the models page is wide enough without more.
    defaultEdit_->setMaximumWidth(90);
    grid->addWidget(fieldLabel_, 0, 0);
    grid->addWidget(field_, 0, 1);
    grid->addWidget(defaultLabel_, 1, 0);
    grid->addWidget(defaultEdit_, 1, 1);
    // Filling an empty combo box selects its first entry and emits a change. Nothing is connected
    // yet, so the model's own field is not overwritten.
    if (model_)
        field_->addItems(((*model_).*access_.fields)());

    validation_ = new RegExpValidation(this);
    defaultEdit_->setValidator(validation_->validator(access_.validatorKey));
    for (QObject* target : {static_cast<QObject*>(defaultEdit_), static_cast<QObject*>(defaultLabel_),
                            static_cast<QObject*>(field_), static_cast<QObject*>(fieldLabel_)})
        MessageBar::instance()->setLabelToolTip(target, this);
    defaultEdit_->installEventFilter(this);
    setTabOrder(field_, defaultEdit_);
}

DefaultValueWidget::~DefaultValueWidget()
{
    // The slots are gone before QObject would cut these.
    disconnect(textConnection_);
    disconnect(indexConnection_);
    // The model is shared and may live on, so its connection to this widget is cut here as well.
    if (model_)
        model_->disconnect(this);
    defaultEdit_->removeEventFilter(this);
}

// Call once per widget: a second call would connect the lambdas again and lose the handles of the
// first pair, which refresh and the destructor need to cut them.
void DefaultValueWidget::connectControls()
{
    if (model_)
        connect(model_.data(), &ConstraintsModel::updateFields, this, [this] { refresh(); });
    textConnection_ = connect(defaultEdit_, &QLineEdit::textChanged, this, [this](const QString& t) { defaultSlot(t); });
    // The index is turned into text because the model works with field names; index -1, no
    // selection, gives an empty text.
    indexConnection_ = connect(field_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                               [this](int index) { fieldSlot(field_->itemText(index)); });
}

void DefaultValueWidget::applyField(const QString& text)
{
    if (model_)
        ((*model_).*access_.fieldChanged)(text);
    field_->setStyleSheet(QString());
    emitFieldChanged(text);
}

void DefaultValueWidget::applyDefault(const QString& text)
{
    if (model_)
        ((*model_).*access_.defaultChanged)(text);
    // Validity is asked only after the model has the new text, or the colour would follow the
    // previous one. Without a model the edit gets the error style.
    const bool valid = model_ && ((*model_).*access_.defaultValid)();
    defaultEdit_->setStyleSheet(valid ? QString() : StaticValues::LINE_EDIT_ERROR_STYLE);
    emitDefaultEdited(text);
}

// Reloads the controls from the model, then sends the final field and default through the slots
// once, so model, styles and listeners agree.
void DefaultValueWidget::refresh()
{
    // The controls' own signals must not reach the model while they are refilled.
    disconnect(textConnection_);
    disconnect(indexConnection_);
    if (model_) {
        // Read before the list is cleared. With fields A and B and B current, live connections
        // would report an empty text on clear and A on refill, and the choice of B would be lost.
        const QString current = ((*model_).*access_.field)();
        field_->clear();
        field_->addItems(((*model_).*access_.fields)());
        // A field no longer in the list gives -1, which leaves the box without a selection, and
        // fieldSlot below gets an empty text.
        field_->setCurrentIndex(field_->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
        defaultEdit_->setText(((*model_).*access_.defaultText)());
    }
    fieldSlot(field_->currentText());
    defaultSlot(defaultEdit_->text());
    // Stored in the same handles, so that the next refresh or the destructor can cut them again.
    textConnection_ = connect(defaultEdit_, &QLineEdit::textChanged, this, [this](const QString& t) { defaultSlot(t); });
    indexConnection_ = connect(field_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                               [this](int index) { fieldSlot(field_->itemText(index)); });
}

bool DefaultValueWidget::eventFilter(QObject* watched, QEvent* event)
{
    // ChildPolished is used because at ChildAdded the child may still be under construction, and
    // the cast would not recognise its type.
    if (event->type() == QEvent::ChildPolished &&
        qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
        MessageBar::instance()->showHelp(watched->objectName(), QString());
    if (watched == defaultEdit_ && model_) {
        if (event->type() == QEvent::Show) {
            // Refreshed first: field changes made while inactive do not count as edits.
            refresh();
            model_->setActive(true);
        } else if (event->type() == QEvent::Hide) {
            model_->setActive(false);
        }
    }
    // Events are only observed here; the base class decides, so the controls still handle them.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the two kinds

DensityWidget::DensityWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model)
    : DefaultValueWidget(parent, std::move(model),
                         {tr("Densities (t/m³)"), QStringLiteral("-densityWidget"), QStringLiteral("densityField"),
                          QStringLiteral("densityDefault"), RegExpValidation::ZeroToTen,
                          &ConstraintsModel::getDensityFields, &ConstraintsModel::getDensityField,
                          &ConstraintsModel::getDensityDefault, &ConstraintsModel::densityField_currentIndexChanged,
                          &ConstraintsModel::densityDefault_textChanged, &ConstraintsModel::isDensityDefaultValid})
{
    // Connected last, when the base class has filled the controls, so the filling itself does not
    // count as an edit.
    connectControls();
}

DensityWidget::~DensityWidget()
{
    // The base destructor takes the event filter off, so a Hide event after that would no longer
    // make the model inactive. This has to happen here, while model_ is still held.
    if (model_)
        model_->setActive(false);
}

// The Access values are matched by position, so they must keep the order in which the struct
// declares its members; two pointers of the same type would swap without a compile error.
SlopeWidget::SlopeWidget(QWidget* parent, QSharedPointer<ConstraintsModel> model)
    : DefaultValueWidget(parent, std::move(model),
                         {tr("Slope angles (degrees)"), QStringLiteral("-slopeWidget"), QStringLiteral("slopeField"),
                          QStringLiteral("slopeDefault"), RegExpValidation::AngleBelowNinety,
                          &ConstraintsModel::getSlopeFields, &ConstraintsModel::getSlopeField,
                          &ConstraintsModel::getSlopeDefault, &ConstraintsModel::slopeField_currentIndexChanged,
                          &ConstraintsModel::slopeDefault_textChanged, &ConstraintsModel::isSlopeDefaultValid})
{
    connectControls();
}
