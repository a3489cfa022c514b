/*
 * Lets the user give each column of a parsed CSV a type, then converts the fields to those types.
 * setParserCsv supplies the fields, and initializePage builds from them the column groups, the
 * table model and its connections. A radio button leads through chooseType to the model, after
 * which checkHeaders decides whether the page is complete and selectNextOtherColumn moves on to
 * the next undecided column. validatePage converts the fields on the thread pool while events
 * still run, and passes them on only if all succeeded. The column index ties fields_, infos_,
 * groups_ and the model together, so they must keep the same order.
 */
#include "wizards/WizardHeadersPicker.h"

#include "common/FreezeTableView.h"
#include "common/MessageBar.h"
#include "data/FailureText.h"
#include "oldb/oldb.h"
#include "wizards/DataCsv.h"
#include "wizards/WaitingWizard.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWizard>
#include <QtConcurrent>

using oldb::VariableType;

namespace {

// The text goes in unescaped so that markup such as the superscript in the density tip works; a
// literal "<" would have to be written as an entity.
QString richTip(const QString& text)
{
    return QStringLiteral("<html><head/><body><p>") + text + QStringLiteral("</p></body></html>");
}

// These texts also serve as state: the page recognises the invalid-value message by comparing the
// label's text with the catalog's.
QString catalogText(const QString& field)
{
    return MessageBar::instance()->textFor(QStringLiteral("warningLabel"), field);
}

// Coordinates are handled apart: chooseType gives them to a single column, not to its group, and
// headerViewClicked locks the buttons on them.
bool isCoordinate(VariableType type)
{
    return type == VariableType::X || type == VariableType::Y || type == VariableType::Z;
}

// Carries all that one conversion needs, so that the pool threads never reach into the page.
struct ConversionTask {
    std::shared_ptr<oldb::IVariable> field;
    VariableType type;
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// Reports by value and lets no exception out: the result is either cancelled, or has an error
// text, or has the converted field. One failing field therefore does not keep the others from
// being converted.
FieldConversion convertField(const ConversionTask& task)
{
    FieldConversion out;
    // Cancel stops the conversion between fields.
    if (task.cancel && task.cancel->load()) {
        out.cancelled = true;
        return out;
    }
    try {
        out.field = oldb::parseVariableType(task.field, task.type);
    } catch (...) {
        out.error = failure::currentMessage();
        qDebug().noquote() << "Error parse variable type: " + failure::currentText();
    }
    return out;
}

}  // namespace

WizardHeadersPicker::WizardHeadersPicker(QWidget* parent) : QWizardPage(parent)
{
    buildForm();
    // Has to follow buildForm, as it connects by object name only the children that exist at this
    // moment.
    QMetaObject::connectSlotsByName(this);
    // The wizard offers no way Back to a commit page once it is left, which fits a step that
    // replaces the fields by converted ones.
    setCommitPage(true);
    table_ = new FreezeTableView(this);
    table_->setObjectName(QStringLiteral("headersTable"));
    tableGrid_->addWidget(table_, 0, 0);
    connect(table_, &QAbstractItemView::clicked, this, &WizardHeadersPicker::clickedIndex);
    connect(&conversion_, &QFutureWatcherBase::progressValueChanged, conversionBar_, &QProgressBar::setValue);
    connect(&conversion_, &QFutureWatcherBase::progressRangeChanged, conversionBar_, &QProgressBar::setRange);
}

WizardHeadersPicker::~WizardHeadersPicker()
{
    // Cancelling drops the fields not yet started; the wait covers those already on a pool thread.
    conversion_.cancel();
    conversion_.waitForFinished();
}

void WizardHeadersPicker::buildForm()
{
    setObjectName(QStringLiteral("WizardHeadersPage"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1305, 365);
    auto* grid = new QGridLayout(this);

    auto* title = new QLabel(tr("Define headers"), this);
    title->setObjectName(QStringLiteral("lb_title"));
    grid->addWidget(title, 0, 0, 1, 2);

    typeBox_ = new QGroupBox(tr("Field type for "), this);
    typeBox_->setObjectName(QStringLiteral("gb_type"));
    typeBox_->setFlat(false);
    typeBox_->setCheckable(false);
    typeBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(typeBox_);
    // Twelve buttons in one row: tight spacing keeps the page within a normal screen.
    row->setSpacing(3);
    row->setContentsMargins(6, 4, 6, 4);

    struct Button {
        VariableType type;
        const char* name;
        const char* text;
        QString tip;
    };
    // The order here is both the order on screen and the tab order.
    const Button order[] = {
        {VariableType::X, "rb_x", "Coord X", {}},
        {VariableType::Y, "rb_y", "Coord Y", {}},
        {VariableType::Z, "rb_z", "Coord Z", {}},
        {VariableType::ECONOMIC, "rb_destination", "Economic Value", QStringLiteral("Can be positive or negative")},
        {VariableType::RECOVERY, "rb_recovery", "Recovery", QStringLiteral("Must be in between 0 and 1")},
        {VariableType::DENSITY, "rb_density", "Density",
         QStringLiteral("In t/m<span style=\" vertical-align:super;\">3</span> and must be in between 0 and 10")},
        {VariableType::SLOPE, "rb_slope", "Slope",
         QStringLiteral("In degrees and must be in between 0 and 90, not inclusive")},
        {VariableType::AVERAGE, "rb_average", "Average",
         QStringLiteral("Assign grades and any variable that could be controlled by its average amount in "
                        "tonnages.It can be % or PPM ")},
        {VariableType::SUM, "rb_sum", "Sum",
         QStringLiteral("Variables controlled by its minimums and maximums summed values. This field can be also "
                        "used for any information traceability.")},
        {VariableType::PREDEFINED_DESTINATIONS, "rb_preDestination", "Predefined Destinations", {}},
        {VariableType::OTHER, "rb_other", "Other",
         QStringLiteral("Any variable that should be ignored on the optimization but disclosed within the output "
                        "files.")},
        {VariableType::SKIP, "rb_skip", "Skip",
         QStringLiteral("Any parameter that should be ignored and will not be exported as an output.")},
    };
    QWidget* previous = nullptr;
    for (const Button& b : order) {
        if (previous) {
            auto* line = new QFrame(typeBox_);
            line->setFrameShape(QFrame::VLine);
            line->setFrameShadow(QFrame::Sunken);
            row->addWidget(line);
        }
        auto* button = new QRadioButton(tr(b.text), typeBox_);
        button->setObjectName(QString::fromLatin1(b.name));
        if (!b.tip.isEmpty())
            button->setToolTip(richTip(b.tip));
        row->addWidget(button);
        // checkHeaders looks up the X, Y and Z buttons here without testing for null, so the table
        // above must keep those three.
        buttons_.insert(b.type, button);
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
    buttons_.value(VariableType::SUM)->setChecked(true);
    grid->addWidget(typeBox_, 1, 0, 1, 2);

    tableGrid_ = new QGridLayout();
    tableGrid_->setObjectName(QStringLiteral("tableGrid"));
    grid->addLayout(tableGrid_, 2, 0, 1, 2);
    // The table takes all spare height, while the type box keeps its own.
    grid->setRowStretch(2, 1);

    conversionBar_ = new QProgressBar(this);
    conversionBar_->setObjectName(QStringLiteral("conversionBar"));
    // %v is the value and %m the maximum, so the third of twelve fields reads "Converting fields 3
    // of 12".
    conversionBar_->setFormat(tr("Converting fields %v of %m"));
    conversionBar_->hide();
    grid->addWidget(conversionBar_, 3, 0);

    warningLabel_ = new QLabel(tr("no warning"), this);
    warningLabel_->setObjectName(QStringLiteral("warningLabel"));
    warningLabel_->setStyleSheet(QStringLiteral("color: rgb(170, 0, 0);"));
    warningLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(warningLabel_, 3, 1);
}

// The table does not follow at once: the new fields show when initializePage next runs.
void WizardHeadersPicker::setParserCsv(std::vector<std::shared_ptr<oldb::IVariable>> fields)
{
    fields_ = std::move(fields);
}

// Gives for each column the index of the column that heads its group. The names "Cu", "-Cu{1}" and
// "#Au" yield 0, 0 and 2: the second loses its prefix, then its braces, and finds "Cu", while the
// third finds no "Au", heads its own group and sets the failed flag. Equal names fall to the first
// of them.
QVector<int> WizardHeadersPicker::groupColumns(const QStringList& names, bool* failed)
{
    static const QString prefixes = QStringLiteral("-!@#+/%*$");
    // The greedy first part also takes blanks before the brace, hence the trimming below. The
    // number has to be there but is not used.
    static const QRegularExpression continuation(
        QRegularExpression::anchoredPattern(QStringLiteral("(.*)\\s*\\{\\s*(\\d+)\\s*\\}")));
    QVector<int> groups;
    bool anyFailed = false;
    for (int c = 0; c < names.size(); ++c) {
        QString s = names[c];
        // Just one leading mark is removed. A name without a mark finds at least itself in the
        // list, so the braces are tried only for names that lost one.
        if (!s.isEmpty() && prefixes.contains(s.front()))
            s.remove(0, 1);
        int group = names.indexOf(s);
        if (group < 0) {
            const QRegularExpressionMatch match = continuation.match(s);
            if (match.hasMatch())
                group = names.indexOf(match.captured(1).trimmed());
        }
        // A column that matches nothing heads its own group, so that every column has one.
        if (group < 0) {
            anyFailed = true;
            group = c;
        }
        groups << group;
    }
    if (failed)
        *failed = anyFailed;
    return groups;
}

void WizardHeadersPicker::initializePage()
{
    if (fields_.empty()) {
        qDebug() << "Error in Header Piker: File not definied!";
        return;
    }
    // Deleting the old model also ends its connections, so those made below are not doubled when
    // the page is entered again.
    delete model_.data();

    infos_.clear();
    QStringList names;
    for (const auto& field : fields_) {
        oldb::VariableInfo info;
        try {
            info = field->getInfo();
        } catch (...) {
            // Such a field shows as an unnamed, empty column of type Other.
            qDebug().noquote() << "Error read field: " + failure::currentText();
            info = oldb::VariableInfo{};
        }
        // An entry is added even for a field that could not be read, so that the indexes of infos_
        // and names still match the columns.
        infos_.push_back(info);
        names << QString::fromUtf8(info.name.c_str());
    }
    bool failed = false;
    groups_ = groupColumns(names, &failed);
    if (failed)
        QMessageBox::warning(this, tr("Parser csv"), tr("Error in the analysis column."), QMessageBox::Ok);

    QVector<VariableType> types;
    // A column starts with the type of its group's head, not with the one read for itself.
    for (int c = 0; c < groups_.size(); ++c)
        types << infos_[size_t(groups_[c])].type;

    model_ = new DataCsv(this, types, fields_);
    table_->setupFrozenView(model_);
    connect(this, &WizardHeadersPicker::sendHeaderPerColumn, model_.data(), &DataCsv::updateHeaderSection);
    connect(table_, &QAbstractItemView::clicked, model_.data(), &DataCsv::setClicked);
    // Both ends of this connection outlive the model, so a second entry would otherwise make it
    // twice.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, &WizardHeadersPicker::headerViewClicked,
            Qt::UniqueConnection);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, model_.data(), &DataCsv::setSectionClicked);
    // The overlay that keeps the names in view covers row 0: it shows row 0's marks too.
    connect(model_.data(), &QAbstractItemModel::dataChanged, this, &WizardHeadersPicker::showNameMarks);
    showNameMarks();
    // Selecting comes first because the search at the end starts from the current column. The
    // check comes before the search, as both may move the focus and the search has the last word.
    table_->selectColumn(0);
    model_->updateHeaderSection(0, types.value(0));
    headerViewClicked(0);
    checkHeaders();
    selectNextOtherColumn(0);
}

// Copies the icon and tip of row 0 to the overlay's header items for all columns both models have.
// It writes to the overlay's model only, so it does not set off the dataChanged signal that calls
// it.
void WizardHeadersPicker::showNameMarks()
{
    QTableView* overlay = table_->frozenView();
    auto* names = overlay ? qobject_cast<QStandardItemModel*>(overlay->model()) : nullptr;
    if (!names || !model_)
        return;
    for (int c = 0; c < model_->columnCount() && c < names->columnCount(); ++c) {
        const QModelIndex source = model_->index(0, c);
        QStandardItem* header = names->horizontalHeaderItem(c);
        if (!header)
            continue;
        header->setData(source.data(Qt::DecorationRole), Qt::DecorationRole);
        header->setData(source.data(Qt::ToolTipRole), Qt::ToolTipRole);
    }
}

bool WizardHeadersPicker::isComplete() const
{
    return complete_;
}

// Gives -1 when nothing is current; chooseType then does nothing, and selectNextOtherColumn turns
// it into a valid start.
int WizardHeadersPicker::currentColumn() const
{
    return table_->currentIndex().isValid() ? table_->currentIndex().column() : -1;
}

bool WizardHeadersPicker::columnHolds(VariableType type) const
{
    return model_ && model_->types().contains(type);
}

void WizardHeadersPicker::clickedIndex(const QModelIndex& index)
{
    headerViewClicked(index.column());
}

void WizardHeadersPicker::headerViewClicked(int section)
{
    if (!model_ || section < 0 || section >= groups_.size())
        return;
    // The type is the column's own, as the model holds it now, while the data type below is that
    // of the group's head.
    const VariableType t = model_->typeAt(section);
    const oldb::VariableInfo& head = infos_[size_t(groups_[section])];

    // setChecked does not emit clicked, so showing a column's type does not run chooseType and
    // change the model.
    if (QRadioButton* button = buttons_.value(t))
        button->setChecked(true);
    typeBox_->setTitle(tr("Field type for ") + model_->index(0, section).data().toString());

    const QString invalidText = catalogText(QStringLiteral("invalidValue"));
    // On a coordinate column only its own button stays enabled, so these buttons cannot give that
    // column another type.
    if (isCoordinate(t)) {
        for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
            it.value()->setEnabled(it.key() == t);
    } else if (head.dataType == oldb::DataType::STRING) {
        // Text can only be skipped.
        for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
            it.value()->setEnabled(it.key() == VariableType::SKIP);
        warningLabel_->setText(invalidText);
        warningLabel_->show();
    } else {
        // Only the message about text columns is removed here; one set by reportCheck stays, since
        // its cause is still there.
        if (warningLabel_->text() == invalidText) {
            warningLabel_->clear();
            warningLabel_->hide();
        }
        for (QRadioButton* button : qAsConst(buttons_))
            button->setEnabled(true);
    }
}

// Applies the type to the current column, or to its whole group when it is no coordinate. With
// groups 0, 0, 2 and column 1 current, Average goes to columns 0 and 1, while X would go to column
// 1 alone. The signal reaches the model directly, so the check that follows already sees the new
// types.
void WizardHeadersPicker::chooseType(VariableType type)
{
    const int c = currentColumn();
    if (!model_ || c < 0 || c >= groups_.size())
        return;
    if (isCoordinate(type)) {
        emit sendHeaderPerColumn(c, type);
    } else {
        for (int k = 0; k < groups_.size(); ++k)
            if (groups_[k] == groups_[c])
                emit sendHeaderPerColumn(k, type);
    }
    checkHeaders();
    // The search begins at the current column. One just set to Other would be found again, so the
    // search then starts one further: at 5 after column 4.
    selectNextOtherColumn(type == VariableType::OTHER ? 1 : 0);
}

// No connect call mentions these slots: each is tied to the button named between "on_" and
// "_clicked". Renaming either side breaks the link without a compile error.
void WizardHeadersPicker::on_rb_x_clicked() { chooseType(VariableType::X); }
void WizardHeadersPicker::on_rb_y_clicked() { chooseType(VariableType::Y); }
void WizardHeadersPicker::on_rb_z_clicked() { chooseType(VariableType::Z); }
void WizardHeadersPicker::on_rb_average_clicked() { chooseType(VariableType::AVERAGE); }
void WizardHeadersPicker::on_rb_density_clicked() { chooseType(VariableType::DENSITY); }
void WizardHeadersPicker::on_rb_destination_clicked() { chooseType(VariableType::ECONOMIC); }
void WizardHeadersPicker::on_rb_recovery_clicked() { chooseType(VariableType::RECOVERY); }
void WizardHeadersPicker::on_rb_slope_clicked() { chooseType(VariableType::SLOPE); }
void WizardHeadersPicker::on_rb_sum_clicked() { chooseType(VariableType::SUM); }
void WizardHeadersPicker::on_rb_preDestination_clicked() { chooseType(VariableType::PREDEFINED_DESTINATIONS); }
void WizardHeadersPicker::on_rb_other_clicked() { chooseType(VariableType::OTHER); }
void WizardHeadersPicker::on_rb_skip_clicked() { chooseType(VariableType::SKIP); }

void WizardHeadersPicker::focusNext()
{
    QWizard* w = wizard();
    if (!w)
        return;
    // On a commit page the wizard shows Commit in place of Next when its layout has it.
    QAbstractButton* next = w->button(QWizard::NextButton);
    QAbstractButton* commit = w->button(QWizard::CommitButton);
    if (next && !next->isVisible() && commit && commit->isVisible())
        next = commit;
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}

// The page is complete with at least one data column and one column each for X, Y and Z. complete_
// starts as true and the checks can only lower it, and a text is shown only while it is still
// true, so the first failure decides the message. With neither a data column nor a Y, the label
// speaks of the missing data.
void WizardHeadersPicker::checkHeaders()
{
    complete_ = true;
    const QString invalidText = catalogText(QStringLiteral("invalidValue"));
    // isVisibleTo is used because initializePage runs this before the page is on screen, when
    // isVisible would be false for any label.
    if (!(warningLabel_->isVisibleTo(this) && warningLabel_->text() == invalidText)) {
        warningLabel_->clear();
        warningLabel_->hide();
    }
    if (fields_.empty() || !model_)
        complete_ = false;

    // Coordinates, skipped columns and type values outside 0 to 11 do not count as data.
    int dataCount = 0;
    if (model_)
        for (VariableType t : model_->types())
            if (t != VariableType::X && t != VariableType::Y && t != VariableType::Z && t != VariableType::SKIP &&
                int(t) >= 0 && int(t) <= 11)
                ++dataCount;

    bool ok = dataCount > 0;
    reportCheck(ok, catalogText(QStringLiteral("emptyTypes")));
    const struct {
        VariableType type;
        const char* axis;
    } axes[] = {{VariableType::X, "X"}, {VariableType::Y, "Y"}, {VariableType::Z, "Z"}};
    // Each missing axis turns its button red, even though the label names only the first problem.
    for (const auto& axis : axes) {
        QRadioButton* button = buttons_.value(axis.type);
        if (!columnHolds(axis.type)) {
            button->setStyleSheet(QStringLiteral("QRadioButton { color : red; }"));
            ok = false;
        } else {
            button->setStyleSheet(QString());
        }
        reportCheck(ok, catalogText(QStringLiteral("needCoordinate")).replace(QStringLiteral("%1"),
                                                                               QString::fromLatin1(axis.axis)));
    }
}

// Shows the outcome of one check, lowers complete_ if it failed and has the wizard ask isComplete
// again. A passed check hides the label, unless an earlier check failed or the text-column message
// is up.
void WizardHeadersPicker::reportCheck(bool ok, const QString& text)
{
    const QString invalidText = catalogText(QStringLiteral("invalidValue"));
    const bool showsInvalid = warningLabel_->isVisibleTo(this) && warningLabel_->text() == invalidText;
    if (complete_ && !showsInvalid) {
        if (ok) {
            warningLabel_->hide();
        } else {
            warningLabel_->setText(text);
            warningLabel_->show();
        }
    }
    // The message of a text column stays, but a missing type still holds Next back.
    if (!ok)
        complete_ = false;
    // Tested after complete_ has been lowered, so a failed check does not move the focus.
    if (!columnHolds(VariableType::SKIP) && complete_)
        focusNext();
    emit completeChanged();
}

// Looks to the right only, from the current column plus the offset, and does not wrap round to
// columns already passed. If none is left, the focus goes to the wizard's button.
void WizardHeadersPicker::selectNextOtherColumn(int offset)
{
    if (!model_)
        return;
    const int count = model_->columnCount();
    int start = offset + currentColumn();
    // Without a current column and with offset 0 the start is -1, which among 8 columns becomes 7.
    // The lower bound keeps it at 0 for a model without columns.
    if (start < 0)
        start = std::max(start + count, 0);
    int found = -1;
    for (int k = start; k < count; ++k) {
        if (model_->typeAt(k) == VariableType::OTHER) {
            found = k;
            break;
        }
    }
    if (found <= 0) {
        focusNext();
        return;
    }
    // Selecting a column in code emits no clicked signal, so the highlight and the radio buttons
    // are brought up to date by hand.
    model_->setHighlightedColumn(found);
    headerViewClicked(found);
    table_->selectColumn(found);
}

bool WizardHeadersPicker::validatePage()
{
    // Events run during the conversion, so the wizard can call this again before the first call
    // has returned.
    if (converting_)
        return false;
    checkHeaders();
    if (!complete_ || !model_)
        return false;

    auto* waiting = qobject_cast<WaitingWizard*>(wizard());
    // In a wizard of another class there is no token, and the tasks then run without asking for
    // one.
    cancelToken_ = waiting ? waiting->cancelToken() : nullptr;
    std::vector<ConversionTask> tasks;
    for (int i = 0; i < int(fields_.size()); ++i) {
        // A field that heads no group takes the type of its own column's group.
        const int head = groups_.indexOf(i);
        // With groups 0, 0, 2, fields 0 and 2 read the type of the first column in their group,
        // and field 1, which heads none, reads column 1. The minimum keeps the index in range if
        // there are more fields than columns.
        const int k = head >= 0 ? head : std::min(i, groups_.size() - 1);
        tasks.push_back({fields_[size_t(i)], model_->typeAt(k), cancelToken_});
    }

    converting_ = true;
    // Cancelling the future first drops the fields still waiting, so that only those already
    // running have to be waited for.
    if (waiting)
        waiting->setCancelCallback([this] {
            conversion_.cancel();
            WaitingWizard::waitForJob(conversion_);
        });
    // Only buttons that were enabled are noted, so one that the wizard had disabled is not
    // switched on afterwards.
    QList<QAbstractButton*> held;
    if (QWizard* w = wizard())
        for (auto which : {QWizard::NextButton, QWizard::BackButton, QWizard::FinishButton})
            if (QAbstractButton* b = w->button(which); b && b->isEnabled()) {
                b->setEnabled(false);
                held << b;
            }
    typeBox_->setEnabled(false);
    conversionBar_->setValue(0);
    conversionBar_->show();

    // The conversion copies every block: it runs on the pool while the window paints
    // and Cancel stays usable.
    conversion_.setFuture(QtConcurrent::mapped(tasks, convertField));
    WaitingWizard::waitForJob(conversion_, QEventLoop::AllEvents);

    conversionBar_->hide();
    typeBox_->setEnabled(true);
    for (QAbstractButton* b : held)
        b->setEnabled(true);
    converting_ = false;

    // The token is asked as well as the future, because a task that saw it set still returns a
    // normal result. Fewer results than tasks also means that the run was cut short. The page then
    // stays, with its fields unchanged.
    const QFuture<FieldConversion> future = conversion_.future();
    if (future.isCanceled() || (cancelToken_ && cancelToken_->load()) || future.resultCount() != int(tasks.size()))
        return false;
    std::vector<std::shared_ptr<oldb::IVariable>> converted;
    // Results come in the order of the tasks, whichever finished first, so the converted fields
    // keep the column order.
    for (int i = 0; i < future.resultCount(); ++i) {
        const FieldConversion result = future.resultAt(i);
        if (result.cancelled)
            return false;
        // The first failure in column order is shown and ends the attempt. A null field without an
        // error text is a failure too.
        if (!result.error.isEmpty() || !result.field) {
            QMessageBox::warning(this, tr("Warning"),
                                 result.error.isEmpty() ? QStringLiteral("unknown error.") : result.error,
                                 QMessageBox::Ok);
            return false;
        }
        converted.push_back(result.field);
    }
    // Replaced only when every field has been converted, so a failed or cancelled attempt leaves
    // the list as it was for the next try.
    fields_ = std::move(converted);
    emit sendParserCsv(fields_);
    return true;
}
