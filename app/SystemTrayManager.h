#pragma once
// The program's tray icon with its menu, and the question what closing the main
// window means: leave it running in the tray, or end the program.

#include "common/LeavePermit.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;

/// Asks what closing the main window means. choice() tells the button that ended it.
class CloseConfirmationDialog : public QDialog {
    Q_OBJECT
public:
    enum Choice { MinimizeToTray = 0, ExitApplication = 1, Cancel = 2 };

    explicit CloseConfirmationDialog(QWidget* parent = nullptr);
    ~CloseConfirmationDialog() override;

    int choice() const { return choice_; }

public slots:
    void onMinimizeClicked();
    void onCloseClicked();
    void onCancelClicked();

private:
    int choice_ = Cancel;
};

/// Owns the tray icon of the main window. While the desktop offers no tray, the icon
/// is tried again every 5 seconds. GUI thread only.
class SystemTrayManager : public QObject {
    Q_OBJECT
public:
    explicit SystemTrayManager(QWidget* window, QObject* parent = nullptr);
    ~SystemTrayManager() override;

    /// Creates the icon when there is none and shows it when a tray is there.
    void showTrayIcon();
    /// Creates the icon with its menu; without a tray starts the retries instead.
    void createTrayIcon();
    /// The icon's context menu; only once the icon exists.
    void createTrayMenu();
    /// True when the window may close and the program end; false when the user chose
    /// to cancel or to keep the program in the tray (the window is then hidden).
    bool confirmClose();
    void showAnotherInstanceMessage();

    /// Whether the desktop offers a tray. The one place the program asks; tests put
    /// their own answer in with setSystemTrayProbe.
    static bool isSystemTrayAvailable();
    /// Replaces the question to the desktop; an empty function restores it.
    static void setSystemTrayProbe(std::function<bool()> probe);
    /// What the menu's "&Close" asks first; a refused permit keeps the program, a granted
    /// one is held until the program's end has run. None: it ends.
    void setLeaveCheck(std::function<LeavePermit()> check) { leaveCheck_ = std::move(check); }

    QSystemTrayIcon* trayIcon() const { return trayIcon_; }
    QMenu* trayMenu() const { return trayMenu_.get(); }
    QTimer* retryTimer() const { return retryTimer_; }

public slots:
    /// Brings the window back, and above it the box that holds it modal, if any.
    void showMainWindow();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    /// Ends the program at once, past the window's close; `quitting` goes first.
    void quitApplication();
    /// The menu's "&Close": the leave check first, then as quitApplication.
    void closeFromMenu();

signals:
    /// The program ends from the tray: what the window's close would keep is kept now.
    void quitting();

protected:
    /// The "minimised to tray" notice on the icon.
    virtual void showBalloon(const QString& title, const QString& text, int milliseconds);

private:
    class BlockedIconClicks;

    void retry();
    /// A click on the icon that a modal box kept from it: what the icon would have done.
    void blockedIconPressed(int button);

    QSystemTrayIcon* trayIcon_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    QAction* showAction_ = nullptr;
    QAction* hideAction_ = nullptr;
    QAction* closeAction_ = nullptr;
    QPointer<QWidget> window_;
    QTimer* retryTimer_ = nullptr;
    std::unique_ptr<BlockedIconClicks> iconClicks_;
    std::function<LeavePermit()> leaveCheck_;
};
