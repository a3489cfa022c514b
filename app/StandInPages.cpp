#include "app/StandInPages.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

StandInPage::StandInPage(QWidget* parent, const QString& title) : QWidget(parent), title_(title)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("standInTitle"));
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel(tr("This page is not available in this version."), this);
    note->setObjectName(QStringLiteral("standInNote"));
    layout->addWidget(note);
    layout->addStretch(1);
}

// ---------------------------------------------------------------- wizards and dialogs

#include "common/StaticValues.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>

StandInDialogHelp::StandInDialogHelp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("standInDialogHelp"));
    setWindowTitle(tr("About"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    auto* product = new QLabel(StaticValues::APPLICATION_NAME + QLatin1Char(' ') + StaticValues::VERSION, this);
    product->setObjectName(QStringLiteral("productVersion"));
    QFont font = product->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    product->setFont(font);
    layout->addWidget(product);
    auto* note = new QLabel(tr("The full about box is not available in this version."), this);
    note->setObjectName(QStringLiteral("standInNote"));
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}
