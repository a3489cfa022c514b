#pragma once
// The in-memory state of the one open project: its access object, one model object per
// block model, the registry of opened scenarios, the run queue, and the operations that
// change the project's trees and scenarios.

#include "data/ScenarioData.h"
#include "oldb/oldb.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ModelFileWrapper;
class QueueManager;
class oldbWrapper;

/// Lives on the GUI thread; its lifetime is that of the shared pointers that hold it.
/// Warnings of every operation reach the pages as `showWarning`.
class ProjectData : public QObject {
    Q_OBJECT
public:
    ProjectData(QObject* parent, const QString& path, std::shared_ptr<oldb::IProject> openProject = nullptr);
    ~ProjectData() override;

    // ---- project, files and saving
    void setPath(const QString& path);
    QString getPath() const;
    QString getName() const;
    QSharedPointer<oldbWrapper> getDatabase() const;
    bool isOpen() const;
    bool openProject();
    bool loadProject(const QString& path);
    /// Stops the queue, cancels and waits for running scenarios, and releases the project.
    void closeProject();
    /// Whether the project can be worked on in place: its folder can be written (probe file
    /// "~" + base name) and its file opened for writing.
    bool acquireLock();
    bool saveIfModified();
    bool saveProject();
    /// `refusal` as in oldbWrapper::importPartialProject.
    bool importPartialProject(std::shared_ptr<oldb::IProject> source, const oldb::Selection& selection,
                              QString* refusal = nullptr);

    // ---- models
    /// A set id: that model or null. 0 or all ones: the model with the smallest id,
    /// which becomes current (the project is opened when needed).
    QSharedPointer<ModelFileWrapper> getModel(int modelId);
    QString getModelName(int modelId);
    int currentModelId() const;
    void setCurrentModelId(int modelId);

    // ---- trees
    oldb::Id createTree(const QString& name);
    /// Renames the first tree of that name; prefer the id form, names need not be unique.
    void renameTree(const QString& currentName, const QString& newName);
    /// Renames that tree and pushes it; false, with the warning "Error rename tree", for
    /// an unset or unknown id, a blank name or a failed write. The caller saves.
    bool renameTree(oldb::Id treeId, const QString& newName);
    void eraseTree(oldb::Id treeId);
    bool moveTree(int from, int to);
    QList<oldb::Id> getTreeIds() const;
    QStringList getTreeNames() const;
    QString getTreeName(oldb::Id treeId) const;
    oldb::Id findTreeByName(const QString& name) const;
    oldb::Id findTreeOfScenario(oldb::Id scenarioId) const;
    int64_t getTreeSortOrder(oldb::Id treeId) const;
    int64_t getTreeSortColumn(oldb::Id treeId) const;
    void updateTreeSort(oldb::Id treeId, int64_t column, int64_t sortOrder);

    // ---- scenarios
    SharedScenario getScenario(oldb::Id treeId, oldb::Id scenarioId);
    /// The first scenario of that exact name in tree order; names are unique across trees.
    SharedScenario findScenarioByName(const QString& name);
    QStringList getScenarioNames() const;
    QList<oldb::Id> getScenarioIds(oldb::Id treeId) const;
    bool saveScenario(oldb::Id treeId, oldb::Id scenarioId);
    void setCurrentScenario(oldb::Id treeId, oldb::Id scenarioId);
    oldb::Id currentScenarioId() const;
    oldb::Id currentTreeId() const;
    SharedScenario createScenario(oldb::Id treeId, const QString& name);
    SharedScenario copyScenario(oldb::Id scenarioId, oldb::Id sourceTreeId, const QString& name,
                                oldb::Id destinationTreeId, bool copyResult, bool forEditing);
    /// All or nothing: the copy is erased again when the source cannot be removed.
    oldb::Id moveScenario(oldb::Id scenarioId, oldb::Id sourceTreeId, oldb::Id destinationTreeId, bool copyResult);
    void removeScenario(oldb::Id scenarioId, oldb::Id treeId);

    // ---- destinations
    /// Erases the project's destination when no scenario holds it and saves the project;
    /// false, with nothing changed, for one still held, an unknown id or a failed write
    /// (that one with the warning "Error remove destination").
    bool removeUnusedDestination(oldb::Id destinationId);

    // ---- run queue
    QSharedPointer<QueueManager> queueManager();
    int queueCount() const;
    int completedCount() const;
    bool isRunning() const;
    int queuePosition(oldb::Id treeId, oldb::Id scenarioId) const;
    int queuePriority(int index) const;
    SharedScenario queuedScenarioAt(int index) const;
    void removeFromQueue(int index);
    /// Waiting or running in the queue; finished, failed and cancelled entries lock nothing.
    bool isScenarioQueuedOrRunning(oldb::Id treeId, oldb::Id scenarioId);

public slots:
    void enqueue();
    void completedWithSucess(oldb::Id treeId, oldb::Id scenarioId);
    void removeCompleted();
    void modelUpdated();
    void runSBC(oldb::Id treeId, oldb::Id scenarioId);
    void runPushbacks();
    void setProgressBar(double value);
    void setInfoProgress(const QString& info);
    void forwardWarning(const QString& title, const QString& msg);
    void runScenariosFromBatch(const QList<oldb::Id>& scnList, oldb::Id treeId);

signals:
    /// Before an open project is closed, while its scenarios can still be saved.
    void aboutToClose();
    void projectUpdated();
    void scenarioUpdated(oldb::Id scnId);
    void scenarioRemoved(oldb::Id treeId, oldb::Id scnId);
    void kavrikAdded();
    void showWarning(QString title, QString msg);
    void forwardEnqueue();
    void forwardDequeue();
    void scenarioCompleted(oldb::Id treeId, oldb::Id scnId);
    void viewerItem(QString item);
    void openActiveScenario();
    void isRunning(bool running);
    void updatedModel();
    void insertTree(oldb::Id treeId);
    void sendProgressBar(double value);
    void sendInfoProgress(QString info);
    /// A model operation whose texts came as `sendInfoProgress` ended (a field's creation,
    /// a read of a 3-D object); GUI thread.
    void sendInfoFinish();
    void sendProgressStart();
    void sendProgressFinish();

private:
    QSharedPointer<oldbWrapper> makeDatabase(bool openNow);
    bool loadModels();
    /// Makes the model wrappers when there are none yet and ends the progress; false,
    /// with the project error, for a project without models.
    bool finishWithModels();
    void createModelWrappers(const std::vector<oldb::Id>& ids);
    SharedScenario newScenarioState(oldb::Id treeId, oldb::Id scenarioId);
    void releaseScenario(const SharedScenario& state);
    std::shared_ptr<oldb::ITree> tree(oldb::Id treeId) const;
    /// The tree's information; none for an unset id, an unknown tree or a failed read.
    std::optional<oldb::TreeInfo> treeInfo(oldb::Id treeId) const;

    QString path_;
    QString name_;
    QSharedPointer<oldbWrapper> database_;
    bool writeAccess_ = false;
    oldb::Id currentTreeId_ = 0;
    oldb::Id currentScenarioId_ = 0;
    int currentModelId_ = 0;
    bool modified_ = false;
    bool cancel_ = false;
    QMap<int, QSharedPointer<ModelFileWrapper>> models_;
    QSharedPointer<QueueManager> queueManager_;
    double lastProgress_ = 0.0;
    QMap<oldb::Id, QMap<oldb::Id, SharedScenario>> scenarios_;
};

using SharedProject = QSharedPointer<ProjectData>;
Q_DECLARE_METATYPE(SharedProject)

/// Registers the data layer's types for queued signals ("oldb::Id", SharedScenario, ...).
void registerDataMetaTypes();
