#include "common/MessageBar.h"

#include "common/DesktopFiles.h"
#include "common/PythonBridge.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "common/X11Events.h"
#include "oldb/python/PythonEngine.h"

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDomDocument>
#include <QFile>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

namespace py = pybind11;

namespace {

MessageBar* g_instance = nullptr;

const QString kLinkCaption = QStringLiteral("Learn more (F3)");
const QString kDocumentationRoot = QStringLiteral("https://docs.orelane.com");
const QString kUnavailable = QStringLiteral("Help wizards are unavailable: %1");

QString keyOf(QString objectName)
{
    return objectName.remove(QStringLiteral("Label"), Qt::CaseSensitive);
}

QString wizardSettingsKey(const QString& wizardType)
{
    return QStringLiteral("%1/%2").arg(StaticValues::HIDE_WIZARDS, wizardType);
}

bool onX11()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

}  // namespace

// At global scope: the registration function the resource compiler made lives there.
static void initStringsResource()
{
    Q_INIT_RESOURCE(strings);
}

MessageBar* MessageBar::instance()
{
    if (!g_instance)
        g_instance = new MessageBar();
    return g_instance;
}

void MessageBar::resetInstance()
{
    g_instance = nullptr;
}

MessageBar::MessageBar(QWidget* parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("MessageBar"));
    loadCatalog();

    auto* leftFiller = new QLabel(QString(), this);
    helper_ = new QLabel(this);
    helper_->setObjectName(QStringLiteral("helper"));
    helper_->hide();

    helperLink_ = new QLabel(this);
    helperLink_->setObjectName(QStringLiteral("helperLink"));
    helperLink_->hide();
    helperLink_->setTextFormat(Qt::RichText);
    helperLink_->setOpenExternalLinks(false);
    helperLink_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                         Qt::LinksAccessibleByMouse |
                                         Qt::LinksAccessibleByKeyboard);
    helperLink_->setStyleSheet(QStringLiteral(
        "QLabel {background-color: #92c744; border: 1px solid #92c744; border-radius: 5px;}"));

    helperAction_ = new QAction(this);
    helperAction_->setObjectName(QStringLiteral("helperAction"));
    helperAction_->setShortcut(QKeySequence(tr("F3")));
    helperAction_->setToolTip(QStringLiteral("Shortcut - F3"));
    helperLink_->addAction(helperAction_);

    progressInfo_ = new QLabel(this);
    progressInfo_->setObjectName(QStringLiteral("progressInfo"));
    progressInfo_->hide();
    progressInfo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->hide();
    progress_->setRange(0, 100);
    progress_->setGeometry(0, 0, 50, 5);
    progress_->setStyleSheet(QStringLiteral(
        "QProgressBar {border: 1px solid white; border-radius: 5px; text-align: center;}"
        "QProgressBar::chunk { background-color: #92c744; width: 5px; margin: 0.5px;}"));

    auto* rightFiller = new QLabel(QString(), this);
    rightFiller->setStyleSheet(QStringLiteral("border: none;"));

    addPermanentWidget(leftFiller, 10);
    addPermanentWidget(helper_, 0);
    addPermanentWidget(helperLink_, 0);
    addPermanentWidget(progressInfo_, 0);
    addPermanentWidget(progress_, 0);
    addPermanentWidget(rightFiller, 0);
    setStyleSheet(QStringLiteral("QStatusBar::item {border: none;}"
                                 "QStatusBar QLabel {color: #212121; padding-left: 1px;}"));

    connect(helperLink_, &QLabel::linkActivated, this, [this](const QString&) { openHelperLink(); });
    connect(helperAction_, &QAction::triggered, this, &MessageBar::openHelperLink);
    connect(progress_, &QProgressBar::valueChanged, this, &MessageBar::showProgress);
}

MessageBar::~MessageBar()
{
    setInputBlocked(false, nullptr);
    if (g_instance == this)
        g_instance = nullptr;
    try {
        frontEnd_.reset();  // takes the interpreter lock itself
    } catch (...) {
    }
}

// ---- Catalog ---------------------------------------------------------------------

void MessageBar::loadCatalog()
{
    initStringsResource();
    QFile file(QStringLiteral(":/strings"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "The help-text catalog :/strings is missing.";
        return;
    }
    bool ok = false;
    catalog_ = parseCatalog(file.readAll(), &ok);
    file.close();
    if (!ok)
        qWarning() << "The help-text catalog :/strings is not valid XML.";
}

MessageBar::Catalog MessageBar::parseCatalog(const QByteArray& xml, bool* ok)
{
    Catalog catalog;
    QDomDocument document;
    const bool parsed = document.setContent(xml, false);
    if (ok)
        *ok = parsed;
    if (!parsed)
        return catalog;
    const QDomElement root = document.documentElement();
    for (QDomNode keyNode = root.firstChild(); !keyNode.isNull(); keyNode = keyNode.nextSibling()) {
        if (!keyNode.isElement())
            continue;
        const QString key = keyNode.toElement().tagName();
        for (QDomNode field = keyNode.firstChild(); !field.isNull(); field = field.nextSibling()) {
            if (field.isElement())
                catalog[key][field.toElement().tagName()] = field.toElement().text();
        }
    }
    return catalog;
}

QString MessageBar::textFor(const QString& key, const QString& field) const
{
    return catalog_.value(key).value(field);
}

QString MessageBar::tooltipText(const QString& key) const
{
    return textFor(key, QStringLiteral("tooltip"));
}

QStringList MessageBar::catalogKeys() const
{
    return catalog_.keys();
}

void MessageBar::setTooltipVariant(const QString& key, const QString& variant)
{
    if (key.isEmpty())
        return;
    const QString tooltip = QStringLiteral("tooltip");
    if (variant.isEmpty()) {
        catalog_[key][tooltip] = QString();
        return;
    }
    auto entry = catalog_.find(key);
    if (entry == catalog_.end() || !entry->contains(tooltip) || !entry->contains(variant))
        return;
    Fields& fields = *entry;
    fields[tooltip] = fields.value(variant);
    const QString variantQuery = QStringLiteral("query_") + variant;
    if (fields.contains(variantQuery))
        fields[QStringLiteral("query_tooltip")] = fields.value(variantQuery);
    else
        fields[QStringLiteral("query_tooltip")] = fields[QStringLiteral("query")];
}

void MessageBar::setTooltipText(const QString& key, const QString& text)
{
    if (key.isEmpty())
        return;
    const QString tooltip = QStringLiteral("tooltip");
    if (text.isEmpty()) {
        catalog_[key][tooltip] = QString();
        return;
    }
    auto entry = catalog_.find(key);
    if (entry == catalog_.end() || !entry->contains(tooltip))
        return;
    (*entry)[tooltip] = text;
}

bool MessageBar::setLabelToolTip(QObject* target, QObject* filter)
{
    if (!target)
        return false;
    if (filter) {
        target->removeEventFilter(filter);
        target->installEventFilter(filter);
    }
    const QString text = tooltipText(keyOf(target->objectName()));
    if (text.isEmpty())
        return false;
    target->setProperty("toolTip",
                        QStringLiteral("<html><head/><body><p>") + text +
                            QStringLiteral("</p></body></html>"));
    return true;
}

QString MessageBar::showHelp(const QString& objectName, const QString& field)
{
    if (objectName.isEmpty())
        return QString();
    const QString key = keyOf(objectName);
    QString name = field.isEmpty() ? QStringLiteral("tooltip") : field;
    auto entry = catalog_.constFind(key);
    if (entry == catalog_.cend() || !entry->contains(name))
        return QString();
    const Fields& fields = *entry;
    if (fields.value(name).isEmpty() && fields.contains(QStringLiteral("default")))
        name = QStringLiteral("default");
    const QString text = fields.value(name);
    if (text.isEmpty()) {
        helper_->hide();
        helperLink_->hide();
        helper_->setText(QString());
        return QString();
    }

    helper_->show();
    helperLink_->show();
    QWidget* active = qApp ? QApplication::activeWindow() : nullptr;
    if (active) {
        const QFontMetrics metrics(helper_->font());
        helper_->setText(metrics.elidedText(text, Qt::ElideRight, qMax(0, active->width() - 120)));
    } else {
        helper_->setText(text);
    }

    QString query = fields.value(QStringLiteral("query_") + name);
    if (query.isEmpty())
        query = fields.value(QStringLiteral("query_tooltip"));
    if (query.isEmpty())
        query = fields.value(QStringLiteral("query"));
    if (query.isEmpty())
        query = QStringLiteral("Tutorial");
    query_ = query;
    helperLink_->setText(QStringLiteral("<a style=\"color: #111; text-decoration: none;\" href=\"") +
                         documentationUrl(query_).toString(QUrl::FullyEncoded).toHtmlEscaped() +
                         QStringLiteral("\">") + kLinkCaption + QStringLiteral("</a>"));
    showForLimitedTime(helper_);
    showForLimitedTime(helperLink_);
    return text;
}

// ---- Bar -------------------------------------------------------------------------

bool MessageBar::eventFilter(QObject* watched, QEvent* event)
{
    return QStatusBar::eventFilter(watched, event);
}

QString MessageBar::linkHtml(const QString& caption) const
{
    return QStringLiteral("<html><body><a style=\"color: #111; text-decoration: none;\" "
                          "href=\"#\">") +
           caption + QStringLiteral("</a></body></html>");
}

QUrl MessageBar::documentationUrl(const QString& query)
{
    return QUrl(kDocumentationRoot + QStringLiteral("/?s=") + query +
                    QStringLiteral("&post_type=docs&search_in_doc=all"),
                QUrl::TolerantMode);
}

void MessageBar::showForLimitedTime(QWidget* widget)
{
    stopLabelTimer(widget);
    timers_[widget] = startTimer(hideDelay_, Qt::CoarseTimer);
}

void MessageBar::stopLabelTimer(QWidget* widget)
{
    auto it = timers_.find(widget);
    if (it != timers_.end() && it.value() != 0) {
        killTimer(it.value());
        it.value() = 0;
    }
}

void MessageBar::timerEvent(QTimerEvent* event)
{
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it.value() == event->timerId()) {
            killTimer(it.value());
            it.value() = 0;
            it.key()->setProperty("visible", false);
            return;
        }
    }
    QStatusBar::timerEvent(event);
}

void MessageBar::hideHelperLink()
{
    helperLink_->hide();
    stopLabelTimer(helperLink_);
}

void MessageBar::updateProgress(double value)
{
    progress_->setValue(static_cast<int>(value * 100.0));
}

void MessageBar::showProgress(int value)
{
    if (value == 0) {
        progress_->hide();
        progressInfo_->hide();
        return;
    }
    stopLabelTimer(progress_);
    stopLabelTimer(progressInfo_);
    if (value == 100) {
        showForLimitedTime(progress_);
        showForLimitedTime(progressInfo_);
    }
    progress_->show();
    progressInfo_->show();
}

void MessageBar::abortProgress()
{
    stopLabelTimer(progress_);
    stopLabelTimer(progressInfo_);
    progress_->hide();
    progressInfo_->hide();
}

void MessageBar::updateProgressInfo(QString info)
{
    progressInfo_->setText(info);
}

void MessageBar::showMessage(QString message)
{
    helper_->setText(message);
}

void MessageBar::showHelperLinkOnly(QString queryName, QString linkText)
{
    helper_->hide();
    helper_->setText(QString());
    query_ = queryName;
    helperLink_->setText(linkHtml(linkText.isEmpty() ? kLinkCaption : linkText));
    helperLink_->show();
    showForLimitedTime(helperLink_);
}

void MessageBar::updateHelperLink(QString message)
{
    auto entry = catalog_.constFind(message);
    if (entry == catalog_.cend() || !entry->contains(QStringLiteral("query")))
        return;
    query_ = entry->value(QStringLiteral("query"));
    helperLink_->setText(linkHtml(kLinkCaption));
}

void MessageBar::openHelperLink(bool)
{
    const QString query = query_;
    if (wizardNames_.isEmpty() && !pythonReady_) {
        // A Python that cannot start or a Python side that cannot be imported must not
        // take the program down: the user gets a message instead of the wizard.
        try {
            ensureWizardNamesOnGuiThread(this, *this);
        } catch (const std::exception& e) {
            pythonFailure_ = QString::fromStdString(e.what());
        } catch (...) {
            pythonFailure_ = QStringLiteral("unknown error");
        }
    }
    if (wizardNames_.contains(query)) {
        runPythonWizard(query);
        return;
    }
    if (!pythonReady_ && query.startsWith(QStringLiteral("onboarding_"))) {
        showPythonUnavailable(pythonFailure_);
        return;
    }
    const QUrl url = documentationUrl(query);
    if (urlOpener_)
        urlOpener_(url);
    else
        openUrlOnDesktop(url, window());
}

void MessageBar::showPythonUnavailable(const QString& reason)
{
    const QString text = kUnavailable.arg(reason.isEmpty() ? QStringLiteral("unknown error")
                                                           : reason.trimmed());
    qWarning().noquote() << text;
    helper_->setText(text);
    helper_->setToolTip(text);
    helper_->show();
    showForLimitedTime(helper_);
}

// ---- Python front end ------------------------------------------------------------

void MessageBar::initPythonFrontEnd()
{
    try {
        initPythonRuntime();
    } catch (const std::exception& e) {
        pythonFailure_ = QString::fromStdString(e.what());
        throw;
    }
    py::gil_scoped_acquire gil;
    try {
        py::module_ module = py::module_::import("ol_interface.app_wrapper");
        frontEnd_ = oldb::PythonObject::fromBorrowed(module.ptr());
        pythonReady_ = true;
        pythonFailure_.clear();
        qDebug() << "Python module initialized successfully";
        py::object names = module.attr("get_wizard_names")();
        if (!py::isinstance<py::list>(names)) {
            qDebug() << "get_wizard_names did not return a list";
            return;
        }
        QStringList list;
        for (py::handle name : names)
            list << QString::fromStdString(py::str(name).cast<std::string>());
        wizardNames_ = list;
    } catch (py::error_already_set& e) {
        pythonFailure_ = QString::fromStdString(e.what());
        qDebug() << "Failed to initialize Python module:" << pythonFailure_;
        pythonReady_ = false;
    }
}

QSize MessageBar::welcomeWizardSize(bool anchorMaximized, int anchorHeight)
{
    int height = 720;
    if (anchorMaximized && anchorHeight < 720)
        height = anchorHeight - 20;
    if (anchorHeight > 820)
        height = 800;
    return QSize(1200, height);
}

bool MessageBar::shouldShowWizard(const QString& wizardType) const
{
    return !StaticValues::settings->value(wizardSettingsKey(wizardType), false).toBool();
}

void MessageBar::runPythonWizard(const QString& wizardType)
{
    QWidget* anchor = largestTopLevelWindow();
    if (!anchor) {
        QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("No active window found"));
        return;
    }
    setInputBlocked(true, anchor);
    QPointer<MessageBar> bar(this);
    try {
        oldb::PythonEngine::ensure_started();
        int width = 0;
        int height = 0;
        run_sync(
            "ol_interface", "get_wizard_size",
            [&](py::object result) { readWizardSize(result, width, height); }, nullptr,
            wizardType);
        keepWizardsAboveBlockedWindow();

        const bool welcome = wizardType == QStringLiteral("onboarding_welcome");
        if (welcome) {
            const QSize size = welcomeWizardSize(anchor->isMaximized(), anchor->height());
            width = size.width();
            height = size.height();
        }
        const QPoint corner = placeDialogOnMonitor(anchor, width, height);
        const bool hidden = !shouldShowWizard(wizardType);

        // Every end of the call lifts the block: a future completes only once, so
        // a result without "window_closed" would otherwise leave the window locked.
        PythonSuccess onResult = [bar, wizardType](py::object result) {
            bool doNotShow = false;
            bool closed = false;
            if (py::isinstance<py::dict>(result)) {
                py::dict answer = py::reinterpret_borrow<py::dict>(result);
                if (answer.contains("do_not_show_again"))
                    doNotShow = py::bool_(answer["do_not_show_again"]);
                if (answer.contains("window_closed"))
                    closed = py::bool_(answer["window_closed"]);
            }
            QMetaObject::invokeMethod(
                qApp,
                [bar, wizardType, doNotShow, closed]() {
                    StaticValues::settings->setValue(wizardSettingsKey(wizardType), doNotShow);
                    if (!closed)
                        qDebug() << "Wizard" << wizardType << "ended without closing its window";
                    if (bar)
                        bar->setInputBlocked(false, nullptr);
                },
                Qt::QueuedConnection);
        };
        PythonFailure onError = [bar](const std::string&) {
            QMetaObject::invokeMethod(
                qApp,
                [bar]() {
                    if (bar)
                        bar->setInputBlocked(false, nullptr);
                },
                Qt::QueuedConnection);
        };

        py::gil_scoped_acquire gil;
        py::dict options;
        options["wizard_type"] = wizardType.toStdString();
        options["browser_console"] = false;
        options["x_position"] = corner.x();
        options["y_position"] = corner.y();
        options["width"] = width;
        options["height"] = height;
        options["frameless"] = false;
        options["remove_min_max"] = true;
        options["do_not_show_again"] = hidden;
        options["resizable"] = welcome;
        run_async("ol_interface", "run_wizard", onResult, onError, options);
    } catch (const std::exception& e) {
        setInputBlocked(false, nullptr);
        const QString text = QString::fromStdString(e.what());
        if (text.isEmpty())
            qDebug() << "Wizard Error: unknow";
        else
            QMessageBox::critical(this, QStringLiteral("Error"),
                                  QStringLiteral("Application Error:\n%1").arg(text));
    } catch (...) {
        qDebug() << "Wizard Error: unknow";
        setInputBlocked(false, nullptr);
    }
}

class MessageBar::BlockedWindowWatch : public QAbstractNativeEventFilter {
public:
    BlockedWindowWatch(MessageBar& bar, QWidget* blocked)
        : bar_(&bar), blocked_(blocked), names_(x11events::displayNames())
    {
        qApp->installNativeEventFilter(this);
    }
    ~BlockedWindowWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long*) override
    {
        if (eventType != "xcb_generic_event_t" || !message || !bar_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (blocked_ && x11events::isCloseRequest(event, names_, xcb_window_t(blocked_->internalWinId()))) {
            later(&MessageBar::blockedWindowCloseRequested);
        } else if (const xcb_window_t pressed = x11events::pressedWindow(event, names_)) {
            if (isInBlockedWindow(pressed))
                later(&MessageBar::blockedWindowClicked);
        }
        return false;  // Qt drops them itself: the window is blocked
    }

private:
    // Out of the window system's event dispatch, which must not call into Python.
    void later(void (MessageBar::*step)())
    {
        QPointer<MessageBar> bar = bar_;
        QMetaObject::invokeMethod(
            bar_,
            [bar, step] {
                if (bar)
                    (bar->*step)();
            },
            Qt::QueuedConnection);
    }

    // The blocked top-level window or a native window inside it; not the blocking dialog.
    bool isInBlockedWindow(xcb_window_t id) const
    {
        QWindow* top = blocked_ ? blocked_->windowHandle() : nullptr;
        if (!top)
            return false;
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (!window->handle() || xcb_window_t(window->winId()) != id)
                continue;
            while (window->parent())
                window = window->parent();
            return window == top;
        }
        return false;
    }

    QPointer<MessageBar> bar_;
    QPointer<QWidget> blocked_;
    x11events::DisplayNames names_;
};

void MessageBar::setInputBlocked(bool blocked, QWidget* window)
{
    if (blocked) {
        if (blocker_ || !window)
            return;
        QWidget* top = window->window();
        auto* dialog = new QDialog(top);
        dialog->setObjectName(QStringLiteral("wizardInputBlocker"));
        dialog->setModal(true);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        dialog->setFixedSize(1, 1);
        dialog->move(top->mapToGlobal(QPoint(-10000, -10000)));
        blocker_ = dialog;
        dialog->show();
        watch_.reset();
        if (onX11())
            watch_ = std::make_unique<BlockedWindowWatch>(*this, top);
        // A wizard that never answers must not lock the program for good.
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(blockerPatience_, dialog, [this, guard]() {
            if (guard && guard == blocker_)
                offerToCloseWizard();
        });
        return;
    }
    watch_.reset();
    if (!blocker_)
        return;
    QDialog* dialog = blocker_;
    blocker_ = nullptr;
    dialog->close();
    dialog->deleteLater();
}

void MessageBar::keepWizardsAboveBlockedWindow()
{
    QWidget* blocked = blocker_ ? blocker_->parentWidget() : nullptr;
    const unsigned long long window = blocked && onX11() ? blocked->winId() : 0;
    try {
        run_sync("ol_interface", "set_owner_window", nullptr, nullptr, window);
    } catch (const std::exception& e) {
        qWarning() << "The wizard windows may open behind the program:" << e.what();
    }
}

void MessageBar::blockedWindowClicked()
{
    if (!blocker_)
        return;
    // Once the bar offers to close the wizard, that offer is what the click asks for.
    if (blocker_->findChild<QPushButton*>(QStringLiteral("closeWizardButton"))) {
        offerToCloseWizard();
        return;
    }
    if (!oldb::PythonEngine::isRunning())
        return;
    try {
        run_sync("ol_interface", "raise_wizards", nullptr, nullptr);
    } catch (const std::exception& e) {
        qWarning() << "The wizard windows could not be raised:" << e.what();
    }
}

void MessageBar::blockedWindowCloseRequested()
{
    offerToCloseWizard();
    if (blocker_)
        blocker_->activateWindow();
}

void MessageBar::offerToCloseWizard()
{
    QDialog* dialog = blocker_;
    if (!dialog)
        return;
    // The offer goes above the wizard windows, which stay above the blocked window;
    // asked for again, it only comes back up.
    if (dialog->findChild<QPushButton*>(QStringLiteral("closeWizardButton"))) {
        dialog->raise();
        return;
    }
    auto* layout = new QHBoxLayout(dialog);
    auto* text = new QLabel(QStringLiteral("A help wizard is open in its own window."), dialog);
    text->setObjectName(QStringLiteral("wizardOpenText"));
    auto* button = new QPushButton(QStringLiteral("Close wizard"), dialog);
    button->setObjectName(QStringLiteral("closeWizardButton"));
    layout->addWidget(text);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &MessageBar::closeWizardByUser);
    dialog->setStyleSheet(QStringLiteral("QDialog {background: #ffffff; border: 1px solid #92c744;}"));
    dialog->setMinimumSize(0, 0);
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize size(text->sizeHint().width() + button->sizeHint().width() + 48,
                     qMax(56, button->sizeHint().height() + 24));
    dialog->setFixedSize(size);
    QWidget* top = dialog->parentWidget();
    const QPoint centre = top ? top->mapToGlobal(top->rect().center()) : QPoint(0, 0);
    dialog->move(centre - QPoint(size.width() / 2, size.height() / 2));
    dialog->raise();
}

void MessageBar::closeWizardByUser()
{
    setInputBlocked(false, nullptr);
    try {
        run_async("ol_interface", "close_wizards", nullptr, nullptr);
    } catch (const std::exception& e) {
        qDebug() << "Closing the wizard failed:" << e.what();
    }
}
