#pragma once
// Small helpers that forms, dialogs and data objects share: the main-window lock,
// placing Python-side windows on the anchor's monitor, a Yes/Cancel question and an
// information box, the unset-id test, Tab handling at the end of a table, the user's
// folders and where a named file lies.

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

class QAbstractItemView;
class QKeyEvent;
class QWidget;

/// Disables every descendant widget of the main window ("KavrikMainWindow") for its
/// lifetime and gives each its former enabled state back. Does nothing when there is
/// no main window. The main window itself stays enabled, so it can be moved or closed.
class MainWindowDisabler {
public:
    MainWindowDisabler();
    ~MainWindowDisabler();
    MainWindowDisabler(const MainWindowDisabler&) = delete;
    MainWindowDisabler& operator=(const MainWindowDisabler&) = delete;

private:
    QPointer<QWidget> mainWindow_;
    QMap<QWidget*, bool> enabled_;
};

/// Where a window of size w x h (96-DPI units) goes so that it is centred on the
/// anchor and stays inside the monitor's work area. Positions and sizes of the anchor
/// and work area are in device pixels; dpi is the monitor's effective horizontal DPI.
/// The result is in 96-DPI units.
QPoint placeOnWorkArea(QPoint anchorCorner, QSize anchorSize, QRect workArea, double dpi, int w,
                       int h);

/// placeOnWorkArea for the anchor's monitor; (w, h) and the result in 96-DPI units.
QPoint placeDialogOnMonitor(QWidget* anchor, int width, int height);
/// The largest visible plain top-level window, else the active window (may be null).
QWidget* largestTopLevelWindow();
/// The effective DPI of the widget's monitor divided by 96.
double monitorScaleFactor(QWidget* widget);
/// Modal Yes/Cancel box titled "Kavrik - Dialog Box"; true only for Yes.
bool askInformationBox(QWidget* parent, const QString& text);
/// Modal information box with an OK button, at least as wide as a window manager's
/// title bar needs to show its whole title (after which Qt puts the program's name).
/// The parent may be deleted while it is open.
void showInformationBox(QWidget* parent, const QString& title, const QString& text);
/// The width at which a window manager shows the window's whole title beside the title
/// bar's icon and buttons, estimated from a bold face of the title-bar font.
int titleBarWidth(const QWidget* window);
/// True for 0 and the all-ones value: no project-database id is set.
bool isInvalidId(int64_t id);
/// Lets Tab on the last cell (and Backtab anywhere) leave the table.
void handleTableTabKey(QAbstractItemView* view, QKeyEvent* event);
/// Ends the cell editing in every item view below root as leaving the cell ends it: the
/// delegate writes the editor's value into the model (a value it refuses stays out) and
/// the editor closes. Persistent editors are left alone. GUI thread only.
void commitOpenEditors(QWidget* root);
/// The application's data folder, computed once per run.
QString dataLocationPath();
/// The user's documents folder, computed once per run.
QString documentsLocationPath();
/// The absolute, clean path of a file the planner names: a relative name lies in
/// `folder` when one is given, else in the working folder. Empty when `chosen` is.
QString fileInFolder(const QString& chosen, const QString& folder);
