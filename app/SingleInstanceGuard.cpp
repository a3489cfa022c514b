/*
 * Decides at start whether this process carries on or hands over to one already running, and
 * afterwards answers the later starts. The constructor prepares names, folder and lock object;
 * tryToRun() then asks the lock file first and the socket second, and notifyExistingInstance() is
 * the client side used when either is taken. What lockHeld_ records there decides whether listen()
 * may clear a socket file and whether the destructor unlocks. On the serving side,
 * handleNewConnection() checks who is calling, reads one message and passes a matching one to
 * activateMainWindow().
 */
#include "app/SingleInstanceGuard.h"

#include "app/SystemTrayManager.h"
#include "app/WindowActivation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/socket.h>
#include <unistd.h>

// Sender and receiver must agree on every byte, because the receiver compares the whole read with
// this text.
const QByteArray SingleInstanceGuard::activationMessage = QByteArrayLiteral("ActivateWindow");

namespace {

// The numeric id is the last resort, so the names still differ between users when neither variable
// is set: uid 1000 gives "1000".
QString userName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QString::number(geteuid());
    return user;
}

// The folder is private to the user already; this also refuses a peer that reached
// the socket some other way (a descriptor handed over, a folder opened up by hand).
bool peerIsThisUser(QLocalSocket* socket)
{
    // The kernel fills this in for the connected peer, so the answer does not depend on anything
    // the client sends.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const int descriptor = int(socket->socketDescriptor());
    // A closed socket has descriptor -1. Not being able to ask counts as a refusal.
    if (descriptor < 0 ||
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == geteuid();
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QWidget* window,
                                         SystemTrayManager* trayManager)
    : server_(new QLocalServer(this)), window_(window), trayManager_(trayManager)
{
    const QString application = QCoreApplication::applicationName();
    const QString user = userName();
    // The three-argument arg() replaces all places in one pass, so a "%1" inside the key stays as
    // it is. Application "App", key "main" and user "ann" give "Global\App_main_ann"; the
    // backslash is an ordinary character in a Linux file name.
    serverName_ = QStringLiteral("Global\\%1_%2_%3").arg(application, key, user);
    mutexName_ = QStringLiteral("Global\\%1_Mutex_%2_%3").arg(application, key, user);

    // XDG_RUNTIME_DIR, else <temp>/runtime-<user>; Qt refuses a folder that belongs to
    // someone else and makes it 0700.
    folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a folder lock_ stays null, so tryToRun() has to test folder_ before it touches the
    // lock.
    if (!folder_.isEmpty()) {
        lock_ = std::make_unique<QLockFile>(lockFilePath());
        // Never stale by age: a long-running instance keeps its lock. A lock whose
        // process is gone is still taken over.
        lock_->setStaleLockTime(0);
    }
    // Must be set before listen(), which applies the access rights when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.data(), &QLocalServer::newConnection, this,
            &SingleInstanceGuard::handleNewConnection);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The socket closes before the lock is released. The other way round, a new start could take
    // the lock and set up its own socket while this one is still being torn down.
    if (server_)
        server_->close();
    if (lock_ && lockHeld_)
        lock_->unlock();
}

QString SingleInstanceGuard::socketPath() const
{
    return folder_.isEmpty() ? QString() : folder_ + QLatin1Char('/') + serverName_;
}

QString SingleInstanceGuard::lockFilePath() const
{
    return folder_.isEmpty() ? QString()
                             : folder_ + QLatin1Char('/') + mutexName_ + QStringLiteral(".lock");
}

bool SingleInstanceGuard::isListening() const
{
    return server_ && server_->isListening();
}

bool SingleInstanceGuard::listen()
{
    // Only the lock's holder may remove a socket: without the lock it may be a live
    // instance's.
    if (lockHeld_)
        QLocalServer::removeServer(socketPath());
    // A name that starts with "/" is used by QLocalServer as the full path, which keeps the socket
    // in folder_ instead of the temporary folder.
    return server_->listen(socketPath());
}

bool SingleInstanceGuard::tryToRun()
{
    if (folder_.isEmpty()) {
        qWarning() << "No private runtime folder: running without the single-instance check";
        return true;
    }
    // A timeout of 0 tries without waiting for a holder to let go.
    if (lock_->tryLock(0)) {
        lockHeld_ = true;
    } else if (lock_->error() == QLockFile::LockFailedError) {
        qDebug() << "Another instance detected via mutex";
        // The result does not matter here: the lock is held elsewhere, so this process ends even
        // if the message did not get through.
        notifyExistingInstance();
        return false;
    } else {
        // No return here: without a lock file the socket alone decides, and listen() then leaves
        // an existing socket untouched.
        qWarning() << "The instance lock cannot be created:" << lockFilePath();
    }

    if (!listen()) {
        qDebug() << "Failed to create server, trying to connect to existing instance...";
        // A socket that answers belongs to a live instance, whether or not this process got the
        // lock.
        if (notifyExistingInstance())
            return false;
        bool listening = false;
        // Only the lock's holder tries again, since a second listen() can succeed only by clearing
        // what is in the way.
        if (lockHeld_) {
            QThread::msleep(100);
            listening = listen();  // removes the leftover socket first
        }
        if (!listening) {
            qDebug() << "Failed to listen even after cleaning up";
            return false;
        }
    }
    qDebug() << "Successfully started as single instance";
    return true;
}

bool SingleInstanceGuard::notifyExistingInstance()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    // Each round uses a fresh socket. Refused connections fail at once, so three rounds take about
    // 3 × 200 = 600 ms; if every wait runs out it is 3 × (1000 + 2000 + 200) = 9600 ms, during
    // which the calling thread is blocked.
    for (int round = 0; round < 3; ++round) {
        QLocalSocket socket;
        socket.connectToServer(path, QIODevice::ReadWrite);
        if (socket.waitForConnected(1000)) {
            qDebug() << "Connected to existing instance, sending activation signal...";
            socket.write(activationMessage);
            socket.flush();
            // A local socket often writes everything in flush(); waitForBytesWritten
            // then has nothing left to wait for and answers false.
            const bool written = socket.bytesToWrite() == 0 ||
                                 (socket.waitForBytesWritten(2000) && socket.bytesToWrite() == 0);
            if (written) {
                qDebug() << "Successfully notified existing instance";
                if (trayManager_) {
                    trayManager_->showAnotherInstanceMessage();
                    toldUser_ = true;
                }
                socket.disconnectFromServer();
                // The disconnect may already be complete, and waiting on an unconnected socket is
                // not allowed.
                if (socket.state() != QLocalSocket::UnconnectedState)
                    socket.waitForDisconnected(1000);
                return true;
            }
        }
        socket.disconnectFromServer();
        QThread::msleep(200);
    }
    qDebug() << "Could not connect to existing instance";
    return false;
}

void SingleInstanceGuard::handleNewConnection()
{
    QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr;
    if (!socket)
        return;
    // Checked before readyRead is connected, so nothing a refused peer sends is ever looked at.
    if (!peerIsThisUser(socket)) {
        qWarning() << "Refused an activation request from another user";
        socket->abort();
        socket->deleteLater();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // One read decides: anything but the whole message drops the connection.
        if (socket->readAll() == activationMessage) {
            qDebug() << "Received activation request from another instance";
            activateMainWindow();
        }
        socket->disconnectFromServer();
        socket->deleteLater();
    });
    // Covers a client that leaves without sending. Several deleteLater() calls on one socket still
    // delete it once.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as context the timer dies with it, so the lambda never sees a deleted
    // socket. The timeout is read now; a later setSilentClientTimeout() affects only new
    // connections.
    QTimer::singleShot(silentTimeout_, socket, [socket] {
        socket->disconnectFromServer();
        socket->deleteLater();
    });
}

void SingleInstanceGuard::activateMainWindow()
{
    // The QPointer turns null when the window is destroyed; requests arriving after that are
    // ignored.
    if (!window_)
        return;
    qDebug() << "Activating main window...";
    bringWindowToFront(window_);
}
