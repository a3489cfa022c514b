/*
 * Shows product information with links and compares the installed version with the one a server
 * reports. aboutText builds the label's content once, in the constructor. The check runs
 * asynchronously: on_pb_update_clicked sends the request, and downloadFinished later turns the
 * reply into a message through localVersionNumber, isOutdated and updateMessage, or shows the
 * network error.
 */
#include "app/DialogHelp.h"

#include "app/DialogEmailBuilder.h"
#include "common/DesktopFiles.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "ui_DialogHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QVector>

namespace {

// Text that is no number, is empty or overflows 64 bits counts as 0; blanks around the digits are
// dropped first.
qlonglong partNumber(const QString& part)
{
    bool ok = false;
    const qlonglong value = part.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace

DialogHelp::DialogHelp(QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::DialogHelp>()),
      product_(StaticValues::APPLICATION_NAME),
      versionUrl_(StaticValues::VERSION_URL)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window);
    setModal(false);
    // The minimum size follows the monitor's scale: a factor of 1.5 gives 900 by 450.
    const double scale = monitorScaleFactor(parent);
    setMinimumSize(qRound(600 * scale), qRound(300 * scale));
    // aboutText reads product_, which the initialiser list has already set.
    ui_->lb_help->setText(aboutText());
    // The label would open its links itself and say nothing when the desktop cannot.
    ui_->lb_help->setOpenExternalLinks(false);
    connect(ui_->lb_help, &QLabel::linkActivated, this, [this](const QString& link) { openUrlOnDesktop(QUrl(link), this); });
    ui_->pb_update->hide();
}

DialogHelp::~DialogHelp() = default;

// Gives an empty text when the document is not in the "doc" folder beside the program, so that no
// link leads to a missing file.
QString DialogHelp::licenceLink(const QString& fileName, const QString& text) const
{
    const QFileInfo file(QCoreApplication::applicationDirPath() + QStringLiteral("/doc/") + fileName);
    if (!file.exists())
        return QString();
    return QStringLiteral("<a href=\"file:///%1\"><span style=\" text-decoration: none; color:#0000ff;\">%2</span></a>")
        .arg(file.absoluteFilePath().toHtmlEscaped(), text.toHtmlEscaped());
}

QString DialogHelp::aboutText() const
{
    const QString version = StaticValues::VERSION;
    // "%20" is an encoded space, not a placeholder to fill: arg gives its three texts to the
    // lowest numbers, 1, 2 and 3, and leaves 20 as it stands. A fourth argument would replace it.
    const QString mail = QStringLiteral("mailto:%1?subject=%2%20%3")
                             .arg(StaticValues::SUPPORT_EMAIL, product_, version);
    QString text = QStringLiteral("<html><head/><body>");
    text += QStringLiteral("<p><span style=\" font-size:14pt; font-weight:600;\">%1 %2</span></p>")
                .arg(product_, version);
    text += QStringLiteral("<p>Open-pit mine planning: block models and their fields, decision trees of "
                           "scenarios, schedule optimisation with economic, production and geometric "
                           "constraints, and results in tables, charts, 3-D views and spreadsheet "
                           "reports.</p>");
    text += QStringLiteral("<p>%1<br/>Web: <a href=\"%2\">%2</a><br/>Support: <a href=\"%3\">%4</a></p>")
                .arg(StaticValues::MAKER_NAME, StaticValues::WEBSITE_URL, mail, StaticValues::SUPPORT_EMAIL);
    text += QStringLiteral("<p>Software ") + licenceLink(QStringLiteral("LICENSE.pdf"), product_) +
            QStringLiteral(" and ") + licenceLink(QStringLiteral("THIRD_PARTIES_LICENSES.pdf"), QStringLiteral("Third Parties")) +
            QStringLiteral(" Licenses.</p>");
    text += QStringLiteral("</body></html>");
    return text;
}

QString DialogHelp::localVersionNumber(const QString& versionText)
{
    QString digits = versionText;
    return digits.remove(QRegularExpression(QStringLiteral("[^0-9.]")));
}

// The first differing part decides and later ones are not read: 3.10 is newer than 3.9 because 10
// > 9, though as text it would sort before it.
bool DialogHelp::isOutdated(const QString& remote, const QString& local)
{
    const QStringList remoteParts = remote.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList localParts = local.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (int i = 0; i < remoteParts.size(); ++i) {
        const qlonglong r = partNumber(remoteParts[i]);
        if (i >= localParts.size()) {
            // A part the installation does not have: 3.1.3.1 follows 3.1.3.
            if (r > 0)
                return true;
            continue;
        }
        const qlonglong l = partNumber(localParts[i]);
        if (r != l)
            return r > l;
    }
    // Reached when no remote part is newer. Remote 3.1 against local 3.1.3 ends here after two
    // equal parts, so extra local parts never make the installation outdated.
    return false;
}

// The remote text appears only in the outdated message. All texts go in with a single arg call, so
// a "%4" inside the reply is not mistaken for a placeholder.
QString DialogHelp::updateMessage(const QString& product, const QString& remote, const QString& local)
{
    if (!isOutdated(remote, local))
        return QStringLiteral("Your %1 version %2 is updated.").arg(product, local);
    // The reply comes from the network: it is shown as text, never as markup.
    return QStringLiteral("<html><head/><body><p>This %1 v%2 is outdated.<br/>The latest version is %3. <br/>"
                          "Contact the support through <a href=\"%4\">%4</a> if you want an upgrade.</p>"
                          "</body></html>")
        .arg(product, local, remote.toHtmlEscaped(), StaticValues::SUPPORT_URL);
}

// Returns at once; the answer arrives in downloadFinished through the event loop. Each click
// creates its own manager, which lives as long as the dialog.
void DialogHelp::on_pb_update_clicked()
{
    auto* manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, &DialogHelp::downloadFinished);
    manager->get(QNetworkRequest(versionUrl_));
}

void DialogHelp::downloadFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Deleted later because the manager is still delivering its signal for this reply; error text
    // and body are read from it below.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // Created without a parent and shown without waiting, so it outlives this function and the
        // dialog; WA_DeleteOnClose is what frees it.
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Update Software - ERROR"),
                                    reply->errorString(), QMessageBox::Ok);
        box->setObjectName(QStringLiteral("updateErrorBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
        return;
    }
    const QString remote = QString::fromUtf8(reply->readAll()).trimmed();
    // The installed version may carry letters, which are stripped before the comparison.
    const QString local = localVersionNumber(StaticValues::VERSION);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Update Software"),
                    updateMessage(product_, remote, local), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("updateBox"));
    box.setTextFormat(Qt::RichText);
    box.exec();
}

void DialogHelp::openUrl(const QString& link)
{
    if (link.contains(QStringLiteral("mailto:"), Qt::CaseInsensitive)) {
        // Starts empty, then fillFromLink fills and locks what the link supplies. The form deletes
        // itself when exec ends, so it must not be touched afterwards.
        auto* form = new DialogEmailBuilder(this, QString(), QString(), QString());
        form->setWindowTitle(QStringLiteral("Contact Suport"));
        form->fillFromLink(QUrl(link));
        form->exec();
        return;
    }
    openUrlOnDesktop(QUrl(link), this);
}
