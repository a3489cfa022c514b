#pragma once
// Tells the user why the project database refused a new field's expression: its message,
// the expression in the user's notation and a caret under the failing character.

#include "data/ModelFileWrapper.h"

#include <QDialog>

class QLabel;
class QTextBrowser;

class DialogExpression : public QDialog {
    Q_OBJECT
public:
    explicit DialogExpression(QWidget* parent = nullptr);

    /// `expression` is the text that was sent to the database.
    void setError(const ErrorCalculator& error, const QString& expression);
    /// The text shown, as plain text.
    QString shownText() const;

private slots:
    void on_pushButton_clicked();

private:
    QLabel* errorTitle_ = nullptr;
    QTextBrowser* errorText_ = nullptr;
};
