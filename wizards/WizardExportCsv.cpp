/*
 * Collects the name and folder of the CSV file that a block model is exported to and settles its
 * full path before the wizard moves on. Edits run validateFields, whose result in complete_
 * decides whether the user can go on. validatePage then builds the path, remembers and creates the
 * folder, asks before an existing file is overwritten and sends the path out by signal. A model
 * name has to be set first, as the page stays incomplete without one.
 */
#include "wizards/WizardExportCsv.h"

#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "oldb/oldb.h"
#include "wizards/FieldMarks.h"
#include "wizards/WizardExportRun.h"

#include <QAbstractButton>
#include <QCheckBox>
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
#include <QSettings>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QValidator>

using namespace wizardfields;

namespace {

QString storedFolder(const QString& fallback)
{
    return StaticValues::settings->value(StaticValues::DEFAULT_DIR, fallback).toString();
}

}  // namespace

WizardExportCsv::WizardExportCsv(QWidget* parent) : QWizardPage(parent)
{
    buildForm();
    // Ties slots such as on_le_name_textChanged to the children by object name. The children must
    // exist by now, and renaming one in buildForm without its slot would silently cut the
    // connection.
    QMetaObject::connectSlotsByName(this);
    setObjectName(QStringLiteral("wizardExportCsv"));

    folder_ = QDir::toNativeSeparators(
        storedFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    leLocation_->setText(folder_);

    modelFileEdit_->setReadOnly(true);
    // The folder changes through the dialog or setFolder, not by typing; the event filter lets a
    // double click here open the dialog.
    leLocation_->setReadOnly(true);
    leLocation_->installEventFilter(this);

    validation_ = new RegExpValidation(this);
    leName_->setValidator(validation_->validator(RegExpValidation::ExpressionText));

    validateFields();
    // Set by hand, because validateFields stops at an empty model name without marking it and the
    // field's textChanged has not fired yet.
    modelFileEdit_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
    registerField(QStringLiteral("saveHint"), saveHint_);
    // Registered as wizard fields so that other pages can read them; this one follows the answer
    // that validatePage got for the current file.
    registerField(QStringLiteral("mayWriteInPlace"), this, "mayWriteInPlace");
}

void WizardExportCsv::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(643, 300);
    auto* outer = new QGridLayout(this);

    auto* group = new QGroupBox(tr("Export block model to CSV"), this);
    group->setObjectName(QStringLiteral("groupInput"));
    auto* grid = new QGridLayout(group);

    auto* modelLabel = new QLabel(tr("Block model selected:"), group);
    modelLabel->setObjectName(QStringLiteral("modelFileLabel"));
    modelFileEdit_ = new QLineEdit(group);
    modelFileEdit_->setObjectName(QStringLiteral("modelFileEdit"));
    grid->addWidget(modelLabel, 0, 0);
    grid->addWidget(modelFileEdit_, 0, 1, 1, 2);

    auto* nameLabel = new QLabel(tr("CSV file name:"), group);
    nameLabel->setObjectName(QStringLiteral("label"));
    leName_ = new QLineEdit(group);
    leName_->setObjectName(QStringLiteral("le_name"));
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(leName_, 1, 1, 1, 2);

    auto* folderLabel = new QLabel(tr("File folder:"), group);
    folderLabel->setObjectName(QStringLiteral("label_2"));
    leLocation_ = new QLineEdit(group);
    leLocation_->setObjectName(QStringLiteral("le_location"));
    pushButton_ = new QPushButton(QStringLiteral("..."), group);
    pushButton_->setObjectName(QStringLiteral("pushButton"));
    pushButton_->setMaximumWidth(26);
    grid->addWidget(folderLabel, 2, 0);
    grid->addWidget(leLocation_, 2, 1);
    grid->addWidget(pushButton_, 2, 2);

    auto* hintLabel = new QLabel(tr("Header hint"), group);
    hintLabel->setObjectName(QStringLiteral("label_3"));
    saveHint_ = new QCheckBox(tr("Save prefix to preserve column types used during import"), group);
    saveHint_->setObjectName(QStringLiteral("saveHint"));
    saveHint_->setChecked(false);
    grid->addWidget(hintLabel, 3, 0);
    grid->addWidget(saveHint_, 3, 1, 1, 2);

    outer->addWidget(group, 0, 0);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);

    setTabOrder(modelFileEdit_, leName_);
    setTabOrder(leName_, leLocation_);
    setTabOrder(leLocation_, pushButton_);
}

QString WizardExportCsv::modelName() const
{
    return modelFileEdit_->text();
}

QString WizardExportCsv::fileName() const
{
    return leName_->text();
}

void WizardExportCsv::setModelName(const QString& name)
{
    // Comes before the file name, whose textChanged runs validateFields: with the model name still
    // empty, that check would stop at once.
    modelFileEdit_->setText(name);
    // The validator only filters typing: a name with other characters is shown, and
    // the field check marks it.
    leName_->setText(name);
}

// An empty path or one that is not an existing folder is ignored, and the earlier folder stays.
void WizardExportCsv::setFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return;
    folder_ = QDir::toNativeSeparators(info.absoluteFilePath());
    leLocation_->setText(folder_);
    validateFields();
}

bool WizardExportCsv::isComplete() const
{
    return complete_;
}

void WizardExportCsv::validateFields()
{
    complete_ = true;
    // Without a model name the other fields are neither checked nor marked.
    if (modelFileEdit_->text().isEmpty()) {
        complete_ = false;
        return;
    }

    if (nameAccepted(leName_)) {
        markValid(leName_);
    } else {
        markInvalid(leName_, kShortName);
        complete_ = false;
    }

    // Tests just the length, so "C:" passes with its two characters. Whether the folder exists
    // does not matter here, as validatePage creates it.
    if (leLocation_->text().size() >= 2) {
        markValid(leLocation_);
    } else {
        markInvalid(leLocation_, kShortFolder);
        complete_ = false;
    }
    emit completeChanged();
}

void WizardExportCsv::on_le_name_textChanged(const QString&)
{
    validateFields();
}

void WizardExportCsv::on_le_location_textChanged(const QString&)
{
    validateFields();
}

void WizardExportCsv::on_modelFileEdit_textChanged(const QString& text)
{
    if (text.isEmpty()) {
        modelFileEdit_->setStyleSheet(StaticValues::LINE_EDIT_ERROR_STYLE);
        return;
    }
    markValid(modelFileEdit_);
    leName_->setFocus();
}

void WizardExportCsv::on_pushButton_clicked()
{
    const QString start = folder_.isEmpty() ? storedFolder(QDir::currentPath()) : folder_;
    QFileDialog dialog(this, tr("Open folder"), start);
    dialog.setObjectName(QStringLiteral("openFolderDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString chosen = dialog.selectedFiles().first();
        // Keeps the path as the dialog gave it, as the start of the next dialog, while the field
        // shows it with native separators. A cancelled dialog changes neither.
        folder_ = chosen;
        leLocation_->setText(QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath()));
    }
    validateFields();
}

bool WizardExportCsv::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == leLocation_ && event->type() == QEvent::MouseButtonDblClick && leLocation_->isEnabled())
        on_pushButton_clicked();
    // The event is passed on, so the field still gets its double click once the dialog has closed.
    return QWizardPage::eventFilter(watched, event);
}

// True just for Yes; closing the box counts as declining. `inPlace` selects the stronger warning,
// for a file whose old content cannot be kept until the export is complete.
bool WizardExportCsv::confirmOverwrite(bool inPlace)
{
    if (!inPlace) {
        QMessageBox box(QMessageBox::Information, tr("These files already exist."),
                        tr("This CSV file already exists. Are you sure to overwrite it?"),
                        QMessageBox::Yes | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("confirmOverwrite"));
        box.button(QMessageBox::Yes)->setObjectName(QStringLiteral("confirmOverwriteYes"));
        box.button(QMessageBox::Cancel)->setObjectName(QStringLiteral("confirmOverwriteCancel"));
        // Emitted before exec(), which blocks until the user has answered.
        emit confirmedDialog();
        return box.exec() == QMessageBox::Yes;
    }
    // No file can be made beside it: the earlier file is gone as soon as the export starts.
    QMessageBox box(QMessageBox::Warning, tr("These files already exist."),
                    tr("This CSV file already exists and can only be overwritten where it stands, as no file can be "
                       "made beside it in its folder.\n\nIf the export is cancelled, fails or the program ends before "
                       "it is complete, the file will be left empty or cut short.\n\nOverwrite it all the same?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("confirmOverwriteInPlace"));
    // Enter must not destroy the earlier file by accident.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setObjectName(QStringLiteral("confirmOverwriteYes"));
    box.button(QMessageBox::No)->setObjectName(QStringLiteral("confirmOverwriteNo"));
    emit confirmedDialog();
    return box.exec() == QMessageBox::Yes;
}

bool WizardExportCsv::validatePage()
{
    if (!complete_)
        return false;
    // A typed ".csv", in any case, is the file's extension, not part of its name.
    QString name = leName_->text();
    // "model" becomes "model.csv" and "model.v2" becomes "model.v2.csv", while "model.CSV" stays
    // as typed.
    if (!name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name += QStringLiteral(".csv");
    const QString typed = leLocation_->text() + QDir::separator() + name;
    const QFileInfo file(typed);
    const QString folder = file.absolutePath();
    // The folder is stored and created before the overwrite question, so both remain even if the
    // user then declines.
    StaticValues::settings->setValue(StaticValues::DEFAULT_DIR, folder);
    QDir().mkpath(folder);
    qDebug() << "Createdir: " << folder;
    emit updateDefaultDir();

    const QString path = file.absoluteFilePath();
    // Reset on each pass, so that consent given for an earlier file does not carry over to a new
    // name.
    mayWriteInPlace_ = false;
    if (file.exists()) {
        bool inPlace = true;  // in doubt, the planner hears the worst
        try {
            inPlace = oldb::csvExportWritesInPlace(WizardExportRun::libraryPath(path));
        } catch (...) {
        }
        if (!confirmOverwrite(inPlace)) {
            // Declining empties the name and keeps the wizard on this page, with the earlier
            // csvPath_ unchanged and no path sent.
            leName_->clear();
            validateFields();
            return false;
        }
        mayWriteInPlace_ = inPlace;
    }
    csvPath_ = path;
    emit sendCsvFullFileName(path);
    // The wizard validates a page before it leaves it, so this still applies to the coming step:
    // after it, Back cannot return here and change a path that was already sent. A declined
    // overwrite returns before this point.
    setCommitPage(true);
    return complete_;
}
