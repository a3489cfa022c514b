#include "app/OlWindow.h"

#include "app/AppResources.h"
#include "app/PythonWizards.h"
#include "app/ScenarioTabMain.h"
#include "app/SystemTrayManager.h"
#include "common/MessageBar.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "oldb/python/PythonEngine.h"
#include "platform/Office2016Style.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonQuickAccessBar.h"
#include "platform/RibbonSystemButton.h"
#include "platform/ToolTip.h"
#include "project/AbstractRecentsProjects.h"
#include "project/FormProjects.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

const QString kWelcomeWizard = QStringLiteral("onboarding_welcome");
constexpr int kLastOnboardingAttempt = 50;

}  // namespace

OlWindow::OlWindow(QWidget* parent)
    : Qtitan::RibbonMainWindow(parent, Qt::WindowFlags()),
      baseTitle_(QStringLiteral("Orelane ") + StaticValues::VERSION)
{
    initAppResources();

    auto* style = qobject_cast<Qtitan::Office2016Style*>(QApplication::style());
    if (!style)
        style = new Qtitan::Office2016Style;
    style->setTheme(Qtitan::Office2016Style::Colorful);
    style->setAccentColorIndex(2);
    QApplication::setStyle(style);
    Qtitan::ToolTip::setWrapMode(Qtitan::ToolTip::NativeWrap);

    setObjectName(QStringLiteral("KavrikMainWindow"));
    systemButtonIcon_.addPixmap(QPixmap(QStringLiteral(":/res/kavrik.png")), QIcon::Normal, QIcon::Off);

    setWindowTitle(baseTitle_);
    setMinimumSize(800, 480);

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8, QFont::Normal, false));

    prepareSettings();

    MessageBar::resetInstance();
    messageBar_ = MessageBar::instance();
    setStatusBar(messageBar_);

    createQuickAccessAndHelpActions();

    systemAction_ = ribbonBar()->addSystemButton(systemButtonIcon_, tr("&FILE"));
    systemAction_->setObjectName(QStringLiteral("actionFile"));
    messageBar_->setLabelToolTip(systemAction_, this);
    messageBar_->setLabelToolTip(ribbonBar(), this);

    createBackstage();

    centralStack_ = new QStackedWidget(this);
    setCentralWidget(centralStack_);

    connect(ribbonBar(), &Qtitan::RibbonBar::currentPageIndexChanged, this, &OlWindow::changeTab);

    ribbonBar()->setMinimizationEnabled(false);
    ribbonBar()->setMaximized(true);
}

OlWindow::~OlWindow()
{
    // Child dialogs outlive this destructor's members; gone first, they reach none of them.
    delete completionDialog_;
    // The pages go before the project they show; a run still going is cancelled.
    setProject(SharedProject());
}

void OlWindow::prepareSettings()
{
    // No QSettings::setPath here: on Linux a path given as a domain would move the
    // settings file below the current folder.
    QSettings* settings = StaticValues::settings;
    settings->sync();
    const QString dir = settings->value(StaticValues::DEFAULT_DIR).toString();
    qDebug() << "DEFAULT_DIR:" << dir;
    if (dir.isEmpty()) {
        const QString documents = documentsLocationPath();
        qDebug() << "Save new default_dir:" << documents;
        settings->setValue(StaticValues::DEFAULT_DIR, documents);
        settings->sync();
        qDebug() << "new default_dir saved:" << settings->value(StaticValues::DEFAULT_DIR).toString();
    }
    qDebug() << "all keys" << settings->allKeys();
}

void OlWindow::createBackstage()
{
    backstage_ = new Qtitan::RibbonBackstageView(ribbonBar());
    backstage_->setObjectName(QStringLiteral("backStageView"));
    backstage_->setClosePrevented(true);
    connect(backstage_, &Qtitan::RibbonBackstageView::aboutToShow, this, &OlWindow::showBackstage);
    connect(backstage_, &Qtitan::RibbonBackstageView::aboutToHide, this, &OlWindow::hideBackstage);

    projectPage_ = new FormProjects(this);
    connect(projectPage_, &FormProjects::callLoadScenario, this, &OlWindow::runViewModel);
    connect(projectPage_, &FormProjects::clearExternalData, this, &OlWindow::cleanAllForms);
    connect(projectPage_, &FormProjects::sendProject, this, &OlWindow::setProject);
    connect(projectPage_, &FormProjects::showDecisionTree, this, &OlWindow::showDecisionTree);
    connect(projectPage_, &FormProjects::openActiveScenario, this, &OlWindow::showActiveScenario);
    connect(projectPage_, &FormProjects::editModelSended, this, &OlWindow::showEditModel);
    connect(projectPage_, &FormProjects::importCsv, this, &OlWindow::newProject);
    connect(projectPage_, &FormProjects::openScenario, this, &OlWindow::openNewFile);
    connect(projectPage_, &FormProjects::reloadTabBackStage, this, &OlWindow::reloadTabBackStage);
    // The page lets go of the bound project only on the planner's word about edits that
    // could not be stored.
    projectPage_->setLeaveCheck([this](const QString& kept) {
        if (sessionEnded_ || !project_ || project_->getPath() == kept)
            return LeavePermit::granted();
        return mayLeaveProject();
    });
    backstage_->addPage(projectPage_);

    const QChar noBreakSpace(0x00A0);
    newAction_ = backstage_->addAction(QIcon(QStringLiteral(":/res/new.png")),
                                       QStringLiteral("&New") + noBreakSpace + QStringLiteral("Project"));
    newAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    newAction_->setToolTip(tr("New"));
    newAction_->setStatusTip(tr("Create a new project"));
    connect(newAction_, &QAction::triggered, this, &OlWindow::newProject);

    openAction_ = backstage_->addAction(QIcon(QStringLiteral(":/res/open.png")),
                                        QStringLiteral("&Open") + noBreakSpace + QStringLiteral("Project"));
    openAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    openAction_->setToolTip(tr("Open"));
    openAction_->setStatusTip(tr("Open project"));
    connect(openAction_, &QAction::triggered, this, &OlWindow::openNewFile);

    helpEntry_ = backstage_->addAction(QIcon(QStringLiteral(":/res/help.png")), tr("&Help"));
    helpEntry_->setToolTip(tr("Help"));
    helpEntry_->setStatusTip(tr("Help"));
    connect(helpEntry_, &QAction::triggered, this, &OlWindow::openHelp);

    closeAction_ = backstage_->addAction(QIcon(QStringLiteral(":/res/close.png")), tr("&Close"));
    closeAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    closeAction_->setToolTip(tr("Close"));
    closeAction_->setStatusTip(tr("Close"));
    closeAction_->setProperty("alignment", int(Qt::AlignBottom));
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);

    backstage_->addSeparator();
    aboutAction_ = backstage_->addAction(QIcon(QStringLiteral(":/res/about2.png")), tr("&About"));
    aboutAction_->setProperty("alignment", int(Qt::AlignBottom));
    aboutAction_->setToolTip(tr("About"));
    aboutAction_->setStatusTip(tr("About"));
    connect(aboutAction_, &QAction::triggered, this, &OlWindow::openAbout);

    if (Qtitan::RibbonSystemButton* button = ribbonBar()->systemButton()) {
        button->setBackstage(backstage_);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }

    for (QWidget* widget : backstage_->findChildren<QWidget*>())
        widget->installEventFilter(this);
    backstage_->installEventFilter(this);
    installEventFilter(this);
}

void OlWindow::setTrayManager(SystemTrayManager* trayManager)
{
    if (trayManager_)
        disconnect(trayManager_, nullptr, this, nullptr);
    trayManager_ = trayManager;
    // The tray's close ends the program without a close event: it ends the session too.
    if (trayManager_) {
        connect(trayManager_, &SystemTrayManager::quitting, this, &OlWindow::endSession);
        trayManager_->setLeaveCheck([window = QPointer<OlWindow>(this)] {
            if (!window || window->sessionEnded_)
                return LeavePermit::granted();
            // One question at a time: the close waits for the answer of the one up.
            if (window->asking_) {
                window->trayCloseWaits_ = true;
                if (QWidget* question = QApplication::activeModalWidget()) {
                    question->raise();
                    question->activateWindow();
                }
                return LeavePermit();
            }
            return window->mayLeaveProject();
        });
    }
}

void OlWindow::showBackstage()
{
    if (Qtitan::RibbonQuickAccessBar* quickAccess = ribbonBar()->quickAccessBar())
        quickAccess->setEnabled(false);
}

void OlWindow::hideBackstage()
{
    if (Qtitan::RibbonQuickAccessBar* quickAccess = ribbonBar()->quickAccessBar())
        quickAccess->setEnabled(true);
}

bool OlWindow::isProjectOpen() const
{
    // A bound project counts at once: the page sets its flag only after handing the
    // project over, and the binding closes the backstage on the way.
    return project_ || (projectPage_ && projectPage_->isProjectOpen());
}

// ---- window events ----------------------------------------------------------------

void OlWindow::showEvent(QShowEvent* event)
{
    Qtitan::RibbonMainWindow::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        initializeRibbon();
        repaint();
        backstage_->open();
    }
    if (!event->spontaneous()) {
        QSettings* settings = StaticValues::settings;
        const QByteArray geometry = settings->value(StaticValues::WINDOW_GEOMETRY).toByteArray();
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
        const QByteArray state = settings->value(StaticValues::WINDOW_STATE).toByteArray();
        if (!state.isEmpty())
            restoreState(state, 0);
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    raise();
    activateWindow();
    startOnboarding(0);
}

void OlWindow::closeEvent(QCloseEvent* event)
{
    LeavePermit permit;
    if (sessionEnded_) {
        // A close that comes while the program ends already has nothing left to ask.
        permit = LeavePermit::granted();
    } else if (!asking_) {
        // The tray's question and the one about the edits are one way out: a tray close
        // that comes during either waits for both.
        asking_ = true;
        const auto answered = qScopeGuard([this] { asking_ = false; });
        if (!trayManager_ || trayManager_->confirmClose())
            permit = askAboutEdits();
    }
    if (!permit) {
        // Also a second close while a question is up: that question is answered first.
        if (!asking_)
            questionAnswered(false);
        event->ignore();
        return;
    }
    trayCloseWaits_ = false;  // the program ends all the same
    endSession();
    event->accept();
    QCoreApplication::quit();
}

void OlWindow::endSession()
{
    if (sessionEnded_)
        return;
    sessionEnded_ = true;
    // The end is the wizard's cancel: its import stops before anything of the end runs.
    if (importWizard_)
        importWizard_->stopForTheEnd();
    const UnstoredEdits unstored = keepOpenEdits();
    // Nobody asked (an ending signal, a way out past the window): the loss is written
    // where the one who ended the program looks, and the exit status says it.
    if (!unstored.isEmpty() && !editsGivenUp_) {
        const QString text = QStringLiteral("The edits of these scenarios could not be saved and are lost: %1. %2\n")
                                 .arg(unstored.scenarios.join(QStringLiteral(", ")), unstored.reason);
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        exitStatus_ = 1;
    }
    storeLayout();
    // Nothing is left to see while the Python side winds down.
    hide();
    stopPythonSide();
}

UnstoredEdits OlWindow::keepOpenEdits()
{
    // A value still being typed into a cell counts, as leaving the cell would take it.
    commitOpenEditors(this);
    return scenarioTabs_ ? scenarioTabs_->saveOpenScenarios() : UnstoredEdits();
}

LeavePermit OlWindow::mayLeaveProject()
{
    if (asking_)
        return LeavePermit();
    LeavePermit permit;
    {
        asking_ = true;
        const auto answered = qScopeGuard([this] { asking_ = false; });
        permit = askAboutEdits();
    }
    questionAnswered(bool(permit));
    return permit;
}

void OlWindow::questionAnswered(bool left)
{
    if (!std::exchange(trayCloseWaits_, false) || !left || !trayManager_)
        return;
    // Once the leave it waited for is done.
    QTimer::singleShot(0, trayManager_, &SystemTrayManager::closeFromMenu);
}

LeavePermit OlWindow::askAboutEdits()
{
    const UnstoredEdits unstored = keepOpenEdits();
    // Given up already for the leave under way.
    if (unstored.isEmpty() || editsGivenUp_)
        return LeavePermit::granted();
    // The planner must see what is at stake: a window in the tray comes back.
    if (isHidden())
        show();
    QMessageBox box(QMessageBox::Warning, tr("Edits Not Saved"),
                    tr("The edits of these scenarios could not be saved:\n\n%1\n\n%2\n\n"
                       "Stay to keep them: free some space, then save again. "
                       "Leaving loses them.")
                        .arg(unstored.scenarios.join(QLatin1Char('\n')), unstored.reason),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("unsavedEditsQuestion"));
    QPushButton* stay = box.addButton(tr("Stay"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stayButton"));
    QPushButton* leave = box.addButton(tr("Leave and Lose the Edits"), QMessageBox::DestructiveRole);
    leave->setObjectName(QStringLiteral("loseEditsButton"));
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    // No button when the program's end closed the box (an ending signal): nothing chosen.
    if (box.clickedButton() != leave)
        return LeavePermit();
    editsGivenUp_ = true;
    return LeavePermit::granted([window = QPointer<OlWindow>(this)] {
        if (window)
            window->editsGivenUp_ = false;
    });
}

void OlWindow::stopPythonSide()
{
    // Nothing to stop when no interpreter ever ran; starting one now would only cost time.
    if (!oldb::PythonEngine::isRunning())
        return;
    // A failing Python side must not keep the program from ending, nor lose the
    // window's layout.
    try {
        run_sync("ol_interface", "stop_server", nullptr, nullptr);
    } catch (const std::exception& error) {
        qWarning().noquote() << "The Python side did not stop cleanly:" << error.what();
    } catch (...) {
        qWarning() << "The Python side did not stop cleanly.";
    }
    // The closed windows answer on Python threads, which post to the application: those
    // answers must be in before the application object goes. A call still out by then
    // will not answer in time for any later wait either.
    if (!waitForPythonCallbacks(10000)) {
        qWarning() << "The Python side's windows did not answer their closing in time.";
        giveUpPythonCallbacks();
    }
}

void OlWindow::closeAllProjects()
{
    // The project page may hold others open, listed and loaded without being bound.
    AbstractRecentsProjects* recents = projectPage_ ? projectPage_->recentsModel() : nullptr;
    std::vector<std::weak_ptr<oldb::IProject>> held;
    const auto note = [&held](const SharedProject& project) {
        if (std::shared_ptr<oldb::IProject> open = pythonwizards::projectOf(project ? project->getDatabase() : nullptr))
            held.push_back(open);
    };
    note(project_);
    if (recents)
        for (const QString& path : recents->projectPaths())
            note(recents->project(path));

    // Wizards may have handed the Python side the bound project.
    if (project_)
        releasePythonProject(pythonwizards::projectOf(project_->getDatabase()));
    setProject(SharedProject());
    if (projectPage_)
        projectPage_->resetProjectPanel(false, QString());  // its model panel holds a model
    if (recents)
        recents->closeAllProjects();

    // A project is closed (its journal folded, its lock removed) when its last holder
    // goes; its scenario states and model wrappers are deleted later, each generation of
    // deletions posting the next. With the event loop over, they are run here.
    const auto stillHeld = [&held] {
        return std::any_of(held.begin(), held.end(), [](const auto& project) { return !project.expired(); });
    };
    for (int round = 0; round < 8 && stillHeld(); ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (stillHeld())
        qWarning() << "A project is still held open at the program's end: its journal stays beside it until the next start.";
}

void OlWindow::storeLayout()
{
    // Written out at once: the settings object outlives the event loop unsynced.
    StaticValues::settings->setValue(StaticValues::WINDOW_GEOMETRY, saveGeometry());
    StaticValues::settings->setValue(StaticValues::WINDOW_STATE, saveState(0));
    StaticValues::settings->sync();
}

void OlWindow::resizeEvent(QResizeEvent* event)
{
    Qtitan::RibbonMainWindow::resizeEvent(event);
    if (!titleDetail_.isEmpty())
        updateTitle(event->size().width());
}

bool OlWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == backstage_ && backstage_) {
        switch (event->type()) {
        case QEvent::Show:
            setVtkViewsVisible(false);
            break;
        case QEvent::Close:
            if (!isProjectOpen()) {
                event->ignore();
                return true;
            }
            setVtkViewsVisible(true);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && backstage_->isVisible() &&
                isProjectOpen())
                backstage_->close();
            break;
        default:
            break;
        }
    }
    return Qtitan::RibbonMainWindow::eventFilter(watched, event);
}

// ---- title --------------------------------------------------------------------------

void OlWindow::setScnInWindowTitle(const QString& fileName)
{
    if (fileName.isEmpty()) {
        titleDetail_.clear();
        setWindowTitle(baseTitle_);
        return;
    }
    titleDetail_ = QFileInfo(fileName).baseName();
    QWidget* active = QApplication::activeWindow();
    updateTitle(active ? active->width() : minimumWidth());
}

void OlWindow::updateTitle(int availableWidth)
{
    const QFontMetrics metrics(font());
    const QString prefix = baseTitle_ + QStringLiteral(" - ");
    const int width = availableWidth - metrics.horizontalAdvance(prefix) - 300;
    setWindowTitle(prefix + metrics.elidedText(titleDetail_, Qt::ElideMiddle, width));
}

// ---- onboarding ---------------------------------------------------------------------

bool OlWindow::isServerReady()
{
    bool ready = false;
    try {
        oldb::PythonEngine::ensure_started();
        run_sync("ol_interface.app_wrapper", "is_server_ready",
                 [&ready](py::object answer) {
                     ready = py::isinstance<py::bool_>(answer) && answer.cast<bool>();
                 },
                 nullptr);
    } catch (...) {
        ready = false;  // any failure only means "not yet"
    }
    return ready;
}

void OlWindow::startOnboarding(int attempt)
{
    if (onboardingDone_)
        return;
    MessageBar* bar = messageBar_ ? messageBar_.data() : MessageBar::instance();
    if (!bar->shouldShowWizard(kWelcomeWizard)) {
        onboardingDone_ = true;
        return;
    }
    if (isServerReady() || attempt >= kLastOnboardingAttempt) {
        onboardingDone_ = true;
        bar->runPythonWizard(kWelcomeWizard);
        return;
    }
    QTimer::singleShot(onboardingInterval_, this, [this, attempt] { startOnboarding(attempt + 1); });
}
