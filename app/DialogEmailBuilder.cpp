/*
 * Lets the user complete a message and passes it to the desktop's e-mail program. Texts enter
 * through setFields, directly or parsed from a link, and leave through mailtoUrl, which reads the
 * widgets at the moment of opening.
 */
#include "app/DialogEmailBuilder.h"

#include "common/StaticValues.h"
#include "ui_DialogEmailBuilder.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrlQuery>

DialogEmailBuilder::DialogEmailBuilder(QWidget* parent, const QString& to, const QString& subject,
                                       const QString& body)
    : QDialog(parent), ui_(std::make_unique<Ui::DialogEmailBuilder>())
{
    ui_->setupUi(this);
    // The dialog frees itself, also after exec, so it must be created with new and its pointer not
    // used once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFields(to, subject, body);
}

DialogEmailBuilder::~DialogEmailBuilder() = default;

void DialogEmailBuilder::setFields(const QString& to, const QString& subject, const QString& body)
{
    ui_->to->setText(to);
    // Locks only a text that was supplied; an empty one stays open for typing, and a later call
    // can unlock it again.
    ui_->to->setReadOnly(!to.isEmpty());
    ui_->subject->setText(subject);
    ui_->subject->setReadOnly(!subject.isEmpty());
    ui_->body->setPlainText(body);
}

void DialogEmailBuilder::fillFromLink(const QUrl& link)
{
    // QUrl stores the scheme in lower case, so "MAILTO:" passes this test too.
    if (link.scheme() != QLatin1String("mailto"))
        return;
    const QUrlQuery query(link);
    setFields(link.path(QUrl::FullyDecoded), query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded));
}

// Percent-encodes subject and body before joining them: the subject "A&B" becomes "subject=A%26B"
// and does not start a new query item.
QUrl DialogEmailBuilder::mailtoUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(ui_->to->text(), QUrl::DecodedMode);
    // Encoded by hand: "&", "=" and "+" typed in the texts must stay text.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(ui_->subject->text()) +
                             "&body=" + QUrl::toPercentEncoding(ui_->body->toPlainText());
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return QUrl::fromEncoded(url.toEncoded(QUrl::FullyEncoded));
}

void DialogEmailBuilder::on_pb_open_clicked()
{
    // The form closes only when the desktop took the link. Otherwise it stays open, so that the
    // user can copy the texts from it.
    if (QDesktopServices::openUrl(mailtoUrl())) {
        accept();
        return;
    }
    QMessageBox::warning(this, QStringLiteral("Error"),
                         QStringLiteral("There is no default email program registered on Windows. Please, fill, "
                                        "copy and paste the text from the form in your personal email and send it "
                                        "to ") +
                             StaticValues::SUPPORT_URL,
                         QMessageBox::Ok);
}

void DialogEmailBuilder::on_pb_cancel_clicked()
{
    reject();
}
