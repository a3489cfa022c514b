#pragma once
// Drives modal dialogs from a test: answers each modal widget that opens by clicking a
// button of a given object name, and saves screenshots of widgets.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace datatest {

/// One answered modal widget: its title, its message and the clicked button's text
/// once the click was handled.
struct Answered {
    QString title;
    QString text;
    QString buttonAfter;
};

/// Answers the modal widgets that open while `outer` runs, in order. Each answer is the
/// object name of a button of the active modal widget, or `kMessageBoxOk` for a message
/// box. A modal widget other than `outer` that the next answer does not fit is recorded
/// as unexpected and rejected, so a test fails instead of waiting for ever.
class ModalAnswers : public QObject {
public:
    static constexpr const char* kMessageBoxOk = "messageBoxOk";

    /// Called with the answer's index and the modal widget just before its click.
    using BeforeClick = std::function<void(int index, QWidget* modal)>;

    explicit ModalAnswers(QStringList answers, QWidget* outer = nullptr, BeforeClick beforeClick = {})
        : answers_(std::move(answers)), outer_(outer), beforeClick_(std::move(beforeClick))
    {
        schedule();
    }

    std::vector<Answered> answered;
    QStringList unexpected;
    bool done() const { return answers_.isEmpty(); }

private:
    void schedule()
    {
        QTimer::singleShot(0, this, [this] { poll(); });
    }

    static QString messageOf(QWidget* modal)
    {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            return box->text();
        const QList<QLabel*> labels = modal->findChildren<QLabel*>();
        return labels.isEmpty() ? QString() : labels.first()->text();
    }

    QAbstractButton* buttonFor(QWidget* modal) const
    {
        if (answers_.isEmpty())
            return nullptr;
        if (answers_.first() == QLatin1String(kMessageBoxOk)) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            return box ? box->buttons().value(0) : nullptr;
        }
        return modal->findChild<QAbstractButton*>(answers_.first());
    }

    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        QAbstractButton* button = modal ? buttonFor(modal) : nullptr;
        // The click may open a nested modal loop: the next look must already wait.
        if (!answers_.isEmpty() || (outer_ && outer_->isVisible()))
            schedule();
        if (!modal)
            return;
        if (!button) {
            if (modal != outer_) {
                unexpected << modal->windowTitle() + QStringLiteral(": ") + messageOf(modal);
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            return;
        }
        answers_.removeFirst();
        // Recorded before the click: dialogs nested in it come after this one.
        const size_t index = answered.size();
        answered.push_back({modal->windowTitle(), messageOf(modal), QString()});
        QPointer<QAbstractButton> clicked(button);
        if (beforeClick_)
            beforeClick_(int(index), modal);
        clicked->click();
        if (clicked)
            answered[index].buttonAfter = clicked->text();
    }

    QStringList answers_;
    QPointer<QWidget> outer_;
    BeforeClick beforeClick_;
};

}  // namespace datatest
