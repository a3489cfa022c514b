/*
 * Lets the user pick a CSV block model, proposes names and a folder from it, and on Next makes the
 * project folder and announces the project. Picking a file changes the CSV field, whose slot reads
 * the header line and either shows the reason for refusal or hands the path to setCsvPath. That
 * fills the other fields, and their change signals lead back to validateFields, which sets
 * complete_ and marks the editors. validatePage repeats the checks that may have gone stale, asks
 * before an existing project file is replaced, makes the folders and then emits its signals. One
 * warning label serves both the CSV check and the folder check, so the order in which they write
 * to it matters.
 */
#include "wizards/WizardNewProject.h"

#include "common/Folders.h"
#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "data/DialogConfirmOverwrite.h"
#include "wizards/FieldMarks.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSettings>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextStream>
#include <QWizard>

using namespace wizardfields;

namespace {

const QString kCsvWarning =
    QStringLiteral("The CSV file must have, at least, the following fields: X, Y, Z and ONE DATA COLUMN.");
const QString kUnwritableFolder = QStringLiteral("Please, select folder writable.");
const QString kSeparatorWarning = QStringLiteral(
    "The header is separated by %1; the file must use ',' to separate values and '.' as decimal point.");
const QString kNameIsPath = QStringLiteral("The project name cannot contain a folder separator or be only dots.");

/// The validator accepts "/" and ".", which would make the project name a path.
bool nameIsPath(const QString& name)
{
    // Both separators are tested on every platform, so a name refused on one system is refused on
    // the others too.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return true;
    // True when the dots make up the whole name: ".." has 2 dots in 2 characters and is refused,
    // "a.b" has 1 in 3 and passes. An empty name is not called a path here; validatePage refuses
    // it by itself.
    return !name.isEmpty() && name.count(QLatin1Char('.')) == name.size();
}

/// The label guesses the text format: a path with markup in it stays plain text.
QString labelText(const QString& text)
{
    if (text.contains(QLatin1Char('<')) || text.contains(QLatin1Char('&')))
        return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
    return text;
}

}  // namespace

WizardNewProject::WizardNewProject(QWidget* parent) : QWizardPage(parent)
{
    // The widgets must exist and carry their object names before connectSlotsByName runs, because
    // it finds the on_<name>_<signal> slots through those names.
    buildForm();
    QMetaObject::connectSlotsByName(this);
    // Next on this page makes folders and starts the project, which Back cannot undo; a commit
    // page tells QWizard to disable Back on the page after it.
    setCommitPage(true);
    setObjectName(QStringLiteral("wizardNewProject"));

    // Both paths change through setText alone, from the dialogs or from code, so the slots don't
    // see half-typed paths.
    csvFileEdit_->setReadOnly(true);
    projectFolder_->setReadOnly(true);
    csvFileEdit_->installEventFilter(this);
    projectFolder_->installEventFilter(this);

    validation_ = new RegExpValidation(this);
    // A validator restricts typing, not setText, and setCsvPath fills both names with setText.
    // That is why validateFields judges the names again.
    modelName_->setValidator(validation_->validator(RegExpValidation::ExpressionText));
    projectName_->setValidator(validation_->validator(RegExpValidation::ExpressionText));

    // Registered fields let other wizard pages read these values with field(). The names carry no
    // trailing "*", so QWizard does not treat them as mandatory; isComplete decides alone.
    registerField(QStringLiteral("csvFileEdit"), csvFileEdit_);
    registerField(QStringLiteral("modelName"), modelName_);
    registerField(QStringLiteral("projectName"), projectName_);
    registerField(QStringLiteral("projectFolder"), projectFolder_);

    // Runs the check once on the empty field, so the page opens with the CSV requirement shown,
    // the name groups hidden and Next disabled.
    on_csvFileEdit_textChanged(QString());
}

// Builds the form in code. The object names of the editors and buttons are part of the wiring:
// renaming "openCsv", for example, would leave on_openCsv_clicked unconnected without a compile
// error.
void WizardNewProject::buildForm()
{
    resize(688, 552);
    auto* grid = new QGridLayout(this);

    auto* groupBox = new QGroupBox(tr("Select your block model file"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* csvRow = new QGridLayout(groupBox);
    auto* label5 = new QLabel(tr("CSV model file:"), groupBox);
    label5->setObjectName(QStringLiteral("label_5"));
    csvFileEdit_ = new QLineEdit(groupBox);
    csvFileEdit_->setObjectName(QStringLiteral("csvFileEdit"));
    csvFileEdit_->setMaximumHeight(26);
    openCsv_ = new QPushButton(QStringLiteral("..."), groupBox);
    openCsv_->setObjectName(QStringLiteral("openCsv"));
    openCsv_->setMaximumSize(26, 26);
    csvRow->addWidget(label5, 0, 0);
    csvRow->addWidget(csvFileEdit_, 0, 1);
    csvRow->addWidget(openCsv_, 0, 2);
    grid->addWidget(groupBox, 0, 0);

    warningLabel_ = new QLabel(this);
    warningLabel_->setObjectName(QStringLiteral("warningLabel"));
    // With AutoText the label decides for itself whether a string is rich text, so any text that
    // contains a path has to pass through labelText first.
    warningLabel_->setTextFormat(Qt::AutoText);
    warningLabel_->setAlignment(Qt::AlignCenter);
    warningLabel_->setWordWrap(true);
    warningLabel_->setOpenExternalLinks(true);
    warningLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    grid->addWidget(warningLabel_, 1, 0);

    modelGroup_ = new QGroupBox(this);
    modelGroup_->setObjectName(QStringLiteral("modelGroup"));
    auto* modelRow = new QGridLayout(modelGroup_);
    auto* label = new QLabel(tr("Model name:"), modelGroup_);
    label->setObjectName(QStringLiteral("label"));
    modelName_ = new QLineEdit(modelGroup_);
    modelName_->setObjectName(QStringLiteral("modelName"));
    modelRow->addWidget(label, 0, 0);
    modelRow->addWidget(modelName_, 0, 1);
    grid->addWidget(modelGroup_, 2, 0);

    projectGroup_ = new QGroupBox(this);
    projectGroup_->setObjectName(QStringLiteral("projectGroup"));
    auto* projectRows = new QGridLayout(projectGroup_);
    auto* nameLabel = new QLabel(tr("Project name:"), projectGroup_);
    nameLabel->setObjectName(QStringLiteral("modelNameLabel"));
    projectName_ = new QLineEdit(projectGroup_);
    projectName_->setObjectName(QStringLiteral("projectName"));
    projectName_->setMaximumHeight(26);
    auto* folderLabel = new QLabel(tr("Project folder:"), projectGroup_);
    folderLabel->setObjectName(QStringLiteral("modelFolderLabel"));
    projectFolder_ = new QLineEdit(projectGroup_);
    projectFolder_->setObjectName(QStringLiteral("projectFolder"));
    projectFolder_->setMaximumHeight(26);
    openProjectFolder_ = new QPushButton(QStringLiteral("..."), projectGroup_);
    openProjectFolder_->setObjectName(QStringLiteral("openProjectFolder"));
    openProjectFolder_->setMaximumSize(26, 26);
    projectRows->addWidget(nameLabel, 0, 0);
    projectRows->addWidget(projectName_, 0, 1, 1, 2);
    projectRows->addItem(new QSpacerItem(0, 6), 1, 0);
    projectRows->addWidget(folderLabel, 2, 0);
    projectRows->addWidget(projectFolder_, 2, 1);
    projectRows->addWidget(openProjectFolder_, 2, 2);
    grid->addWidget(projectGroup_, 3, 0);

    // This stretching row takes up the spare height, which keeps the rows above at the top while
    // the two name groups are hidden.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);

    setTabOrder(csvFileEdit_, openCsv_);
    setTabOrder(openCsv_, modelName_);
    setTabOrder(modelName_, projectName_);
    setTabOrder(projectName_, projectFolder_);
    setTabOrder(projectFolder_, openProjectFolder_);
}

bool WizardNewProject::isComplete() const
{
    return complete_;
}

// Reads the editors at the time of the call, so the result follows later edits. Folder
// "/data/mine" with name "mine" gives "/data/mine/mine.h5".
QString WizardNewProject::projectFilePath() const
{
    return projectFolder_->text() + QDir::separator() + projectName_->text() + QStringLiteral(".h5");
}

QString WizardNewProject::checkCsvFile() const
{
    const QString path = csvFileEdit_->text();
    if (path.isEmpty())
        return kCsvWarning;
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists())
        return tr("The file '%1' does not exist.").arg(shown);
    if (!info.isFile())
        return tr("'%1' is not a file.").arg(shown);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return tr("The file '%1' cannot be read: %2").arg(shown, file.errorString());
    QTextStream in(&file);
    // The length limit keeps a file without line breaks from being loaded whole; a longer header
    // is judged by its first 262144 characters.
    const QString firstLine = in.readLine(262144);
    file.close();
    // Three commas separate four columns, the minimum of X, Y, Z and one data column. "X,Y,Z,AU"
    // passes; "X;Y;Z;AU" has 0 commas against 3 semicolons and gets the separator message. Only
    // the commas are counted, the column names are not looked at.
    const int commas = firstLine.count(QLatin1Char(','));
    if (commas >= 3)
        return QString();
    qDebug() << "Error: Invalid file format. There are missing fields, check your block model again.";
    // A header split by another separator: the reader's own words, not the field list.
    if (firstLine.count(QLatin1Char(';')) > commas)
        return kSeparatorWarning.arg(QStringLiteral("';'"));
    if (firstLine.count(QLatin1Char('\t')) > commas)
        return kSeparatorWarning.arg(tr("tabs"));
    return kCsvWarning;
}

void WizardNewProject::on_csvFileEdit_textChanged(const QString&)
{
    const QString problem = checkCsvFile();
    if (problem.isEmpty()) {
        markValid(csvFileEdit_);
        // The label is cleared before setCsvPath runs, because the validation in there may write a
        // folder problem into the same label; clearing it afterwards would wipe that message.
        warningLabel_->hide();
        warningLabel_->clear();
        modelGroup_->show();
        projectGroup_->show();
        setCsvPath(csvFileEdit_->text());
        return;
    }
    markInvalid(csvFileEdit_, problem);
    warningLabel_->setText(labelText(problem));
    warningLabel_->show();
    modelGroup_->hide();
    projectGroup_->hide();
    // A failing file replaces an earlier good one: Next must never send a file it did
    // not check.
    csvPath_.clear();
    complete_ = false;
    emit completeChanged();
}

// Adopts a file without checking its content; the header check belongs to
// on_csvFileEdit_textChanged, which calls this after a pass. An empty path leaves everything as it
// was.
void WizardNewProject::setCsvPath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // Must be set before the project name, since on_projectName_textChanged derives the project
    // folder from csvPath_.
    csvPath_ = QDir::toNativeSeparators(info.absoluteFilePath());
    projectFolder_->setText(info.absolutePath());
    // Folder and model name follow the project name.
    const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    // The base name ends at the first dot, so "/data/model.v2.csv" proposes "model". When this
    // changes the text, the name slot moves the folder to "/data/model".
    projectName_->setText(base);
    modelName_->setText(base);
    // The setText calls above may already have validated through their signals while some fields
    // still held old values. This last pass judges the final state, and also covers texts that did
    // not change and so sent no signal.
    validateFields();
}

// Rebuilds the folder from the CSV file's own folder plus the name, not from the folder currently
// shown. The direct validateFields call covers a folder text that comes out the same and sends no
// signal.
void WizardNewProject::on_projectName_textChanged(const QString& name)
{
    const QString csvFolder = QFileInfo(csvPath_).absolutePath();
    projectFolder_->setText(QFileInfo(csvFolder + QDir::separator() + name).absoluteFilePath());
    validateFields();
}

void WizardNewProject::on_modelName_textChanged(const QString&)
{
    validateFields();
}

void WizardNewProject::on_projectFolder_textChanged(const QString&)
{
    validateFields();
}

// Starts from complete and lets each failed rule withdraw that. Past the empty-CSV case there is
// no early return, so every editor gets its own mark in one pass, and completeChanged goes out at
// the end to make the wizard ask isComplete again.
void WizardNewProject::validateFields()
{
    complete_ = true;
    if (csvFileEdit_->text().isEmpty()) {
        // This cannot loop back here: an empty path fails the check, and only a passing one leads
        // to setCsvPath and validateFields.
        on_csvFileEdit_textChanged(QString());
        complete_ = false;
        emit completeChanged();
        return;
    }
    if (csvPath_.isEmpty())
        complete_ = false;

    // Only the project name becomes part of a path, so the separator and dots rule is not applied
    // to the model name.
    for (QLineEdit* edit : {modelName_, projectName_}) {
        if (!nameAccepted(edit)) {
            markInvalid(edit, kShortName);
            complete_ = false;
        } else if (edit == projectName_ && nameIsPath(edit->text())) {
            markInvalid(edit, kNameIsPath);
            complete_ = false;
        } else {
            markValid(edit);
        }
    }

    bool folderMarked = false;
    // An empty folder skips the disk test and is left to the length rule below; as a relative path
    // it would resolve to the working directory.
    const QString blocking = projectFolder_->text().isEmpty() ? QString() : unwritableFolder(projectFolder_->text());
    if (!blocking.isEmpty()) {
        const QString reason = tr("The project folder cannot be made in '%1': it is not a writable folder.")
                                   .arg(QDir::toNativeSeparators(blocking));
        markInvalid(projectFolder_, kUnwritableFolder + QLatin1Char('\n') + reason);
        showFolderProblem(reason);
        complete_ = false;
        folderMarked = true;
    } else {
        showFolderProblem(QString());
    }
    // Comes after the writability test so that the too-short mark is the last one set for a folder
    // of under two characters. folderMarked keeps the valid mark from replacing the reason set
    // above.
    if (projectFolder_->text().size() < 2) {
        markInvalid(projectFolder_, kShortFolder);
        complete_ = false;
    } else if (!folderMarked) {
        markValid(projectFolder_);
    }
    emit completeChanged();
}

// With only "/data" existing, "/data/a/b" climbs through "/data/a" to "/data" and returns "/data"
// if that is not writable, or an empty string if it is. An existing plain file on the way is
// returned as well, since no folder can be made below it.
QString WizardNewProject::unwritableFolder(const QString& folder)
{
    // The folder itself when it exists, else the nearest folder above it that exists:
    // that one must take the new folders.
    QFileInfo at(QFileInfo(folder).absoluteFilePath());
    while (!at.exists()) {
        const QString parent = at.absolutePath();
        // A root is its own parent, so this ends the climb when not even the root exists. No
        // blocking folder is named then, and mkpath in validatePage gives the answer.
        if (parent == at.absoluteFilePath())
            return QString();
        at = QFileInfo(parent);
    }
    if (!at.isDir() || !at.isWritable())
        return at.absoluteFilePath();
    return QString();
}

// An empty text hides the label. An empty style sheet on the CSV field is read as the sign that
// its check passed, so markValid must run on that field before any folder problem can show.
void WizardNewProject::showFolderProblem(const QString& text)
{
    // The label belongs to the CSV check while that fails.
    if (!csvPath_.isEmpty() && csvFileEdit_->styleSheet().isEmpty()) {
        warningLabel_->setText(labelText(text));
        warningLabel_->setVisible(!text.isEmpty());
    }
}

// Offers the project folder stored by the last successful Next, or the working directory when none
// is stored.
QString WizardNewProject::startFolder() const
{
    return StaticValues::settings->value(StaticValues::DEFAULT_DIR, QDir::currentPath()).toString();
}

QRect WizardNewProject::dialogGeometry() const
{
    const QWidget* window = wizard() ? static_cast<QWidget*>(wizard()) : this->window();
    const QRect area = window->geometry();
    // Moves only the right and bottom edges, so the rectangle has to be centred again below. A
    // window of 688 by 552 gives a dialog of 668 by 752.
    QRect out = area.adjusted(0, 0, -20, 200);
    out.moveCenter(QPoint(area.x() + area.width() / 2, area.y() + area.height() / 2));
    return out;
}

void WizardNewProject::on_openCsv_clicked()
{
    QFileDialog dialog(this, tr("Open CSV Model File"), startFolder(), tr("CSV File (*.csv)"));
    dialog.setObjectName(QStringLiteral("openCsvDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setGeometry(dialogGeometry());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    // Setting the text is enough: its change signal runs the check and fills in the names and
    // folder.
    if (!files.isEmpty())
        csvFileEdit_->setText(files.first());
}

void WizardNewProject::on_openProjectFolder_clicked()
{
    QFileDialog dialog(this, tr("Open folder"), startFolder());
    dialog.setObjectName(QStringLiteral("openFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setGeometry(dialogGeometry());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().first();
        // The chosen folder is the parent of the project folder: "/work" with the name "mine"
        // becomes "/work/mine".
        projectFolder_->setText(QFileInfo(chosen + QDir::separator() + projectName_->text()).absoluteFilePath());
    }
    validateFields();
}

bool WizardNewProject::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == projectFolder_ && projectFolder_->isEnabled())
            on_openProjectFolder_clicked();
        else if (watched == csvFileEdit_)
            on_openCsv_clicked();
    }
    // The double click is passed on rather than swallowed, so the editors keep their normal mouse
    // handling.
    return QWizardPage::eventFilter(watched, event);
}

bool WizardNewProject::confirmOverwrite(const QString& targetFile)
{
    auto* dialog = new DialogConfirmOverwrite(this, 2, nullptr, 0, 0, targetFile);
    dialog->setObjectName(QStringLiteral("confirmOverwrite"));
    // Only the consent is taken here; the old project stays until the new one is made.
    dialog->setDeleteOnAccept(false);
    // Nothing to replace counts as consent, and no dialog is shown.
    if (!dialog->hasItemsToDelete()) {
        delete dialog;
        return true;
    }
    // Emitted before the dialog runs, so receivers learn that the question is being asked, not how
    // it was answered.
    emit confirmedDialog();
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The page is the dialog's parent and would otherwise keep it until the page itself is
    // destroyed, adding one for each attempt.
    delete dialog;
    return accepted;
}

bool WizardNewProject::validatePage()
{
    // Both results describe the last Next only, so they are reset before any early return can
    // leave old values behind.
    overwriteConfirmed_ = false;
    createdFolders_.clear();
    const QFileInfo csv(csvPath_);
    if (!csv.exists() || !csv.isFile()) {
        // Gone or replaced since it was picked: say so rather than ignore the click.
        on_csvFileEdit_textChanged(csvFileEdit_->text());
        return false;
    }
    if (modelName_->text().isEmpty() || projectName_->text().isEmpty())
        return false;
    // The field may hold a file that failed the check after a good one.
    if (QFileInfo(csvFileEdit_->text()).absoluteFilePath() != csv.absoluteFilePath())
        return false;

    const QString targetFolder = projectFolder_->text();
    const QString targetFile = projectFilePath();
    if (QFileInfo(targetFolder).exists() && QFileInfo(targetFile).exists()) {
        if (!confirmOverwrite(targetFile)) {
            QMessageBox::warning(this, tr("Warning"),
                                 tr("There is a directory with this name. Please, choose another one"),
                                 QMessageBox::Ok);
            // A declined overwrite empties the name, so the user has to enter one again before
            // Next can go through.
            projectName_->clear();
            validateFields();
            return false;
        }
        overwriteConfirmed_ = true;
    }

    // The folders this page makes, deepest first, so that a wizard that ends without a
    // project takes them away again.
    const QStringList missing = missingFolders(targetFolder);
    // mkpath also succeeds when the folder already exists. The list of missing folders has to be
    // taken before this call, as afterwards nothing would be missing.
    if (!QDir().mkpath(targetFolder) || !QFileInfo(targetFolder).isDir()) {
        const QString blocking = unwritableFolder(targetFolder);
        const QString reason =
            tr("The project folder '%1' could not be made%2.")
                .arg(QDir::toNativeSeparators(targetFolder),
                     blocking.isEmpty() ? QString()
                                        : tr(": '%1' is not writable").arg(QDir::toNativeSeparators(blocking)));
        // complete_ is left alone here, so the user can press Next again once the cause is
        // removed.
        markInvalid(projectFolder_, reason);
        showFolderProblem(reason);
        return false;
    }
    createdFolders_ = missing;
    qDebug() << "Createdir: " << targetFolder;
    emit sendCsvPath(csvFileEdit_->text());
    // Stored before updateDefaultDir is emitted, so a directly connected receiver that reads the
    // setting finds the new folder. createProject comes last, after the CSV path and the default
    // folder have been announced.
    StaticValues::settings->setValue(StaticValues::DEFAULT_DIR, targetFolder);
    emit updateDefaultDir();
    emit createProject();
    return complete_;
}
