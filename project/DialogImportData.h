#pragma once
// The dialog in which the user opens another project file and chooses which of its
// scenarios to copy into the open project. It copies nothing: the caller imports the
// selection from the source project and then shows showImportResult.

#include "project/ScenarioSelectionDialog.h"

#include <QString>

#include <memory>

namespace oldb {
class IProject;
}
namespace Ui {
class DialogImportData;
}

/// Created on the caller's stack and run with exec(); the results are read once it
/// returned QDialog::Accepted. A failed load keeps the project loaded before. GUI
/// thread only; no exception leaves a slot.
class DialogImportData : public ScenarioSelectionDialog {
    Q_OBJECT
public:
    /// The target project only gives the file dialog its start folder.
    explicit DialogImportData(std::shared_ptr<oldb::IProject> targetProject, QWidget* parent = nullptr);
    ~DialogImportData() override;

    /// The project last loaded, kept open while a holder keeps it; empty before a load.
    std::shared_ptr<oldb::IProject> sourceProject() const { return source_; }

    /// "Import Successful" or "Import Failed"; with a refusal (the import wrote nothing)
    /// the failure box says what was refused instead of warning of an inconsistent project.
    static void showImportResult(QWidget* parent, bool ok, const QString& refusal = QString());

public slots:
    void onBrowseClicked();
    void onAccept();
    void validateForm() override;

private:
    void setStatus(const QString& text, const QString& styleSheet);
    /// Opens the file; empty after the error box when it cannot be read.
    std::shared_ptr<oldb::IProject> load(const QString& path);

    Ui::DialogImportData* ui_;
    std::shared_ptr<oldb::IProject> target_;
    std::shared_ptr<oldb::IProject> source_;
    QString sourcePath_;
};
