#pragma once
// The program's main window: ribbon, backstage with the project page, central stack
// of pages and the status bar.

#include "app/CompletionDialog.h"
#include "app/PageClasses.h"
#include "common/LeavePermit.h"
#include "data/ProjectData.h"
#include "platform/RibbonMainWindow.h"

#include <QFileInfo>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

class FormProjects;
class ModelTab;
class QueueTab;
class ScenarioTabMain;
struct UnstoredEdits;
class ViewerTab;
class MessageBar;
class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class SystemTrayManager;

namespace Qtitan {
class RibbonBackstageView;
}

/// Starts on the backstage, which stays open until a project is open. Its first show
/// opens the backstage, every show of the program's own restores the stored geometry
/// and state and starts the welcome wizard's readiness poll; closing asks the tray
/// manager, stops the Python side, stores geometry and state and quits. A bound project
/// gets four page controllers, whose ribbon pages and central pages share their indices.
/// GUI thread only.
class OlWindow : public Qtitan::RibbonMainWindow {
    Q_OBJECT
public:
    explicit OlWindow(QWidget* parent = nullptr);
    ~OlWindow() override;

    /// The manager that closing asks first; not owned.
    void setTrayManager(SystemTrayManager* trayManager);
    SystemTrayManager* trayManager() const { return trayManager_; }

    /// Opens the welcome wizard once the Python side's server is ready, polling every
    /// onboardingInterval() ms; after attempt 50 it opens it all the same. Once per run.
    void startOnboarding(int attempt);
    /// 300 ms unless changed.
    void setOnboardingInterval(int ms) { onboardingInterval_ = ms; }
    int onboardingInterval() const { return onboardingInterval_; }

    /// "Orelane " and the version.
    QString baseTitle() const { return baseTitle_; }
    /// The base name of the bound project's file, empty when none.
    QString titleDetail() const { return titleDetail_; }

    Qtitan::RibbonBackstageView* backstageView() const { return backstage_; }
    /// The backstage's page; lives as long as the window.
    FormProjects* projectPage() const { return projectPage_; }
    QStackedWidget* centralStack() const { return centralStack_; }
    QAction* systemButtonAction() const { return systemAction_; }

    // ---- the bound project and its pages
    SharedProject project() const { return project_; }
    ModelTab* modelTab() const { return modelTab_.data(); }
    ScenarioTabMain* scenarioTabs() const { return scenarioTabs_.data(); }
    QueueTab* queueTab() const { return queueTab_.data(); }
    ViewerTab* viewerTab() const { return viewerTab_.data(); }
    pages::ScenarioAssist* scenarioAssist() const { return scenarioAssist_; }
    CompletionDialog* completionDialog() const { return completionDialog_; }
    pages::Help* aboutBox() const { return aboutBox_; }
    QAction* newProjectAction() const { return newAction_; }
    QAction* openProjectAction() const { return openAction_; }
    QAction* helpEntry() const { return helpEntry_; }
    QAction* aboutEntry() const { return aboutAction_; }
    /// Where the import wizard and the open-file dialog go for a window of this geometry.
    static QRect fileDialogGeometry(const QRect& window);

    // ---- ending
    /// What every way out does while the program still runs: open cell editors committed
    /// as leaving their cells commits them, the scenario tabs' edits saved as closing each
    /// tab saves them, the layout stored, the window hidden, the Python side's windows
    /// closed and their answers waited for. Once per window.
    void endSession();
    /// 1 when the session ended with edits that could not be stored and nobody was there
    /// to give them up (an ending signal), else 0: the program's exit status.
    int exitStatus() const { return exitStatus_; }
    /// The last step of every way out, once the event loop is over: the pages released and
    /// every project the program holds closed, the deferred deletions of their states run,
    /// so that each project is folded into its file and unlocked.
    void closeAllProjects();

    // ---- appearance
    /// The entries that the appearance slots keep in step with the style; the window
    /// makes none of them. Style entries are checkable and named after their style.
    struct AppearanceEntries {
        QActionGroup* styles = nullptr;
        QAction* animation = nullptr;
        QAction* nativeDialogs = nullptr;
        QAction* nativeScrollBars = nullptr;
        QAction* fontSmaller = nullptr;
        QAction* fontNormal = nullptr;
        QAction* fontLarger = nullptr;
        QAction* fontLargest = nullptr;
    };
    void setAppearanceEntries(const AppearanceEntries& entries);
    QString currentStyleName() const { return styleName_; }
    /// The ribbon font's point size that the font entries start from.
    static constexpr int ribbonFontBaseSize = 9;
    QAction* helpAction() const { return helpAction_; }
    QAction* quickAccessBelowAction() const { return showBelowAction_; }
    QAction* quickAccessAboveAction() const { return showAboveAction_; }

    // ---- labs
    /// The folder that holds "ols-labs" and "Python3"; the program's own folder unless changed.
    void setLabsProgramFolder(const QString& folder) { labsProgramFolder_ = folder; }
    QString labsProgramFolder() const;
    /// "Python3/bin/python3" in the program folder when present, else the system's python3.
    static QString labsBaseInterpreter(const QString& programFolder);
    /// How long one preparation step may take; 30 s unless changed.
    void setLabsStepTimeout(int ms) { labsStepTimeoutMs_ = ms; }
    int labsStepTimeout() const { return labsStepTimeoutMs_; }
    /// The failures of the preparation steps since the last call; any thread.
    QStringList takeLabsFailures();

public slots:
    // ---- binding and navigation
    void setProject(SharedProject project);
    void cleanAllForms();
    void changeTab(int index);
    void showActiveScenario();
    void showDecisionTree();
    void showEditModel();
    void runViewModel();
    void reloadTabBackStage();
    void closeTabBackStage();
    void closeTabScenario();
    void createScenarioAssist();
    void setRunningScenario(int status);

    // ---- file commands and finished runs
    void importCsv();
    void openNewFile();
    void completedScenario(oldb::Id treeId, oldb::Id scenarioId);
    void openScenarioXlsx(SharedScenario scenario);
    void openAbout();
    void openHelp();

    // ---- labs
    /// Copies the labs to a writable folder when needed, prepares their environment and
    /// starts them as a process of their own.
    void olLabs();
    /// Creates the labs' virtual environment unless it has its interpreter.
    void createVenv(const QFileInfo& labsFolder, const QString& baseInterpreter);
    /// Creates the environment when missing, installs the requirements from the labs'
    /// own wheel folder, then compiles the interface files.
    void installRequirements(const QFileInfo& labsFolder, const QString& baseInterpreter);
    /// Compiles every "*.ui" of the labs folder to "ui_<name>.py".
    void compileUiFiles(const QFileInfo& labsFolder);

    void showBackstage();
    void hideBackstage();
    /// The title: the base title, or with a file name " - " and its base name elided
    /// in the middle to the width that is left.
    void setScnInWindowTitle(const QString& fileName);

    // ---- appearance
    void setCustomStyle(const QString& styleName);
    void styleChanged(QAction* styleEntry);
    void setAnimation(bool enabled);
    void setNativeDialogs(bool native);
    void setNativeScrollBars(bool native);
    void optionsFont(QAction* fontEntry);
    void initializeRibbon();
    void maximizeToggle();
    void setTitleGroupsVisible(bool visible);
    void switchQuickAccessBarPosition();
    void showQuickAccessCustomizeMenu(QMenu* menu);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Open cell editors committed as leaving their cells commits them, and the scenario
    /// tabs' edits saved as closing each tab saves them: before the window lets go of the
    /// project, whichever way. Returns what could not be stored.
    UnstoredEdits keepOpenEdits();
    /// Whether the bound project may be left: each way off it that can ask passes here. Its
    /// open edits are stored; those that could not be are given up only on the planner's
    /// word, for the one leave the permit is held for, and staying (the default) keeps the
    /// window, the project and the edits. Refused while another way-out question is up.
    LeavePermit mayLeaveProject();
    /// The question itself, with no other question up.
    LeavePermit askAboutEdits();
    /// A way-out question has been answered: a tray "&Close" that came meanwhile goes on
    /// when the planner chose to leave, and is dropped when they stayed.
    void questionAnswered(bool left);
    /// New Project: the queue's refusal first, then the question, then the wizard.
    void newProject();
    // binding
    void releasePages();
    void bindProject(const SharedProject& project);
    void choosePageAfterBinding();
    /// The 3-D views of the bound pages, hidden while the backstage covers them.
    void setVtkViewsVisible(bool visible);
    bool isQueueBusy();
    void completionFinished(int result);
    /// Stores geometry and state and writes the settings out at once.
    void storeLayout();
    void stopPythonSide();

    void prepareSettings();
    void createQuickAccessAndHelpActions();
    void createBackstage();
    void updateTitle(int availableWidth);
    void updateOptionEntries();
    bool isServerReady();
    bool isProjectOpen() const;

    SystemTrayManager* trayManager_ = nullptr;
    bool sessionEnded_ = false;
    /// The planner gave up the bound project's edits that could not be stored, for the
    /// leave under way (as long as its permit is held).
    bool editsGivenUp_ = false;
    /// A way-out question is up; other ways out wait for its answer.
    bool asking_ = false;
    /// The tray's "&Close" came while a question was up.
    bool trayCloseWaits_ = false;
    int exitStatus_ = 0;
    bool shownOnce_ = false;
    bool onboardingDone_ = false;
    int onboardingInterval_ = 300;
    Qtitan::RibbonBackstageView* backstage_ = nullptr;
    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* helpEntry_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QStackedWidget* centralStack_ = nullptr;
    QString titleDetail_;
    QString baseTitle_;
    QIcon systemButtonIcon_;
    FormProjects* projectPage_ = nullptr;
    QAction* systemAction_ = nullptr;
    QPointer<MessageBar> messageBar_;

    // the bound project
    QSharedPointer<ModelTab> modelTab_;
    QSharedPointer<ScenarioTabMain> scenarioTabs_;
    QSharedPointer<QueueTab> queueTab_;
    QSharedPointer<ViewerTab> viewerTab_;
    QPointer<CompletionDialog> completionDialog_;
    QPointer<pages::ImportCsv> importWizard_;  ///< while the new-project wizard is up
    SharedProject project_;
    QPointer<pages::ScenarioAssist> scenarioAssist_;
    QPointer<pages::Help> aboutBox_;

    // labs
    struct LabsStep {
        bool ok = false;
        QString error;  ///< why it failed, for the debug output and the warning
    };
    /// Runs one preparation step's process for at most 30 s (less when cancelled).
    LabsStep runLabsStep(const QString& program, const QStringList& arguments, const QString& folder);
    void addLabsFailure(const QString& text);
    void showLabsStep(const QString& text);
    QString labsProgramFolder_;
    std::mutex labsMutex_;
    QStringList labsFailures_;
    std::atomic<bool> labsCancel_{false};
    std::atomic<int> labsStepTimeoutMs_{30000};
    QPointer<QObject> labsProgress_;  ///< read by the preparation's thread: under labsMutex_

    // appearance
    QString styleName_ = QStringLiteral("Default");
    QAction* showBelowAction_ = nullptr;
    QAction* showAboveAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QPointer<QActionGroup> styleEntries_;
    QPointer<QAction> animationEntry_;
    QPointer<QAction> nativeDialogsEntry_;
    QPointer<QAction> nativeScrollBarsEntry_;
    QPointer<QAction> fontSmallerEntry_;
    QPointer<QAction> fontNormalEntry_;
    QPointer<QAction> fontLargerEntry_;
    QPointer<QAction> fontLargestEntry_;
};
