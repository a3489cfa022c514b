#pragma once
// The access object of the one open project: the only owner of the database's
// IProject in the desktop program, one operation per database operation it needs.

#include "data/FailureText.h"
#include "data/ProgressHelper.h"
#include "oldb/oldb.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// Failures are never thrown to the caller (except where noted): mutating operations
/// emit `warning` (title, text) and return 0, false or an empty result; queries write
/// the title and text to the debug output and return an empty result.
/// Lives on the GUI thread; the callbacks may run on any thread.
class oldbWrapper : public QObject, public ProgressHelper<std::shared_ptr<oldb::IProject>> {
    Q_OBJECT
public:
    /// A map from tree id to the chosen scenario ids of that tree.
    using Selection = oldb::Selection;

    /// `cancelFlag` belongs to the project state; the abort poll reads it under `mutex`.
    oldbWrapper(QObject* parent, const QString& path, bool* cancelFlag, bool openNow);
    ~oldbWrapper() override;

    // ---- project
    /// Opens ".h5" paths (creating a missing file) and a legacy ".kvprj" through the
    /// ".h5" of the same base name beside it (never created).
    bool openProject();
    bool createProject(const QString& path, const QString& name);
    /// Reuses the open project when the path names the same file.
    bool readProject(const QString& path);
    QString readProjectName(const QString& path);
    void setProject(std::shared_ptr<oldb::IProject> project);
    QString getProjectPath() const;
    QString getName();
    void updateProject();
    bool exportPartialProject(const QString& filePath, const Selection& selection);
    /// False when nothing or not all was imported. A refusal (a selected scenario does not
    /// fit this project; nothing was written) goes to `refusal` when one is given, in place
    /// of the warning.
    bool importPartialProject(std::shared_ptr<oldb::IProject> source, const Selection& selection,
                              QString* refusal = nullptr);

    // ---- trees and scenarios
    std::vector<oldb::Id> getTrees();
    bool hasTree(oldb::Id treeId);
    std::shared_ptr<oldb::ITree> getTree(oldb::Id treeId);
    oldb::Id createTree(const QString& name);
    void eraseTree(oldb::Id treeId);
    bool hasScenario(oldb::Id treeId, oldb::Id scenarioId);
    oldb::Id createScenario(const QString& name, oldb::Id treeId);
    oldb::Id copyScenario(oldb::Id scenarioId, oldb::Id treeId, oldb::Id targetTreeId, bool copyResult);
    void eraseScenario(oldb::Id scenarioId, oldb::Id treeId);
    /// Imports a legacy scenario file into the project's first tree.
    oldb::Id readOldScenario(const QString& filePath);
    /// The scenario imported from that legacy file (by its canonical path); both ids 0
    /// when none.
    oldb::ScenarioKey findOldScenario(const QString& filePath);

    // ---- models and destinations
    std::vector<oldb::Id> getModels();
    bool hasModel(oldb::Id modelId);
    std::shared_ptr<oldb::IModel> getModel(oldb::Id modelId);
    void updateModel(oldb::Id modelId);
    bool eraseVariable(oldb::Id modelId, oldb::Id variableId);
    bool eraseSurface(oldb::Id modelId, oldb::Id surfaceId);
    /// 0 process, 1 dump, 2 every destination.
    std::vector<oldb::Id> getDestinations(int type);
    bool hasDestination(oldb::Id destinationId);
    std::shared_ptr<oldb::IDestination> getDestination(oldb::Id destinationId);
    oldb::Id createDestination(const QString& name, oldb::DestinationType type);

    // ---- results
    /// Throws after logging: every caller decides what a failed check means.
    bool hasResult(oldb::Id treeId, oldb::Id scenarioId);
    bool readResult(oldb::Id treeId, oldb::Id scenarioId);
    bool eraseResult(oldb::Id treeId, oldb::Id scenarioId);
    bool exportResult(oldb::Id treeId, oldb::Id scenarioId);
    /// The folder the scenario's report is written to; empty for an unknown scenario.
    QString makeResultPath(oldb::Id treeId, oldb::Id scenarioId);
    /// Makes the missing folders of `folder`, a result folder of this project
    /// (makeResultPath); none shows anybody more than the project file does. The folders
    /// made go to `made`, deepest first. False, with the reason logged, when it cannot.
    bool makeResultFolder(const QString& folder, QStringList& made);

    // ---- no wrapper needed
    /// Throws after logging (the failure ends in the caller's job).
    static std::vector<std::shared_ptr<oldb::IVariable>> parseCsv(const QString& path,
                                                                  oldb::ProgressCallbacks* callbacks);
    /// Case-insensitive by name; throws when a name cannot be read.
    static std::vector<oldb::Id> sortScenarioIdsByName(std::vector<oldb::Id> ids,
                                                       std::shared_ptr<oldb::ITree> tree);
    static std::vector<oldb::Id> sortSurfaceIdsByName(std::vector<oldb::Id> ids,
                                                      std::shared_ptr<oldb::IModel> model);

    /// The warning path of reads that feed item models and slots (model wrapper,
    /// density and slope defaults): logged every time, shown once until another
    /// failure is reported, so a table of failing cells raises one message box.
    void reportReadFailure(const QString& title, const QString& text);

    /// Writes the project state's cancel flag under the lock the abort poll takes.
    void setCancelRequested(bool cancel);

    /// The open project; null until an opening operation succeeded. Users call
    /// interface operations of the project directly through it.
    std::shared_ptr<oldb::IProject> project;

signals:
    void warning(QString title, QString text);
    void sendProgress(double value);
    void sendInfo(QString text);
    /// Objects were erased from the database.
    void updateDataBase();

private:
    static void onProgress(void* context, double value);
    static void onInfo(void* context, const std::string& text);
    static bool isAborted(void* context);
    /// An erase of a field or surface: announced when done, warned when it fails.
    bool eraseModelObject(const std::function<bool()>& erase);
    /// The open project; throws when none is, so that a call after a failed open takes
    /// the failure path of its operation instead of following a null pointer.
    oldb::IProject& opened() const;

    QString path_;
    bool* cancelFlag_;
    QMutex mutex_;
    failure::RepeatFilter readFailures_;
};
