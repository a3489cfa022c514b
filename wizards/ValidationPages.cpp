/*
 * Leads the user through building a validation scenario: model defaults first, then destinations,
 * then economic values. Density and slope are edited on the model; PageDestinations creates and
 * fills the scenario, copies those values into it and hands it on through sendScenario.
 * PageEconomicValues needs that scenario through setScenario() before it is entered. The working
 * pages cache their state in complete_, refresh it when the data reports a new status, and emit
 * completeChanged so that the wizard's buttons follow.
 */
#include "wizards/ValidationPages.h"

#include "data/ConstraintsGeneral.h"
#include "data/ConstraintsModel.h"
#include "data/ConstraintsRanges.h"
#include "data/ModelFileWrapper.h"
#include "data/ScenarioWrapper.h"
#include "data/oldbWrapper.h"
#include "project/DefaultsWidgets.h"
#include "scenario/FormDestinations.h"
#include "scenario/FormEconomics.h"

#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <limits>

namespace {

// Route types of the production table.
constexpr int kDestinationRoute = 0;
constexpr int kGroupRoute = 1;
// The timeframe column of the period ranges.
constexpr int kTimeframeColumn = 2;

// The pages work on model 0. A missing project gives a null pointer, so callers have a single
// check to make.
QSharedPointer<ModelFileWrapper> firstModel(const SharedProject& project)
{
    return project ? project->getModel(0) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- introduction

IntroPage::IntroPage(QWidget* parent) : QWizardPage(parent)
{
    setObjectName(QStringLiteral("IntroPage"));
    setTitle(tr("Data Validation"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        tr("<html><p>The validation process will help you identify any issues with data formatting, inconsistent "
           "data, or both in certain fields of your model.</p><p>This wizard will guide you through the process of "
           "constructing and executing your validation scenario.</p></html>"),
        this);
    label->setObjectName(QStringLiteral("introText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addStretch(1);
}

// ---------------------------------------------------------------- density and slope

SlopeDensity::SlopeDensity(QWidget* parent, SharedProject project) : QWizardPage(parent), project_(std::move(project))
{
    setObjectName(QStringLiteral("SlopeDensity"));
    setTitle(tr("Model Parameters"));
    setSubTitle(tr("Please indicate the required fields and default values for Densities and Slope angles. Use the "
                   "Add/Edit Field button if you need to add or edit a field."));
    // Read once at construction, so the scenario that PageDestinations adds later does not turn
    // this off when the user comes back to this page.
    firstSetup_ = project_ && project_->getScenarioNames().isEmpty();

    auto* row = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    QSharedPointer<ConstraintsModel> model = constraints();
    // Without a model there is nothing to edit: the page shows no fields, and updateStatus() keeps
    // it incomplete.
    if (model) {
        density_ = new DensityWidget(this, model);
        slope_ = new SlopeWidget(this, model);
        column->addWidget(density_);
        column->addWidget(slope_);
        connect(model.data(), &ConstraintsModel::statusChanged, this, &SlopeDensity::updateStatus);
        density_->fieldComboBox()->setProperty("tabStopIndex", 0);
        density_->fieldComboBox()->setFocus();
        // Each call links one pair, so the order of the calls builds the chain: density field,
        // density default, slope field, slope default.
        setTabOrder(density_->fieldComboBox(), density_->defaultValueEdit());
        setTabOrder(density_->defaultValueEdit(), slope_->fieldComboBox());
        setTabOrder(slope_->fieldComboBox(), slope_->defaultValueEdit());
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    // Stretch 1 against 3 leaves the editors about a quarter of the spare width.
    row->addStretch(3);
}

QSharedPointer<ConstraintsModel> SlopeDensity::constraints() const
{
    QSharedPointer<ModelFileWrapper> model = firstModel(project_);
    return model ? model->getConstraintsModel() : nullptr;
}

void SlopeDensity::initializePage()
{
    // The model's signal tells of later changes only, so the state it already has must be read on
    // entry.
    updateStatus();
}

void SlopeDensity::updateStatus()
{
    QSharedPointer<ConstraintsModel> model = constraints();
    const bool complete = model && model->isValid();
    // Signals just a real change, since statusChanged may fire while the page's answer stays the
    // same.
    if (complete != complete_) {
        complete_ = complete;
        emit completeChanged();
    }
}

bool SlopeDensity::isComplete() const
{
    return complete_;
}

// Stores the density and slope defaults with the model and returns the failure text, empty when no
// warning came. The project must exist, as it is used before any check; validatePage() ensures
// this through firstSetup_, which is true only with a project.
QString SlopeDensity::writeModelDefaults()
{
    QSharedPointer<ModelFileWrapper> model = firstModel(project_);
    QSharedPointer<ConstraintsModel> defaults = constraints();
    QSharedPointer<oldbWrapper> database = project_->getDatabase();
    if (!model || !defaults || !database)
        return tr("The project has no block model.");
    // The back-end reports a failed write through the database wrapper's warning; it is
    // taken here and shown by this page, not a second time by the project's listeners.
    QString failure;
    // The lambda writes to a local variable by reference, so the connection has to be cut before
    // this function returns. If several warnings arrive, the last one wins.
    const QMetaObject::Connection taken = connect(
        database.data(), &oldbWrapper::warning, this, [&failure](const QString&, const QString& text) { failure = text; });
    {
        // Silences the project for the inner block only. The connection above listens to the
        // database object, so it still receives the warning.
        const QSignalBlocker quiet(project_.data());
        defaults->setActive(true);
        model->updateGeneral();
        defaults->setActive(false);
    }
    disconnect(taken);
    // The wrapper's text ends in the library's code glued to the message.
    failure.replace(QRegularExpression(QStringLiteral("(\\S)(Code\\[)")), QStringLiteral("\\1 \\2"));
    // The replacement turns "failedCode[7]" into "failed Code[7]"; text that already has a space
    // there does not match and stays as it is.
    return failure;
}

bool SlopeDensity::validatePage()
{
    // The defaults are written only if the project had no scenario when the page was made. The
    // write happens again on each pass through Next, so values changed after going back are stored
    // too.
    if (complete_ && firstSetup_) {
        const QString failure = writeModelDefaults();
        if (!failure.isEmpty()) {
            qDebug().noquote() << "Error save model slope/density defaults:" << failure;
            // Next goes on: the scenario takes the values over all the same.
            QMessageBox box(QMessageBox::Warning, tr("Model defaults not saved"),
                            tr("The density and slope defaults could not be stored in the project: %1").arg(failure),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("modelDefaultsWarning"));
            box.exec();
        }
    }
    return complete_;
}

// ---------------------------------------------------------------- destinations

const QString PageDestinations::kTreeName = QStringLiteral("Validation");

// Builds only the label for problems. The destinations form needs a scenario, which may not exist
// yet, so initializePage() adds it later.
PageDestinations::PageDestinations(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QWizardPage(parent), project_(std::move(project)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("PageDestinations"));
    setTitle(tr("Destinations"));
    setSubTitle(tr("Please add all destinations and indicate their recovery fields. Use the Add/Edit Field button if "
                   "you need to add or edit a field."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problemLabel"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020;"));
    problem_->hide();
    layout->addWidget(problem_);
}

QString PageDestinations::problem() const
{
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the page is not on screen and would lose the text.
    return problem_->isHidden() ? QString() : problem_->text();
}

// Takes the lowest free number, so gaps are filled: with validation-01 and validation-03 taken the
// result is validation-02. The list is finite, so the loop ends.
QString PageDestinations::freeScenarioName(const QStringList& taken)
{
    // Past validation-99 the numbers grow a digit rather than reuse a taken name.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("validation-%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!taken.contains(name, Qt::CaseSensitive))
            return name;
    }
}

// Finds or makes the tree, then creates the scenario in it. scenario_ is assigned only on success;
// after a failure it stays null and the next entry to the page tries again.
bool PageDestinations::createScenario()
{
    const QStringList names = project_ ? project_->getScenarioNames() : QStringList();
    qDebug() << "Scenarios of the project:" << names;
    const QString name = freeScenarioName(names);

    // Id 0 stands for "no tree". Without a project it stays 0, and the test below then keeps the
    // null project from being used.
    oldb::Id treeId = project_ ? project_->findTreeByName(kTreeName) : 0;
    if (treeId == 0 && project_)
        treeId = project_->createTree(kTreeName);
    SharedScenario created = treeId != 0 ? project_->createScenario(treeId, name) : nullptr;
    // A scenario object with id 0 counts as a failure just like a null pointer.
    if (!created || created->getScenarioId() == 0) {
        problem_->setText(tr("The validation scenario \"%1\" could not be created in the decision tree \"%2\". "
                             "Cancel the wizard and check the project.")
                              .arg(name, kTreeName));
        problem_->show();
        return false;
    }
    problem_->hide();
    problem_->clear();
    scenario_ = created;
    return true;
}

// Brings the scenario's density and slope in line with the model's. It runs on each entry to the
// page, not just at creation, so that values changed on the earlier page after going back reach
// the scenario.
void PageDestinations::copyModelParameters()
{
    if (!scenario_)
        return;
    QSharedPointer<ModelFileWrapper> model = firstModel(project_);
    QSharedPointer<ConstraintsModel> defaults = model ? model->getConstraintsModel() : nullptr;
    QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral();
    if (!defaults || !general)
        return;
    // The setter is called only when the field or the default differs. Saving and announcing below
    // happen in either case.
    if (general->getDensityField() != defaults->getDensityField() ||
        general->getDensityDefault() != defaults->getDensityDefault())
        general->updateDensitySettings(defaults->getDensityField(), defaults->getDensityDefault());
    if (general->getSlopeField() != defaults->getSlopeField() ||
        general->getSlopeDefault() != defaults->getSlopeDefault())
        general->updateSlopeSettings(defaults->getSlopeField(), defaults->getSlopeDefault());
    scenario_->save();
    scenario_->updatedGeneral(true);
}

// Gives the scenario its starting content: model parameters, a first range, two destinations, a
// group over them and unlimited capacities. Needs scenario_ to be set. A scenario passed to the
// constructor goes through the same reset as a new one, so earlier constraints should not be
// relied on.
void PageDestinations::prepareScenario()
{
    ScenarioData& s = *scenario_;
    s.resetConstraints();
    s.getModel(0);
    copyModelParameters();

    if (QSharedPointer<ConstraintsRanges> ranges = s.getRanges()) {
        // Comes first so that there is a range at index 0 for the next line to write to.
        ranges->ensureFirstRange();
        ranges->setData(kTimeframeColumn, 0, 1.0);
    }

    s.addDestination(QStringLiteral("Process"), oldb::DestinationType::PROCESS);
    s.addDestination(QStringLiteral("Dump"), oldb::DestinationType::DUMP);
    QSharedPointer<ScenarioWrapper> wrapper = s.getScenarioWrapper();
    // Read after both destinations were added, so that the group and the capacities cover them.
    // Without a wrapper the list is empty: the group is created with no members and no destination
    // gets a capacity.
    const std::vector<oldb::Id> destinations = wrapper ? wrapper->getDestinationIds() : std::vector<oldb::Id>();
    s.createGroup(kTotalGroupName, QList<oldb::Id>(destinations.begin(), destinations.end()));
    s.commit();

    const double unlimited = std::numeric_limits<double>::infinity();
    // Infinity stands for no limit. Each destination gets it under the destination route, each
    // group under the group route, so the route constant has to match the kind of id passed.
    for (oldb::Id id : destinations)
        s.setProductionCapacity(0, kDestinationRoute, id, unlimited);
    // The group ids are fetched only now, after createGroup() and commit(), so that the new group
    // is among them.
    for (oldb::Id id : wrapper ? wrapper->getGroupIds() : std::vector<oldb::Id>())
        s.setProductionCapacity(0, kGroupRoute, id, unlimited);

    s.save();
    s.updatedGeneral(true);
    s.updatedEconomics(true);
    // Runs whether or not this is the project's first scenario, unlike the write in
    // SlopeDensity::validatePage().
    if (QSharedPointer<ModelFileWrapper> model = firstModel(project_))
        model->updateGeneral();
}

// The wizard calls this each time the page is reached through Next. The scenario is prepared and
// the form built on the first successful entry only; later entries just refresh the parameters and
// the status.
void PageDestinations::initializePage()
{
    if (!form_) {
        // A scenario given to the constructor is used as it is, and a new one is created only
        // without it. On failure the form stays unset, the page shows the problem and Next stays
        // disabled.
        if (!scenario_ && !createScenario()) {
            complete_ = false;
            emit completeChanged();
            return;
        }
        // Must stay inside the first-time branch: it resets the constraints, so a second run would
        // discard the destinations the user has edited. It precedes the form so that the form
        // opens on a filled scenario.
        prepareScenario();
        form_ = new FormDestinations(this, scenario_);
        form_->setObjectName(QStringLiteral("validationDestinations"));
        form_->hideTabBar();
        form_->hidePredefinedDestinations();
        form_->hideStockpileColumn();
        layout()->addWidget(form_);
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &PageDestinations::updateStatus);
        connect(form_, &FormDestinations::openCalculator, this, &PageDestinations::forwardOpenCalc);
    }
    copyModelParameters();
    // The status is compared by order, not for equality: any value above InvalidDestinations lets
    // the page pass, whatever it says about other steps.
    complete_ = scenario_->getStatus() > ScenarioData::InvalidDestinations;
    emit completeChanged();
}

bool PageDestinations::validatePage()
{
    if (!complete_)
        return false;
    // Sent on every successful Next, so a receiver can get the same scenario again after the user
    // went back.
    emit sendScenario(scenario_);
    return true;
}

bool PageDestinations::isComplete() const
{
    return complete_;
}

void PageDestinations::updateStatus(int status)
{
    complete_ = status > ScenarioData::InvalidDestinations;
    emit completeChanged();
}

void PageDestinations::forwardOpenCalc()
{
    // Passes the form's request on as the page's own signal. The page exists before the form does,
    // so others can connect to it from the start.
    emit openCalculator();
}

// ---------------------------------------------------------------- economic values

PageEconomicValues::PageEconomicValues(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QWizardPage(parent), project_(std::move(project)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("PageEconomicValues"));
    setTitle(tr("Economic values"));
    setSubTitle(tr("Please indicate the field for the economic value of each destination. To add or edit economic "
                   "values please use the Add/Edit Field button."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Has to be called before the page is first entered with a form to build. The form and its
// connections belong to the scenario held at that moment; a later call changes the pointer but
// does not rebuild them.
void PageEconomicValues::setScenario(SharedScenario scenario)
{
    scenario_ = std::move(scenario);
}

void PageEconomicValues::initializePage()
{
    // Without a scenario the page stays incomplete and builds nothing, so it can still be set up
    // on a later entry.
    if (!scenario_) {
        complete_ = false;
        emit completeChanged();
        return;
    }
    // Built once. Repeating this on a later entry would add a second form and connect the slots
    // twice.
    if (!form_) {
        form_ = new FormEconomics(this, scenario_);
        form_->setObjectName(QStringLiteral("validationEconomics"));
        connect(form_, &FormEconomics::openCalculator, this, &PageEconomicValues::forwardOpenCalc);
        if (QSharedPointer<ConstraintsGeneral> general = scenario_->getGeneral())
            general->stockPileGroup_toggled(false);
        form_->hideGeneralGroups();
        layout()->addWidget(form_);
        connect(scenario_.data(), &ScenarioData::updatedStatus, this, &PageEconomicValues::updateStatus);
        connect(scenario_.data(), &ScenarioData::destinationChanged, this, &PageEconomicValues::updateDestination);
    }
    // Read directly because updatedStatus reports only changes that come after the connection was
    // made.
    const int status = scenario_->getStatus();
    qDebug() << "Validation scenario status:" << status;
    complete_ = status > ScenarioData::InvalidEconomics;
    emit completeChanged();
}

bool PageEconomicValues::validatePage()
{
    return complete_;
}

bool PageEconomicValues::isComplete() const
{
    return complete_;
}

void PageEconomicValues::updateStatus(int status)
{
    qDebug() << "Validation scenario status:" << status;
    complete_ = status > ScenarioData::InvalidEconomics;
    emit completeChanged();
}

void PageEconomicValues::updateDestination()
{
    // The general groups are hidden again after each destination change, so they do not stay on
    // view if the form has brought them back.
    if (form_)
        form_->hideGeneralGroups();
}

void PageEconomicValues::forwardOpenCalc()
{
    emit openCalculator();
}

// ---------------------------------------------------------------- later steps

PageProductions::PageProductions(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QWizardPage(parent), project_(std::move(project)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("PageProductions"));
}

void PageProductions::updateStatus(int status)
{
    // Same rule as on the pages before, with its own threshold. completeChanged goes out on each
    // call, even if the answer is unchanged, unlike in SlopeDensity::updateStatus().
    complete_ = status > ScenarioData::InvalidProduction;
    emit completeChanged();
}

PageOperationals::PageOperationals(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QWizardPage(parent), project_(std::move(project)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("PageOperationals"));
}

PageVerticalAdvanceRate::PageVerticalAdvanceRate(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QWizardPage(parent), project_(std::move(project)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("PageVerticalAdvanceRate"));
}
