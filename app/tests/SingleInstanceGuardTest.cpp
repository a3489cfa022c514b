/*
 * Runs several SingleInstanceGuard objects inside one test process and checks which of them may
 * start. The first tryToRun takes a lock file and listens on a local socket; a later guard with
 * the same key and user gets false, and the first one's window comes up instead. Both ends share
 * one thread, so the first guard can react only while a test spins the event loop, which the
 * qWaitFor calls do. Further tests imitate a crashed instance, a live lock that nobody answers
 * for, and clients that send the wrong text.
 */
#include "app/SingleInstanceGuard.h"
#include "app/SystemTrayManager.h"

#include "testsupport/fixtures/DialogDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Orelane_UniqueKey_LocalServer");

// The user name goes into every name; a test may pose as another user.
class UserName {
public:
    // Pose first, then construct the guard that should carry the name; the pose lasts until this
    // object leaves its scope.
    explicit UserName(const QByteArray& name) : old_(qgetenv("USER")) { qputenv("USER", name); }
    ~UserName() { qputenv("USER", old_); }

private:
    QByteArray old_;
};

// The window is a fixture member, so it outlives the guards that point to it, which are locals of
// the test bodies.
class Guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Orelane"));
        window.resize(400, 300);
    }
    // The window comes to the front only once the first instance's loop served it.
    bool waitActivated()
    {
        // A minimized window still counts as visible in Qt, hence the second condition.
        return QTest::qWaitFor([&] { return window.isVisible() && !window.isMinimized(); }, 10000);
    }

    QWidget window;
};

}  // namespace

TEST_F(Guard, NamesCarryApplicationKeyAndUserAndLiveInThePrivateRuntimeFolder)
{
    UserName user("planner");
    SingleInstanceGuard guard(kKey, &window, nullptr);
    // Application name, key and user are joined by underscores. The key itself begins with
    // Orelane, so the word appears twice.
    EXPECT_EQ(guard.serverName(), QStringLiteral("Global\\Orelane_Orelane_UniqueKey_LocalServer_planner"));
    EXPECT_EQ(guard.mutexName(), QStringLiteral("Global\\Orelane_Mutex_Orelane_UniqueKey_LocalServer_planner"));
    // The test runner gives every test process a runtime folder of its own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(guard.runtimeFolder(), runtime);
    EXPECT_EQ(QFileInfo(guard.socketPath()).absolutePath(), runtime);
    EXPECT_EQ(QFileInfo(guard.lockFilePath()).absolutePath(), runtime);
    EXPECT_FALSE(guard.isListening());  // not before tryToRun
}

TEST_F(Guard, SecondInstanceAnswersFalseAndTheFirstComesToTheFront)
{
    SingleInstanceGuard first(kKey, &window, nullptr);
    ASSERT_TRUE(first.tryToRun());
    EXPECT_TRUE(first.isListening());
    EXPECT_TRUE(QFileInfo::exists(first.lockFilePath()));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(first.socketPath()) & others, 0);
    EXPECT_EQ(QFile::permissions(first.runtimeFolder()) & others, 0);
    // Minimized first, so that waitActivated() cannot succeed before the second start has had its
    // effect.
    window.showMinimized();

    // The second start tells the user once, through its tray manager.
    QWidget otherWindow;
    SystemTrayManager otherTray(&otherWindow);
    // Has to be in place before tryToRun(), because the message box is modal and would otherwise
    // wait for a click.
    fixtures::ModalAnswers answers({fixtures::ModalAnswers::kMessageBoxOk});
    SingleInstanceGuard second(kKey, &otherWindow, &otherTray);
    EXPECT_FALSE(second.tryToRun());
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(waitActivated());
    ASSERT_EQ(answers.answered.size(), 1u);
    EXPECT_EQ(answers.answered[0].title, QStringLiteral("Instance Running"));
    EXPECT_EQ(answers.answered[0].text, QStringLiteral("Another instance of this application is already running."));
    EXPECT_TRUE(answers.unexpected.isEmpty());
    EXPECT_FALSE(otherWindow.isVisible());

    // The second start removed nothing: a third still reaches the first, also while
    // its window is hidden in the tray.
    window.hide();
    SingleInstanceGuard third(kKey, &otherWindow, nullptr);
    EXPECT_FALSE(third.tryToRun());
    EXPECT_TRUE(waitActivated());
}

TEST_F(Guard, AnotherUserRunsAnInstanceOfTheirOwn)
{
    SingleInstanceGuard mine(kKey, &window, nullptr);
    ASSERT_TRUE(mine.tryToRun());
    // Changed only after mine has started. Both socket paths are read below while USER is
    // someone_else, so they differ only if mine kept its earlier name.
    UserName user("someone_else");
    QWidget theirWindow;
    SingleInstanceGuard theirs(kKey, &theirWindow, nullptr);
    EXPECT_TRUE(theirs.tryToRun());
    EXPECT_NE(theirs.socketPath(), mine.socketPath());
}

TEST_F(Guard, ClientsThatDoNotSayTheWholeMessageAreDropped)
{
    SingleInstanceGuard guard(kKey, &window, nullptr);
    // Kept short because the silent case sends nothing and ends only through this timeout.
    guard.setSilentClientTimeout(50);
    ASSERT_TRUE(guard.tryToRun());
    window.showMinimized();

    struct Case {
        const char* name;
        QByteArray message;
    };
    // The last message has one character after "ActivateWindow", which catches a guard that
    // compares only the beginning of what it receives.
    const Case cases[] = {
        {"silent", QByteArray()},
        {"other text", QByteArrayLiteral("Hello")},
        {"longer", QByteArrayLiteral("ActivateWindow!")},
    };
    for (const Case& c : cases) {
        QLocalSocket client;
        client.connectToServer(guard.socketPath());
        // The system queues the connection on the listening socket, so this can succeed before the
        // guard's event loop has run.
        ASSERT_TRUE(client.waitForConnected(2000)) << c.name;
        if (!c.message.isEmpty()) {
            client.write(c.message);
            client.flush();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 10000))
            << c.name;
        EXPECT_TRUE(window.isMinimized()) << c.name;
    }
}

TEST_F(Guard, LockOfAProcessThatIsGoneIsTakenOverWithItsSocket)
{
    // The pid of a process that ran and ended.
    QProcess ended;
    ended.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(ended.waitForStarted(10000));
    // Read while the process still runs, since processId() is 0 after it has finished.
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(10000));

    SingleInstanceGuard guard(kKey, &window, nullptr);
    QFile lock(guard.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nolgui\n\n");
    // Closing writes the buffered pid to disk, where tryToRun() can find it.
    lock.close();
    // The crashed instance's socket file is still there, with nobody listening.
    QFile socket(guard.socketPath());
    // An ordinary empty file will do: it occupies the path, and a local socket cannot be bound to
    // a name that exists.
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    EXPECT_TRUE(guard.tryToRun());
    EXPECT_TRUE(guard.isListening());
}

TEST_F(Guard, LiveLockWithoutAnswerMeansAnotherInstanceAndRemovesNothing)
{
    // An instance that holds the lock but does not listen yet (still starting).
    SingleInstanceGuard starting(kKey, &window, nullptr);
    ASSERT_TRUE(starting.tryToRun());
    QLocalServer* server = starting.findChild<QLocalServer*>();
    ASSERT_NE(server, nullptr);
    // On Unix, closing the server also deletes its socket file, so a placeholder is put back for
    // the check that nothing gets removed.
    server->close();
    QFile placeholder(starting.socketPath());
    ASSERT_TRUE(placeholder.open(QIODevice::WriteOnly));
    placeholder.close();

    QWidget otherWindow;
    SingleInstanceGuard second(kKey, &otherWindow, nullptr);
    // The socket is as dead as in the takeover test, but the lock's owner is this running process,
    // and that decides.
    EXPECT_FALSE(second.tryToRun());
    EXPECT_TRUE(QFileInfo::exists(starting.socketPath()));
    EXPECT_TRUE(QFileInfo::exists(starting.lockFilePath()));
}

TEST_F(Guard, ReleasedGuardLetsTheNextStartRun)
{
    {
        // The inner scope destroys the first guard; while it lived, the next one would be refused.
        SingleInstanceGuard first(kKey, &window, nullptr);
        ASSERT_TRUE(first.tryToRun());
    }
    SingleInstanceGuard next(kKey, &window, nullptr);
    EXPECT_TRUE(next.tryToRun());
}
