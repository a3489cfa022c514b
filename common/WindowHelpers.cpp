#include "common/WindowHelpers.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QValidator>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

const QString kMainWindowName = QStringLiteral("KavrikMainWindow");

QWidget* findMainWindow()
{
    const auto widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (w->objectName() == kMainWindowName)
            return w;
    return nullptr;
}

int roundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}

QScreen* screenOf(QWidget* widget)
{
    QScreen* screen = nullptr;
    if (widget && widget->window() && widget->window()->windowHandle())
        screen = widget->window()->windowHandle()->screen();
    if (!screen && widget)
        screen = QGuiApplication::screenAt(widget->mapToGlobal(QPoint(0, 0)));
    return screen ? screen : QGuiApplication::primaryScreen();
}

// Qt's logical pixels times the device pixel ratio are the device pixels; the
// effective DPI is the logical DPI times the same ratio.
double effectiveDpi(QScreen* screen)
{
    if (!screen)
        return 96.0;
    const double dpi = screen->logicalDotsPerInchX() * screen->devicePixelRatio();
    return dpi > 0 ? dpi : 96.0;
}

}  // namespace

MainWindowDisabler::MainWindowDisabler() : mainWindow_(findMainWindow())
{
    if (!mainWindow_)
        return;
    const auto children = mainWindow_->findChildren<QWidget*>();
    for (QWidget* w : children)
        enabled_.insert(w, w->isEnabled());
    for (QWidget* w : children)
        w->setEnabled(false);
}

MainWindowDisabler::~MainWindowDisabler()
{
    if (!mainWindow_)
        return;
    const auto children = mainWindow_->findChildren<QWidget*>();
    for (QWidget* w : children) {
        auto it = enabled_.constFind(w);
        if (it != enabled_.cend())
            w->setEnabled(it.value());
    }
}

QPoint placeOnWorkArea(QPoint anchorCorner, QSize anchorSize, QRect workArea, double dpi, int w,
                       int h)
{
    const double s = 96.0 / (dpi > 0 ? dpi : 96.0);
    const int ax = roundHalfAway(anchorCorner.x() * s);
    const int ay = roundHalfAway(anchorCorner.y() * s);
    const int aw = roundHalfAway(anchorSize.width() * s);
    const int ah = roundHalfAway(anchorSize.height() * s);
    int x = ax + (aw - w) / 2;
    int y = ay + (ah - h) / 2;

    // QRect::right() is inclusive; the work area's right edge is one past it.
    const int left = roundHalfAway(workArea.left() * s);
    const int top = roundHalfAway(workArea.top() * s);
    const int right = roundHalfAway((workArea.left() + workArea.width()) * s);
    const int bottom = roundHalfAway((workArea.top() + workArea.height()) * s);
    if (x > right - w)
        x = right - w;
    else if (x < left)
        x = left;
    if (y > bottom - h)
        y = bottom - h;
    else if (y < top)
        y = top;
    return QPoint(x, y);
}

QPoint placeDialogOnMonitor(QWidget* anchor, int width, int height)
{
    QScreen* screen = screenOf(anchor);
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPoint corner = anchor ? anchor->mapToGlobal(QPoint(0, 0)) : QPoint();
    const QSize size = anchor ? anchor->size() : QSize();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const auto device = [ratio](int v) { return roundHalfAway(v * ratio); };
    return placeOnWorkArea(QPoint(device(corner.x()), device(corner.y())),
                           QSize(device(size.width()), device(size.height())),
                           QRect(device(work.left()), device(work.top()), device(work.width()),
                                 device(work.height())),
                           effectiveDpi(screen), width, height);
}

QWidget* largestTopLevelWindow()
{
    QWidget* best = nullptr;
    qint64 bestArea = -1;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible() || w->windowType() != Qt::Window)
            continue;
        const qint64 area = qint64(w->width()) * w->height();
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }
    return best ? best : QApplication::activeWindow();
}

double monitorScaleFactor(QWidget* widget)
{
    return effectiveDpi(screenOf(widget)) / 96.0;
}

namespace {

/// A message box at least as wide as its title bar needs. It sizes itself to its
/// layout's minimum whenever the layout changes, so the minimum is raised, through its
/// row of buttons, which spans the box.
class TitleFitMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        if (auto* buttons = findChild<QDialogButtonBox*>()) {
            const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
            buttons->setMinimumWidth(std::max(0, titleBarWidth(this) - margins.left() - margins.right()));
        }
        QMessageBox::showEvent(event);
    }
};

}  // namespace

int titleBarWidth(const QWidget* window)
{
    if (!window)
        return 0;
    // Qt hands the window manager the title followed by the program's name.
    QString shown = window->windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !shown.endsWith(program))
        shown += QStringLiteral(" \u2014 ") + program;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    // The icon and three buttons take about a bar's height each, the frame one more.
    constexpr int kBarCells = 5;
    return QFontMetrics(font).horizontalAdvance(shown) + kBarCells * bar;
}

void showInformationBox(QWidget* parent, const QString& title, const QString& text)
{
    // On the heap: a parent deleted while the box is open takes the box along.
    QPointer<QMessageBox> box = new TitleFitMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->exec();
    delete box.data();
}

bool askInformationBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, QObject::tr("Kavrik - Dialog Box"), text,
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    return box.exec() == QMessageBox::Yes;
}

bool isInvalidId(int64_t id)
{
    return id == 0 || id == -1 || id == 4294967295LL;
}

void handleTableTabKey(QAbstractItemView* view, QKeyEvent* event)
{
    if (!view || !event)
        return;
    if (event->key() == Qt::Key_Backtab) {
        event->setAccepted(false);
        return;
    }
    if (event->key() != Qt::Key_Tab)
        return;
    const QAbstractItemModel* model = view->model();
    if (!model) {
        event->setAccepted(false);
        return;
    }
    const QModelIndex last =
        model->index(model->rowCount() - 1, model->columnCount() - 1, QModelIndex());
    if (view->currentIndex() == last)
        event->setAccepted(false);
}

namespace {

// isPersistentEditorOpen answers true for any open editor; only an editor the planner
// opened puts the view into its editing state.
bool isEditing(const QAbstractItemView* view)
{
    struct Peek : QAbstractItemView {
        static bool editing(const QAbstractItemView* v) { return (v->*&Peek::state)() == EditingState; }
    };
    return Peek::editing(view);
}

// Leaving a cell takes a line edit's text only when its validator accepts it, fixed up
// where the validator can: the same check here, so that no way out stores what the cell
// itself would refuse.
bool acceptsInput(QWidget* editor)
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || line->hasAcceptableInput())
        return true;
    if (const QValidator* validator = line->validator()) {
        QString text = line->text();
        validator->fixup(text);
        line->setText(text);
    }
    return line->hasAcceptableInput();
}

}  // namespace

void commitOpenEditors(QWidget* root)
{
    if (!root)
        return;
    const QList<QAbstractItemView*> found = root->findChildren<QAbstractItemView*>();
    // A model writing a value may rebuild other views, or delete them later.
    std::vector<QPointer<QAbstractItemView>> views(found.begin(), found.end());
    for (const QPointer<QAbstractItemView>& view : views) {
        if (!view || !view->model() || !isEditing(view))
            continue;
        // The view edits the buddy of its current cell, as leaving that cell commits it.
        QWidget* editor = view->indexWidget(view->model()->buddy(view->currentIndex()));
        if (!editor)
            continue;
        // The view's own slots, which the delegate's signals reach: only this view acts,
        // also where views share a delegate.
        try {
            if (acceptsInput(editor))
                QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        } catch (const std::exception& error) {
            qWarning().noquote() << "A cell's value could not be taken over:" << error.what();
        } catch (...) {
            qWarning() << "A cell's value could not be taken over.";
        }
    }
}

QString dataLocationPath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return path;
}

QString documentsLocationPath()
{
    static const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return path;
}

QString fileInFolder(const QString& chosen, const QString& folder)
{
    if (chosen.isEmpty())
        return QString();
    if (QFileInfo(chosen).isRelative() && !folder.isEmpty())
        return QDir::cleanPath(QDir(folder).absoluteFilePath(chosen));
    return QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
}
