#pragma once
// The pages of the data-validation wizard: the introduction, the model's density and
// slope defaults, the destinations and the economic values of the validation scenario.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"

#include <QString>
#include <QStringList>
#include <QWizardPage>

class ConstraintsModel;
class DensityWidget;
class FormDestinations;
class FormEconomics;
class QLabel;
class SlopeWidget;

class IntroPage : public QWizardPage {
    Q_OBJECT
public:
    explicit IntroPage(QWidget* parent = nullptr);
};

/// The first model's density and slope fields and defaults. In a project without any
/// scenario, Next also stores them as the model's own defaults.
class SlopeDensity : public QWizardPage {
    Q_OBJECT
public:
    SlopeDensity(QWidget* parent, SharedProject project);

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;

    DensityWidget* densityWidget() const { return density_; }
    SlopeWidget* slopeWidget() const { return slope_; }
    bool isFirstSetup() const { return firstSetup_; }

public slots:
    void updateStatus();

private:
    QSharedPointer<ConstraintsModel> constraints() const;
    /// Writes the defaults to the project; the library's message when that failed.
    QString writeModelDefaults();

    SharedProject project_;
    bool complete_ = false;
    bool firstSetup_ = false;
    DensityWidget* density_ = nullptr;
    SlopeWidget* slope_ = nullptr;
};

/// Creates the validation scenario the first time it is shown, sets its fixed defaults
/// and lets the user edit its destinations.
class PageDestinations : public QWizardPage {
    Q_OBJECT
public:
    PageDestinations(QWidget* parent, SharedProject project, SharedScenario scenario = {});

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;

    SharedScenario scenario() const { return scenario_; }
    FormDestinations* form() const { return form_; }
    /// What the page says when the scenario could not be made; empty otherwise.
    QString problem() const;

    /// "validation-" and the first number from 1 on, at least two digits, whose name
    /// is not taken.
    static QString freeScenarioName(const QStringList& taken);
    static const QString kTreeName;

public slots:
    void updateStatus(int status);
    void forwardOpenCalc();

signals:
    void openCalculator();
    void sendScenario(SharedScenario scenario);

private:
    bool createScenario();
    void prepareScenario();
    void copyModelParameters();

    SharedProject project_;
    SharedScenario scenario_;
    FormDestinations* form_ = nullptr;
    QLabel* problem_ = nullptr;
    bool complete_ = false;
};

/// The economic-value field of each destination of the validation scenario.
class PageEconomicValues : public QWizardPage {
    Q_OBJECT
public:
    PageEconomicValues(QWidget* parent, SharedProject project, SharedScenario scenario = {});

    void initializePage() override;
    bool validatePage() override;
    bool isComplete() const override;

    SharedScenario scenario() const { return scenario_; }
    FormEconomics* form() const { return form_; }

public slots:
    void setScenario(SharedScenario scenario);
    void updateStatus(int status);
    void updateDestination();
    void forwardOpenCalc();

signals:
    void openCalculator();

private:
    SharedProject project_;
    SharedScenario scenario_;
    FormEconomics* form_ = nullptr;
    bool complete_ = false;
};

// Pages for later steps of the validation; no wizard shows them yet.

class PageProductions : public QWizardPage {
    Q_OBJECT
public:
    PageProductions(QWidget* parent, SharedProject project, SharedScenario scenario = {});
    bool isComplete() const override { return complete_; }

public slots:
    /// Complete once the production section is valid too.
    void updateStatus(int status);

private:
    SharedProject project_;
    SharedScenario scenario_;
    bool complete_ = false;
};

class PageOperationals : public QWizardPage {
    Q_OBJECT
public:
    PageOperationals(QWidget* parent, SharedProject project, SharedScenario scenario = {});

private:
    SharedProject project_;
    SharedScenario scenario_;
};

class PageVerticalAdvanceRate : public QWizardPage {
    Q_OBJECT
public:
    PageVerticalAdvanceRate(QWidget* parent, SharedProject project, SharedScenario scenario = {});

private:
    SharedProject project_;
    SharedScenario scenario_;
};
