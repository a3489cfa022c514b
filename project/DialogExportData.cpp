#include "project/DialogExportData.h"

#include "common/DesktopFiles.h"
#include "common/WindowHelpers.h"
#include "oldb/IProject.h"
#include "project/ScenarioCheckTree.h"
#include "ui_DialogExportData.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

const char* const kPathErrorStyle = "QLineEdit{border: 1px solid red; padding: 1px;}";
const char* const kFileFilter = "HDF5 Files (*.h5);;All Files (*)";

QString withSuffix(const QString& path)
{
    return path.endsWith(QLatin1String(".h5"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".h5");
}

}  // namespace

DialogExportData::DialogExportData(std::shared_ptr<oldb::IProject> project,
                                   const QMap<oldb::Id, QList<oldb::Id>>& preselection, bool exportScenariosWithResults,
                                   bool exportModelData, QWidget* parent)
    : ScenarioSelectionDialog(parent),
      ui_(new Ui::DialogExportData),
      project_(std::move(project)),
      preselection_(preselection),
      withResults_(exportScenariosWithResults),
      modelData_(exportModelData)
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Partial Project Export"));
    resize(900, 650);
    ui_->exportModelData->setChecked(modelData_);
    ui_->exportScenariosWithResults->setChecked(withResults_);

    connect(ui_->browseButton, &QPushButton::clicked, this, &DialogExportData::onBrowseClicked);
    bindControls(controlsOf(ui_));
    connect(ui_->exportButton, &QPushButton::clicked, this, &DialogExportData::onAccept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->pathEdit, &QLineEdit::textChanged, this, &DialogExportData::validateForm);
    connect(ui_->exportModelData, &QCheckBox::stateChanged, this, &DialogExportData::validateForm);

    ui_->scenarioTree->fill(project_, preselection_);
    // Opens on the preselected scenarios alone; the check box applies the filter.
    if (!preselection_.isEmpty())
        ui_->showOnlySelected->setChecked(true);
    updateCounters();
}

DialogExportData::~DialogExportData()
{
    delete ui_;
}

void DialogExportData::showExportResult(QWidget* parent, bool ok, const QString& path)
{
    if (!ok) {
        QMessageBox::critical(parent, QStringLiteral("Export Failed"), QStringLiteral("An error occurred during export."),
                              QMessageBox::Ok);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Export Successful"),
                    QStringLiteral("Project exported successfully to:\n%1").arg(path), QMessageBox::Ok, parent);
    QPushButton* openFolder = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
    openFolder->setObjectName(QStringLiteral("openFolderButton"));
    box.exec();
    if (box.clickedButton() == openFolder)
        openOnDesktop(QFileInfo(path).absolutePath(), parent);
}

void DialogExportData::onBrowseClicked()
{
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Select Export File"), projectFolder(project_), QString::fromLatin1(kFileFilter));
    if (chosen.isEmpty())
        return;
    const QString path = withSuffix(chosen);
    // The file dialog asked about the file it returned, not about one we add ".h5" to.
    confirmedFile_ = path == chosen && QFileInfo::exists(chosen) ? QFileInfo(chosen).absoluteFilePath() : QString();
    ui_->pathEdit->setText(path);
}

void DialogExportData::onAccept()
{
    QString path = ui_->pathEdit->text().trimmed();
    exportPath_ = path;
    if (path.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("Please select an export file path."),
                             QMessageBox::Ok);
        return;
    }
    path = withSuffix(path);
    exportPath_ = path;
    modelData_ = ui_->exportModelData->isChecked();
    withResults_ = ui_->exportScenariosWithResults->isChecked();
    if (ui_->scenarioTree->checkedScenarioCount() == 0 && !modelData_) {
        QMessageBox::warning(this, QStringLiteral("Warning"),
                             QStringLiteral("Please select at least one scenario to export or model."), QMessageBox::Ok);
        return;
    }
    if (!confirmOverwrite(path))
        return;
    accept();
}

void DialogExportData::validateForm()
{
    const bool validPath = !ui_->pathEdit->text().trimmed().isEmpty();
    ui_->pathEdit->setStyleSheet(validPath ? QString() : QString::fromLatin1(kPathErrorStyle));
    ui_->exportButton->setEnabled(
        validPath && (ui_->scenarioTree->checkedScenarioCount() > 0 || ui_->exportModelData->isChecked()));
}

QString DialogExportData::targetFile(const QString& path) const
{
    return fileInFolder(path, projectFolder(project_));
}

bool DialogExportData::confirmOverwrite(const QString& path)
{
    const QString file = targetFile(path);
    if (!QFileInfo::exists(file) || file == confirmedFile_)
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(file)),
                    QMessageBox::NoButton, this);
    QPushButton* replace = box.addButton(QMessageBox::Yes);
    replace->setObjectName(QStringLiteral("exportReplace"));
    QPushButton* keep = box.addButton(QMessageBox::No);
    keep->setObjectName(QStringLiteral("exportKeep"));
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == replace;
}
