#pragma once
// Asks again about one file or folder that could not be removed, until it goes or the
// user gives up.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

/// Modal; created on the stack of one deletion step. Accepted once nothing is left at
/// the path, rejected when the user cancels.
class DialogRetryOverwrite : public QDialog {
    Q_OBJECT
public:
    /// Tries the removal once; when that already succeeds the dialog accepts itself at
    /// the next turn of the event loop.
    DialogRetryOverwrite(QWidget* parent, const QString& path);

    /// True when nothing exists at the path afterwards: a file is removed, a folder only
    /// when it is empty.
    bool removeTarget();
    void showAttempts(int count);

public slots:
    /// Retries; stays open (counting the attempts) while the removal fails.
    void accept() override;

private:
    QString path_;
    int attempts_ = 0;
    QLabel* messageLabel_ = nullptr;
    QPushButton* retryButton_ = nullptr;
};
