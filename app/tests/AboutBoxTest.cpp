// The about box offscreen: its text and licence links, the version check against a
// loopback HTTP server, and the support e-mail form with the desktop's handlers caught.

#include "app/DialogEmailBuilder.h"
#include "app/DialogHelp.h"
#include "common/DesktopFiles.h"
#include "common/StaticValues.h"
#include "testsupport/Screenshot.h"
#include "testsupport/fixtures/Waiting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

/// Answers every GET with one status and body, on a free loopback port.
class VersionServer : public QObject {
public:
    VersionServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back, so tests running side
        // by side do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    // A request may come in pieces, so they are gathered until the blank line that
                    // ends the head; a GET has no body to wait for. The text is not cleared here,
                    // so a test that asks again must clear it, or the old blank line would set off
                    // the answer at once.
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
                    socket->write(head + body);
                    // Closes only after the pending bytes are written, so the reply is not cut
                    // short.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/version/latest").arg(server_.serverPort()));
    }
    QByteArray status = "200 OK";
    QByteArray body;
    QByteArray request;

private:
    QTcpServer server_;
};

/// Records the links handed to the desktop, per scheme, while it lives.
class DesktopHandlers : public QObject {
    Q_OBJECT
public:
    explicit DesktopHandlers(const QStringList& schemes) : schemes_(schemes)
    {
        // Qt calls the handler by its name, so `open` has to stay a slot known to the meta-object
        // system. That is why the class carries Q_OBJECT and the moc file is included further
        // down.
        for (const QString& scheme : schemes_)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopHandlers() override
    {
        // The registration is global and points at this object; left in place, a later link would
        // call a destroyed handler.
        for (const QString& scheme : schemes_)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};

/// Hands the next message box to `look` and closes it.
void whenBox(std::function<void(QMessageBox*)> look, int tries = 1000)
{
    // The timer also fires inside the event loop of a box's exec(), which is how a box that blocks
    // its caller gets closed. With 10 ms a try, 1000 tries last about 10 seconds, and then it
    // gives up silently, so callers must check that `look` ran. Locals that `look` captures by
    // reference have to outlive the polling.
    QTimer::singleShot(10, [look, tries] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                look(box);
                box->done(0);
                // Leaves the loop at once, because the list is a copy and may name widgets that
                // went away with the box.
                return;
            }
        if (tries > 0)
            whenBox(look, tries - 1);
    });
}

TEST(AboutBox, VersionsCompareByTheirNumberedParts)
{
    EXPECT_EQ(DialogHelp::localVersionNumber("v3.1.3-insider"), "3.1.3");
    struct Case {
        const char* remote;
        bool outdated;
    };
    // Parts are compared as numbers from the left, and missing ones count as zero: 3.1 means 3.1.0
    // and is older than 3.1.3, while 3.1.3.0.2 is newer by its fifth part. 10.0 tells numbers from
    // text, as "10" sorts before "3". A part that is no number, as in 3.1.x, does not make a
    // version newer, and neither does an empty reply.
    const Case cases[] = {
        {"3.1.3", false}, {"3.1.4", true},   {"3.2", true},      {"3.0.9", false},   {"2.9.9", false},
        {"4", true},      {"3.1", false},    {"3.1.3.1", true},  {"3.1.3.0", false}, {"3.1.3.0.2", true},
        {"", false},      {"x.y.z", false},  {"3.1.x", false},   {"3..4", false},    {"10.0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogHelp::isOutdated(c.remote, "3.1.3"), c.outdated) << c.remote;
}

TEST(AboutBox, ShowsProductVersionAndTheLicencesThatExist)
{
    QWidget window;
    DialogHelp about(&window);
    EXPECT_EQ(about.objectName(), "DialogHelp");
    EXPECT_EQ(about.windowTitle(), "Help");
    EXPECT_FALSE(about.isModal());
    EXPECT_TRUE(about.windowFlags() & Qt::Window);
    EXPECT_GE(about.minimumWidth(), 600);
    EXPECT_GE(about.minimumHeight(), 300);
    auto* update = about.findChild<QPushButton*>("pb_update");
    ASSERT_TRUE(update);
    auto* help = about.findChild<QLabel*>("lb_help");
    ASSERT_TRUE(help);
    // The box opens the label's links, so that a failure is told.
    EXPECT_FALSE(help->openExternalLinks());
    EXPECT_TRUE(help->text().contains("Orelane v3.1.3-insider"));
    // The double spaces are the places of the two links, which fall away when neither file exists.
    // This has to be checked before the files are made below.
    EXPECT_TRUE(help->text().contains("<p>Software  and  Licenses.</p>")) << "no doc folder beside the program";
    about.show();
    EXPECT_FALSE(update->isVisible()) << "the check is offered hidden";
    EXPECT_FALSE(oltest::saveScreenshot(&about, oltest::currentTestName(), "about").isEmpty());

    // The documents beside the program give their links.
    QDir program(QCoreApplication::applicationDirPath());
    // Remembered so that the cleanup removes the folder only if this test made it.
    const bool madeDoc = !program.exists("doc");
    ASSERT_TRUE(program.mkpath("doc"));
    const QString licence = program.filePath("doc/LICENSE.pdf"), third = program.filePath("doc/THIRD_PARTIES_LICENSES.pdf");
    // Empty files will do, since the text is expected to depend on their existence alone.
    for (const QString& path : {licence, third}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A new box builds its text while both files exist. They are removed before the comparison, so
    // that they do not stay for other tests.
    const QString text = DialogHelp(&window).aboutText();
    QFile::remove(licence);
    QFile::remove(third);
    if (madeDoc)
        program.rmdir("doc");
    const QString span = "<span style=\" text-decoration: none; color:#0000ff;\">";
    EXPECT_TRUE(text.contains("<p>Software <a href=\"file:///" + QFileInfo(licence).absoluteFilePath() + "\">" + span +
                              "Orelane</span></a> and <a href=\"file:///" + QFileInfo(third).absoluteFilePath() +
                              "\">" + span + "Third Parties</span></a> Licenses.</p>"))
        << text.toStdString();
}

TEST(AboutBox, TheVersionCheckTellsUpToDateOrOutdated)
{
    VersionServer server;
    QWidget window;
    DialogHelp about(&window);
    about.setVersionUrl(server.url());
    about.show();
    struct Case {
        QByteArray body;
        QString text;
    };
    const QString outdated = "<html><head/><body><p>This Orelane v3.1.3 is outdated.<br/>The latest version is %1. "
                             "<br/>Contact the support through <a href=\"" + StaticValues::SUPPORT_URL + "\">" +
                             StaticValues::SUPPORT_URL + "</a> if you want an upgrade.</p></body></html>";
    const QString updated = "Your Orelane version 3.1.3 is updated.";
    // The line end in "3.1.4\n" must not show in the message, and an empty reply reads as up to
    // date. The markup case counts as outdated by its first part, 4 against 3, and must appear
    // escaped because the box shows rich text.
    const Case cases[] = {
        {"3.1.3", updated},          {"3.1.4\n", outdated.arg("3.1.4")}, {"3.2", outdated.arg("3.2")},
        {"3.0.9", updated},          {"3.1.3.1", outdated.arg("3.1.3.1")}, {"", updated},
        // Markup in the reply is shown as text.
        {"4.<b>bold</b>", outdated.arg("4.&lt;b&gt;bold&lt;/b&gt;")},
    };
    int n = 0;
    for (const Case& c : cases) {
        server.body = c.body;
        // The server only appends, and the last check of the round looks at how the request
        // begins.
        server.request.clear();
        QString seen, title;
        Qt::TextFormat format = Qt::PlainText;
        QWidget* parent = nullptr;
        bool modal = false;
        // Set up before the check starts. The values are copied out, because the box is closed
        // right after this and may no longer exist when they are compared.
        whenBox([&](QMessageBox* box) {
            seen = box->text();
            title = box->windowTitle();
            format = box->textFormat();
            parent = box->parentWidget();
            modal = box->isModal();
            // Counts the boxes from 0, so 6 is the seventh case, the one with markup; a case added
            // before it would move the screenshot to another box.
            if (n++ == 6)
                oltest::saveScreenshot(box, oltest::currentTestName(), "markup-as-text");
        });
        about.on_pb_update_clicked();
        // The wait runs the event loop that both the loopback server and the polling for the box
        // depend on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 10000)) << c.body.toStdString();
        EXPECT_EQ(seen, c.text) << c.body.toStdString();
        EXPECT_EQ(title, "Update Software");
        EXPECT_EQ(format, Qt::RichText);
        EXPECT_EQ(parent, &about);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(server.request.startsWith("GET /version/latest HTTP/1.1\r\n")) << server.request.toStdString();
    }
}

TEST(AboutBox, AFailedCheckShowsTheReplysErrorInABoxOfItsOwn)
{
    VersionServer server;
    server.status = "404 Not Found";
    server.body = "no such page";
    // Declared outside the block below, so that the box can still be looked at after the about box
    // is destroyed.
    QMessageBox* box = nullptr;
    {
        DialogHelp about(nullptr);
        about.setVersionUrl(server.url());
        about.on_pb_update_clicked();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // On success the search stops with `box` at the visible message box. The cast gives
            // null for other widgets, so it has to be tested before isVisible().
            for (QWidget* w : QApplication::topLevelWidgets())
                if ((box = qobject_cast<QMessageBox*>(w)) && box->isVisible())
                    return true;
            return false;
        }, 10000));
        EXPECT_EQ(box->windowTitle(), "Update Software - ERROR");
        EXPECT_TRUE(box->text().contains("Not Found")) << box->text().toStdString();
        EXPECT_FALSE(box->isModal());
        EXPECT_EQ(box->parentWidget(), nullptr);
    }
    // The about box is destroyed at the brace above; a child box would have been deleted with it.
    EXPECT_TRUE(box->isVisible()) << "it outlives the about box";
    box->close();
}

TEST(AboutBox, MailtoLinksOpenTheEmailFormAndOthersTheDesktop)
{
    // Both schemes are caught, so no browser or e-mail program starts and the links can be read
    // back in order.
    DesktopHandlers desktop({"https", "mailto"});
    QWidget window;
    DialogHelp about(&window);
    about.openUrl("https://www.orelane.com/news");
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl("https://www.orelane.com/news"));

    QString shot;
    QUrl sent;
    // openUrl below returns only when the form is done, so the form's checks are queued first and
    // run inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<DialogEmailBuilder*>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->windowTitle(), "Contact Suport");
        auto* to = form->findChild<QLineEdit*>("to");
        auto* subject = form->findChild<QLineEdit*>("subject");
        auto* body = form->findChild<QTextEdit*>("body");
        // Percent codes arrive decoded: %20 as a space here, %26 as & in the subject. The fields
        // the link fills are locked, while the body, which it does not give, stays open for
        // typing.
        EXPECT_EQ(to->text(), "support team@orelane.com");
        EXPECT_TRUE(to->isReadOnly());
        EXPECT_EQ(subject->text(), "Licence & renewal");
        EXPECT_TRUE(subject->isReadOnly());
        EXPECT_TRUE(body->toPlainText().isEmpty());
        EXPECT_FALSE(body->isReadOnly());
        // Line break, +, &, = and % all have a meaning in a link's query, so each must be encoded
        // to come back unchanged below.
        body->setPlainText("Dear team,\nplease renew 3+4 seats & more = 7%?");
        shot = oltest::saveScreenshot(form, oltest::currentTestName(), "email-form");
        // Ends the form, which lets the waiting openUrl return.
        form->findChild<QPushButton*>("pb_open")->click();
    });
    // The scheme is in capitals because URL schemes ignore case; it must still lead to the form
    // and not straight to the desktop.
    about.openUrl("MAILTO:support%20team@orelane.com?subject=Licence%20%26%20renewal");
    ASSERT_EQ(desktop.opened.size(), 2);
    sent = desktop.opened[1];
    EXPECT_EQ(sent.scheme(), "mailto");
    EXPECT_EQ(sent.path(QUrl::FullyDecoded), "support team@orelane.com");
    const QUrlQuery query(sent);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Licence & renewal");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), "Dear team,\nplease renew 3+4 seats & more = 7%?");
    // An & left bare in the subject or body would have split the query into more than two items.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_FALSE(shot.isEmpty());
}

TEST(AboutBox, TheEmailFormStaysOpenWithoutAnEmailProgram)
{
    // Elsewhere the click on pb_open could start a real e-mail program, and no error box would
    // come.
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "only the offscreen platform is sure to have no e-mail program";
    // Made with new because the form deletes itself when closed; a local one would be destroyed
    // twice. `guard` tells when it is gone.
    auto* form = new DialogEmailBuilder(nullptr, "", "", "typed text");
    QPointer<DialogEmailBuilder> guard(form);
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(form->findChild<QLineEdit*>("to")->isReadOnly()) << "nothing given, so editable";
    form->fillFromLink(QUrl("https://www.orelane.com/?subject=x"));
    EXPECT_TRUE(form->findChild<QLineEdit*>("subject")->text().isEmpty()) << "only mailto links fill it";
    form->show();
    QString text, title;
    whenBox([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
    });
    // The error box is closed by whenBox while this click is still being handled, so title and
    // text are set when it returns.
    form->findChild<QPushButton*>("pb_open")->click();
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, "There is no default email program registered on Windows. Please, fill, copy and paste the text "
                    "from the form in your personal email and send it to " + StaticValues::SUPPORT_URL);
    // Asserted before `form` is used again, because the raw pointer would dangle if the failure
    // had closed the form.
    ASSERT_TRUE(guard);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<QTextEdit*>("body")->toPlainText(), "typed text");
    form->findChild<QPushButton*>("pb_cancel")->click();
    // Deletion on close is only posted as an event, and no event loop runs here to deliver it, so
    // it is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "it deletes itself when closed";
}

}  // namespace

#include "AboutBoxTest.moc"

// The about box's links go to the desktop through the box; where the desktop cannot open
// one (offscreen it never can), a box names it.
TEST(AboutBoxRegression, AFailedLinkNamesTheLinkOrFile)
{
    QWidget window;
    DialogHelp about(&window);
    about.show();
    auto* help = about.findChild<QLabel*>("lb_help");
    ASSERT_TRUE(help);
    {
        // The handler lives only in this block. The same link is sent again after it, when nothing
        // catches it and the desktop has to fail.
        DesktopHandlers desktop({"https"});
        // Stands in for a click on the link and so also proves that the label is connected to the
        // box.
        emit help->linkActivated("https://www.orelane.com/news");
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(desktop.opened[0], QUrl("https://www.orelane.com/news"));
    }
    const QString licence = QDir::temp().filePath("LICENSE.pdf");
    for (const QString& link : {QStringLiteral("https://www.orelane.com/news"), "file:///" + licence}) {
        SCOPED_TRACE(link.toStdString());
        QString text;
        // The checks on name and parent run inside the callback, while the box still exists; only
        // its text is carried out.
        whenBox([&](QMessageBox* box) {
            EXPECT_EQ(box->objectName(), kOpenFailedBoxName);
            EXPECT_EQ(box->parentWidget(), &about);
            text = box->text();
            EXPECT_FALSE(oltest::saveScreenshot(box, oltest::currentTestName(), QUrl(link).scheme()).isEmpty());
        });
        emit help->linkActivated(link);
        // Holds whether the failure box blocks the emit above or appears later. It also fails the
        // test when no box came at all.
        EXPECT_TRUE(fixtures::waitFor([&] { return !text.isEmpty(); }, 10000));
        EXPECT_TRUE(text.endsWith(link.startsWith("file") ? licence : link)) << text.toStdString();
    }
}
