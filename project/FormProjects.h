#pragma once
// The project page of the backstage: the recent projects on the left, the model of the
// selected project on the right. A click loads a listed project, a double click hands
// it to the main window.

#include "common/LeavePermit.h"
#include "data/ProjectData.h"
#include "platform/RibbonBackstagePage.h"
#include "project/HeaderProxyStyle.h"

#include <QFuture>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class AbstractRecentsProjects;
class EditModelDelegate;
class EditModelTable;
class MainWindowDisabler;
class QKeyEvent;

namespace Ui {
class PageModel;
}

/// Reaches the main window only through its signals. Everything runs on the GUI thread
/// but the wait for a double click, which runs on the global thread pool.
class FormProjects : public Qtitan::RibbonBackstagePage {
    Q_OBJECT
public:
    explicit FormProjects(QWidget* parent = nullptr);
    ~FormProjects() override;

    /// Selects a listed path and loads it; false when it is not listed.
    bool selectProjectPath(const QString& path);
    /// Loads the current project and shows its model.
    void loadSelectedProject();
    /// Lists the file, selects and loads it, and opens it when asked.
    bool openProjectFile(const QString& path, bool open);
    bool openProjectFile(const QString& path, bool open, std::shared_ptr<oldb::IProject> project);
    /// Clears the model panel; with all the whole page, else the named project.
    void resetProjectPanel(bool all, const QString& path);
    /// Whether the current project was handed to the main window.
    bool isProjectOpen() const { return projectOpen_; }
    /// Asked before the page lets go of the project handed to the main window: `kept` is
    /// the path of the project the page keeps or goes to (empty: none). A refused permit
    /// keeps everything as it is; a granted one is held until the leave is done. None set:
    /// every leave is granted.
    using LeaveCheck = std::function<LeavePermit(const QString& kept)>;
    void setLeaveCheck(LeaveCheck check) { leaveCheck_ = std::move(check); }

    // ---- model panel
    /// Fills the panel from the current project; true when a model was shown.
    bool loadModelFile();

    // ---- read-only projects and scenario files
    /// Offers a copy of a project whose folder takes no new file; the copy's index,
    /// current and loaded, or an invalid index when no copy was made.
    QModelIndex relocateReadOnlyProject(const QString& path);
    /// Copies a folder recursively; the source paths that failed (the source alone when
    /// nothing could start). Never overwrites; symbolic links are not followed; a target
    /// inside the source is refused.
    static QStringList copyFolderFiles(const QString& source, const QString& target);
    /// Hears of a copy's files: each before it is copied (copied 0), and a large one again
    /// between its pieces with the bytes copied so far; false stops the copy.
    using CopyProgress = std::function<bool(const QString& file, qint64 copied)>;
    /// The same, telling `onProgress` as it goes; a stop leaves the files copied whole and
    /// no part of the one under way, and adds an empty path to the result. `made`, when
    /// given, receives every folder and file that the copy created, in order.
    static QStringList copyFolderFiles(const QString& source, const QString& target, const CopyProgress& onProgress,
                                       QStringList* made = nullptr);
    /// Lets a test hold a read-only project's copy in progress: the probe runs on the
    /// copying thread at each of the copy's steps, with the bytes of the file copied so
    /// far and the copy's stop flag.
    static void setCopyProbe(std::function<void(qint64 copied, const std::atomic<bool>& stop)> probe);
    /// Lists, loads and opens the project of a legacy scenario file and makes the
    /// scenario current, importing the file the first time; true when it was opened.
    bool openFromPath(const QString& path);
    /// The project file in the parent of the scenario file's folder; empty when none.
    static QString findProjectOfScenarioFile(const QString& path);
    bool openScenarioInProject(unsigned treeId, unsigned scenarioId, const QString& projectPath);

    // ---- list commands
    /// Converts a legacy project and opens the result.
    void convertKvPrjToH5(const QString& path);

    AbstractRecentsProjects* recentsModel() const { return recents_; }
    /// The fields table of the model panel; null while no model is shown.
    EditModelTable* metadataModel() const;
    /// The absolute path of the page's current project; empty when none.
    QString currentPath() const { return currentPath_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void on_recentsViewers_clicked(const QModelIndex& index);
    void on_recentsViewers_doubleClicked(const QModelIndex& index);
    /// Loads the list's current row while a click is pending.
    void itemProjectClickedEvent();
    void onRecentsClicked(const QModelIndex& index);
    void on_recentsViewers_customContextMenuRequested(const QPoint& position);
    void openCurrentProject();
    /// "Open project" of the list's menu: loads the current row and opens it.
    void openRowProject();
    void openItemFolder();
    void removeProject();
    void deleteItemFilesTypeProject();
    void callShareProject();
    bool callImportScenario();
    void callImportCsv();
    void callNewProject();
    void setProgressStart();
    void setProgressFinish();
    /// A fraction from 0 to 1.
    void setProgressBar(double fraction);
    void setInfoBar(const QString& text);
    /// The tab's own caption, tool tip and bar again, once an operation's texts are over.
    void showPanelCaption();
    void checkRunningScenario();
    void warningDialog(const QString& title, const QString& text);

    // ---- model panel
    void reloadModelFile();
    void on_editModel_clicked();
    void on_tabModel_tabBarClicked(int index);
    void on_tv_metadata_customContextMenuRequested(const QPoint& position);
    void updateVariableResults(bool checked);

signals:
    void sendProject(SharedProject project);
    void showDecisionTree();
    void editModelSended();
    void openActiveScenario();
    void clearExternalData();
    void reloadTabBackStage();
    void importCsv();
    void openScenario();
    void callLoadScenario();
    /// From a pool thread: a single click outlived the double-click interval.
    void itemProjectClicked();

protected:
    /// Waits the double-click interval on a pool thread, then reports the click unless
    /// a double click came.
    void waitForDoubleClick();
    /// The double-click path after the flags are set.
    void openIndex(const QModelIndex& index);
    /// The double-click path once the row's project may be worked on in place.
    void openLoaded(const QModelIndex& index, const QString& path, const SharedProject& project);
    /// Makes the row current and loads it at once.
    void loadRowNow(const QModelIndex& index);
    /// The leave check's answer for going to `kept`.
    LeavePermit mayLetGoFor(const QString& kept) const;
    /// The current project's row made the list's current row again, after a leave the
    /// planner declined: the list shows the project they stayed with.
    void showCurrentRow();
    /// Enter opens the list's current row, Shift+F10 and the Menu key open its menu;
    /// true when the key was one of these.
    bool listKeyPressed(const QKeyEvent* key);
    /// The list's menu where its current row stands, as a right click on the row opens it.
    void openMenuAtCurrentRow();
    void connectCurrentProject(const SharedProject& project);
    void disconnectCurrentProject();
    SharedProject currentProject() const;
    /// The project of a listed row that may be loaded in place, and the row's path;
    /// null for a legacy file and for a project whose folder takes no new file.
    SharedProject usableProjectAt(const QModelIndex& index, QString* path) const;
    /// The list's current row: its path and project; false when there is none.
    bool currentRow(QString* path, SharedProject* project) const;
    /// Makes the current row the loaded project (export, import, open); its open
    /// project, or null when it could not be loaded.
    SharedProject prepareCurrentRow();
    /// The legacy row's project, given a database object again when a closing took it.
    SharedProject legacyProject(const QString& path);
    void setPanelExpanded(bool expanded);
    /// Shows and keeps what the tab says when no operation reports; a full bar or an empty one.
    void setPanelCaption(const QString& caption, const QString& toolTip, bool fullBar);
    void keepFieldsTableReadable();
    void fitThreeFieldRows();

    std::unique_ptr<Ui::PageModel> ui_;
    QString currentPath_;
    bool busy_ = false;
    bool removing_ = false;
    bool clickPending_ = true;
    std::atomic<bool> doubleClicked_{false};
    bool projectOpen_ = false;
    QMetaObject::Connection connections_[7];
    QPointer<EditModelTable> metadataModel_;
    QPointer<EditModelDelegate> metadataDelegate_;
    HeaderProxyStyle headerStyle_;
    AbstractRecentsProjects* recents_ = nullptr;
    std::unique_ptr<MainWindowDisabler> disabler_;
    LeaveCheck leaveCheck_;
    /// The waits for a double click still running; the page outlives them.
    QList<QFuture<void>> waits_;
    bool loadingModel_ = false;
    /// Nesting of the loads of one click; only its first warning is shown.
    int loadDepth_ = 0;
    bool warnedInLoad_ = false;
    QString panelCaption_ = QStringLiteral("Model Name");
    QString panelToolTip_ = QStringLiteral("Select project to list models");
    bool panelBarFull_ = false;
};
