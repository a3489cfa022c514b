#pragma once
// Page 0 of the block-model export: the CSV file's name and folder.

#include <QString>
#include <QWizardPage>

class QCheckBox;
class QLineEdit;
class QPushButton;
class RegExpValidation;

/// Proposes the model's name as the file name and the last export folder, checks both
/// as they are edited and, on Next, prepares the folder and asks before an existing
/// file is overwritten.
class WizardExportCsv : public QWizardPage {
    Q_OBJECT
    /// The planner agreed that the file be overwritten where it stands (the field
    /// "mayWriteInPlace" of the run page).
    Q_PROPERTY(bool mayWriteInPlace READ mayWriteInPlace)
public:
    explicit WizardExportCsv(QWidget* parent = nullptr);

    void setModelName(const QString& name);
    /// Ignored for a folder that does not exist.
    void setFolder(const QString& path);

    bool isComplete() const override;
    bool validatePage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString modelName() const;
    QString folder() const { return folder_; }
    /// The name typed for the CSV file, without the suffix.
    QString fileName() const;
    /// The absolute path decided by the last accepted Next.
    QString csvPath() const { return csvPath_; }
    bool mayWriteInPlace() const { return mayWriteInPlace_; }

public slots:
    void on_pushButton_clicked();
    void on_le_name_textChanged(const QString& text);
    void on_le_location_textChanged(const QString& text);
    void on_modelFileEdit_textChanged(const QString& text);

signals:
    void sendCsvFullFileName(QString path);
    void updateDefaultDir();
    void confirmedDialog();

private:
    void buildForm();
    void validateFields();
    bool confirmOverwrite(bool inPlace);

    QLineEdit* modelFileEdit_ = nullptr;
    QLineEdit* leName_ = nullptr;
    QLineEdit* leLocation_ = nullptr;
    QPushButton* pushButton_ = nullptr;
    QCheckBox* saveHint_ = nullptr;
    RegExpValidation* validation_ = nullptr;

    bool complete_ = false;
    QString csvPath_;
    bool mayWriteInPlace_ = false;
    QString folder_;
};
