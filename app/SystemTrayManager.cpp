/*
 * Puts an icon with a menu into the desktop's tray and turns clicks on it into showing, hiding or
 * ending the program. showTrayIcon has createTrayIcon build icon, menu and, on X11, the click
 * filter; with no tray a timer starts instead, and its retry comes back through showTrayIcon.
 * Clicks arrive by Qt's activated signal or, while a modal box blocks the icon's window, through
 * the filter, and both lead to the same slots and menu. confirmClose settles what closing the
 * window means, while the menu's close goes through the leave check to quitApplication.
 */
#include "app/SystemTrayManager.h"

#include "app/WindowActivation.h"
#include "common/BlockedWindowClose.h"
#include "common/X11Events.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

std::function<bool()>& trayProbe()
{
    // Built on first use, so a probe can be set before any manager exists. Setter and question
    // share this one object, whatever number of managers there are.
    static std::function<bool()> probe;
    return probe;
}

/// The icon's own window, where Qt draws the icon into an XEmbed tray itself; null where
/// the desktop draws it.
QWidget* iconWindowOf(xcb_window_t id)
{
    // find() knows only widgets of this process, so a press on a foreign window gives null. The
    // name is the one Qt gives its own tray widget; with another name no press would match and the
    // filter would do nothing.
    QWidget* widget = QWidget::find(WId(id));
    return widget && widget->isWindow() && widget->objectName() == QLatin1String("QSystemTrayIconSys") ? widget
                                                                                                      : nullptr;
}

}  // namespace

/// Qt gives the icon's window no input while an application-modal box is up (the new-
/// project wizard, say), so its menu would not open and "&Close" could not be reached:
/// the presses it drops are handed to the manager instead. X11 only.
class SystemTrayManager::BlockedIconClicks : public QAbstractNativeEventFilter {
public:
    explicit BlockedIconClicks(SystemTrayManager& manager) : manager_(&manager)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~BlockedIconClicks() override
    {
        // A manager that outlives the application object has nothing left to remove the filter
        // from.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    BlockedIconClicks(const BlockedIconClicks&) = delete;
    BlockedIconClicks& operator=(const BlockedIconClicks&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        // The cast below holds only for this event type; other platforms put other structures
        // behind `message`.
        if (eventType != "xcb_generic_event_t" || !message || !manager_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const x11events::DisplayNames& names = x11events::displayNames();
        const xcb_window_t pressed = x11events::pressedWindow(event, names);
        if (pressed == 0)
            return false;
        // An open menu takes every click itself, and an icon nothing blocks has its own.
        QWidget* icon = iconWindowOf(pressed);
        // Acting on an icon that is not blocked would answer one click twice, once here and once
        // through the activated signal.
        if (!icon || QApplication::activePopupWidget() || !BlockedWindowClose::isBlockedByModal(icon->windowHandle()))
            return false;
        // Read now, because the event belongs to the dispatcher and may be freed before the queued
        // call runs.
        const int button = int(x11events::pressedButton(event, names));
        // The lambda captures this guarded pointer and not the filter, which may be gone when the
        // queued call runs.
        QPointer<SystemTrayManager> manager = manager_;
        // Out of the window system's event dispatch: the menu grabs the pointer.
        QMetaObject::invokeMethod(
            manager_,
            [manager, button] {
                if (manager)
                    manager->blockedIconPressed(button);
            },
            Qt::QueuedConnection);
        return false;  // Qt drops it itself
    }

private:
    QPointer<SystemTrayManager> manager_;
};

// ---- CloseConfirmationDialog ------------------------------------------------------

CloseConfirmationDialog::CloseConfirmationDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Confirm Exit"));
    setModal(true);
    resize(350, 150);

    auto* layout = new QVBoxLayout(this);
    // Made without a parent, since addLayout below hands it to the outer layout.
    auto* question = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(tr("What would you like to do?"), this);
    text->setWordWrap(false);
    question->addWidget(icon);
    question->addWidget(text);
    question->addStretch();
    layout->addLayout(question);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* minimize = new QPushButton(tr("Minimize to Tray"), this);
    auto* exit = new QPushButton(tr("Exit Application"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    minimize->setObjectName(QStringLiteral("minimizeButton"));
    exit->setObjectName(QStringLiteral("exitButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(minimize);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &CloseConfirmationDialog::onCancelClicked);
    connect(minimize, &QPushButton::clicked, this, &CloseConfirmationDialog::onMinimizeClicked);
    connect(exit, &QPushButton::clicked, this, &CloseConfirmationDialog::onCloseClicked);

    // Enter exits the program from the start. Escape goes to QDialog::reject, past the three
    // slots, and leaves choice_ at its initial Cancel.
    exit->setDefault(true);
    exit->setFocus(Qt::OtherFocusReason);
}

CloseConfirmationDialog::~CloseConfirmationDialog() = default;

void CloseConfirmationDialog::onMinimizeClicked()
{
    // Stored before accept() ends exec(), as the caller reads choice() right after. Minimising is
    // accepted just like exiting, so the result code alone cannot tell the two apart.
    choice_ = MinimizeToTray;
    accept();
}

void CloseConfirmationDialog::onCloseClicked()
{
    choice_ = ExitApplication;
    accept();
}

void CloseConfirmationDialog::onCancelClicked()
{
    choice_ = Cancel;
    reject();
}

// ---- SystemTrayManager ------------------------------------------------------------

SystemTrayManager::SystemTrayManager(QWidget* window, QObject* parent)
    : QObject(parent), window_(window), retryTimer_(new QTimer(this))
{
    // Only set up here; createTrayIcon starts it when it finds no tray, and it repeats until
    // retry() stops it.
    retryTimer_->setInterval(5000);
    retryTimer_->setSingleShot(false);
    connect(retryTimer_, &QTimer::timeout, this, &SystemTrayManager::retry);
}

SystemTrayManager::~SystemTrayManager()
{
    // The filter goes first, so that no further press is queued for a manager being destroyed.
    iconClicks_.reset();
    // The icon is a child and is deleted by the QObject base only after the members, menu
    // included, are gone. Hiding it takes it out of the tray before that.
    if (trayIcon_)
        trayIcon_->hide();
}

bool SystemTrayManager::isSystemTrayAvailable()
{
    if (trayProbe())
        return trayProbe()();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayManager::setSystemTrayProbe(std::function<bool()> probe)
{
    // Holds for the whole process until replaced, so whoever sets a probe has to put an empty
    // function back.
    trayProbe() = std::move(probe);
}

void SystemTrayManager::showTrayIcon()
{
    // createTrayIcon leaves the pointer null without a tray, so it is tested again below. The tray
    // is asked again too, as an icon may exist from a time when there was one.
    if (!trayIcon_)
        createTrayIcon();
    if (trayIcon_ && isSystemTrayAvailable())
        trayIcon_->show();
}

void SystemTrayManager::createTrayIcon()
{
    if (trayIcon_)
        return;
    if (!isSystemTrayAvailable()) {
        qDebug() << "System tray não está disponível. Tentando novamente em 5 segundos...";
        // start() on a running timer begins its interval anew: called again after 3 seconds, the
        // next try comes 8 seconds after the first call.
        retryTimer_->start();
        return;
    }
    trayIcon_ = new QSystemTrayIcon(this);
    QIcon icon(QStringLiteral(":/res/orelane_logo.ico"));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    trayIcon_->setIcon(icon);
    trayIcon_->setToolTip(QCoreApplication::applicationName());
    createTrayMenu();
    connect(trayIcon_, &QSystemTrayIcon::activated, this, &SystemTrayManager::trayIconActivated);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        iconClicks_ = std::make_unique<BlockedIconClicks>(*this);
}

void SystemTrayManager::createTrayMenu()
{
    if (!trayIcon_)
        return;
    QStyle* style = QApplication::style();
    // The menu has no parent and setContextMenu takes no ownership, so this pointer alone frees
    // it. The actions are children of the manager and only listed in the menu.
    trayMenu_ = std::make_unique<QMenu>();
    showAction_ = new QAction(style->standardIcon(QStyle::SP_TitleBarShadeButton),
                              tr("&Show Orelane"), this);
    hideAction_ = new QAction(style->standardIcon(QStyle::SP_TitleBarUnshadeButton),
                              tr("&Hide to tray"), this);
    closeAction_ = new QAction(style->standardIcon(QStyle::SP_DialogCloseButton), tr("&Close"), this);
    connect(showAction_, &QAction::triggered, this, &SystemTrayManager::showMainWindow);
    connect(hideAction_, &QAction::triggered, this, [this] {
        if (window_)
            window_->hide();
    });
    connect(closeAction_, &QAction::triggered, this, &SystemTrayManager::closeFromMenu);
    trayMenu_->addAction(showAction_);
    trayMenu_->addAction(hideAction_);
    trayMenu_->addSeparator();
    trayMenu_->addAction(closeAction_);
    trayIcon_->setContextMenu(trayMenu_.get());
}

void SystemTrayManager::retry()
{
    if (!isSystemTrayAvailable())
        return;
    showTrayIcon();
    // Reached only once a tray was found; until then the timer keeps running and asks again at the
    // next tick.
    retryTimer_->stop();
}

bool SystemTrayManager::confirmClose()
{
    // With no tray there is nowhere to minimise to, so closing means ending and no question is
    // asked.
    if (!isSystemTrayAvailable())
        return true;
    CloseConfirmationDialog dialog(window_);
    // Covers the cancel button, Escape and the box's own close button alike.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.choice() == CloseConfirmationDialog::ExitApplication)
        return true;
    // Only the minimise choice is left. The false returned below keeps the program, so the window
    // has to be hidden here.
    if (window_)
        window_->hide();
    if (trayIcon_) {
        const QString name = QCoreApplication::applicationName();
        showBalloon(name, tr("%1 has minimized to tray").arg(name), 3000);
    }
    return false;
}

void SystemTrayManager::showBalloon(const QString& title, const QString& text, int milliseconds)
{
    if (trayIcon_)
        trayIcon_->showMessage(title, text, QSystemTrayIcon::Information, milliseconds);
}

void SystemTrayManager::showAnotherInstanceMessage()
{
    QMessageBox::information(nullptr, tr("Instance Running"),
                             tr("Another instance of this application is already running."),
                             QMessageBox::Ok);
}

void SystemTrayManager::showMainWindow()
{
    bringWindowToFront(window_);
    // A box that holds the window (the new-project wizard, say) stays in front of it.
    QWidget* modal = QApplication::activeModalWidget();
    // Raised second, or the main window would cover it. The comparison spares a window that is
    // itself the modal one a second round.
    if (modal && modal != window_)
        bringWindowToFront(modal);
}

void SystemTrayManager::blockedIconPressed(int button)
{
    // X11 numbers the buttons 1 left, 2 middle, 3 right, with 4 and 5 for the wheel, so a middle
    // click or a wheel step does nothing here.
    constexpr int left = 1;
    constexpr int right = 3;
    if (button == left) {
        trayIconActivated(QSystemTrayIcon::Trigger);
    } else if (button == right && trayMenu_ && !trayMenu_->isVisible()) {
        // Two right clicks may be queued before the first is handled; the visibility test above
        // keeps the second from opening the menu again.
        trayMenu_->popup(QCursor::pos());
    }
}

void SystemTrayManager::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Context is left out because Qt opens the context menu itself. A double click may report
    // Trigger as well, and showing the window twice changes nothing.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showMainWindow();
}

void SystemTrayManager::closeFromMenu()
{
    // The planner's word on edits that could not be stored holds through the ending.
    const LeavePermit permit = leaveCheck_ ? leaveCheck_() : LeavePermit::granted();
    // The permit is a named local so that it lasts across quitApplication; a temporary in this
    // condition would be released before `quitting` is emitted.
    if (!permit)
        return;
    quitApplication();
}

void SystemTrayManager::quitApplication()
{
    // Directly connected slots finish before quit() is called, so what they store is stored while
    // the event loop still runs.
    emit quitting();
    QCoreApplication::quit();
}
