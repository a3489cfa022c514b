#include "app/SystemTrayManager.h"

#include "app/WindowActivation.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

std::function<bool()>& trayProbe()
{
    static std::function<bool()> probe;
    return probe;
}

}  // namespace

// ---- CloseConfirmationDialog ------------------------------------------------------

CloseConfirmationDialog::CloseConfirmationDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Confirm Exit"));
    setModal(true);
    resize(350, 150);

    auto* layout = new QVBoxLayout(this);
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

    exit->setDefault(true);
    exit->setFocus(Qt::OtherFocusReason);
}

CloseConfirmationDialog::~CloseConfirmationDialog() = default;

void CloseConfirmationDialog::onMinimizeClicked()
{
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
    retryTimer_->setInterval(5000);
    retryTimer_->setSingleShot(false);
    connect(retryTimer_, &QTimer::timeout, this, &SystemTrayManager::retry);
}

SystemTrayManager::~SystemTrayManager()
{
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
    trayProbe() = std::move(probe);
}

void SystemTrayManager::showTrayIcon()
{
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
}

void SystemTrayManager::createTrayMenu()
{
    if (!trayIcon_)
        return;
    QStyle* style = QApplication::style();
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
    connect(closeAction_, &QAction::triggered, this, &SystemTrayManager::quitApplication);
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
    retryTimer_->stop();
}

bool SystemTrayManager::confirmClose()
{
    if (!isSystemTrayAvailable())
        return true;
    CloseConfirmationDialog dialog(window_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.choice() == CloseConfirmationDialog::ExitApplication)
        return true;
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
}

void SystemTrayManager::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showMainWindow();
}

void SystemTrayManager::quitApplication()
{
    emit quitting();
    QCoreApplication::quit();
}
