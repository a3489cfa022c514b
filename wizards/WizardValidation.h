#pragma once
// The data-validation wizard: builds a first scenario of a new project, the
// validation scenario, asking only for what cannot be defaulted.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"

#include <QWizard>

class IntroPage;
class PageDestinations;
class PageEconomicValues;
class QListWidget;
class QPushButton;
class SlopeDensity;

class WizardValidation : public QWizard {
    Q_OBJECT
public:
    enum PageId { Intro = 0, ModelParameters = 1, Destinations = 2, EconomicValues = 3 };

    WizardValidation(QWidget* parent, SharedProject project);

    /// Empty until the destinations page was left with Next.
    SharedScenario getScenario() const { return scenario_; }

    QListWidget* stepList() const { return steps_; }
    QPushButton* fieldButton() const { return fieldButton_; }
    SlopeDensity* slopeDensityPage() const { return slopeDensity_; }
    PageDestinations* destinationsPage() const { return destinations_; }
    PageEconomicValues* economicValuesPage() const { return economicValues_; }

public slots:
    void setScenario(SharedScenario scenario);
    /// The block-model field editor in a modal dialog.
    void calculator();
    void changePage(int id);

private:
    SharedProject project_;
    SharedScenario scenario_;
    QListWidget* steps_ = nullptr;
    QPushButton* fieldButton_ = nullptr;
    IntroPage* intro_ = nullptr;
    SlopeDensity* slopeDensity_ = nullptr;
    PageDestinations* destinations_ = nullptr;
    PageEconomicValues* economicValues_ = nullptr;
};
