#pragma once
// The dialog in which the user opens another project file and chooses which of its
// scenarios to copy into the open project. It copies nothing: the caller imports the
// selection from the source project and then shows showImportResult.

#include "oldb/Types.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace oldb {
class IProject;
}
namespace Ui {
class DialogImportData;
}
class QTreeWidgetItem;

/// Created on the caller's stack and run with exec(); the results are read once it
/// returned QDialog::Accepted. A failed load keeps the project loaded before. GUI
/// thread only; no exception leaves a slot.
class DialogImportData : public QDialog {
    Q_OBJECT
public:
    /// The target project only gives the file dialog its start folder.
    explicit DialogImportData(std::shared_ptr<oldb::IProject> targetProject, QWidget* parent = nullptr);
    ~DialogImportData() override;

    /// The project last loaded, kept open while a holder keeps it; empty before a load.
    std::shared_ptr<oldb::IProject> sourceProject() const { return source_; }
    /// Tree id to the checked scenario ids of the source project.
    oldb::Selection selection() const;

    /// "Import Successful" or "Import Failed".
    static void showImportResult(QWidget* parent, bool ok);

public slots:
    void onBrowseClicked();
    void onSelectAllClicked();
    void onDeselectAllClicked();
    void onInvertSelectionClicked();
    void onFilterTextChanged(const QString& text);
    void onShowOnlySelectedChanged(int state);
    void onTreeItemChanged(QTreeWidgetItem* item, int column);
    void onAccept();
    void validateForm();
    void updateCounters();
    void expandAllTrees();
    void collapseAllTrees();

private:
    void applyFilter();
    void setStatus(const QString& text, const QString& styleSheet);
    /// Opens the file; empty after the error box when it cannot be read.
    std::shared_ptr<oldb::IProject> load(const QString& path);

    Ui::DialogImportData* ui_;
    std::shared_ptr<oldb::IProject> target_;
    std::shared_ptr<oldb::IProject> source_;
    QString sourcePath_;
};
