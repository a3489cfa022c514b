#pragma once
// The dialog in which the user chooses scenarios of the open project and the file to
// write them into. It writes nothing: the caller exports the selection to the path and
// then shows showExportResult.

#include "oldb/Types.h"
#include "project/ScenarioSelectionDialog.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace oldb {
class IProject;
}
namespace Ui {
class DialogExportData;
}

/// Created on the caller's stack and run with exec(); the results are read once it
/// returned QDialog::Accepted. A path typed or chosen that names an existing file is
/// confirmed before the dialog accepts (relative paths are taken from the project's
/// folder, where the file dialog starts). GUI thread only; no exception leaves a slot.
class DialogExportData : public ScenarioSelectionDialog {
    Q_OBJECT
public:
    /// `preselection`: tree id to the scenario ids that start checked (copied); with at
    /// least one tree the dialog opens showing only those.
    DialogExportData(std::shared_ptr<oldb::IProject> project, const QMap<oldb::Id, QList<oldb::Id>>& preselection,
                     bool exportScenariosWithResults, bool exportModelData, QWidget* parent = nullptr);
    ~DialogExportData() override;

    /// The trimmed path as typed or chosen, with ".h5" appended unless it ends so in any
    /// case; empty before the user accepted.
    QString exportPath() const { return exportPath_; }
    /// The absolute file exportPath stands for (a relative path is taken from the
    /// project's folder), the one the dialog asked about; the caller writes this file.
    /// Empty before the user accepted.
    QString exportFile() const { return exportPath_.isEmpty() ? QString() : targetFile(exportPath_); }
    bool exportScenariosWithResults() const { return withResults_; }
    bool exportModelData() const { return modelData_; }

    /// "Export Successful" with an "Open Folder" button, or "Export Failed".
    static void showExportResult(QWidget* parent, bool ok, const QString& path);

public slots:
    void onBrowseClicked();
    void onAccept();
    void validateForm() override;

private:
    /// The file a path stands for: relative paths from the project's folder.
    QString targetFile(const QString& path) const;
    /// False when the target exists, was not confirmed in the file dialog, and the user
    /// declines to replace it.
    bool confirmOverwrite(const QString& path);

    Ui::DialogExportData* ui_;
    std::shared_ptr<oldb::IProject> project_;
    QMap<oldb::Id, QList<oldb::Id>> preselection_;
    QString exportPath_;
    bool withResults_;
    bool modelData_;
    /// The existing file last chosen in the file dialog, which asked about it already.
    QString confirmedFile_;
};
