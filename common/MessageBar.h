#pragma once
// The main window's status bar: help texts from the catalog ":/strings", the
// "Learn more (F3)" link, progress, and the Python help wizards.

#include "oldb/python/PythonObject.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QSize>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QAction;

class QLabel;
class QProgressBar;

/// The single status bar of the main window, reached through instance(). It owns the
/// help-text catalog (key -> field -> text, read once from ":/strings"), shows help
/// texts, messages, a help link and progress, each hidden again by a timer, holds the
/// state of the Python front end and opens its wizards. GUI thread only; code on
/// other threads reaches it through queued calls.
class MessageBar : public QStatusBar {
    Q_OBJECT
public:
    /// The one bar; the first call creates it without a parent.
    static MessageBar* instance();
    /// Forgets the current bar without deleting it; the next instance() makes a new one.
    static void resetInstance();

    explicit MessageBar(QWidget* parent = nullptr);
    ~MessageBar() override;

    // Help-text catalog.
    QString textFor(const QString& key, const QString& field) const;
    QString tooltipText(const QString& key) const;
    void setTooltipVariant(const QString& key, const QString& variant);
    void setTooltipText(const QString& key, const QString& text);
    /// Installs filter on target exactly once and gives target the catalog tool tip of
    /// its object name less "Label"; true when a tool tip was set.
    bool setLabelToolTip(QObject* target, QObject* filter);
    /// Shows the help text of a widget (object name less "Label"; empty field means
    /// "tooltip") and points the help link at its query; returns the full text.
    QString showHelp(const QString& objectName, const QString& field);
    /// The catalog's key names (tests and diagnostics).
    QStringList catalogKeys() const;
    /// Key -> field -> text.
    using Catalog = QMap<QString, QMap<QString, QString>>;
    /// Reads a catalog document: one element per key under the root, one child element
    /// per field; a repeated key merges, later fields winning; attributes are ignored.
    static Catalog parseCatalog(const QByteArray& xml, bool* ok = nullptr);

    // Bar.
    void hideHelperLink();
    void stopLabelTimer(QWidget* widget);
    /// The query the help link opens.
    QString currentQuery() const { return query_; }
    /// The documentation search address for a query.
    static QUrl documentationUrl(const QString& query);

    // Python front end and wizards.
    void initPythonFrontEnd();
    bool isPythonReady() const { return pythonReady_; }
    QStringList wizardNames() const { return wizardNames_; }
    /// The reason of the last failure to bring the front end up, empty when none.
    QString pythonFailure() const { return pythonFailure_; }
    void runPythonWizard(const QString& wizardType);
    bool shouldShowWizard(const QString& wizardType) const;
    /// Size of the welcome wizard over an anchor window of the given height.
    static QSize welcomeWizardSize(bool anchorMaximized, int anchorHeight);
    void setInputBlocked(bool blocked, QWidget* window);
    bool isInputBlocked() const { return !blocker_.isNull(); }
    /// The blocking dialog while input is blocked (null otherwise).
    QDialog* inputBlocker() const { return blocker_; }
    /// Tells the Python side which window is blocked, so that the wizard windows it opens
    /// next stay above that window. Needs the interpreter; never throws.
    void keepWizardsAboveBlockedWindow();

    // Clocks and outlets that tests replace.
    /// Hide delay of shown texts; 600000 ms unless changed.
    void setHideDelay(int ms) { hideDelay_ = ms; }
    int hideDelay() const { return hideDelay_; }
    /// How long a wizard may stay open before the blocker offers to close it.
    void setBlockerPatience(int ms) { blockerPatience_ = ms; }
    /// Replaces QDesktopServices::openUrl for the documentation search.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void updateProgress(double value);
    void showProgress(int value);
    void abortProgress();
    void updateProgressInfo(QString info);
    void showMessage(QString message);
    void showHelperLinkOnly(QString queryName, QString linkText = QString());
    void updateHelperLink(QString message);
    void openHelperLink(bool checked = false);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void loadCatalog();
    void showForLimitedTime(QWidget* widget);
    QString linkHtml(const QString& caption) const;
    void showPythonUnavailable(const QString& reason);
    void offerToCloseWizard();
    void closeWizardByUser();
    // While input is blocked, a click on the blocked window and its close button reach
    // the bar through this watch of the window system's events: Qt drops both.
    class BlockedWindowWatch;
    void blockedWindowClicked();
    void blockedWindowCloseRequested();

    using Fields = QMap<QString, QString>;
    Catalog catalog_;
    QMap<QWidget*, int> timers_;
    int hideDelay_ = 600000;
    int blockerPatience_ = 20000;
    QString query_;

    QLabel* helper_ = nullptr;
    QLabel* helperLink_ = nullptr;
    QAction* helperAction_ = nullptr;
    QLabel* progressInfo_ = nullptr;
    QProgressBar* progress_ = nullptr;

    oldb::PythonObject frontEnd_;  ///< the module ol_interface.app_wrapper
    bool pythonReady_ = false;
    QStringList wizardNames_;
    QString pythonFailure_;
    QPointer<QDialog> blocker_;
    std::unique_ptr<BlockedWindowWatch> watch_;
    std::function<bool(const QUrl&)> urlOpener_;
};
