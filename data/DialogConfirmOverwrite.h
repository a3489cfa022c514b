#pragma once
// Lists what earlier runs left on disk and in the project file before it is overwritten
// or removed, and deletes it once the user agrees.

#include "oldb/Types.h"

#include <QDialog>
#include <QFileInfo>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTextEdit;
class oldbWrapper;

/// Modes: 0 a scenario's result before a new run (erases the result), 1 a scenario
/// (erases the scenario), 2 one file about to be overwritten, 3 a project (its file, its
/// result folders and a legacy project's files of the same base name).
///
/// Everything listed on disk comes from the database's result-folder rule or from the
/// given path, and lies inside the project's folder; log files are never listed. The
/// result of the modal run: accepted when everything was deleted (or nothing was
/// listed), rejected when the user cancelled or a deletion in the database or on disk
/// failed. GUI thread only; no exception leaves the dialog.
class DialogConfirmOverwrite : public QDialog {
    Q_OBJECT
public:
    /// Modes 0 and 1 need the database and both ids, modes 2 and 3 a path; for an empty
    /// path the database's project file is taken. Lists at once.
    DialogConfirmOverwrite(QWidget* parent, int mode, QSharedPointer<oldbWrapper> database, oldb::Id treeId,
                           oldb::Id scenarioId, const QString& path);

    /// Whether the dialog is worth showing.
    bool hasItemsToDelete();
    /// Off: "Yes" only records the user's consent (accepted) and deletes nothing, for a
    /// caller that replaces the files itself once its new work is complete. On by default.
    void setDeleteOnAccept(bool on) { deleteOnAccept_ = on; }
    /// Runs once, right before anything is deleted: for a caller that holds open what is
    /// about to go and lets go of it only once the user has agreed.
    void setBeforeDeleting(std::function<void()> step) { beforeDeleting_ = std::move(step); }
    /// Absolute paths, and "[.h5] " followed by the name of an object of the project file.
    const QStringList& listedItems() const { return items_; }

public slots:
    /// Deletes what is listed: the database part first, then the files, then the
    /// folders left empty.
    void accept() override;
    /// "Only .h5": deletes the project file alone.
    void clickedButton(QAbstractButton* button);

private:
    void setupUI();
    void setupConnections();
    void populateFileList();
    QStringList listScenarioResultItems();
    QStringList listScenarioItems();
    QStringList listProjectItems();
    QStringList listProjectResultFolders(const QString& projectFile);
    QStringList listLegacyProjectFiles(const QString& projectFile);
    /// The scenario's result folder with its report files; empty while another
    /// scenario's result shares the folder.
    QStringList ownResultFolderItems();
    QStringList keepInsideProjectFolder(const QStringList& items) const;

    void runBeforeDeleting();
    bool removeFromDatabase();
    bool deleteFiles(const QStringList& files);
    bool removeDirectories(const QStringList& folders);

    QTextEdit* listView_ = nullptr;
    QLabel* headerLabel_ = nullptr;
    QLabel* listLabel_ = nullptr;
    QPushButton* onlyH5Button_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
    QStringList items_;
    QString path_;
    oldb::Id treeId_ = 0;
    oldb::Id scenarioId_ = 0;
    QSharedPointer<oldbWrapper> database_;
    QFileInfo fileInfo_;
    int mode_ = 0;
    bool deleteOnAccept_ = true;
    std::function<void()> beforeDeleting_;
    /// Mode 3: the ".h5" of the project (a legacy path names the one beside it).
    QString projectFile_;
};
