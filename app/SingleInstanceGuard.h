#pragma once
// Keeps the program to one instance per user: the first start holds a lock file and
// listens on a local socket; a later start asks it to come to the front and ends.

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;
class SystemTrayManager;

/// The lock file and the socket live in the user's runtime folder (XDG_RUNTIME_DIR,
/// else a private folder under the temporary folder), and both names carry the user,
/// so every user has an instance of their own and nobody else can reach, remove or
/// take over them. The socket of a crashed instance is removed only by the process
/// that holds the lock; a lock whose process is gone is taken over.
///
/// A second instance writes "ActivateWindow" to the first, which brings its window to
/// the front. GUI thread only; the first instance serves through its event loop.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    /// Builds the names and the lock; does not lock or listen yet.
    SingleInstanceGuard(const QString& key, QWidget* window, SystemTrayManager* trayManager);
    ~SingleInstanceGuard() override;

    /// True when this process is the first instance and listens; false when another
    /// instance runs (after it was told to come to the front) or the socket cannot be
    /// set up.
    bool tryToRun();
    /// Sends the activation message to the running instance; true once it was written.
    /// Then tells the user through the tray manager, when there is one.
    bool notifyExistingInstance();
    /// Whether this guard has told the user that another instance runs.
    bool hasToldUser() const { return toldUser_; }
    /// Brings the window to the front (un-minimised, shown, raised, activated); the
    /// window manager may still refuse the focus.
    void activateMainWindow();

    /// "Global\<application>_<key>_<user>", the socket's file name.
    QString serverName() const { return serverName_; }
    /// "Global\<application>_Mutex_<key>_<user>", the lock file's name without ".lock".
    QString mutexName() const { return mutexName_; }
    /// Where the socket and the lock live; empty when no private folder could be had.
    QString runtimeFolder() const { return folder_; }
    QString socketPath() const;
    QString lockFilePath() const;
    bool isListening() const;

    /// How long a connected client may stay silent before it is dropped (5000 ms).
    void setSilentClientTimeout(int ms) { silentTimeout_ = ms; }

    /// The text a second instance sends.
    static const QByteArray activationMessage;

public slots:
    void handleNewConnection();

private:
    bool listen();

    QPointer<QLocalServer> server_;
    QPointer<QWidget> window_;
    QPointer<SystemTrayManager> trayManager_;
    QString serverName_;
    QString mutexName_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    bool lockHeld_ = false;
    bool toldUser_ = false;
    int silentTimeout_ = 5000;
};
