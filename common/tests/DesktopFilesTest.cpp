// Opening files for the planner: where the desktop cannot open one, a box says where it
// is. The offscreen platform opens nothing, as a desktop without such a program.

#include "common/DesktopFiles.h"

#include "testsupport/Screenshot.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The code under test does not hand out its message box, so it is searched for among the top-level
// windows by object name. A closed box that still waits for deletion is not counted, as only a
// visible one matches.
QMessageBox* failedBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == kOpenFailedBoxName && box->isVisible())
            return box;
    return nullptr;
}

class Receiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot known to the meta-object system, because QDesktopServices calls its handler
    // by name.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

TEST(DesktopFilesRegression, AFailedOpeningShowsTheFullPathOrLink)
{
    QTemporaryDir dir;
    // The spaces would be percent-encoded in a URL, so the check on the box's text also shows that
    // the planner gets a readable path.
    const QString file = dir.filePath("Plant 10 Mtpa.xlsx");
    QFile(file).open(QIODevice::WriteOnly);
    QWidget window;
    window.resize(640, 480);
    window.show();
    struct Case {
        QUrl url;
        QWidget* parent;
        QString title, where, step;
    } cases[] = {
        {QUrl::fromLocalFile(file), &window, "Open file", QDir::toNativeSeparators(file), "file"},
        {QUrl::fromLocalFile(dir.path()), nullptr, "Open folder", QDir::toNativeSeparators(dir.path()), "folder"},
        {QUrl("https://example.com/licence"), &window, "Open link", "https://example.com/licence", "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.toStdString());
        // The call returns while the box is still open, so it must not block; otherwise the test
        // would hang here.
        EXPECT_FALSE(openUrlOnDesktop(c.url, c.parent));
        QMessageBox* box = failedBox();
        ASSERT_TRUE(box) << "nothing told the planner";
        EXPECT_EQ(box->windowTitle(), c.title);
        EXPECT_TRUE(box->text().endsWith("\n" + c.where)) << box->text().toStdString();
        EXPECT_EQ(box->parentWidget(), c.parent);
        EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_FALSE(oltest::saveScreenshot(box, oltest::currentTestName(), c.step).isEmpty());
        box->close();
        // No event loop runs in this test, so deferred deletions have to be carried out by hand
        // before the next case looks for its own box.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(failedBox());
    }
    // A path given as text is opened as its absolute file.
    EXPECT_FALSE(openOnDesktop(file, &window));
    ASSERT_TRUE(failedBox());
    EXPECT_TRUE(failedBox()->text().endsWith(QDir::toNativeSeparators(file)));
    failedBox()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(DesktopFilesRegression, AnOpeningTheDesktopTakesShowsNoBox)
{
    Receiver receiver;
    // Handlers apply to the whole process, so from here on every file URL goes to the receiver.
    QDesktopServices::setUrlHandler("file", &receiver, "open");
    // The test does not create this file; the path only has to arrive unchanged.
    const QString path = QDir::temp().filePath("report.xlsx");
    EXPECT_TRUE(openOnDesktop(path, nullptr));
    // Removed before the first ASSERT, which could leave the test early with a handler that points
    // to a destroyed receiver.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(receiver.urls.size(), 1);
    EXPECT_EQ(receiver.urls[0].toLocalFile(), path);
    EXPECT_FALSE(failedBox());
}

#include "DesktopFilesTest.moc"
