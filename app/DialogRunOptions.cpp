/*
 * Edits a scenario's export choices and time limit as plain texts. The caller fills the widgets
 * through the setters, runs the dialog and reads the getters; accepting stores nothing by itself.
 * The time limit edit shows a placeholder text for "no limit", which eventFilter removes and
 * restores as the focus moves. Resetting the completion dialog's choices is separate and goes
 * straight to the shared settings.
 */
#include "app/DialogRunOptions.h"

#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "ui_DialogRunOptions.h"

#include <QEvent>
#include <QRegExpValidator>
#include <QSettings>

#include <limits>

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

QString boolText(bool value)
{
    return value ? kTrue : kFalse;
}

}  // namespace

DialogRunOptions::DialogRunOptions(QWidget* parent) : QDialog(parent), ui_(new Ui::DialogRunOptions)
{
    // setupUi connects on_pb_ok_clicked by name.
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);

    // setText bypasses the validator, which restricts typing only; that is how this text can stand
    // in the edit.
    ui_->timeLimit->setText(StaticValues::UNLIMITED);
    ui_->timeLimit->installEventFilter(this);
    connect(ui_->restoreWarningsButton, &QPushButton::clicked, this, &DialogRunOptions::restoreWarnings);

    auto* validation = new RegExpValidation(this);
    ui_->timeLimit->setValidator(validation->validator(RegExpValidation::IntegerOneTo999));

    StaticValues::settings->sync();
}

DialogRunOptions::~DialogRunOptions() = default;

QString DialogRunOptions::exportModel() const
{
    return boolText(ui_->exportCsvModel->isChecked());
}

void DialogRunOptions::setExportModel(const QString& text)
{
    ui_->exportCsvModel->setChecked(text != kFalse);
}

QString DialogRunOptions::exportSurface() const
{
    return boolText(ui_->exportCsvSurfaces->isChecked());
}

void DialogRunOptions::setExportSurface(const QString& text)
{
    ui_->exportCsvSurfaces->setChecked(text != kFalse);
}

QString DialogRunOptions::exportModelIndexes() const
{
    return boolText(ui_->cb_indexes->isChecked());
}

void DialogRunOptions::setExportModelIndexes(const QString& text)
{
    if (text == kTrue || text.isEmpty())
        ui_->cb_indexes->setChecked(true);
    else if (text == kFalse)
        ui_->cb_indexes->setChecked(false);
}

QString DialogRunOptions::exportModelBlocks() const
{
    return ui_->rb_onlyMined->isChecked() ? StaticValues::MINED_BLOCKS : StaticValues::ALL_BLOCKS;
}

void DialogRunOptions::setExportModelBlocks(const QString& text)
{
    // An unknown or empty text falls back to the mined blocks.
    if (text == StaticValues::ALL_BLOCKS)
        ui_->rb_allBlocks->setChecked(true);
    else
        ui_->rb_onlyMined->setChecked(true);
}

QString DialogRunOptions::timeLimit() const
{
    return ui_->timeLimit->text();
}

// The value -1 read as an unsigned 64-bit number is 18446744073709551615, so both spellings mean
// no limit. Any other text is shown unchecked, since the validator does not see it.
void DialogRunOptions::setTimeLimit(const QString& text)
{
    // The scenario object stores no limit as -1 or as the largest unsigned value.
    static const QString largest = QString::number(std::numeric_limits<quint64>::max());
    const bool unlimited = text.isEmpty() || text == QLatin1String("-1") || text == largest;
    ui_->timeLimit->setText(unlimited ? StaticValues::UNLIMITED : text);
}

// Clears the placeholder when the edit gains focus and puts it back if the edit is left empty; a
// typed 24 stays. While the focus is inside, timeLimit can return an empty text, which
// setTimeLimit reads as no limit. Events are passed on, so the edit still handles its focus
// changes.
bool DialogRunOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->timeLimit) {
        // "<unlimited>" is no valid input: it only stands while the user is elsewhere.
        if (event->type() == QEvent::FocusIn && ui_->timeLimit->text() == StaticValues::UNLIMITED)
            ui_->timeLimit->clear();
        else if (event->type() == QEvent::FocusOut && ui_->timeLimit->text().isEmpty())
            ui_->timeLimit->setText(StaticValues::UNLIMITED);
    }
    return QDialog::eventFilter(watched, event);
}

void DialogRunOptions::on_pb_ok_clicked()
{
    accept();
}

// Takes effect on the click, without waiting for OK, and cancelling the dialog does not undo it.
// sync writes the removal out at once.
void DialogRunOptions::restoreWarnings()
{
    StaticValues::settings->remove(StaticValues::SKIP_COMPLETION_DIALOG);
    StaticValues::settings->remove(StaticValues::SKIP_XLSX_AUTO_OPEN);
    StaticValues::settings->sync();
}
