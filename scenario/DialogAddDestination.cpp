/*
 * Lets the user pick a database destination that the scenario does not have yet, or type a new
 * name, separately for processes and dumps. Choosing a type refills the list, which always ends
 * with the new-name entry; each change of selection or text then decides whether OK is enabled.
 * The dialog adds nothing itself: it only records whether the choice is new, its type and, for an
 * existing one, its id.
 */
#include "scenario/DialogAddDestination.h"

#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "scenario/DestinationListCombobox.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using oldb::Id;

namespace {

// Has to agree with the minimum in the list class, or the red border and the OK button would
// contradict each other.
constexpr int kShortestName = 3;
const QString kSeparator = QStringLiteral(": ");

/// The name part of a list text: after its last ": ".
QString nameOf(const QString& text)
{
    // "A: B: Ore" gives "Ore", and a text without the separator is returned whole.
    const int at = text.lastIndexOf(kSeparator);
    return at < 0 ? text : text.mid(at + kSeparator.size());
}

}  // namespace

DialogAddDestination::DialogAddDestination(SharedScenario scenario, QWidget* parent)
    : QDialog(parent), scenario_(std::move(scenario))
{
    setWindowTitle(QStringLiteral("Add Destination in Scenario"));
    setObjectName(QStringLiteral("DialogAddDestination"));
    resize(400, 200);

    auto* layout = new QVBoxLayout(this);
    auto* typeBox = new QGroupBox(QStringLiteral("Destination Type"), this);
    typeBox->setObjectName(QStringLiteral("destinationType"));
    auto* typeLayout = new QHBoxLayout(typeBox);
    process_ = new QRadioButton(QStringLiteral("Process"), typeBox);
    process_->setObjectName(QStringLiteral("processType"));
    dump_ = new QRadioButton(QStringLiteral("Dump"), typeBox);
    dump_->setObjectName(QStringLiteral("dumpType"));
    typeLayout->addWidget(process_);
    typeLayout->addWidget(dump_);
    process_->setChecked(true);
    types_ = new QButtonGroup(this);
    // These ids are what idClicked delivers, and updateDestinationList relies on 0 being the
    // process.
    types_->addButton(process_, 0);
    types_->addButton(dump_, 1);
    layout->addWidget(typeBox);

    list_ = new DestinationListCombobox(this);
    layout->addWidget(list_);
    layout->addSpacerItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setAutoDefault(false);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    // The list's own handling first: it must see each change before the dialog does.
    connect(list_, QOverload<int>::of(&QComboBox::activated), list_, &DestinationListCombobox::setComboBoxEditable);
    connect(list_, &QComboBox::editTextChanged, list_, &DestinationListCombobox::setTextPosition);
    connect(list_, &DestinationListCombobox::focusOut, this, &DialogAddDestination::focusOk);
    connect(list_, &DestinationListCombobox::changeStatus, this, &DialogAddDestination::changedComboboxStatus);

    ok_->setEnabled(false);
    ok_->setDefault(true);
    // Filled before the selection signals below are connected; the fill ends with its own
    // validation, so OK still gets its proper state.
    fillDestinationList(int(oldb::DestinationType::PROCESS));

    connect(types_, &QButtonGroup::idClicked, this, &DialogAddDestination::updateDestinationList);
    connect(list_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogAddDestination::validateDestinationSelection);
    connect(list_, &QComboBox::editTextChanged, this, &DialogAddDestination::handleNewDestinationInput);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

DialogAddDestination::~DialogAddDestination() = default;

// A real click is needed, because idClicked is not emitted by setChecked and the list would keep
// the entries of the other type.
void DialogAddDestination::selectType(bool dump)
{
    (dump ? dump_ : process_)->click();
}

QString DialogAddDestination::destinationName() const
{
    return nameOf(list_->currentText());
}

void DialogAddDestination::updateDestinationList(int radioButtonIndex)
{
    destinationType_ = radioButtonIndex == 0 ? int(oldb::DestinationType::PROCESS) : int(oldb::DestinationType::DUMP);
    fillDestinationList(destinationType_);
}

void DialogAddDestination::fillDestinationList(int type)
{
    list_->clear();
    const QSharedPointer<oldbWrapper> database = scenario_->getDatabase();
    const QSharedPointer<ScenarioWrapper> wrapper = scenario_->getScenarioWrapper();
    // Without a database the list holds only the new-name entry, so the dialog can still create a
    // destination.
    const std::vector<Id> ids = database ? database->getDestinations(2) : std::vector<Id>{};
    for (Id id : ids) {
        if (wrapper->hasDestination(id))
            continue;
        const std::shared_ptr<oldb::IDestination> destination = database->getDestination(id);
        if (!destination)
            continue;
        try {
            const oldb::DestinationInfo info = destination->getInfo();
            if (int(info.type) == type)
                list_->addItem(QString::fromStdString(info.name), QVariant::fromValue<uint>(id));
        } catch (...) {
            // A destination that cannot be read cannot be offered either.
            qDebug() << "Error get destination:" << id;
        }
    }
    // Must be added last, because both classes recognise this entry by its row, count() - 1.
    list_->addItem(DestinationListCombobox::addNewName());
    // The activated signal reports only choices by the user, so the editing state has to be
    // brought up to date by hand after a refill.
    list_->setComboBoxEditable(list_->currentIndex());
    // On a refill the first item added becomes current while it is also the last, and is briefly
    // taken for the new-name entry. This final call settles isNew_, the id and OK against the
    // complete list.
    validateDestinationSelection();
}

// Names are compared trimmed and without regard to case, so "mill " collides with "Mill".
bool DialogAddDestination::isNewNameValid() const
{
    const QString name = list_->currentText().trimmed();
    if (name.size() < kShortestName || name == DestinationListCombobox::addNewName())
        return false;
    // The last row is left out because it holds the typed text itself and would always match.
    for (int row = 0; row < list_->count() - 1; ++row)
        if (nameOf(list_->itemText(row)).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    // A destination the scenario has is not listed, yet a second one of that name
    // would make the scenario invalid at once.
    for (const QString& taken : scenario_->getDestinationNames())
        if (taken.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

void DialogAddDestination::validateDestinationSelection()
{
    const int current = list_->currentIndex();
    const int last = list_->count() - 1;
    // Clearing the list leaves no current row; the earlier choice is kept until the refill selects
    // one.
    if (current < 0)
        return;
    if (current == last) {
        isNew_ = true;
        ok_->setEnabled(isNewNameValid());
    } else {
        // The id is set only for an existing entry. With a new name it keeps its old value, so
        // isNew_ has to be consulted first.
        destinationId_ = list_->itemData(current, Qt::UserRole).toUInt();
        isNew_ = false;
        ok_->setEnabled(true);
    }
}

void DialogAddDestination::handleNewDestinationInput()
{
    // The list's slot was connected earlier, so the typed text is already stored in the last entry
    // at this point.
    ok_->setEnabled(isNewNameValid());
}

void DialogAddDestination::focusOk()
{
    // Runs while the line edit still exists, so the focus is moved before that widget is
    // destroyed.
    ok_->setFocus(Qt::OtherFocusReason);
}

void DialogAddDestination::changedComboboxStatus(int index, bool status)
{
    qDebug() << "Destination list row" << index << "valid" << status;
    // The list judges only the length; the dialog's own check knows the taken names.
    const int current = list_->currentIndex();
    const bool existing = current >= 0 && current < list_->count() - 1;
    // A bad status disables OK in any case, but a good one is not enough for a new name: "Mill" is
    // long enough, yet OK stays off if the scenario already has a "Mill".
    ok_->setEnabled(status && (existing || isNewNameValid()));
}
