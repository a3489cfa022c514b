#pragma once
// Page 0 of the new-project wizard: the CSV block model, the model and project names and
// the project folder.

#include <QString>
#include <QStringList>
#include <QWizardPage>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RegExpValidation;

/// Checks the CSV's first line, proposes the names and folder from the file, checks
/// the names as they are edited and, on Next, prepares the project folder. An existing
/// project file is never deleted here: the user's consent to replace it is recorded
/// (`overwriteConfirmed`) and the file is replaced only once the new project is complete.
class WizardNewProject : public QWizardPage {
    Q_OBJECT
public:
    explicit WizardNewProject(QWidget* parent = nullptr);

    bool isComplete() const override;
    bool validatePage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The adopted CSV file (absolute, native separators); empty while none passed the check.
    QString csvPath() const { return csvPath_; }
    /// The project file the page prepared: folder + name + ".h5".
    QString projectFilePath() const;
    /// True when the user agreed to replace the existing project file of the last Next.
    bool overwriteConfirmed() const { return overwriteConfirmed_; }
    /// The folders the last Next made for the project, deepest first.
    QStringList createdFolders() const { return createdFolders_; }
    /// The folder that keeps `folder` from being made or written: itself, or the nearest
    /// existing folder above it, when that is not writable; empty when it can be.
    static QString unwritableFolder(const QString& folder);

public slots:
    void setCsvPath(const QString& path);
    void on_csvFileEdit_textChanged(const QString& text);
    void on_modelName_textChanged(const QString& text);
    void on_projectName_textChanged(const QString& name);
    void on_projectFolder_textChanged(const QString& text);
    void on_openCsv_clicked();
    void on_openProjectFolder_clicked();

signals:
    void sendCsvPath(QString path);
    void createProject();
    void updateDefaultDir();
    void confirmedDialog();

private:
    void buildForm();
    /// Why the chosen CSV cannot be used; empty when its header line will do.
    QString checkCsvFile() const;
    void showFolderProblem(const QString& text);
    void validateFields();
    bool confirmOverwrite(const QString& targetFile);
    QString startFolder() const;
    /// The file dialogs' geometry: the wizard window's, narrower and lower, centred.
    QRect dialogGeometry() const;

    QLineEdit* csvFileEdit_ = nullptr;
    QPushButton* openCsv_ = nullptr;
    QLabel* warningLabel_ = nullptr;
    QGroupBox* modelGroup_ = nullptr;
    QLineEdit* modelName_ = nullptr;
    QGroupBox* projectGroup_ = nullptr;
    QLineEdit* projectName_ = nullptr;
    QLineEdit* projectFolder_ = nullptr;
    QPushButton* openProjectFolder_ = nullptr;
    RegExpValidation* validation_ = nullptr;

    bool complete_ = false;
    bool overwriteConfirmed_ = false;
    QString csvPath_;
    QStringList createdFolders_;
};
