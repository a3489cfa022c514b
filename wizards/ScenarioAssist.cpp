#include "wizards/ScenarioAssist.h"

#include "data/ScenarioData.h"
#include "data/oldbWrapper.h"
#include "wizards/ValidationPages.h"
#include "wizards/WizardValidation.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {

const QString kLegacyValidation = QStringLiteral("validation.kvscn");
// The destinations of every type (oldbWrapper::getDestinations).
constexpr int kEveryDestination = 2;

std::vector<oldb::Id> projectDestinations(const SharedProject& project)
{
    QSharedPointer<oldbWrapper> database = project->getDatabase();
    return database ? database->getDestinations(kEveryDestination) : std::vector<oldb::Id>();
}

/// Takes out what the wizard put into the project: its scenario, and the destinations
/// made since it started that no scenario holds once that scenario is gone. The tree
/// stays: an empty tree is harmless.
void removeMade(const SharedProject& project, const SharedScenario& made, const std::vector<oldb::Id>& before)
{
    if (!made)
        return;
    project->removeScenario(made->getScenarioId(), made->getTreeId());
    for (oldb::Id id : projectDestinations(project))
        if (std::find(before.begin(), before.end(), id) == before.end())
            project->removeUnusedDestination(id);
}

}  // namespace

ScenarioAssist::ScenarioAssist(QWidget* parent, SharedProject project) : QWidget(parent), project_(std::move(project))
{
    setObjectName(QStringLiteral("scenarioAssist"));
    hide();
}

void ScenarioAssist::forwardCallQueue()
{
    emit sendToQueue();
}

void ScenarioAssist::startWizards()
{
    // Both are kept here: the assistant may go while its wizard runs.
    const SharedProject project = project_;
    const QPointer<ScenarioAssist> self(this);
    if (!project)
        return;
    bool legacy = false;
    for (const QString& name : project->getScenarioNames())
        legacy = legacy || name.contains(kLegacyValidation, Qt::CaseSensitive);
    const std::vector<oldb::Id> destinationsBefore = projectDestinations(project);

    QPointer<WizardValidation> wizard = new WizardValidation(parentWidget(), project);
    // The scenario exists from the destinations page on, before the wizard hands it back;
    // it is kept here too should the wizard go before its loop returns.
    SharedScenario made;
    const QMetaObject::Connection watch = connect(wizard.data(), &QWizard::currentIdChanged, wizard.data(),
                                                  [&made, page = wizard->destinationsPage()](int) {
                                                      if (!made)
                                                          made = page->scenario();
                                                  });
    QGuiApplication::restoreOverrideCursor();
    // Cancel, Esc and the window's close reject; the program's end leaves the loop
    // with the wizard's result unset: all of them are a rejection here.
    const int outcome = wizard->exec();
    SharedScenario scenario;
    if (wizard) {
        disconnect(watch);
        scenario = wizard->getScenario();
        wizard->deleteLater();
    }

    if (outcome != QDialog::Accepted) {
        if (!legacy)
            removeMade(project, made, destinationsBefore);
        return;
    }
    if (!scenario || !self)
        return;
    connect(scenario.data(), &ScenarioData::sendToQueue, this, &ScenarioAssist::forwardCallQueue,
            Qt::UniqueConnection);
    scenario->save();
    project->saveProject();
    scenario->on_run_clicked();

    bool others = false;
    for (oldb::Id treeId : project->getTreeIds())
        for (oldb::Id id : project->getScenarioIds(treeId))
            others = others || id != scenario->getScenarioId();
    if (!others)
        emit validationAccepted(scenario->getTreeId(), scenario->getScenarioId());
}
