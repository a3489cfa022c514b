#pragma once
// Records the files the page or dialog asks the desktop to open, instead of opening them.

#include <QDesktopServices>
#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace resultstest {

class OpenedFiles : public QObject {
    Q_OBJECT
public:
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    /// Absolute paths, in order.
    QStringList paths;
public slots:
    void open(const QUrl& url) { paths << QFileInfo(url.toLocalFile()).absoluteFilePath(); }
};

}  // namespace resultstest
