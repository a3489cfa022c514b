#pragma once
// The about box: product, version, maker and links, the licence documents in the
// program's "doc" folder, a check of the installed version against the version server,
// and the support e-mail form for "mailto:" links.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkReply;

namespace Ui {
class DialogHelp;
}

/// Shown non-modally by the main window, which replaces it on the next "&About". The
/// network managers and message boxes it creates belong to it, except the error box of a
/// failed check, which stays until the user closes it. GUI thread only.
class DialogHelp : public QDialog {
    Q_OBJECT
public:
    explicit DialogHelp(QWidget* parent);
    ~DialogHelp() override;

    /// Where the check asks for the latest version; StaticValues::VERSION_URL unless changed.
    void setVersionUrl(const QUrl& url) { versionUrl_ = url; }
    QUrl versionUrl() const { return versionUrl_; }
    /// The about text as the box shows it.
    QString aboutText() const;

    /// "v3.1.3-insider" gives "3.1.3": the digits and points of a version text.
    static QString localVersionNumber(const QString& versionText);
    /// Whether the remote version is newer. Compared part by part as integers (an
    /// unreadable part is 0) up to the local parts; further remote parts count when
    /// one is above 0 (3.1.3.1 is newer than 3.1.3, 3.1.3.0 is not).
    static bool isOutdated(const QString& remote, const QString& local);
    /// The check's message, rich text; the remote text is escaped.
    static QString updateMessage(const QString& product, const QString& remote, const QString& local);

public slots:
    /// Opens a link: the e-mail form for "mailto:" links (any case), else the desktop's
    /// handler, with a box naming the link when the desktop cannot open it.
    void openUrl(const QString& link);
    void on_pb_update_clicked();
    void downloadFinished(QNetworkReply* reply);

private:
    QString licenceLink(const QString& fileName, const QString& text) const;

    std::unique_ptr<Ui::DialogHelp> ui_;
    QString product_;
    QUrl versionUrl_;
};
