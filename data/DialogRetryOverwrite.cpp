/*
 * Tries to remove one file, link or empty folder and keeps asking while it stays. The constructor
 * and accept() both go through removeTarget(), so a Retry click is a new removal attempt, and the
 * dialog closes as accepted only after one succeeds. Cancel goes straight to QDialog::reject() and
 * leaves the path as it is.
 */
#include "data/DialogRetryOverwrite.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

DialogRetryOverwrite::DialogRetryOverwrite(QWidget* parent, const QString& path) : QDialog(parent), path_(path)
{
    setWindowTitle(QStringLiteral("Warning"));
    const QFileInfo info(path_);
    const QString what = info.isFile() ? QStringLiteral("The file ") : QStringLiteral("The directory ");
    messageLabel_ = new QLabel(what + info.absoluteFilePath() + QStringLiteral(" can't be removed"), this);
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    retryButton_ = buttons->addButton(tr("Retry"), QDialogButtonBox::AcceptRole);
    retryButton_->setObjectName(QStringLiteral("retryOverwriteYes"));
    retryButton_->setDefault(true);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("retryOverwriteCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DialogRetryOverwrite::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel_);
    layout->addWidget(buttons);

    // Whatever held the file may have let go by now; then there is nothing to ask.
    if (removeTarget())
        QTimer::singleShot(0, this, &DialogRetryOverwrite::accept);
}

bool DialogRetryOverwrite::removeTarget()
{
    const QFileInfo info(path_);
    // exists() follows links and is false for a link whose target is gone, so the link itself has
    // to be asked for too.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Links are handled before folders: a link to a folder also answers isDir(), but only the link
    // is to go.
    if (info.isFile() || info.isSymLink())
        return QFile::remove(path_);
    if (info.isDir())
        return QDir().rmdir(path_);
    return false;
}

void DialogRetryOverwrite::showAttempts(int count)
{
    retryButton_->setText(QStringLiteral("Retry (%1)").arg(count));
}

void DialogRetryOverwrite::accept()
{
    if (removeTarget()) {
        QDialog::accept();
        return;
    }
    // The constructor's own attempt is not counted, so the first failed click shows "Retry (1)".
    showAttempts(++attempts_);
}
