#pragma once
// A notice that explains a situation with a text and an animation, and that the user
// can switch off for good. The switch is one setting for every notice of this kind.

#include <QDialog>
#include <QString>

#include <memory>

class QMovie;

namespace Ui {
class DialogGif;
}

/// Callers ask shouldShow and only then run it with exec().
class DialogGif : public QDialog {
    Q_OBJECT
public:
    DialogGif(QWidget* parent, const QString& title, const QString& text, const QString& animationPath);
    ~DialogGif() override;

    /// False once the user ticked "Don't show this message again".
    bool shouldShow() const { return !dontShow_; }
    Ui::DialogGif* form() const { return ui_.get(); }

public slots:
    void on_dontShow_stateChanged(int state);
    void on_close_clicked();

private:
    std::unique_ptr<Ui::DialogGif> ui_;
    QMovie* movie_ = nullptr;
    bool dontShow_ = false;
};
