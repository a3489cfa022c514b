/*
 * Loads a project file picked by the user, lists its scenarios in the check tree and accepts once
 * at least one is checked. onBrowseClicked runs load, and only on success replaces source_ and
 * sourcePath_ together and refills the tree. A non-empty sourcePath_ therefore stands for a loaded
 * source, and both validateForm and onAccept test it along with the number of checked scenarios.
 */
#include "project/DialogImportData.h"

#include "oldb/oldb.h"
#include "project/ScenarioCheckTree.h"
#include "ui_DialogImportData.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

DialogImportData::DialogImportData(std::shared_ptr<oldb::IProject> targetProject, QWidget* parent)
    : ScenarioSelectionDialog(parent), ui_(new Ui::DialogImportData), target_(std::move(targetProject))
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Partial Project Import"));
    resize(900, 650);

    connect(ui_->browseButton, &QPushButton::clicked, this, &DialogImportData::onBrowseClicked);
    bindControls(controlsOf(ui_));
    connect(ui_->importButton, &QPushButton::clicked, this, &DialogImportData::onAccept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

DialogImportData::~DialogImportData()
{
    // The form object is a raw pointer owned by this class; the widgets it points to go with the
    // dialog as its children.
    delete ui_;
}

// A refusal counts only when ok is false. Its text should come without a final full stop, since
// the message adds one.
void DialogImportData::showImportResult(QWidget* parent, bool ok, const QString& refusal)
{
    if (ok)
        QMessageBox::information(parent, QStringLiteral("Import Successful"),
                                 QStringLiteral("Scenarios imported successfully into the project."), QMessageBox::Ok);
    else if (!refusal.isEmpty())
        QMessageBox::critical(parent, QStringLiteral("Import Failed"),
                              QStringLiteral("No scenario was imported; the project is unchanged.\n\n%1.").arg(refusal),
                              QMessageBox::Ok);
    else
        QMessageBox::critical(parent, QStringLiteral("Import Failed"),
                              QStringLiteral("An error occurred while importing scenarios.\nThe project may be in an "
                                             "inconsistent state."),
                              QMessageBox::Ok);
}

void DialogImportData::onBrowseClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Source File"), projectFolder(target_),
                                                      QStringLiteral("HDF5 Files (*.h5);;All Files (*)"));
    if (path.isEmpty())
        return;
    setStatus(QStringLiteral("Loading project..."), QStringLiteral("color: orange; font-style: italic;"));
    // Once, so that the text shows before the load blocks.
    QCoreApplication::processEvents();

    // Held in a local until it is known to be loaded: after a failure the earlier source, path and
    // tree stay as they were and only the status text changes.
    std::shared_ptr<oldb::IProject> loaded = load(path);
    if (!loaded) {
        setStatus(QStringLiteral("Failed to load project. Please select a valid .h5 file."),
                  QStringLiteral("color: red; font-style: italic;"));
        return;
    }
    source_ = std::move(loaded);
    sourcePath_ = path;
    ui_->pathEdit->setText(path);
    setStatus(QStringLiteral("Project loaded successfully."), QStringLiteral("color: green; font-style: italic;"));
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->scenarioTree, ui_->filterEdit, ui_->showOnlySelected, ui_->selectAllButton, ui_->deselectAllButton,
             ui_->invertSelectionButton, ui_->expandAllButton, ui_->collapseAllButton})
        control->setEnabled(true);
    ui_->scenarioTree->fill(source_);
    updateCounters();
}

// Turns an exception of the reader into an error box and an empty result, so that none reaches the
// event loop. Should the reader itself return an empty pointer, no box appears and only the status
// line reports the failure.
std::shared_ptr<oldb::IProject> DialogImportData::load(const QString& path)
{
    QString error;
    try {
        return oldb::readProject(path.toUtf8().toStdString(), nullptr);
    } catch (const std::exception& e) {
        // Both values go in through one arg call, so a "%2" inside the path is left alone; chained
        // calls would replace it.
        error = QStringLiteral("Failed to load project from file:\n%1\n\nError: %2").arg(path, QString::fromUtf8(e.what()));
    } catch (...) {
        error = QStringLiteral("Failed to load project from file:\n%1\n\nUnknown error.").arg(path);
    }
    QMessageBox::critical(this, QStringLiteral("Error"), error);
    return {};
}

void DialogImportData::onAccept()
{
    // The same test as in validateForm, repeated so that this slot cannot accept without a source,
    // however it is called.
    if (!sourcePath_.isEmpty() && ui_->scenarioTree->checkedScenarioCount() > 0)
        accept();
}

void DialogImportData::validateForm()
{
    ui_->importButton->setEnabled(!sourcePath_.isEmpty() && ui_->scenarioTree->checkedScenarioCount() > 0);
}

void DialogImportData::setStatus(const QString& text, const QString& styleSheet)
{
    ui_->statusLabel->setText(text);
    ui_->statusLabel->setStyleSheet(styleSheet);
}
