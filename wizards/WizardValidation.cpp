/*
 * Builds a four-page wizard around one shared project and keeps its side list and its button row
 * in step with the page shown. The destinations page passes its scenario on by signal, both to the
 * economic values page and to the wizard, which keeps it for getScenario(). A page change runs
 * changePage(), which relies on the page ids being the row numbers of the side list. The custom
 * button and the two later pages open the same modal field editor through calculator().
 */
#include "wizards/WizardValidation.h"

#include "project/FormEditModel.h"
#include "wizards/ValidationPages.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGridLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>

// Outside any namespace: the macro declares the resource's initialiser.
static void initWizardResources()
{
    // A static local is initialised once, so a second wizard in the same process skips the
    // registration.
    static const bool done = [] {
        Q_INIT_RESOURCE(wizards_icons);
        return true;
    }();
    (void)done;
}

WizardValidation::WizardValidation(QWidget* parent, SharedProject project)
    : QWizard(parent), project_(std::move(project))
{
    initWizardResources();
    setObjectName(QStringLiteral("WizardValidation"));
    setWindowTitle(tr("Data Validation"));

    intro_ = new IntroPage(this);
    slopeDensity_ = new SlopeDensity(this, project_);
    destinations_ = new PageDestinations(this, project_);
    economicValues_ = new PageEconomicValues(this, project_);
    economicValues_->setFinalPage(true);
    setPage(Intro, intro_);
    setPage(ModelParameters, slopeDensity_);
    setPage(Destinations, destinations_);
    setPage(EconomicValues, economicValues_);

    connect(destinations_, &PageDestinations::openCalculator, this, &WizardValidation::calculator);
    connect(economicValues_, &PageEconomicValues::openCalculator, this, &WizardValidation::calculator);
    // One signal feeds two receivers. With direct connections Qt calls them in the order
    // connected, so the page has the scenario before the wizard does.
    connect(destinations_, &PageDestinations::sendScenario, economicValues_, &PageEconomicValues::setScenario);
    connect(destinations_, &PageDestinations::sendScenario, this, &WizardValidation::setScenario);

    steps_ = new QListWidget(this);
    steps_->setObjectName(QStringLiteral("stepList"));
    steps_->setMinimumWidth(250);
    steps_->setSelectionMode(QAbstractItemView::NoSelection);
    steps_->setFocusPolicy(Qt::NoFocus);
    steps_->setIconSize(QSize(16, 16));
    // The order must follow PageId, because changePage() compares row numbers with ids: row 2 is
    // Destinations = 2.
    for (const QString& label : {tr("Introduction"), tr("Slope/Density"), tr("Destination"), tr("Economic Values")})
        steps_->addItem(label);
    setSideWidget(steps_);

    fieldButton_ = new QPushButton(tr("Add/Edit Field"), this);
    fieldButton_->setObjectName(QStringLiteral("addEditField"));
    setButton(QWizard::CustomButton1, fieldButton_);
    setOption(QWizard::HaveCustomButton1, true);
    connect(fieldButton_, &QPushButton::clicked, this, &WizardValidation::calculator);
    button(QWizard::NextButton)->setObjectName(QStringLiteral("wizardNext"));
    button(QWizard::BackButton)->setObjectName(QStringLiteral("wizardBack"));
    button(QWizard::CancelButton)->setObjectName(QStringLiteral("wizardCancel"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("wizardFinish"));

    // The first page is announced by this signal too, when the wizard is first shown, so the
    // constructor sets no icons and no button layout itself.
    connect(this, &QWizard::currentIdChanged, this, &WizardValidation::changePage);

    if (parent) {
        const QRect area = parent->geometry();
        setGeometry(area.x() + 50, area.y() + 50, area.width() - 100, area.height() - 100);
    }
}

void WizardValidation::setScenario(SharedScenario scenario)
{
    scenario_ = std::move(scenario);
}

void WizardValidation::changePage(int id)
{
    // For id 2, rows 0 and 1 get the check icon, row 2 the current one on grey, and row 3 the
    // waiting one. Going back repaints all rows, so a checked step can become waiting again.
    for (int i = 0; i < steps_->count(); ++i) {
        QListWidgetItem* item = steps_->item(i);
        if (i == id) {
            item->setIcon(QIcon(QStringLiteral("://current")));
            item->setBackground(QColor(Qt::lightGray));
        } else {
            item->setIcon(QIcon(i < id ? QStringLiteral("://check") : QStringLiteral("://waiting")));
            item->setBackground(QColor(Qt::white));
        }
    }

    // The stretch keeps the field button at one end and pushes Cancel and the navigation buttons
    // to the other.
    QList<QWizard::WizardButton> buttons{QWizard::CustomButton1, QWizard::Stretch, QWizard::CancelButton};
    if (id == Intro)
        buttons << QWizard::NextButton;
    else if (id == ModelParameters || id == Destinations)
        buttons << QWizard::BackButton << QWizard::NextButton;
    else
        buttons << QWizard::BackButton << QWizard::FinishButton;
    setButtonLayout(buttons);
    setButton(QWizard::CustomButton1, fieldButton_);
}

void WizardValidation::calculator()
{
    // The dialog lives on the stack and owns the layout and the editor, so both go when exec()
    // returns. The call blocks until the user closes the dialog.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("fieldCalculator"));
    dialog.setModal(true);
    auto* layout = new QGridLayout(&dialog);
    auto* editor = new FormEditModel(&dialog, project_, 1);
    layout->addWidget(editor, 0, 0);
    if (QWidget* owner = parentWidget()) {
        // For an owner of 1200 x 800 at the origin the dialog is 970 x 700 at (230, 50): it ends
        // at the owner's right edge and leaves 50 pixels free above and below.
        const QRect area = owner->geometry();
        dialog.setGeometry(area.x() + 230, area.y() + 50, area.width() - 230, area.height() - 100);
    }
    dialog.exec();
}
