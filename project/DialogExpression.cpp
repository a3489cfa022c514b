/*
 * Builds a modal window in code and fills it from one calculation error. setError rewrites the
 * expression piece by piece, shifts the reported position along with the text and places the caret
 * from the result. The title and the message are set only there, so call it before showing the
 * dialog.
 */
#include "project/DialogExpression.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

DialogExpression::DialogExpression(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogExpression"));
    resize(640, 141);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    errorTitle_ = new QLabel(QStringLiteral("TextLabel"), this);
    errorTitle_->setObjectName(QStringLiteral("errorTitle"));
    errorText_ = new QTextBrowser(this);
    errorText_->setObjectName(QStringLiteral("errorText"));
    // Monospace, or the caret would not stand under its character.
    QFont mono(QStringLiteral("DejaVu Sans Mono"), 10);
    mono.setStyleHint(QFont::Monospace);
    errorText_->setFont(mono);
    errorText_->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("pushButton"));
    buttons->addWidget(close);
    layout->addWidget(errorTitle_);
    layout->addWidget(errorText_);
    layout->addLayout(buttons);
    // Joins on_pushButton_clicked to the button by object name, so it has to run after the button
    // exists and is named "pushButton".
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::Dialog);
    setModal(true);
}

void DialogExpression::setError(const ErrorCalculator& error, const QString& expression)
{
    int p = error.status;
    QString f = expression;
    // The engine's column notation back to the user's brackets, moving the position along.
    while (f.contains(QLatin1String("column('")) && p > 0) {
        // Works from the last reference back. With column('Au')*x and position 14 (the x), the
        // closing pair at index 10 lies before it and gives 13, the opening at 0 gives 6, and the
        // caret lands under the x of [Au]*x.
        const int i = f.lastIndexOf(QLatin1String("')"));
        if (i < 0)
            break;
        if (i < p)
            p -= 1;
        f.replace(i, 2, QStringLiteral("]"));
        const int j = f.lastIndexOf(QLatin1String("column('"));
        if (j < p)
            p -= 7;
        f.replace(j, 8, QStringLiteral("["));
    }
    double x = p;
    while (f.contains(QLatin1String("numpy.where(")) && x > 0) {
        const int i = f.lastIndexOf(QLatin1Char(')'));
        if (i < 0)
            break;
        if (x > i)
            x -= 1;
        const int j = f.lastIndexOf(QLatin1String("numpy.where("));
        if (x > j)
            x += 1.5;
        f.replace(j, 12, QStringLiteral("if("));
    }
    const int n = int(std::trunc(x));
    // A position of 0 or 1 gives no underscores, so the caret stands under the first character.
    const QString caret = QString(std::max(0, n - 1), QLatin1Char('_')) + QLatin1Char('^');
    errorTitle_->setText(tr("Error message"));
    // Set as plain text so that a "<" in the expression is not read as markup.
    errorText_->setPlainText(QStringLiteral("Expression: ") + error.message + QLatin1Char('\n') + f +
                             QLatin1Char('\n') + caret);
}

QString DialogExpression::shownText() const
{
    return errorText_->toPlainText();
}

void DialogExpression::on_pushButton_clicked()
{
    close();
}
