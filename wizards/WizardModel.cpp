/*
 * Opens the project file named by the wizard's projectFolder and projectName fields and stores a
 * unit for the average variables of its first model. initializePage() reads the file and fills the
 * table; after that a changed cell reaches changeStatusTable(), which settles valid_, and
 * refreshComplete() turns it into complete_ and saves on the way. Saving therefore happens while
 * cells change, and validatePage() has nothing left to write. averageIds_ runs parallel to the
 * table's rows: row n belongs to averageIds_[n].
 */
#include "wizards/WizardModel.h"

#include "common/WindowHelpers.h"
#include "oldb/oldb.h"
#include "project/VariableModel.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>
#include <QWizard>

WizardModel::WizardModel(QWidget* parent) : QWizardPage(parent)
{
    setObjectName(QStringLiteral("WizardModelPage"));
    auto* grid = new QGridLayout(this);
    auto* box = new QGroupBox(tr("Variables"), this);
    box->setObjectName(QStringLiteral("groupBoxVariables"));
    auto* boxLayout = new QVBoxLayout(box);
    table_ = new QTableView(box);
    table_->setObjectName(QStringLiteral("variables"));
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setStretchLastSection(true);
    boxLayout->addWidget(table_);
    grid->addWidget(box, 0, 0);
    grid->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
    // Key presses meant for the table pass through eventFilter() first, which hands them to
    // handleTableTabKey().
    table_->installEventFilter(this);
}

void WizardModel::warn(const QString& title, const QString& text)
{
    qWarning() << title << text;
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("wizardModelWarning"));
    box.exec();
}

void WizardModel::showTable(const QStringList& names, const QStringList& units)
{
    // The old model and delegate go with the view's next model.
    VariableModel* old = variableModel_;
    VariableDelegate* oldDelegate = delegate_;
    variableModel_ = new VariableModel(this, names, units);
    delegate_ = new VariableDelegate(variableModel_, this);
    connect(variableModel_, &VariableModel::changeStatus, this, &WizardModel::changeStatusTable);
    // The view owns neither its delegate nor its model, so the page deletes the earlier pair
    // itself, and only after the view has switched to the new one.
    table_->setItemDelegate(delegate_);
    table_->setModel(variableModel_);
    // The delegate goes before the model it was constructed with.
    delete oldDelegate;
    delete old;
}

void WizardModel::cleanupPage()
{
    // Stepped back from: the import page may make the project anew, and must not replace
    // a file that is still open here. Entering again opens the project again.
    model_.reset();
    project_.reset();
    QWizardPage::cleanupPage();
}

void WizardModel::initializePage()
{
    // Releases what an earlier visit opened. While model_ is null, refreshComplete() reports the
    // page as incomplete whatever valid_ says, and the early return below relies on that.
    project_.reset();
    model_.reset();

    QWizard* w = wizard();
    viewButton_ = w ? w->button(QWizard::CustomButton1) : nullptr;
    const QString folder = w ? w->field(QStringLiteral("projectFolder")).toString() : QString();
    const QString name = w ? w->field(QStringLiteral("projectName")).toString() : QString();
    const QFileInfo file(folder + QDir::separator() + name + QStringLiteral(".h5"));
    if (!file.exists()) {
        refreshComplete();
        return;
    }
    projectPath_ = file.absoluteFilePath();

    QStringList names, units;
    averageIds_.clear();
    valid_ = false;
    try {
        project_ = oldb::readProject(projectPath_.toUtf8().toStdString());
        const std::vector<oldb::Id> modelIds = project_ ? project_->getModelIds() : std::vector<oldb::Id>{};
        if (!modelIds.empty())
            model_ = project_->getModel(modelIds.front());
        if (model_) {
            const std::vector<oldb::Id> ids = model_->getVariableIds(
                [](std::shared_ptr<oldb::IVariable> v) { return v && v->getInfo().type == oldb::VariableType::AVERAGE; });
            // The three lists grow together, so that a table row, its name and its id share one
            // index.
            for (oldb::Id id : ids) {
                names << QString::fromUtf8(model_->getVariable(id)->getInfo().name.c_str());
                units << VariableModel::SelectUnit;
                averageIds_.push_back(id);
            }
            // Without average variables there is no unit to choose: the page is valid at once, and
            // refreshComplete() below saves straight away.
            valid_ = averageIds_.empty();
        }
    } catch (const oldb::IException& e) {
        // A null model_ is the sign of failure: the block below then empties the lists, which may
        // be half filled when the exception comes.
        model_.reset();
        warn(tr("Open Project Failed"), QString::fromUtf8(e.message().c_str()));
    } catch (const std::exception& e) {
        model_.reset();
        warn(tr("Open Project Failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        model_.reset();
        warn(tr("Open Project Failed"), tr("unknown error."));
    }
    if (!model_) {
        if (project_)
            warn(tr("Open Project Failed"), tr("The project %1 holds no block model.")
                                                .arg(QDir::toNativeSeparators(projectPath_)));
        names.clear();
        units.clear();
        averageIds_.clear();
        valid_ = false;
    }
    // The table's model has to exist before refreshComplete(), which needs variableModel_ to call
    // the page complete.
    showTable(names, units);
    refreshComplete();

    // However often the page is entered, the button triggers it once.
    if (viewButton_) {
        disconnect(viewButton_, nullptr, this, nullptr);
        connect(viewButton_, &QAbstractButton::clicked, this, &WizardModel::clickedViewModel);
    }
}

void WizardModel::changeStatusTable(bool cellValid)
{
    // The other rows matter only when the cell disagrees with valid_. With two rows unset, setting
    // the first gives true against false, isAllValid() still finds the second unset, and valid_
    // stays false.
    if (cellValid != valid_ && variableModel_)
        valid_ = variableModel_->isAllValid();
    // Runs even if valid_ is unchanged: going from one unit to another keeps the page valid, but
    // the new unit has to be saved.
    refreshComplete();
}

// Expects model_ and variableModel_ to be set, which refreshComplete() checks before the call.
// Returns false after a warning if anything throws.
bool WizardModel::saveUnits()
{
    try {
        for (int row = 0; row < variableModel_->rowCount(); ++row) {
            if (size_t(row) >= averageIds_.size())
                break;
            const QString text = variableModel_->index(row, 1).data().toString();
            oldb::VariableUnit unit;
            if (text == VariableModel::Ppm)
                unit = oldb::VariableUnit::PPM;
            else if (text == VariableModel::Percent)
                unit = oldb::VariableUnit::PERCENT;
            else
                continue;
            auto variable = model_->getVariable(averageIds_[size_t(row)]);
            // Reads the settings, changes the unit alone and writes them back, so the variable's
            // other settings are kept.
            oldb::VariableSettings settings = variable->getSettings();
            settings.unit = unit;
            variable->setSettings(settings);
        }
        if (!projectPath_.isEmpty()) {
            oldb::updateModel(project_, model_->getInfo().id);
            oldb::updateProject(project_);
        }
        return true;
    } catch (const oldb::IException& e) {
        warn(tr("Save Failed"), QString::fromUtf8(e.message().c_str()));
    } catch (const std::exception& e) {
        warn(tr("Save Failed"), QString::fromUtf8(e.what()));
    } catch (...) {
        warn(tr("Save Failed"), tr("unknown error."));
    }
    return false;
}

void WizardModel::refreshComplete()
{
    // A failed save takes the completeness back, so the wizard cannot go on with units that were
    // not written.
    complete_ = valid_ && model_ && variableModel_;
    if (complete_ && !saveUnits())
        complete_ = false;
    if (viewButton_)
        viewButton_->setEnabled(complete_);
    emit completeChanged();
}

bool WizardModel::isComplete() const
{
    return complete_;
}

bool WizardModel::validatePage()
{
    return complete_;
}

bool WizardModel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == table_ && event->type() == QEvent::KeyPress)
        handleTableTabKey(table_, static_cast<QKeyEvent*>(event));
    return QWizardPage::eventFilter(watched, event);
}

void WizardModel::clickedViewModel()
{
    emit runViewModel();
}
