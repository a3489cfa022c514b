#include "wizards/ScenarioAssist.h"

#include "data/ScenarioData.h"
#include "wizards/WizardValidation.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

const QString kLegacyValidation = QStringLiteral("validation.kvscn");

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
    if (!project_)
        return;
    bool legacy = false;
    for (const QString& name : project_->getScenarioNames())
        legacy = legacy || name.contains(kLegacyValidation, Qt::CaseSensitive);

    QPointer<WizardValidation> wizard = new WizardValidation(parentWidget(), project_);
    QGuiApplication::restoreOverrideCursor();
    const int outcome = wizard->exec();
    if (!wizard)
        return;
    const SharedScenario scenario = wizard->getScenario();
    wizard->deleteLater();
    if (!scenario)
        return;

    if (outcome == QDialog::Accepted) {
        connect(scenario.data(), &ScenarioData::sendToQueue, this, &ScenarioAssist::forwardCallQueue,
                Qt::UniqueConnection);
        scenario->save();
        project_->saveProject();
        scenario->on_run_clicked();

        bool others = false;
        for (oldb::Id treeId : project_->getTreeIds())
            for (oldb::Id id : project_->getScenarioIds(treeId))
                others = others || id != scenario->getScenarioId();
        if (!others)
            emit validationAccepted(scenario->getTreeId(), scenario->getScenarioId());
        return;
    }
    if (!legacy)
        project_->removeScenario(scenario->getScenarioId(), scenario->getTreeId());
}
