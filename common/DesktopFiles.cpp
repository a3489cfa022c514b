/*
 * Hands a path or link to the desktop and, only when that is refused, shows a box that says where
 * the target lies. Paths are turned into local file links first, so both entry points share one
 * route and one message.
 */
#include "common/DesktopFiles.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

void sayWhereItIs(const QUrl& url, QWidget* parent)
{
    QString what = QStringLiteral("link");
    QString where = url.toString();
    if (url.isLocalFile()) {
        const QFileInfo info(url.toLocalFile());
        // A path that does not exist is no folder and is called a file.
        what = info.isDir() ? QStringLiteral("folder") : QStringLiteral("file");
        where = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    }
    qWarning().noquote() << "The desktop could not open" << where;
    // Both texts go in with one arg call, so a path that itself contains "%1" is left as it is.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Open %1").arg(what),
                                QStringLiteral("This computer has no program set to open the %1, "
                                               "or it could not be started.\n\nYou can open it by hand:\n%2")
                                    .arg(what, where),
                                QMessageBox::Ok, parent);
    box->setObjectName(QLatin1String(kOpenFailedBoxName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The path is meant to be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (parent)
        box->open();
    else
        box->show();
}

}  // namespace

bool openUrlOnDesktop(const QUrl& url, QWidget* parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    sayWhereItIs(url, parent);
    return false;
}

bool openOnDesktop(const QString& path, QWidget* parent)
{
    // A relative path is resolved against the current directory, since a file link needs a full
    // path.
    return openUrlOnDesktop(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), parent);
}
