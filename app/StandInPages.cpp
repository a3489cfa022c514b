/*
 * Builds plain widgets that tell the user a function is not available, while keeping the inputs,
 * results and signals their callers work with. The CSV export page goes furthest: setFolder() and
 * setModelName() fill its fields, and validatePage() joins them into one path and emits it. The
 * run page's slot can collect such paths, but no file is written from them. The disk is touched
 * only to check that a folder exists.
 */
#include "app/StandInPages.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

StandInPage::StandInPage(QWidget* parent, const QString& title) : QWidget(parent), title_(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("standInTitle"));
    QFont font = heading->font();
    // Relative to the default font, so the heading follows the user's settings: 9 points become
    // 15.
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel(tr("This page is not available in this version."), this);
    note->setObjectName(QStringLiteral("standInNote"));
    layout->addWidget(note);
    // Takes up the spare height, which keeps both labels at the top of the page.
    layout->addStretch(1);
}

// ---------------------------------------------------------------- wizards and dialogs

#include "common/StaticValues.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>

StandInWizardExportCsv::StandInWizardExportCsv(QWidget* parent) : QWizardPage(parent)
{
    setObjectName(QStringLiteral("standInExportCsv"));
    setTitle(tr("Block model to CSV"));
    setSubTitle(tr("The export of a block model to CSV is not available in this version."));
    auto* form = new QFormLayout(this);
    modelLabel_ = new QLabel(this);
    modelLabel_->setObjectName(QStringLiteral("modelName"));
    folderEdit_ = new QLineEdit(this);
    folderEdit_->setObjectName(QStringLiteral("folder"));
    // The field only displays folder_, which is what validatePage() uses; setFolder() changes both
    // together.
    folderEdit_->setReadOnly(true);
    // The file name is what one types first.
    folderEdit_->setFocusPolicy(Qt::ClickFocus);
    fileEdit_ = new QLineEdit(this);
    fileEdit_->setObjectName(QStringLiteral("fileName"));
    form->addRow(tr("Block model:"), modelLabel_);
    form->addRow(tr("Folder:"), folderEdit_);
    form->addRow(tr("File name:"), fileEdit_);
}

// A rejected path leaves the previous folder and its display as they were.
void StandInWizardExportCsv::setFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return;
    folder_ = QDir::toNativeSeparators(info.absoluteFilePath());
    folderEdit_->setText(folder_);
}

// Replaces whatever is in the file name field. Typing there later changes fileName() but not
// modelName().
void StandInWizardExportCsv::setModelName(const QString& name)
{
    modelName_ = name;
    modelLabel_->setText(name);
    fileEdit_->setText(name);
}

QString StandInWizardExportCsv::fileName() const
{
    return fileEdit_->text();
}

// QWizard calls this when the user leaves the page by Next or Finish. Folder "/data/out" and file
// name "model" emit "/data/out/model.csv". It never holds the user back, and going back and
// forward again emits once more.
bool StandInWizardExportCsv::validatePage()
{
    emit sendCsvFullFileName(QDir(QDir::fromNativeSeparators(folder_)).filePath(fileName() + QStringLiteral(".csv")));
    return true;
}

// The shared pointer keeps the project alive for as long as the page exists.
StandInWizardExportRun::StandInWizardExportRun(std::shared_ptr<oldb::IProject> project, unsigned modelId,
                                               QWidget* parent)
    : QWizardPage(parent), project_(std::move(project)), modelId_(modelId)
{
    setObjectName(QStringLiteral("standInExportRun"));
    setTitle(tr("Export"));
    setSubTitle(tr("Nothing is written: the export is not available in this version."));
}

StandInScenarioAssist::StandInScenarioAssist(QWidget* parent, SharedProject project)
    : QWidget(parent), project_(std::move(project))
{
    // An explicit hide() is needed: a child widget would otherwise appear together with its
    // parent.
    hide();
}

StandInWizardImportCsv::StandInWizardImportCsv(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("standInImportCsv"));
    setWindowTitle(tr("New Project from CSV File"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(tr("The import of a block model from a CSV file is not available in this version."), this);
    note->setObjectName(QStringLiteral("standInNote"));
    layout->addWidget(note);
    // The Close button has the reject role, so it fires rejected() and exec() returns 0.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    // Closed is cancelled: the caller opens no project.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}
