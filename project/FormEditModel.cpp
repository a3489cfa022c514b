/*
 * Runs the form that shows a block model's fields for one chosen block and adds computed fields to
 * the model. setModelFile binds a model and builds its table, reloadVariables derives the
 * references, completions and validator from the fields, and setUpBlocks prepares the coordinate
 * boxes; after that, changes of the inputs lead to validateFieldNames and updatePreview. insert
 * starts a job on the thread pool, and finishInsert collects its result on the form's thread. The
 * job reports through signals, and its questions wait on questionCondition_ until a slot of the
 * form has answered. The destructor sets cancelled_ and closing_ and waits for the job, because
 * the job calls back into the form.
 */
#include "project/FormEditModel.h"

#include "common/MessageBar.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/oldbWrapper.h"
#include "platform/ToolTip.h"
#include "project/DialogExpression.h"
#include "project/EditModelDelegate.h"
#include "project/EditModelTable.h"
#include "project/FieldExpressions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Dynamic property that holds a destination label's position. buildDestinationLabels sets it, and
// eventFilter takes a label without it for an ordinary one.
const char* const kDestinationPosition = "destinationPosition";

/// The help beside the expression box.
QString expressionHelp()
{
    // The help is shown as rich text, so comparison signs and ampersands in the examples below are
    // written as entities; a bare "<" could be read as the start of a tag.
    const QString h2 = QStringLiteral("<h2><span style=\" font-size:x-large; font-weight:600;\">%1</span></h2>");
    const QString code = QStringLiteral("<p><span style=\" font-family:'monospace';\">%1</span></p><p></p>");
    const QString mono = QStringLiteral("<span style=\" font-family:'monospace';\">%1</span>");
    QString t = QStringLiteral("<html><body style=\" font-family:'Sans Serif'; font-size:9pt;\">");
    t += h2.arg(QStringLiteral("Available Operations:"));
    t += QStringLiteral("<p>You can use the following arithmetic operations in the expression:</p><ul>");
    t += QStringLiteral("<li>Addition (+): [A] + [B]</li><li>Subtraction (-): [A] - [B]</li>"
                        "<li>Multiplication (*): [A] * [B]</li><li>Division (/): [A] / [B]</li>");
    t += QStringLiteral("<li>") + mono.arg(QStringLiteral("Modulus")) + QStringLiteral(" (%): [A] % [B]</li>");
    t += QStringLiteral("<li>Exponentiation (^): [A] ^ [B]</li></ul>");
    t += h2.arg(QStringLiteral("Conditional Expression:"));
    t += QStringLiteral("<p>You can use the \"if\" statement in the expression to create conditional operations. "
                        "The syntax for the \"if\" statement is as follows:</p>");
    t += code.arg(QStringLiteral("if(condition, value_if_true, value_if_false)"));
    t += QStringLiteral("<ul><li>") + mono.arg(QStringLiteral("condition")) +
         QStringLiteral(": A boolean expression that will be evaluated to True or False.</li><li>") +
         mono.arg(QStringLiteral("value_if_true")) +
         QStringLiteral(": The value to be assigned if the condition is True.</li><li>") +
         mono.arg(QStringLiteral("value_if_false")) +
         QStringLiteral(": The value to be assigned if the condition is False.</li></ul>");
    t += QStringLiteral("<p>Example of a conditional expression:</p>");
    t += code.arg(QStringLiteral("if([A] &gt; [B], [A], [B])"));
    t += QStringLiteral("<p>This expression will check if the value in column 'A' is greater than the value in "
                        "column 'B'. If it is True, the value from column 'A' will be assigned to the new column. "
                        "If it is False, the value from column 'B' will be assigned to the new column.</p>");
    t += h2.arg(QStringLiteral("Conditional Expressions with \"&amp;\" and \"|\":"));
    t += QStringLiteral("<p>You can also use conditional expressions with the logical AND (") +
         mono.arg(QStringLiteral("&amp;")) + QStringLiteral(") and OR (") + mono.arg(QStringLiteral("|")) +
         QStringLiteral(") operators. These operators are used to combine conditions within the \"if\" statement. "
                        "For example:</p>");
    t += code.arg(QStringLiteral("if(([A] &gt; -1) &amp; ([A] &lt; 1), [A], 0)"));
    t += QStringLiteral("<p>This expression will check if the value in column 'A' is greater than -1 and less "
                        "than 1. If both conditions are True, the value from column 'A' will be assigned to the new "
                        "column. Otherwise, the value 0 will be assigned.</p>");
    t += QStringLiteral("<p>Similarly, you can use the OR operator:</p>");
    t += code.arg(QStringLiteral("if(([A] &gt; 0) | ([A] &lt; -10), [A], 0)"));
    t += QStringLiteral("<p>This expression will check if the value in column 'A' is greater than 0 or less than "
                        "-10. If either condition is True, the value from column 'A' will be assigned to the new "
                        "column. Otherwise, the value 0 will be assigned.</p>");
    t += h2.arg(QStringLiteral("Nested Conditional Expressions:"));
    t += QStringLiteral("<p>You can also use nested conditional expressions, meaning an \"if\" statement inside "
                        "another \"if\" statement. For example: </p>");
    t += code.arg(QStringLiteral("if([A] &gt; [B], (if([A] &gt; [C], [A], [C])), [B])"));
    t += QStringLiteral("<p>This expression will first check if the value in column 'A' is greater than the value "
                        "in column 'B'. If it is True, it will then check if the value in column 'A' is greater than "
                        "the value in column 'C'. If it is True, the value from column 'A' will be assigned to the "
                        "new column. If it is False, the value from column 'C' will be assigned. If the initial "
                        "condition is False, the value from column 'B' will be assigned.</p>");
    t += QStringLiteral("<p>Check the previous result of your expression in the table.</p></body></html>");
    return t;
}

// Adds a horizontal row to a box layout, which then owns it. The callers pass the column of the
// "New field" group; with another kind of layout the row would come back without a parent and the
// caller would have to place it.
QHBoxLayout* row(QLayout* parentLayout, const QString& name)
{
    auto* layout = new QHBoxLayout;
    layout->setObjectName(name);
    layout->setSpacing(0);
    if (auto* box = qobject_cast<QBoxLayout*>(parentLayout))
        box->addLayout(layout);
    return layout;
}

}  // namespace

// ---------------------------------------------------------------- ValidBlockSpinBox

ValidBlockSpinBox::ValidBlockSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {}

// With a step function set, the arrows go to the value it returns instead of adding a fixed
// amount. NaN means there is nothing to go to and leaves the box as it is. setUpBlocks installs
// these functions, and an empty one restores the plain stepping.
void ValidBlockSpinBox::stepBy(int steps)
{
    if (!step_) {
        QDoubleSpinBox::stepBy(steps);
        return;
    }
    const double next = step_(value(), steps);
    if (!std::isnan(next))
        setValue(next);
}

// ---------------------------------------------------------------- construction

FormEditModel::FormEditModel(QWidget* parent, SharedProject project, int mode)
    : QWidget(parent),
      ProgressHelper(
          this,
          [](void* owner, double fraction) {
              // The callbacks capture nothing and get the form back from the owner pointer.
              QCoreApplication::processEvents();
              emit static_cast<FormEditModel*>(owner)->progressSignal(fraction);
          },
          [](void* owner, const std::string& text) {
              emit static_cast<FormEditModel*>(owner)->progressInfoSignal(QString::fromStdString(text));
          },
          [](void* owner) {
              auto* form = static_cast<FormEditModel*>(owner);
              emit form->abortedSignal();
              // Never the dialog itself: this runs on the job's thread.
              return form->cancelled_->load();
          },
          [](void* owner) { emit static_cast<FormEditModel*>(owner)->refreshSignal(); },
          [](void* owner, const std::string& text) {
              return static_cast<FormEditModel*>(owner)->askQuestion(QString::fromStdString(text));
          }),
      project_(std::move(project)),
      mode_(mode)
{
    // Must come first, since the rest of the constructor works on the widgets made here. It also
    // connects the on_ slots, which can therefore run while table_ is still null; blockChanged,
    // updatePreview and the field type slot test for that.
    buildForm();
    // Connected by hand because the slot's name does not follow the on_ pattern that
    // connectSlotsByName looks for.
    connect(insert_, &QPushButton::clicked, this, &FormEditModel::insert);
    fillFieldTypes();
    operators_ = QStringList{QStringLiteral("+"),  QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("/"),
                             QStringLiteral("**"), QStringLiteral("//"), QStringLiteral("%"), QStringLiteral("if("),
                             QStringLiteral(","),  QStringLiteral(")")};
    validation_ = new RegExpValidation(this);
    newFieldName_->setValidator(validation_->validator(RegExpValidation::ExpressionText));

    suggestionModel_ = new QStringListModel(this);
    completer_ = new QCompleter(suggestionModel_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // The model already holds just the fitting completions, as whole texts, so the completer must
    // show them without filtering. Picking one replaces the whole text of the box.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    expression_->setCompleter(completer_);
    // Ahead of the completer's own filter, which swallows a press outside the list.
    completer_->popup()->installEventFilter(this);

    MessageBar::instance()->setLabelToolTip(gbVariables_, this);
    newFieldName_->installEventFilter(this);
    expression_->installEventFilter(this);
    // The form filters its own events too: eventFilter needs its Hide event to clear the table's
    // column cache.
    installEventFilter(this);

    progress_ = new QProgressDialog(this);
    progress_->setObjectName(QStringLiteral("insertProgress"));
    progress_->setMinimumWidth(600);
    progress_->setMinimumHeight(100);
    // The bar may reach 100 before the job has returned. The dialog stays up until finishInsert or
    // completeInsert hides it.
    progress_->setAutoClose(false);
    progress_->setRange(0, 100);
    progress_->setWindowModality(Qt::WindowModal);
    // QProgressDialog would show itself after its minimum duration otherwise.
    progress_->reset();
    progress_->hide();
    // The flag is held by shared pointer, and the job takes a copy of that pointer in insert().
    // The cancel button only sets the flag; the job ends when it next asks for it.
    std::shared_ptr<std::atomic_bool> cancelled = cancelled_;
    connect(progress_, &QProgressDialog::canceled, this, [cancelled] { cancelled->store(true); });

    // These signals may be emitted on the job's thread. The default connection type then queues
    // the call, so the slots run on the form's thread, where widgets may be touched.
    connect(this, &FormEditModel::progressSignal, this, &FormEditModel::progressSlot);
    connect(this, &FormEditModel::progressInfoSignal, this, &FormEditModel::progressInfoSlot);
    connect(this, &FormEditModel::refreshSignal, this, &FormEditModel::refreshSlot);
    connect(this, &FormEditModel::questionSignal, this, &FormEditModel::questionSlot);
    connect(this, &FormEditModel::wholeNumbersSignal, this, &FormEditModel::wholeNumbersSlot);

    // Both bars stay invisible until updateExpressionBar gives them a width.
    lineLeft_->setMaximumWidth(0);
    lineRight_->setMaximumWidth(0);

    if (project_) {
        const int id = project_->currentModelId();
        // When the project has no valid current model, the one with id 0 is requested. A null
        // result is fine, as setModelFile then leaves the form empty.
        setModelFile(project_->getModel(isInvalidId(id) ? 0 : id));
    } else {
        setModelFile(nullptr);
    }
    // The labels are built at once but hidden, because the type chosen at the start is OTHER and
    // they belong to PREDEFINED_DESTINATIONS.
    buildDestinationLabels();
    hideDestinationLabels();
    if (project_) {
        connect(project_.data(), &ProjectData::forwardDequeue, this, &FormEditModel::updateQueue);
        connect(project_.data(), &ProjectData::updatedModel, this, &FormEditModel::reloadModelFile);
    }
}

FormEditModel::~FormEditModel()
{
    // Set before waiting for the job: closing_ ends a question still waiting in relayQuestion,
    // which looks at it at least every 100 ms, and cancelled_ answers the job's own checks.
    // Without closing_, a job waiting for an answer and this thread waiting for the job would
    // block each other.
    closing_ = true;
    cancelled_->store(true);
    if (insertWatcher_) {
        // Cut first, so that finishInsert is not called on a form that is being destroyed.
        insertWatcher_->disconnect(this);
        insertWatcher_->waitForFinished();
    }
    QObject::disconnect(progressConnection_);
    QObject::disconnect(infoConnection_);
    // A watcher that still exists means finishInsert has not run, so the wait cursor set by
    // insert() is still to be taken back.
    if (QApplication::overrideCursor() && insertWatcher_)
        QApplication::restoreOverrideCursor();
    removeEventFilter(this);
    // The table and the delegate were made without a parent and the view does not own them. It has
    // to let go of both before they are deleted.
    variables_->setModel(nullptr);
    variables_->setItemDelegate(nullptr);
    delete delegate_;
    delete table_;
}

// The object names are more than labels: connectSlotsByName at the end pairs "expression" with
// on_expression_textChanged and so on, and eventFilter passes them to the help. Renaming a widget
// here without its slot breaks the connection at run time, not at compile time.
void FormEditModel::buildForm()
{
    setObjectName(QStringLiteral("FormEditModel"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1134, 624);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMinimumSize(450, 290);
    setMaximumSize(3840, 1900);

    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    tabWidget_ = new QTabWidget(this);
    tabWidget_->setObjectName(QStringLiteral("tabWidget"));
    tabWidget_->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(tabWidget_);
    auto* tab = new QWidget(tabWidget_);
    tab->setObjectName(QStringLiteral("tab"));
    tabWidget_->addTab(tab, QStringLiteral("Tab 1"));
    auto* tabLayout = new QHBoxLayout(tab);
    tabLayout->setObjectName(QStringLiteral("horizontalLayout"));

    gbVariables_ = new QGroupBox(tr("Validate block parameters"), tab);
    gbVariables_->setObjectName(QStringLiteral("gb_variables"));
    gbVariables_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gbVariables_->setMaximumWidth(600);
    auto* grid = new QGridLayout(gbVariables_);
    grid->setObjectName(QStringLiteral("gridLayout_33"));
    auto* centroidLabel = new QLabel(tr("Centroid Coordinates (X, Y, Z)"), gbVariables_);
    centroidLabel->setObjectName(QStringLiteral("labelCentroidCoord"));
    grid->addWidget(centroidLabel, 0, 0);
    auto* boxes = new QHBoxLayout;
    boxes->setObjectName(QStringLiteral("hlCentroidCoord"));
    boxX_ = new ValidBlockSpinBox(gbVariables_);
    boxX_->setObjectName(QStringLiteral("doubleSpinBoxX"));
    boxY_ = new ValidBlockSpinBox(gbVariables_);
    boxY_->setObjectName(QStringLiteral("doubleSpinBoxY"));
    boxZ_ = new ValidBlockSpinBox(gbVariables_);
    boxZ_->setObjectName(QStringLiteral("doubleSpinBoxZ"));
    for (ValidBlockSpinBox* box : {boxX_, boxY_, boxZ_})
        boxes->addWidget(box);
    grid->addLayout(boxes, 1, 0);
    variables_ = new QTableView(gbVariables_);
    variables_->setObjectName(QStringLiteral("variables"));
    // Makes the view emit customContextMenuRequested, which the slot that offers the results
    // switch depends on.
    variables_->setContextMenuPolicy(Qt::CustomContextMenu);
    variables_->setSelectionMode(QAbstractItemView::SingleSelection);
    variables_->setSelectionBehavior(QAbstractItemView::SelectRows);
    variables_->horizontalHeader()->setStretchLastSection(true);
    variables_->verticalHeader()->hide();
    grid->addWidget(variables_, 2, 0);
    tabLayout->addWidget(gbVariables_, 40);

    auto* functions = new QGroupBox(tr("New field"), tab);
    functions->setObjectName(QStringLiteral("gb_functions"));
    functions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(functions);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    tabLayout->addWidget(functions, 60);

    QHBoxLayout* nameRow = row(column, QStringLiteral("horizontalLayout_4"));
    auto* nameLabel = new QLabel(tr("Field name:"), functions);
    nameLabel->setObjectName(QStringLiteral("labelnewFieldName"));
    nameLabel->setFixedWidth(100);
    newFieldName_ = new QLineEdit(functions);
    newFieldName_->setObjectName(QStringLiteral("newFieldName"));
    newFieldName_->setMinimumHeight(23);
    newFieldName_->setMaximumWidth(200);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(newFieldName_);
    nameRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QHBoxLayout* typeRow = row(column, QStringLiteral("horizontalLayout_6"));
    auto* typeLabel = new QLabel(tr("Field type:"), functions);
    typeLabel->setObjectName(QStringLiteral("labelfieldType"));
    typeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    typeLabel->setFixedWidth(100);
    typeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fieldType_ = new QComboBox(functions);
    fieldType_->setObjectName(QStringLiteral("fieldType"));
    fieldType_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fieldType_->setMinimumHeight(23);
    fieldType_->setMaximumWidth(200);
    destinationsContainer_ = new QWidget(functions);
    destinationsContainer_->setObjectName(QStringLiteral("destinationsContainer"));
    destinationsContainer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    destinationsContainer_->setMinimumHeight(23);
    destinationsLayout_ = new QHBoxLayout(destinationsContainer_);
    destinationsLayout_->setObjectName(QStringLiteral("destinationsLayout"));
    destinationsLayout_->setContentsMargins(9, 0, 9, 0);
    typeRow->addWidget(typeLabel);
    typeRow->addWidget(fieldType_);
    typeRow->addWidget(destinationsContainer_);

    QHBoxLayout* expressionRow = row(column, QStringLiteral("horizontalLayout_7"));
    auto* expressionLabel = new QLabel(tr("Expression:"), functions);
    expressionLabel->setObjectName(QStringLiteral("labelexpression"));
    expressionLabel->setFixedWidth(100);
    expressionRow->addWidget(expressionLabel);
    auto* expressionLayout = new QVBoxLayout;
    expressionLayout->setObjectName(QStringLiteral("expressionLayout"));
    expressionLayout->setSpacing(0);
    expressionRow->addLayout(expressionLayout);
    expression_ = new QLineEdit(functions);
    expression_->setObjectName(QStringLiteral("expression"));
    expression_->setMinimumHeight(23);
    expressionLayout->addWidget(expression_);
    auto* bar = new QHBoxLayout;
    bar->setObjectName(QStringLiteral("horizontalLayout_3"));
    bar->setSpacing(0);
    bar->setContentsMargins(4, 0, 0, 0);
    // The two lines under the expression box show how far the expression was understood: green for
    // the accepted part, red from the error on. updateExpressionBar sets their widths to the
    // measured widths of the text above them.
    lineLeft_ = new QFrame(functions);
    lineLeft_->setObjectName(QStringLiteral("expressionLineLeft"));
    lineLeft_->setFrameShape(QFrame::HLine);
    lineLeft_->setFrameShadow(QFrame::Plain);
    lineLeft_->setLineWidth(4);
    lineLeft_->setStyleSheet(QStringLiteral("color: rgb(0, 233, 0);"));
    lineRight_ = new QFrame(functions);
    lineRight_->setObjectName(QStringLiteral("expressionLineRigth"));
    lineRight_->setFrameShape(QFrame::HLine);
    lineRight_->setFrameShadow(QFrame::Plain);
    lineRight_->setLineWidth(17);
    lineRight_->setStyleSheet(QStringLiteral("color: rgb(233, 0, 0);"));
    bar->addWidget(lineLeft_, 1);
    bar->addWidget(lineRight_, 1);
    bar->addItem(new QSpacerItem(40, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The spacer, item 2 of the bar, takes the rest of the row, so the lines keep the widths they
    // are given.
    bar->setStretch(2, 10);
    expressionLayout->addLayout(bar);

    auto* buttonGrid = new QGridLayout;
    buttonGrid->setObjectName(QStringLiteral("gridLayout_2"));
    buttonGrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    insert_ = new QPushButton(tr("Add Field"), functions);
    insert_->setObjectName(QStringLiteral("insert"));
    insert_->setMinimumHeight(23);
    buttonGrid->addWidget(insert_, 0, 1);
    column->addLayout(buttonGrid);

    auto* area = new QScrollArea(functions);
    area->setObjectName(QStringLiteral("complexArea"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFrameShadow(QFrame::Plain);
    area->setLineWidth(0);
    // Lets the contents follow the width of the area, so that the word-wrapped help text breaks at
    // the visible edge.
    area->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 474, 784);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("verticalLayout"));
    help_ = new QLabel(contents);
    help_->setObjectName(QStringLiteral("label"));
    help_->setTextFormat(Qt::RichText);
    help_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    help_->setWordWrap(true);
    help_->setText(expressionHelp());
    contentsLayout->addWidget(help_);
    area->setWidget(contents);
    column->addWidget(area, 1);

    // setTabOrder links two widgets at a time, so the array is walked in neighbouring pairs: nine
    // widgets give eight calls, and their order here is the order of the Tab key.
    QWidget* order[] = {boxX_, boxY_, boxZ_, newFieldName_, fieldType_, expression_, insert_, variables_, area};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Has to come after the widgets exist and have their names. The match includes the parameter
    // types, so on_fieldType_currentIndexChanged with a QString gets the signal that carries the
    // text, not the one with the index.
    QMetaObject::connectSlotsByName(this);
}

void FormEditModel::fillFieldTypes()
{
    // Offers the variable types except the three coordinates, sorted by their shown name. The
    // type's number goes along as item data, so the code finds a type by findData and currentData
    // and does not depend on the sort order.
    std::vector<std::pair<QString, int>> types;
    for (oldb::VariableType type : ModelFileWrapper::getVariableTypes())
        if (type != oldb::VariableType::X && type != oldb::VariableType::Y && type != oldb::VariableType::Z)
            types.emplace_back(getVariableTypeName(type), int(type));
    std::sort(types.begin(), types.end());
    // Keeps the first addItem and the choice of OTHER from running the field type slot while the
    // form is still being built.
    const QSignalBlocker blocker(fieldType_);
    for (const auto& [name, number] : types)
        fieldType_->addItem(name, number);
    fieldType_->setCurrentIndex(fieldType_->findData(int(oldb::VariableType::OTHER)));
}

// ---------------------------------------------------------------- binding

void FormEditModel::setModelFile(SharedModel model)
{
    // The view must drop the old table and delegate before they are deleted. The whole block up to
    // the test for a null model returns the form to its empty state, so passing null is the way to
    // unbind a model.
    variables_->setModel(nullptr);
    variables_->setItemDelegate(nullptr);
    delete delegate_;
    delegate_ = nullptr;
    delete table_;
    table_ = nullptr;
    if (model_)
        model_->disconnect(this);
    model_.reset();
    // The step functions hold shared pointers to the old model's grid and validity flags; clearing
    // them lets those go and keeps the arrows from searching the wrong grid.
    for (ValidBlockSpinBox* box : {boxX_, boxY_, boxZ_})
        box->setStepFunction({});
    tabWidget_->setTabText(0, tr("Model Name"));
    tabWidget_->setTabToolTip(0, QString());
    // Clearing the text runs the changed slots, and updatePreview returns early there because
    // model_ is already null.
    newFieldName_->clear();
    fieldType_->setCurrentIndex(fieldType_->findData(int(oldb::VariableType::OTHER)));
    expression_->clear();
    // Called directly as well, since clear() on an empty box emits no signal and the error marks
    // would not be refreshed.
    validateFieldNames();
    if (!model)
        return;
    model_ = std::move(model);

    const QFileInfo file(model_->getProjectPath());
    tabWidget_->setTabText(0, file.baseName());
    tabWidget_->setTabToolTip(0, QStringLiteral("<html><body><p>%1</p></body></html>").arg(file.absoluteFilePath()));

    // Created without a parent; this form deletes both, here on the next binding or in the
    // destructor.
    table_ = new EditModelTable(nullptr, model_);
    delegate_ = new EditModelDelegate(nullptr, table_);
    // The type column is shown in modes other than 0, the unit column in none.
    table_->setColumnVisible(mode_ != 0, EditModelTable::Type);
    table_->setColumnVisible(false, EditModelTable::Unit);
    // Simulations follows the fields, as on every rebuild of the table.
    variables_->setModel(table_);
    variables_->setItemDelegate(delegate_);
    variables_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    variables_->verticalHeader()->hide();

    // Creates the expression's validator. Until it has run once, validateFieldNames counts the
    // expression as invalid.
    reloadVariables();
    validateFieldNames();
    expression_->setFocus(Qt::OtherFocusReason);
    // The box that receives field references from a double click and numbers from the destination
    // labels.
    expressionTarget_ = expression_;
    validateFieldNames();
    // Needs the new table_, to which it hands the starting block.
    setUpBlocks();
}

void FormEditModel::setUpBlocks()
{
    // Gives the coordinate boxes their ranges, start values and step functions. The grid and the
    // validity flags are read in separate try blocks: without a grid the ranges become 0 to 0,
    // while without flags the ranges still hold and only the search for valid blocks is left out.
    std::shared_ptr<oldb::IModel> model = model_->model();
    std::shared_ptr<oldb::IGrid> grid;
    std::vector<char> valid;
    size_t n = 0;
    try {
        grid = model ? model->getGrid() : nullptr;
        if (grid)
            n = grid->get3DSize();
    } catch (...) {
        grid.reset();
    }
    // Without the validity field every block counts as valid; that read may fail alone.
    bool haveFlags = false;
    try {
        std::shared_ptr<oldb::IVariable> flags = model ? model->getVariable(oldb::IModel::IS_VALID_ID) : nullptr;
        if (flags && flags->getInfo().dataType == oldb::DataType::INT) {
            std::shared_ptr<oldb::IColumn> column = flags->readColumn(0);
            // The column may be shorter than the number of blocks. Blocks past the end of the
            // flags are later treated as not valid by the index test in the step function.
            const size_t count = std::min<size_t>(column->getInfo().size, flags->getInfo().nBlocks);
            valid.assign(count, 0);
            for (size_t i = 0; i < count; ++i) {
                const oldb::Data cell = column->getData(i);
                // Only a 32-bit integer with the value 1 marks a valid block; a cell holding
                // something else does not count.
                valid[i] = std::holds_alternative<int32_t>(cell) && std::get<int32_t>(cell) == 1;
            }
            haveFlags = count > 0;
        }
    } catch (...) {
        haveFlags = false;
    }

    const oldb::Vector3d spacing = model_->getSpacings();
    const double steps[3] = {spacing.x, spacing.y, spacing.z};
    double lows[3] = {0, 0, 0}, highs[3] = {0, 0, 0}, starts[3] = {0, 0, 0};
    if (grid && n > 0) {
        try {
            // The corners of a rotated grid: its centroid extremes lie among them.
            const oldb::Vector3s sizes = model_->getSizes();
            // Starting from the opposite extremes lets the first corner set both limits, also when
            // the coordinates are negative.
            lows[0] = lows[1] = lows[2] = std::numeric_limits<double>::max();
            highs[0] = highs[1] = highs[2] = std::numeric_limits<double>::lowest();
            // The three bits of corner choose the first or the last block on X, Y and Z. Corner 5,
            // binary 101, is the last on X, the first on Y and the last on Z.
            for (int corner = 0; corner < 8; ++corner) {
                const oldb::Vector3s index{(corner & 1) ? sizes.x - 1 : 0, (corner & 2) ? sizes.y - 1 : 0,
                                           (corner & 4) ? sizes.z - 1 : 0};
                const oldb::Vector3d c = grid->get3DCoords(index);
                const double xyz[3] = {c.x, c.y, c.z};
                for (int a = 0; a < 3; ++a) {
                    lows[a] = std::min(lows[a], xyz[a]);
                    highs[a] = std::max(highs[a], xyz[a]);
                }
            }
            // The cast selects the overload that takes a block number instead of the one with
            // three indices.
            const oldb::Vector3d first = grid->get3DCoords(size_t(0));
            starts[0] = first.x;
            starts[1] = first.y;
            starts[2] = first.z;
        } catch (...) {
            // A failure part of the way through may leave the extreme starting values in place, so
            // the limits go back to zero. starts is filled last and is still zero then.
            lows[0] = lows[1] = lows[2] = highs[0] = highs[1] = highs[2] = 0;
        }
    }
    ValidBlockSpinBox* boxes[3] = {boxX_, boxY_, boxZ_};
    for (int a = 0; a < 3; ++a) {
        // Without the blocker, setting X would already start a preview with the old Y and Z. The
        // table gets the three values together further down.
        const QSignalBlocker blocker(boxes[a]);
        // The range comes before the value because setValue clamps to the range: with the default
        // upper limit of 99.99 a coordinate of 5000 would be cut to 99.99.
        boxes[a]->setRange(lows[a], highs[a]);
        boxes[a]->setSingleStep(steps[a] > 0 ? steps[a] : 1.0);
        boxes[a]->setValue(starts[a]);
    }

    // Reads in what other instances of the program may have stored since, before the last viewed
    // block is looked up by the model's path.
    StaticValues::settings->sync();
    const QVariantMap viewed = StaticValues::settings->value(StaticValues::VIEWED_BLOCKS).toMap();
    const QVariant entry = viewed.value(model_->getProjectPath());
    const QStringList texts = entry.toStringList();
    if (entry.isValid() && texts.size() == 3) {
        for (int a = 0; a < 3; ++a) {
            const QSignalBlocker blocker(boxes[a]);
            bool ok = false;
            const double v = texts.at(a).toDouble(&ok);
            // A stored text that is no number, or lies outside this model's range, gives the
            // minimum of the axis, not the start value set above.
            boxes[a]->setValue(ok && v >= boxes[a]->minimum() && v <= boxes[a]->maximum() ? v : boxes[a]->minimum());
        }
    }
    // The boxes' signals were blocked, so the table has not been told the position yet.
    table_->setBlockX(boxX_->value());
    table_->setBlockY(boxY_->value());
    table_->setBlockZ(boxZ_->value());

    // The boxes then keep their plain steps of one spacing.
    if (!grid || !haveFlags)
        return;
    // The three step functions share this one constant copy of the flags.
    auto flags = std::make_shared<const std::vector<char>>(std::move(valid));
    for (int axis = 0; axis < 3; ++axis) {
        ValidBlockSpinBox* self = boxes[axis];
        ValidBlockSpinBox* other1 = boxes[(axis + 1) % 3];
        ValidBlockSpinBox* other2 = boxes[(axis + 2) % 3];
        const double step = steps[axis];
        // Walks from the current value one spacing at a time until it meets a valid block. With a
        // spacing of 10, a value of 105 and invalid blocks at 115 and 125, one step up gives 135.
        // Only the sign of count matters, so a page step of 10 also stops at the next valid block.
        // Leaving the range gives NaN, and the box stays where it is.
        self->setStepFunction([flags, grid, axis, step, self, other1, other2](double value, int count) -> double {
            // A spacing of zero would keep v in place and the loop below would not end. Written
            // this way, the test catches NaN as well.
            if (!(step > 0))
                return std::numeric_limits<double>::quiet_NaN();
            double v = value;
            for (;;) {
                v += count >= 1 ? step : -step;
                if (v < self->minimum() || v > self->maximum())
                    return std::numeric_limits<double>::quiet_NaN();
                double xyz[3];
                // The indices wrap around as they did for the boxes: for Y, axis 1, other1 is Z
                // and goes to xyz[2], other2 is X and goes to xyz[0].
                xyz[axis] = v;
                xyz[(axis + 1) % 3] = other1->value();
                xyz[(axis + 2) % 3] = other2->value();
                size_t index = flags->size();
                try {
                    index = grid->getIndex(oldb::Vector3d{xyz[0], xyz[1], xyz[2]});
                } catch (...) {
                    return std::numeric_limits<double>::quiet_NaN();
                }
                // The index is tested against the flags first, since they may cover fewer blocks
                // than the grid has.
                if (index < flags->size() && (*flags)[index])
                    return v;
            }
        });
    }
}

// ---------------------------------------------------------------- field references and expressions

void FormEditModel::reloadVariables()
{
    // Rebuilds the references from the model's fields, and then what depends on them: the
    // completions, the pattern and the validator. It has to run again when a field is added or the
    // results setting changes, or the expression box would go on refusing or offering the old
    // names.
    references_.clear();
    const bool showResults = StaticValues::settings->value(StaticValues::SHOW_RESULTS, false).toBool();
    if (model_) {
        for (oldb::Id id : model_->getVariableIds()) {
            std::shared_ptr<oldb::IVariable> variable = model_->getVariable(id);
            if (!variable)
                continue;
            oldb::VariableInfo info;
            // A field whose information cannot be read is left out, and the rest of the list is
            // still built.
            try {
                info = variable->getInfo();
            } catch (...) {
                continue;
            }
            const QString name = QString::fromStdString(info.name);
            // The validity field is left out in whatever case it is written.
            if (name.toUpper() == QLatin1String("ISVALID"))
                continue;
            // Fields of type OTHER are the results that the table's context menu shows or hides.
            if (!showResults && info.type == oldb::VariableType::OTHER)
                continue;
            // The brackets are part of the stored reference, so code that looks up a name has to
            // add them first, as validateFieldNames does.
            references_ << QLatin1Char('[') + name + QLatin1Char(']');
        }
    }
    suggestionModel_->setStringList(references_);

    // The decimal sign comes from the user's locale, so the box takes "1.5" or "1,5" accordingly.
    pattern_ = fieldexpr::expressionPattern(references_, QLocale().decimalPoint());
    const QValidator* previous = expression_->validator();
    // setValidator does not delete the old validator. The new one is put in place first, so the
    // box does not point to a deleted object at any moment.
    expression_->setValidator(new QRegExpValidator(pattern_, expression_));
    delete previous;
}

QString FormEditModel::convertColumnToId(const QString& text) const
{
    return fieldexpr::toIdForm(text, idLookup());
}

fieldexpr::IdOf FormEditModel::idLookup() const
{
    // The function holds the bare table pointer and must not outlive the table; the callers use it
    // up within one call. Without a table a name gets id 0, the value for an unknown field.
    const EditModelTable* table = table_;
    return [table](const QString& name) { return table ? table->variableIdByName(name) : 0u; };
}

int FormEditModel::mapErrorPosition(int position, const QString& text) const
{
    return fieldexpr::mapErrorPosition(position, text, idLookup());
}

QStringList FormEditModel::suggestions() const
{
    return suggestionModel_->stringList();
}

void FormEditModel::updateSuggestions(const QString&)
{
    // Works on the whole text of the box and passes the present list along, which comes back
    // unchanged when nothing fits.
    suggestionModel_->setStringList(
        fieldexpr::suggestionsFor(expression_->text(), references_, operators_, pattern_, suggestionModel_->stringList()));
}

void FormEditModel::updatePreview()
{
    if (!model_ || !table_)
        return;
    // Computes the expression for the block in the coordinate boxes and puts the result in the
    // table's new-field row. It runs on changes of the name, the expression or the block, so the
    // row and the bars follow the inputs.
    const double x = boxX_->value(), y = boxY_->value(), z = boxZ_->value();
    const QString e = expression_->text();
    if (e.isEmpty()) {
        table_->setNewField(newFieldName_->text(), QString(), QString());
        // An empty message with an empty text gives both lines the width 0.
        updateExpressionBar(ErrorCalculator{QString(), 0, 0.0});
        table_->emitLayoutChanged();
        return;
    }
    const QString ids = convertColumnToId(e);
    // The expression goes in with ids, so an error position in the result counts characters of
    // that form. updateExpressionBar maps it back to what the user sees.
    const ErrorCalculator r = model_->previewExpression(oldb::Vector3d{x, y, z}, ids);
    // An error message takes the place of the value. Values are shown with six significant digits,
    // so 1234567 appears as 1.23457e+06.
    table_->setNewField(newFieldName_->text(), !r.message.isEmpty() ? r.message : QString::number(r.value, 'g', 6),
                        ids);
    updateExpressionBar(r);
    table_->emitLayoutChanged();
}

void FormEditModel::updateExpressionBar(const ErrorCalculator& preview)
{
    // The widths are measured on the text now in the box, so the preview passed in has to belong
    // to that text. With "[Au] + [Xx]", the ids 5 and 0 and the status 6, the position maps to 7:
    // green runs under "[Au] + " and red under "[Xx]". A message with a negative status has no
    // position and leaves the lines as they were.
    const QFontMetrics metrics(expression_->font());
    const QString text = expression_->text();
    // Equal minimum and maximum widths fix the line, so the layout cannot stretch it.
    auto setWidth = [](QFrame* line, int width) {
        line->setMinimumWidth(width);
        line->setMaximumWidth(width);
    };
    if (preview.message.isEmpty()) {
        setWidth(lineLeft_, metrics.horizontalAdvance(text));
        setWidth(lineRight_, 0);
    } else if (preview.status >= 0) {
        const int p = mapErrorPosition(preview.status, text);
        setWidth(lineLeft_, metrics.horizontalAdvance(text.left(p)));
        setWidth(lineRight_, metrics.horizontalAdvance(text.mid(p)));
    }
}

// ---------------------------------------------------------------- inputs

bool FormEditModel::validateFieldNames()
{
    // Checks the name and the expression separately, so that both can be marked at once, and
    // enables the button only if both pass. Since insert() disables the button, the ways out of an
    // insert call this again to bring it back.
    bool ok = true;
    newFieldName_->setStyleSheet(QString());
    newFieldName_->setToolTip(QString());
    const QString name = newFieldName_->text();
    int position = 0;
    // validate() takes its text by reference and may change it, so it gets a copy and the box
    // keeps what was typed.
    QString copy = name;
    if (name.isEmpty()) {
        newFieldName_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
        newFieldName_->setToolTip(tr("Invalid empty name"));
        ok = false;
    } else if (newFieldName_->validator() &&
               newFieldName_->validator()->validate(copy, position) != QValidator::Acceptable) {
        newFieldName_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
        newFieldName_->setToolTip(tr("Invalid character"));
        ok = false;
    } else {
        const int line = references_.indexOf(QLatin1Char('[') + name + QLatin1Char(']'));
        if (line >= 0) {
            newFieldName_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
            newFieldName_->setToolTip(tr("Repeated name in line %1 of table").arg(line + 1));
            ok = false;
        }
    }
    expression_->setStyleSheet(QString());
    QString e = expression_->text();
    position = 0;
    // An expression that is merely unfinished, such as "if(", is not Acceptable and keeps the
    // button disabled, although the validator lets the user go on typing.
    if (e.isEmpty() || !expression_->validator() ||
        expression_->validator()->validate(e, position) != QValidator::Acceptable) {
        expression_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
        ok = false;
    }
    insert_->setEnabled(ok);
    return ok;
}

void FormEditModel::blockChanged(int axis, double value)
{
    // The boxes are connected before a model is bound, and without a table there is nothing to
    // move.
    if (!table_)
        return;
    if (axis == 0)
        table_->setBlockX(value);
    else if (axis == 1)
        table_->setBlockY(value);
    else
        table_->setBlockZ(value);
    table_->emitLayoutChanged();
    updatePreview();
}

void FormEditModel::on_doubleSpinBoxX_valueChanged(double value) { blockChanged(0, value); }
void FormEditModel::on_doubleSpinBoxY_valueChanged(double value) { blockChanged(1, value); }
void FormEditModel::on_doubleSpinBoxZ_valueChanged(double value) { blockChanged(2, value); }

// textChanged also fires when code sets the text, so a name or expression put in by the form is
// checked and previewed like a typed one.
void FormEditModel::on_newFieldName_textChanged(const QString&)
{
    validateFieldNames();
    updatePreview();
}

void FormEditModel::on_expression_textChanged(const QString&)
{
    validateFieldNames();
    updatePreview();
}

// textEdited does not fire for setText, so a reference inserted by a double click leaves the
// completion list alone.
void FormEditModel::on_expression_textEdited(const QString& text)
{
    updateSuggestions(text);
}

void FormEditModel::on_fieldType_currentIndexChanged(const QString& text)
{
    if (text.isEmpty() || !table_)
        return;
    // The labels are built afresh when this type is chosen, so they show the project's
    // destinations as they are at that time.
    if (fieldType_->currentData().toInt() == int(oldb::VariableType::PREDEFINED_DESTINATIONS))
        buildDestinationLabels();
    else
        hideDestinationLabels();
}

void FormEditModel::hideDestinationLabels()
{
    for (QLabel* label : destinationsContainer_->findChildren<QLabel*>())
        label->hide();
}

void FormEditModel::buildDestinationLabels()
{
    // takeAt hands over the layout item but not its widget, so both are deleted. For the stretch
    // at the end widget() is null, which delete accepts.
    while (QLayoutItem* item = destinationsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A label's position is the number that a click inserts, and "Undefined" holds 0. The
    // destinations follow from 1 in the order the database returns them.
    QStringList names{tr("Undefined")};
    QSharedPointer<oldbWrapper> database = project_ ? project_->getDatabase() : nullptr;
    if (database) {
        for (oldb::Id id : database->getDestinations(2)) {
            std::shared_ptr<oldb::IDestination> destination = database->getDestination(id);
            try {
                // A destination that is missing or cannot be read still adds an empty name.
                // Skipping it would shift the later ones: if the second of three fails, the third
                // must remain number 3.
                names << (destination ? QString::fromStdString(destination->getInfo().name) : QString());
            } catch (...) {
                names << QString();
            }
        }
    }
    for (int position = 0; position < names.size(); ++position) {
        auto* label = new QLabel(names.at(position) + (position + 1 < names.size() ? QStringLiteral(",") : QString()),
                                 destinationsContainer_);
        label->setObjectName(QStringLiteral("destination%1").arg(position));
        label->setCursor(Qt::PointingHandCursor);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // The position travels with the label, and the event filter turns a mouse release on it
        // into onDestinationClicked.
        label->setProperty(kDestinationPosition, position);
        label->installEventFilter(this);
        destinationsLayout_->addWidget(label);
        label->show();
    }
    destinationsLayout_->addStretch();
}

void FormEditModel::onDestinationClicked(int position)
{
    // Inserts the number at the cursor of the box that last became the target, or of the
    // expression box if there is none.
    QLineEdit* target = expressionTarget_ ? expressionTarget_ : expression_;
    target->insert(QString::number(position));
    target->setFocus(Qt::OtherFocusReason);
    validateFieldNames();
    updatePreview();
}

void FormEditModel::on_variables_doubleClicked(const QModelIndex& index)
{
    // Puts the double-clicked field into the expression, replacing a reference at its end instead
    // of adding a second one beside it. Double-clicking Ag with "[Au] + [Cu]" cuts the text back
    // to "[Au] + " and gives "[Au] + [Ag]".
    if (!table_ || !index.isValid() || index.row() >= table_->rowCount() || index.column() > 1)
        return;
    if (table_->variableIdAt(index.row()) == 0 && table_->index(index.row(), 0).flags() == Qt::NoItemFlags)
        return;  // the new-field row
    QLineEdit* target = expressionTarget_ ? expressionTarget_ : expression_;
    const QString ref = QLatin1Char('[') + index.data(Qt::DisplayRole).toString() + QLatin1Char(']');
    QString text = target->text();
    if (text.endsWith(ref))
        return;
    if (!text.isEmpty() && text.endsWith(QLatin1Char(']'))) {
        const int open = text.lastIndexOf(QLatin1Char('['));
        if (open >= 0)
            text.truncate(open);
    }
    // A field name typed without brackets at the end is replaced as well: "2 * Cu" becomes "2 *
    // [Ag]". The first row whose name ends the text decides.
    const int fieldColumn = table_->columnOfKey(EditModelTable::Field);
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QString t = table_->index(r, fieldColumn).data(Qt::DisplayRole).toString();
        if (!t.isEmpty() && text.endsWith(t)) {
            text.chop(t.size());
            break;
        }
    }
    // Setting the text fires textChanged, which runs the validation and the preview, so neither is
    // called here.
    target->setText(text + ref);
    target->setFocus(Qt::OtherFocusReason);
}

void FormEditModel::on_variables_customContextMenuRequested(const QPoint& position)
{
    const bool show = StaticValues::settings->value(StaticValues::SHOW_RESULTS, false).toBool();
    QMenu menu(variables_);
    menu.setObjectName(QStringLiteral("variablesMenu"));
    QAction* action = menu.addAction(show ? tr("Hide Results") : tr("Show Results"));
    action->setCheckable(true);
    // Set before the connection is made; otherwise opening the menu with results shown would
    // already run the slot.
    action->setChecked(show);
    connect(action, &QAction::toggled, this, &FormEditModel::updateVariableResults);
    menu.exec(variables_->viewport()->mapToGlobal(position));
}

void FormEditModel::updateVariableResults(bool checked)
{
    // Stored before the reload, because reloadVariables reads this setting to decide which fields
    // to list.
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, checked);
    reloadVariables();
    if (model_)
        emit model_->updatedColumn();
    updatePreview();
}

void FormEditModel::reloadModelFile()
{
    // Runs when the project reports an updated model. It lists the fields without the filters of
    // reloadVariables, so a new name is also compared with fields that are hidden there.
    references_.clear();
    if (model_)
        for (oldb::Id id : model_->getVariableIds())
            references_ << QLatin1Char('[') + model_->getVariableName(id) + QLatin1Char(']');
    validateFieldNames();
    if (table_)
        table_->emitLayoutChanged();
}

void FormEditModel::clearFields()
{
    newFieldName_->clear();
    fieldType_->setCurrentIndex(fieldType_->findData(int(oldb::VariableType::OTHER)));
    expression_->clear();
    // Needed for boxes that were already empty, whose clear() emits nothing.
    validateFieldNames();
}

void FormEditModel::updateQueue()
{
    setDisabled(false);
}

// ---------------------------------------------------------------- adding the field

bool FormEditModel::isInserting() const
{
    return insertWatcher_ && insertWatcher_->isRunning();
}

void FormEditModel::insert()
{
    // One insert at a time: the watcher, the two connections and the cancel flag belong to a
    // single job.
    if (isInserting() || !model_)
        return;
    progress_->setLabelText(tr("Adding field ") + newFieldName_->text());
    progress_->reset();
    // Clears a cancel left from an earlier insert, before the new job can read it.
    cancelled_->store(false);
    progress_->show();
    // Any fraction from 0 up is then far enough from the last one, so the first report, even 0,
    // reaches the bar.
    lastProgress_ = -1.0;
    lastInfo_.clear();

    // The inputs are read here, on the form's thread, and go to the job as copies; the job must
    // not touch the widgets.
    const auto type = oldb::VariableType(fieldType_->currentData().toInt());
    const QString typeName = fieldType_->currentText();
    const QString expression = convertColumnToId(expression_->text());
    // Kept until the job ends, because an error position counts characters of this text and not of
    // what the box may hold by then.
    insertedExpression_ = expression;
    insert_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // The connections are stored so that finishInsert or the destructor can cut them. Emitted on
    // the job's thread, these signals are queued to the form.
    progressConnection_ = connect(model_.data(), &ModelFileWrapper::setProgress, this, &FormEditModel::progressSlot);
    infoConnection_ = connect(model_.data(), &ModelFileWrapper::setInfo, this, &FormEditModel::progressInfoSlot);

    insertWatcher_ = new QFutureWatcher<ErrorCalculator>(this);
    // Connected before the future is set, so that the end of a very short job is not missed.
    connect(insertWatcher_, &QFutureWatcher<ErrorCalculator>::finished, this, &FormEditModel::finishInsert);
    // The job keeps its own reference, so the model stays alive even if the form is bound to
    // another one meanwhile.
    SharedModel model = model_;
    const QString name = newFieldName_->text();
    std::shared_ptr<std::atomic_bool> cancelled = cancelled_;
    // The job asks through the form, which waits for it before it goes.
    insertWatcher_->setFuture(QtConcurrent::run([this, model, name, type, typeName, expression,
                                                 cancelled]() -> ErrorCalculator {
        // An exception must not leave the job, where it would come out again on the form's thread
        // when the result is read. It becomes a result with a message, which completeInsert
        // reports like other failures.
        try {
            return model->createVariable(
                name, type, expression, [cancelled] { return cancelled->load(); },
                [this, typeName](const WholeNumberChange& change) { return askWholeNumbers(change, typeName); });
        } catch (...) {
            ErrorCalculator failure;
            failure.message = QStringLiteral("The field could not be created.");
            failure.status = ErrorCalculator::FailureWithoutPosition;
            return failure;
        }
    }));
}

void FormEditModel::finishInsert()
{
    // Runs on the form's thread when the watcher reports the end of the job. The result is taken
    // before the watcher is given up, and the watcher goes by deleteLater because its own signal
    // is still being delivered.
    if (!insertWatcher_)
        return;
    const ErrorCalculator result = insertWatcher_->result();
    insertWatcher_->deleteLater();
    insertWatcher_ = nullptr;
    QObject::disconnect(progressConnection_);
    QObject::disconnect(infoConnection_);
    QApplication::restoreOverrideCursor();
    // Both conditions matter: a cancel that came too late leaves an empty message, the field
    // exists, and the result is handled as a success below.
    if (cancelled_->load() && !result.message.isEmpty()) {
        // The user stopped it: nothing to explain.
        progress_->reset();
        progress_->hide();
        validateFieldNames();
        return;
    }
    completeInsert(result, insertedExpression_);
}

void FormEditModel::completeInsert(const ErrorCalculator& result, const QString& expression)
{
    // The progress dialog goes first, since it is window modal and would stand in the way of the
    // dialogs below. Three results follow: declined, failed with a message, or added.
    progress_->reset();
    progress_->hide();
    if (result.status == ErrorCalculator::Declined) {
        // The planner's answer: the inputs stay for another type.
        validateFieldNames();
        return;
    }
    if (!result.message.isEmpty()) {
        validateFieldNames();
        // A negative status is an error code and is shown with the message. From 0 up it is a
        // position in the expression, which the dialog gets together with the id form it refers
        // to.
        if (result.status < 0) {
            QMessageBox::critical(this, tr("Error"),
                                  result.message + QStringLiteral(" (") + QString::number(result.status) +
                                      QStringLiteral(")"),
                                  QMessageBox::Ok);
        } else {
            DialogExpression dialog(this);
            dialog.setError(result, expression);
            dialog.exec();
        }
        return;
    }
    if (table_)
        table_->emitLayoutChanged();
    // Makes the new field available as a reference. Once it is listed, its name, still in the box,
    // counts as repeated, and the validation that follows disables the button until another name
    // is entered.
    reloadVariables();
    validateFieldNames();
}

// ---------------------------------------------------------------- progress relay

void FormEditModel::progressSlot(double fraction)
{
    // Drops steps under half a percent so that a busy job does not flood the form: after 0.500, a
    // report of 0.503 is ignored and 0.506 passes.
    if (std::abs(fraction - lastProgress_) < 0.005)
        return;
    // Recorded before setValue, which processes events for a modal dialog and can so bring in the
    // next report while this one is still running.
    lastProgress_ = fraction;
    progress_->setValue(int(fraction * 100));
}

void FormEditModel::progressInfoSlot(const QString& text)
{
    if (text == lastInfo_)
        return;
    lastInfo_ = text;
    progress_->setLabelText(text);
}

void FormEditModel::refreshSlot()
{
    // Lets the form repaint and take input, such as a press on the cancel button.
    QCoreApplication::processEvents();
}

// Returns 1 when the user answers No and 0 for Yes, on either path. On the form's own thread the
// box opens directly; from another thread the question goes through relayQuestion to questionSlot.
int FormEditModel::askQuestion(const QString& text)
{
    // Asked on the GUI thread, the relay would wait for itself.
    if (QThread::currentThread() == thread()) {
        return QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No
                   ? 1
                   : 0;
    }
    return relayQuestion([&] { emit questionSignal(text); }) == QMessageBox::No ? 1 : 0;
}

int FormEditModel::relayQuestion(const std::function<void()>& ask)
{
    // The lock is held while the question is sent. The answering slot needs the same lock, which
    // is free only once wait() has released it, so the answer cannot arrive unnoticed before the
    // waiting starts. This works only off the form's thread, where the signal is queued.
    QMutexLocker lock(&questionMutex_);
    questionReply_ = 0;
    questionAnswered_ = false;
    ask();
    // The time limit makes the loop look at closing_ again, as the destructor sets it without
    // waking the condition.
    while (!questionAnswered_ && !closing_)
        questionCondition_.wait(&questionMutex_, 100);
    return questionReply_;
}

bool FormEditModel::askWholeNumbers(const WholeNumberChange& change, const QString& typeName)
{
    // The seven-odd pieces of text go into one arg() call, which fills the places in a single
    // pass; a percent sign in the type name is therefore not taken for another place.
    const QLocale locale;
    const QString text =
        tr("The expression computes %1 for the block at X %2, Y %3, Z %4, but a field of type %5 stores whole "
           "numbers: it would keep %6 there, and round the other blocks likewise.\n\n"
           "To keep the decimals, cancel and choose the type Average, Sum or Economic value instead.")
            .arg(QString::number(change.computed, 'g', 6), locale.toString(change.centroid.x, 'f', 2),
                 locale.toString(change.centroid.y, 'f', 2), locale.toString(change.centroid.z, 'f', 2), typeName,
                 QString::number(change.stored));
    // Asked by the insert job on the pool: the form answers on its own thread, which
    // must not be this one or the relay would wait for itself.
    Q_ASSERT(QThread::currentThread() != thread());
    // Only Ok lets the job go on. Cancel, or a form that closes without an answer and leaves the
    // reply at 0, counts as a refusal.
    return relayQuestion([&] { emit wholeNumbersSignal(text); }) == QMessageBox::Ok;
}

void FormEditModel::wholeNumbersSlot(const QString& text)
{
    // exec() runs its own event loop, in which the form can be deleted. The guarded pointer shows
    // this afterwards, before a member is used.
    QPointer<FormEditModel> self(this);
    // The box is a child of the form and would be deleted along with it, so it is made on the
    // heap; on the stack it would be destroyed twice.
    auto* box = new QMessageBox(QMessageBox::Question, tr("Add Field"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                this);
    box->setObjectName(QStringLiteral("wholeNumbersQuestion"));
    box->button(QMessageBox::Ok)->setText(tr("Store Whole Numbers"));
    // Enter, Escape and closing the window all lead to Cancel, so values are rounded only after a
    // deliberate choice.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    // Over the wait cursor of the running insert.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    QPointer<QMessageBox> shown(box);
    const int answer = box->exec();
    // Override cursors are stacked, so this removes just the arrow and the wait cursor shows
    // again. It comes before the test of self so that it also happens when the form is gone.
    QApplication::restoreOverrideCursor();
    if (!self)
        return;  // the box went with the form; the job was told by the form's end
    delete shown.data();
    // Locked only after the box has closed. During exec() the waiting job must be able to take the
    // lock again to look at closing_.
    QMutexLocker lock(&questionMutex_);
    questionReply_ = answer == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
    questionAnswered_ = true;
    questionCondition_.wakeAll();
}

void FormEditModel::questionSlot(const QString& text)
{
    // Runs on the form's thread for a question from askQuestion. As above, the lock is taken only
    // once the user has answered; the plain button value is stored and the waiting side compares
    // it with No.
    const int answer = QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Yes | QMessageBox::No);
    QMutexLocker lock(&questionMutex_);
    questionReply_ = answer;
    questionAnswered_ = true;
    questionCondition_.wakeAll();
}

// ---------------------------------------------------------------- events

bool FormEditModel::eventFilter(QObject* watched, QEvent* event)
{
    // Serves several watched objects: the form itself, the name and expression boxes, the
    // completer's popup and the destination labels. Returning true ends the handling of an event;
    // the rest goes on to QWidget.
    switch (event->type()) {
    case QEvent::ChildPolished:
        if (qobject_cast<Qtitan::ToolTip*>(static_cast<QChildEvent*>(event)->child()))
            MessageBar::instance()->showHelp(watched->objectName(), QString());
        break;
    case QEvent::MouseButtonPress:
        if (completer_ && watched == completer_->popup()) {
            // A press outside the suggestions only closes them, and Qt drops its release:
            // a press on "Add Field" while they showed would add nothing.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The popup is a window of its own, so the press is converted through global
            // coordinates to see whether it lies on the button.
            const QPoint onInsert = insert_->mapFromGlobal(mouse->globalPos());
            if (mouse->button() == Qt::LeftButton && !completer_->popup()->rect().contains(mouse->pos()) &&
                insert_->isVisible() && insert_->isEnabled() && insert_->rect().contains(onInsert)) {
                // Closed before the click, so that the insert does not start with the list still
                // open. Returning true keeps the press from the completer's own filter.
                completer_->popup()->hide();
                insert_->click();
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        // For objects without the property the value is invalid, so a release on them is passed
        // on.
        const QVariant position = watched->property(kDestinationPosition);
        if (qobject_cast<QLabel*>(watched) && position.isValid()) {
            onDestinationClicked(position.toInt());
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (watched == expression_)
            expressionTarget_ = expression_;
        break;
    case QEvent::Hide:
        // A hidden form shows no values, so the table can drop its cached columns.
        if (watched == this && table_)
            table_->clearColumnCache();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
