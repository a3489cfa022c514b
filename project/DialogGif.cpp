/*
 * Shows a text with an optional movie in a window and ties its check box to one stored setting.
 * The constructor reads the setting into dontShow_, which shouldShow reports, and the check box
 * slot writes a change back at once, not on closing. A movie that cannot be read only makes the
 * window smaller.
 */
#include "project/DialogGif.h"

#include "common/StaticValues.h"
#include "project/ProjectResources.h"
#include "ui_DialogGif.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMovie>
#include <QScreen>
#include <QSettings>

DialogGif::DialogGif(QWidget* parent, const QString& title, const QString& text, const QString& animationPath)
    : QDialog(parent), ui_(new Ui::DialogGif)
{
    initProjectResources();
    ui_->setupUi(this);
    // A window of its own, not modal by itself.
    setWindowFlags(Qt::Window);
    setWindowTitle(title);
    ui_->message->setText(text);

    movie_ = new QMovie(animationPath, QByteArray(), this);
    int height = 200;
    if (movie_->isValid()) {
        ui_->showGif->setAlignment(Qt::AlignCenter);
        ui_->showGif->setMovie(movie_);
        movie_->start();
        height = 500;
    } else {
        ui_->showGif->hide();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Centred at a width of 600: on the 1024 by 768 fallback with a movie this gives x 212 and y
    // 134.
    setGeometry(area.width() / 2 - 300, area.height() / 2 - height / 2, 600, height);

    StaticValues::settings->sync();
    dontShow_ = StaticValues::settings->value(StaticValues::READ_ONLY_PROJECT, false).toBool();
    ui_->dontShow->setChecked(dontShow_);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
DialogGif::~DialogGif() = default;

void DialogGif::on_dontShow_stateChanged(int state)
{
    StaticValues::settings->sync();
    dontShow_ = state == Qt::Checked;
    StaticValues::settings->setValue(StaticValues::READ_ONLY_PROJECT, dontShow_);
    StaticValues::settings->sync();
}

void DialogGif::on_close_clicked()
{
    close();
}
