#pragma once
// Stand-ins for the pages and dialogs the main window opens before they exist: each has
// the constructor, signals and slots that the window uses, shows the page's title and
// says that it is not available yet. PageClasses.h says which class serves each page.

#include "data/ProjectData.h"
#include "data/ScenarioData.h"
#include "oldb/Types.h"

#include <QList>
#include <QString>
#include <QWidget>

/// The common body of the stand-ins: a title and a line saying the page is to come.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    StandInPage(QWidget* parent, const QString& title);
    QString title() const { return title_; }

private:
    QString title_;
};

// ---------------------------------------------------------------- wizards and dialogs
// The wizards, dialogs and assistant the main window opens, until they exist.

#include <QDialog>
#include <QWizard>
#include <QWizardPage>

#include <memory>

class QLabel;
class QLineEdit;

/// The about box: product and version; shown non-modally.
class StandInDialogHelp : public QDialog {
    Q_OBJECT
public:
    explicit StandInDialogHelp(QWidget* parent);
};
