#pragma once
// The edit lock of scenarios that are queued, running or have results: the tests that
// table models, delegates and forms ask before they write, and the guard each scenario
// form installs over itself, which swallows an edit of a locked scenario and offers to
// duplicate it or to remove its results.

#include "data/ScenarioData.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtPlugin>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QWidget;

/// Where the user was editing when the lock stepped in, to be put back there.
struct ScenarioEditLocation {
    int lastForm = -1;
    QString focusedObjectName;
    QList<int> tabIndices;
    int row = -1;
    int column = -1;
};
Q_DECLARE_METATYPE(ScenarioEditLocation)

/// What the lock needs of the widget that shows one open scenario (the scenario tab of
/// the application shell), found up the parent chain by a Qt object cast.
class ScenarioTabServices {
public:
    virtual ~ScenarioTabServices() = default;
    /// The scenario the tab shows.
    virtual SharedScenario shownScenario() const = 0;
    /// The form last shown for the scenario, 15 while none was shown.
    virtual int getLastForm() const = 0;
    /// Makes the tab emit `scenarioEditReady` (scenario, location).
    virtual void emitScenarioEditReady(SharedScenario scenario, ScenarioEditLocation location) = 0;
};
#define ScenarioTabServices_iid "org.orelane.data.ScenarioTabServices"
Q_DECLARE_INTERFACE(ScenarioTabServices, ScenarioTabServices_iid)

class ScenarioEditGuard;

/// Queued or running: a status of 9 or 10, or a waiting or running queue entry. A
/// missing or removed scenario and every failure count as queued, so a failure locks.
bool isScenarioQueuedOrRunning(const SharedScenario& scenario);
/// Neither queued nor running, and without a result; every failure locks.
bool isScenarioEditable(const SharedScenario& scenario);
/// True when editable; otherwise, with `prompt`, asks the guard above `requester`.
bool ensureScenarioEditable(const SharedScenario& scenario, QObject* requester, bool prompt);
/// Before an editor is made: the guard above the widget decides, else the scenario of
/// the tab above it; true when there is neither.
bool ensureWidgetScenarioEditable(QWidget* widget);
bool hasEditGuard(QObject* object);
ScenarioEditGuard* findScenarioEditGuard(QObject* object);

/// Installed by every scenario parameter form over itself (as its child). It filters the
/// events of the whole application but acts only on its form's widgets. GUI thread only.
class ScenarioEditGuard : public QObject {
public:
    ScenarioEditGuard(QObject* parentWidget, SharedScenario scenario);
    ~ScenarioEditGuard() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Records where the user edits and shows the choice dialog from the event loop.
    void requestEditChoice(QObject* source);
    /// Puts the user back at a recorded place inside `root`.
    static void restoreEditorState(QWidget* root, const ScenarioEditLocation& location);

    SharedScenario scenario() const;
    /// The name "<scenario>-NN" proposed for a copy: the first one no scenario has.
    static QString proposeCopyName(ProjectData& project, const QString& name);

private:
    void showEditChoiceDialog(const ScenarioEditLocation& location);
    void duplicateForEdit();
    void removeResultsForEdit();
    void completeEditChoice(const SharedScenario& chosen);
    void handBack(const SharedScenario& chosen, const ScenarioEditLocation& location);
    QWidget* scenarioTab() const;

    QPointer<QWidget> guarded_;
    SharedScenario scenario_;
    bool dialogPending_ = false;
    ScenarioEditLocation location_;
    QPointer<QDialog> dialog_;
    QLineEdit* nameEdit_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QDialogButtonBox* actions_ = nullptr;
};
