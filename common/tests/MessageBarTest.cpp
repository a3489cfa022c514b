/*
 * Checks the status bar that shows help, a link and progress, and the text catalog behind it.
 * Catalog entries are fields under a key; setTooltipVariant and setTooltipText change the tool tip
 * field, and showHelp turns a key into the shown text, the current query and the link. The first
 * tests compare the catalog with tables of expected entries and with the keys used in the source
 * tree, the later ones drive the bar's labels, timers and shortcut. Child widgets are found by
 * object name, so those names are part of what is tested. Tests of delayed hiding shorten the
 * delay and let the event loop run.
 */
#include "common/MessageBar.h"

#include "testsupport/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Finds a label of the bar by object name. The result is null when there is no such child, so
// renaming a label in the bar breaks the tests that use it.
QLabel* label(MessageBar& bar, const char* name)
{
    return bar.findChild<QLabel*>(QString::fromLatin1(name));
}

QProgressBar* progressOf(MessageBar& bar)
{
    return bar.findChild<QProgressBar*>(QStringLiteral("progress"));
}

// Counts user events sent to the object it watches and returns false, so that the events still
// reach that object.
class CountingFilter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::User)
            ++count;
        return false;
    }
};

}  // namespace

// ---- Catalog ---------------------------------------------------------------------

TEST(HelpCatalog, HoldsEveryKeyWithItsQuery)
{
    // key, tooltip holds text, query ("" = none)
    struct Row {
        const char* key;
        bool tooltipText;
        const char* query;
    };
    // The values are compared letter by letter, so a changed spelling in the catalog must be
    // changed here too. A false in the second column means that the tool tip starts empty, which
    // later tests rely on for keys such as slopeField and addDump.
    const Row rows[] = {
        {"slopeField", false, "Slope Angles"},
        {"slopeDefault", false, "Default Slope Angles"},
        {"densityDefault", false, "Densities"},
        {"densityField", false, "Default Densities"},
        {"discountRate", false, "onboarding_economics"},
        {"stockPileGroup", false, "onboarding_economics"},
        {"miningCost", false, "onboarding_economics"},
        {"rehandlingStock", false, "onboarding_economics"},
        {"destinations", false, "onboarding_destinations"},
        {"predefinedDestinations", true, ""},
        {"groups", false, "onboarding_destinations"},
        {"economic", false, ""},
        {"addDump", false, "onboarding_destinations"},
        {"addProcess", false, "onboarding_destinations"},
        {"removeDestination", true, "onboarding_destinations"},
        {"tableOperational", false, "onboarding_surface_limit"},
        {"vraMaximum", false, "onboarding_geometrics"},
        {"bottomWidth", false, "onboarding_geometrics"},
        {"miningWidth", false, "onboarding_geometrics"},
        {"miningLength", false, "onboarding_economics"},
        {"addPeriods", false, "onboarding_economics"},
        {"removePeriods", false, "onboarding_economics"},
        {"tableProduction", false, "onboarding_material_flow"},
        {"periodRange", false, "onboarding_economics"},
        {"tableAverage", false, "onboarding_average"},
        {"tableSum", false, "onboarding_sum"},
        {"actionAbout", true, ""},
        {"ribbonMinimize", true, ""},
        {"actionFile", true, "Project Tab"},
        {"actionInputData", true, "Model Tab"},
        {"callFormDecisionTrees", true, "onboarding_welcome"},
        {"callFormEconomics", true, "onboarding_economics"},
        {"callFormDestinations", true, "onboarding_destinations"},
        {"callFormProduction", true, "onboarding_material_flow"},
        {"callFormGeometric", true, "onboarding_geometrics"},
        {"callFormSurfaceLimits", true, "onboarding_surface_limit"},
        {"callFormBlending", true, "onboarding_average"},
        {"callFormSum", true, "onboarding_sum"},
        {"callFormSchedule", true, "Overview Tab"},
        {"callSaveScn", true, "Save as"},
        {"callRunOptions", true, "Execution options"},
        {"callKavrik", true, "Run optimization"},
        {"callSBC", true, "Run super best case"},
        {"callBatch", true, "Run batch"},
        {"callOLAI", true, "Orelane AI"},
        {"callFormReport", true, "Results files"},
        {"callLoadScenario", true, "Load Scenario"},
        {"callExportBlock", true, "Export model"},
        {"callFormModels", true, "Paramters model"},
        {"callFormEditModel", true, "Formatting Data"},
        {"gb_variables", true, "Formatting Data"},
        {"usingConditional", true, "Formatting Data"},
        {"expression", true, "Formatting Data"},
        {"trueExpression", true, "Formatting Data"},
        {"falseExpression", true, "Formatting Data"},
        {"conditionalLeft", true, "Formatting Data"},
        {"conditionalRigth", true, "Formatting Data"},
        {"warningLabel", false, ""},
    };
    MessageBar bar;
    const QStringList keys = bar.catalogKeys();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        // Stops the test if the key is absent. An unknown key gives empty text, so a row that
        // expects no tool tip and no query would otherwise pass without an entry.
        ASSERT_TRUE(keys.contains(key));
        EXPECT_EQ(!bar.tooltipText(key).isEmpty(), row.tooltipText);
        EXPECT_EQ(bar.textFor(key, QStringLiteral("query")), QString::fromLatin1(row.query));
    }
    // Every key whose tool tip starts empty explains itself through "default" or a
    // variant: nothing a planner points at stays silent.
    for (const QString& key : keys)
        EXPECT_FALSE(bar.textFor(key, QStringLiteral("tooltip")).isEmpty() &&
                     bar.textFor(key, QStringLiteral("default")).isEmpty() &&
                     bar.textFor(key, QStringLiteral("query")).isEmpty() &&
                     key != QStringLiteral("economic") && key != QStringLiteral("warningLabel"))
            << key.toStdString();
}

TEST(HelpCatalog, TextsThatBackEndsFillKeepTheirPlaceholders)
{
    struct Row {
        const char* key;
        const char* field;
        const char* text;
    };
    // The markers %1 to %3 must survive loading, because the values are put in later. The last two
    // rows show that an unknown key and an unknown field both give an empty string.
    const Row rows[] = {
        {"economic", "economincExhausted",
         "It is not possible to add more rows. You have imported or assigned only %1 fields of "
         "the type Economic Value."},
        {"tableOperational", "periodFrom", "%1 on period %2."},
        {"tableOperational", "periodFrom2End", "%1 on each period between %2 to the end."},
        {"tableOperational", "periodFrom2To", "%1 on each period between %2 and %3."},
        {"tableProduction", "maxAllowCol", "The maximum production allowed for %1 "},
        {"tableProduction", "allowedFrom2From", "%1 on period %2."},
        {"tableProduction", "allowedFrom2End", "%1 on each period between %2 and the end."},
        {"tableProduction", "allowedFrom2To", "%1 on each period between %2 and %3."},
        {"tableAverage", "maxAverage",
         "The maximum value allowed for the average on %1 weighted by block tonnages"},
        {"tableAverage", "minAverage",
         "The minimum value allowed for the average on %1 weighted by block tonnages"},
        {"tableAverage", "weight", "The maximum weight allowed for the average of %1 by block tonnages"},
        {"tableSum", "maxSum", "The maximum value allowed for the sum of %1"},
        {"tableSum", "minSum", "The minimum value allowed for the sum of %1"},
        {"warningLabel", "needCoordinate", "Model needs %1 coordinate"},
        {"warningLabel", "needIndex", "Model needs %1 index"},
        {"destinations", "invalidName", "Error: this field can not remain empty or with a duplicate value."},
        {"tableProduction", "tinyValue", "The processing capacity must be greater than 1000t."},
        {"tableProduction", "lowerBlock", "Tonnages below 1000t are rounded to zero."},
        {"tableProduction", "empty", ""},
        {"miningLength", "error", "Mining length (ML) need valid mining width (MW)"},
        {"warningLabel", "emptyTypes", "Model needs at least one column data to start project."},
        {"periodRange", "timeframe", "Timespan in which each period will be considered to last."},
        {"missing", "tooltip", ""},
        {"slopeField", "missing", ""},
    };
    MessageBar bar;
    for (const Row& row : rows)
        EXPECT_EQ(bar.textFor(QString::fromLatin1(row.key), QString::fromLatin1(row.field)),
                  QString::fromUtf8(row.text))
            << row.key << "/" << row.field;
}

// Every key that the program's code hands to the catalog as a literal must exist.
TEST(HelpCatalog, EveryKeyUsedInCodeExists)
{
    MessageBar bar;
    // The list gets a name because both iterators for the set must come from the same container;
    // two calls to catalogKeys would give iterators of two lists.
    const QStringList list = bar.catalogKeys();
    const QSet<QString> keys(list.begin(), list.end());
    // Group 1 is the method name and group 2 the first string literal after the bracket, with or
    // without QStringLiteral around it. A call that passes a variable does not match, so such keys
    // are not checked here.
    const QRegularExpression call(QStringLiteral(
        R"re((textFor|tooltipText|setTooltipVariant|setTooltipText|showHelp|updateHelperLink)\s*\(\s*(?:QStringLiteral\s*\(\s*)?"([^"]+)")re"));
    int seen = 0;
    QDirIterator it(QStringLiteral(OL_SOURCE_DIR), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Test code is left out because it hands over keys that must not exist, such as "unknown"
        // and "nothingHere". The check looks at the whole path, so a file or folder whose name
        // begins with "build" is left out too.
        if (path.contains(QStringLiteral("/build")) || path.contains(QStringLiteral("/tests/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = call.globalMatch(source); m.hasNext();) {
            // Object names lose their "Label" on the way to the catalog; catalog keys are taken as given.
            const QString key = m.next().captured(2);
            ++seen;
            // The key may be in the catalog as written or without "Label": "slopeFieldLabel" is
            // accepted because "slopeField" exists. The removal works on a copy, since
            // QString::remove changes the string it is called on.
            EXPECT_TRUE(keys.contains(key) || keys.contains(QString(key).remove(QStringLiteral("Label"))))
                << key.toStdString() << " in " << path.toStdString();
        }
    }
    // Puts the number of literals found into the test report, which shows how much the scan
    // covered.
    RecordProperty("keys_checked", seen);
}

TEST(HelpCatalog, ShowHelpOfALabelUsesTheDefaultTextAndQuery)
{
    MessageBar bar;
    // The object name "slopeFieldLabel" leads to the key "slopeField". The tool tip of that key
    // starts empty, so the help comes from its "default" field.
    const QString text = bar.showHelp(QStringLiteral("slopeFieldLabel"), QString());
    EXPECT_EQ(text, bar.textFor(QStringLiteral("slopeField"), QStringLiteral("default")));
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("Slope Angles"));
    EXPECT_FALSE(label(bar, "helper")->isHidden());
    EXPECT_FALSE(label(bar, "helperLink")->isHidden());
    EXPECT_EQ(label(bar, "helper")->text(), text);
    const QString link = label(bar, "helperLink")->text();
    EXPECT_TRUE(link.contains(QStringLiteral(">Learn more (F3)</a>")));
    EXPECT_TRUE(link.contains(QStringLiteral("style=\"color: #111; text-decoration: none;\"")));
    // The query is encoded twice: the space in "Slope Angles" becomes %20 for the address, and the
    // ampersands between the parameters become &amp; because the address stands inside HTML.
    EXPECT_TRUE(link.contains(QStringLiteral("/?s=Slope%20Angles&amp;post_type=docs&amp;search_in_doc=all")))
        << link.toStdString();
}

TEST(HelpCatalog, VariantsSwitchTheToolTipAndItsQuery)
{
    MessageBar bar;
    // Choosing a variant copies its text into the tool tip, and showHelp takes the tool tip before
    // the "default" text.
    bar.setTooltipVariant(QStringLiteral("destinations"), QStringLiteral("noName"));
    EXPECT_EQ(bar.showHelp(QStringLiteral("destinations"), QString()),
              QStringLiteral("Inform the name to be assigned to this destination."));
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("onboarding_destinations"));

    // A variant the key lacks changes nothing.
    bar.setTooltipVariant(QStringLiteral("destinations"), QStringLiteral("noSuchVariant"));
    EXPECT_EQ(bar.tooltipText(QStringLiteral("destinations")),
              QStringLiteral("Inform the name to be assigned to this destination."));

    // Without "query_<variant>" the key's "query" becomes the tool tip's query.
    bar.setTooltipVariant(QStringLiteral("periodRange"), QStringLiteral("timeframe"));
    // The query that goes with the chosen variant is kept in the field "query_tooltip", apart from
    // the key's own "query".
    EXPECT_EQ(bar.textFor(QStringLiteral("periodRange"), QStringLiteral("query_tooltip")),
              QStringLiteral("onboarding_economics"));
    bar.setTooltipVariant(QStringLiteral("economic"), QStringLiteral("economic"));
    // The plain "query" of this key is empty in the table of keys above, so this value cannot come
    // from the fallback used for periodRange.
    EXPECT_EQ(bar.textFor(QStringLiteral("economic"), QStringLiteral("query_tooltip")),
              QStringLiteral("onboarding_economics"));
}

TEST(HelpCatalog, EmptyVariantClearsTheToolTipAndHelpFallsBackOrHides)
{
    MessageBar bar;
    // "default" serves as a variant name here, which fills a tool tip that starts empty. Without
    // this step the clearing below would have nothing to clear.
    bar.setTooltipVariant(QStringLiteral("addDump"), QStringLiteral("default"));
    EXPECT_FALSE(bar.tooltipText(QStringLiteral("addDump")).isEmpty());
    bar.setTooltipVariant(QStringLiteral("addDump"), QString());
    EXPECT_TRUE(bar.tooltipText(QStringLiteral("addDump")).isEmpty());
    // With the tool tip empty, showHelp goes back to the "default" text instead of showing
    // nothing.
    EXPECT_EQ(bar.showHelp(QStringLiteral("addDump"), QString()),
              bar.textFor(QStringLiteral("addDump"), QStringLiteral("default")));

    // This key has neither a tool tip nor a "default" text left, so showHelp returns an empty
    // string and hides both labels.
    bar.setTooltipVariant(QStringLiteral("groups"), QString());  // no "default"
    EXPECT_EQ(bar.showHelp(QStringLiteral("groups"), QString()), QString());
    EXPECT_TRUE(label(bar, "helper")->isHidden());
    EXPECT_TRUE(label(bar, "helperLink")->isHidden());
    EXPECT_TRUE(label(bar, "helper")->text().isEmpty());

    // An empty variant is accepted for an unknown key and creates its entry, whereas an empty key
    // must not create one.
    bar.setTooltipVariant(QStringLiteral("brandNewKey"), QString());
    EXPECT_TRUE(bar.catalogKeys().contains(QStringLiteral("brandNewKey")));
    bar.setTooltipVariant(QString(), QString());
    EXPECT_FALSE(bar.catalogKeys().contains(QString()));
}

TEST(HelpCatalog, SetTooltipTextStoresOnlyWhereAToolTipExists)
{
    struct Case {
        const char* key;
        const char* text;
        bool keyAfter;
        const char* tooltipAfter;
    };
    // What counts is whether the tool tip field exists, not whether it holds text: tableProduction
    // starts with an empty one and still takes the new text. Text for an unknown key is dropped,
    // while an empty text adds the key.
    const Case cases[] = {
        {"tableProduction", "Capacity of plant A.", true, "Capacity of plant A."},
        {"unknownKey", "ignored", false, ""},
        {"unknownKey2", "", true, ""},
        {"actionAbout", "", true, ""},
    };
    MessageBar bar;
    // The cases share one bar, which works because they use different keys and so do not affect
    // each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        bar.setTooltipText(key, QString::fromLatin1(c.text));
        EXPECT_EQ(bar.catalogKeys().contains(key), c.keyAfter);
        EXPECT_EQ(bar.tooltipText(key), QString::fromLatin1(c.tooltipAfter));
    }
    bar.setTooltipText(QString(), QStringLiteral("x"));
    EXPECT_FALSE(bar.catalogKeys().contains(QString()));
}

TEST(HelpCatalog, KeyWithoutQueryLinksToTheTutorial)
{
    MessageBar bar;
    EXPECT_FALSE(bar.showHelp(QStringLiteral("actionAbout"), QString()).isEmpty());
    // The key has a tool tip but an empty query, so the link falls back to the query "Tutorial".
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("Tutorial"));
    EXPECT_EQ(bar.showHelp(QString(), QString()), QString());
    EXPECT_EQ(bar.showHelp(QStringLiteral("nothingHere"), QString()), QString());
    // Neither the empty key nor the unknown one brings a query of its own, so the value is still
    // "Tutorial".
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("Tutorial"));
}

TEST(HelpCatalog, LongHelpIsElidedToTheActiveWindowButReturnedInFull)
{
    QMainWindow window;
    auto* bar = new MessageBar();
    // The window takes ownership of its status bar, so the bar is created with new and not deleted
    // here.
    window.setStatusBar(bar);
    window.resize(400, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    // The help is shortened to fit the active window, so the test must wait until this window is
    // active before it calls showHelp.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QString full = bar->textFor(QStringLiteral("miningWidth"), QStringLiteral("default"));
    // The return value is the full text; the shortened form is found in the label alone.
    EXPECT_EQ(bar->showHelp(QStringLiteral("miningWidth"), QString()), full);
    const QString shown = label(*bar, "helper")->text();
    EXPECT_LT(shown.size(), full.size());
    // The character 0x2026 is the single-character ellipsis that Qt puts where it cuts a text, not
    // three full stops.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(QFontMetrics(label(*bar, "helper")->font()).horizontalAdvance(shown), 280);
}

TEST(HelpCatalog, LabelToolTipIsSetFromTheCatalogAndTheFilterInstalledOnce)
{
    MessageBar bar;
    CountingFilter filter;
    QLabel slope;
    slope.setObjectName(QStringLiteral("slopeFieldLabel"));
    slope.setToolTip(QStringLiteral("designer"));
    // The tool tip of slopeField starts empty, so the call returns false and leaves the text
    // already set on the label.
    EXPECT_FALSE(bar.setLabelToolTip(&slope, &filter));
    EXPECT_FALSE(bar.setLabelToolTip(&slope, &filter));
    EXPECT_EQ(slope.toolTip(), QStringLiteral("designer"));
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&slope, &event);
    // After two calls with the same filter, one event must be counted once.
    EXPECT_EQ(filter.count, 1);

    QAction run;
    run.setObjectName(QStringLiteral("callKavrik"));
    // An action works like a label: its object name is the key, here without "Label" at the end.
    // This key has a tool tip, so the call returns true and sets the text wrapped in HTML.
    EXPECT_TRUE(bar.setLabelToolTip(&run, &filter));
    EXPECT_EQ(run.toolTip(), QStringLiteral("<html><head/><body><p>") +
                                 bar.tooltipText(QStringLiteral("callKavrik")) +
                                 QStringLiteral("</p></body></html>"));
}

// ---- Bar -------------------------------------------------------------------------

TEST(StatusBar, HasItsWidgetsInOrderHiddenAtStart)
{
    MessageBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("MessageBar"));
    // The tests ask isHidden and not isVisible because the bar itself is mostly not shown here. A
    // child of an unshown parent is never visible, whereas isHidden tells whether the child itself
    // was hidden.
    for (const char* name : {"helper", "helperLink", "progressInfo"})
        EXPECT_TRUE(label(bar, name)->isHidden()) << name;
    ASSERT_TRUE(progressOf(bar));
    EXPECT_TRUE(progressOf(bar)->isHidden());
    EXPECT_EQ(progressOf(bar)->maximum(), 100);
    // value(0) gives null when the label has no actions, so the check below fails cleanly instead
    // of reading past an empty list.
    auto* action = label(bar, "helperLink")->actions().value(0);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->objectName(), QStringLiteral("helperAction"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Shortcut - F3"));
    // With this switched off a click on the link is signalled to the program and the label does
    // not open the address by itself.
    EXPECT_FALSE(label(bar, "helperLink")->openExternalLinks());
}

TEST(StatusBar, InstanceIsOneBarUntilReset)
{
    MessageBar* first = MessageBar::instance();
    EXPECT_EQ(MessageBar::instance(), first);
    // Resetting lets go of the old bar without deleting it: the test still holds the first one and
    // deletes it below.
    MessageBar::resetInstance();
    MessageBar* second = MessageBar::instance();
    EXPECT_NE(second, first);
    delete first;
    // Deleting the old bar after the reset must leave the shared pointer on the second bar.
    EXPECT_EQ(MessageBar::instance(), second);
    delete second;
}

TEST(StatusBar, ProgressFractionsBecomePercentagesAndHundredHidesLater)
{
    MessageBar bar;
    // The delay is set to 30 milliseconds so that the hiding can be seen within the test; the wait
    // below allows up to 2000.
    bar.setHideDelay(30);
    bar.updateProgressInfo(QStringLiteral("Parsing"));
    bar.updateProgress(0.999);
    // The percentage is cut off, not rounded: 0.999 is 99.9 percent and shows as 99. Rounding
    // would give 100 and start the hiding before the work is done.
    EXPECT_EQ(progressOf(bar)->value(), 99);
    EXPECT_FALSE(progressOf(bar)->isHidden());
    EXPECT_FALSE(label(bar, "progressInfo")->isHidden());
    EXPECT_EQ(label(bar, "progressInfo")->text(), QStringLiteral("Parsing"));
    bar.updateProgress(1.0);
    EXPECT_EQ(progressOf(bar)->value(), 100);
    // qWaitFor runs the event loop while it waits, which the hide timer needs in order to fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return progressOf(bar)->isHidden(); }, 2000));
    EXPECT_TRUE(label(bar, "progressInfo")->isHidden());
}

TEST(StatusBar, ProgressBetweenCancelsAPendingHideAndZeroHidesAtOnce)
{
    MessageBar bar;
    bar.setHideDelay(20);
    bar.showProgress(100);
    // A value of 100 starts the hide timer, and 50 must stop it. If the timer ran on, the bar
    // would be gone after 20 milliseconds, well inside the wait of 100.
    bar.showProgress(50);
    QTest::qWait(100);  // five hide delays
    EXPECT_FALSE(progressOf(bar)->isHidden());
    bar.showProgress(0);
    // Checked with no wait in between, so zero must hide the bar directly and not through the
    // timer.
    EXPECT_TRUE(progressOf(bar)->isHidden());
    EXPECT_TRUE(label(bar, "progressInfo")->isHidden());
    bar.showProgress(30);
    // Aborting hides the bar in the middle of its range, here at 30.
    bar.abortProgress();
    EXPECT_TRUE(progressOf(bar)->isHidden());
}

TEST(StatusBar, HelpTextAndLinkVanishAfterTheHideDelay)
{
    MessageBar bar;
    // The normal delay is 600000 milliseconds, which is ten minutes.
    EXPECT_EQ(bar.hideDelay(), 600000);
    bar.setHideDelay(30);
    bar.showHelp(QStringLiteral("discountRate"), QString());
    EXPECT_FALSE(label(bar, "helper")->isHidden());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return label(bar, "helper")->isHidden() && label(bar, "helperLink")->isHidden(); },
        2000));
}

TEST(StatusBar, LinkOnlyHidesTheHelpTextAndShowsTheCaption)
{
    MessageBar bar;
    // Help is shown first so that there is a text for the next call to clear and hide.
    bar.showHelp(QStringLiteral("discountRate"), QString());
    bar.showHelperLinkOnly(QStringLiteral("onboarding_sum"));
    EXPECT_TRUE(label(bar, "helper")->isHidden());
    EXPECT_TRUE(label(bar, "helper")->text().isEmpty());
    EXPECT_FALSE(label(bar, "helperLink")->isHidden());
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("onboarding_sum"));
    // The link carries "#" and not the search address; what it stands for is held in the current
    // query. The whole string is compared, so a change to the markup must be made here too.
    EXPECT_EQ(label(bar, "helperLink")->text(),
              QStringLiteral("<html><body><a style=\"color: #111; text-decoration: none;\" "
                             "href=\"#\">Learn more (F3)</a></body></html>"));
    // The second argument replaces the normal caption and leaves the rest of the link as it was.
    bar.showHelperLinkOnly(QStringLiteral("x"), QStringLiteral("Open the guide"));
    EXPECT_TRUE(label(bar, "helperLink")->text().contains(QStringLiteral(">Open the guide</a>")));
    bar.hideHelperLink();
    EXPECT_TRUE(label(bar, "helperLink")->isHidden());
}

TEST(StatusBar, UpdateHelperLinkTakesTheQueryOfACatalogKey)
{
    MessageBar bar;
    // Takes a catalog key, not a query: "callFormSum" is looked up and gives "onboarding_sum".
    bar.updateHelperLink(QStringLiteral("callFormSum"));
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("onboarding_sum"));
    EXPECT_TRUE(label(bar, "helperLink")->isHidden()) << "visibility is unchanged";
    // This key exists but has no query, and the next one is not in the catalog. In both cases the
    // earlier query must stay.
    bar.updateHelperLink(QStringLiteral("actionAbout"));  // no query
    bar.updateHelperLink(QStringLiteral("unknown"));
    EXPECT_EQ(bar.currentQuery(), QStringLiteral("onboarding_sum"));
    bar.showMessage(QStringLiteral("Saved."));
    EXPECT_EQ(label(bar, "helper")->text(), QStringLiteral("Saved."));
}

TEST(StatusBar, F3DoesNothingWhileTheLinkIsHidden)
{
    QMainWindow window;
    auto* bar = new MessageBar();
    window.setStatusBar(bar);
    int opened = 0;
    // Replaces the opening of addresses with a counter, so no browser starts during the test. The
    // function returns true after counting, which reports the address as opened.
    bar->setUrlOpener([&](const QUrl&) { return ++opened > 0; });
    window.show();
    QApplication::setActiveWindow(&window);
    // A shortcut fires only in the active window. Without this wait the key press could go
    // unanswered for the wrong reason, and the test would pass without testing the hidden link.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_F3);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(bar->isPythonReady()) << "nothing tried to reach Python";
}

TEST(StatusBar, ScreenshotWithMessageProgressAndLink)
{
    QMainWindow window;
    auto* bar = new MessageBar();
    window.setStatusBar(bar);
    window.resize(900, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Uses a help text, a progress text and a fraction together, so the picture shows the label,
    // the link and the progress bar side by side.
    bar->showHelp(QStringLiteral("discountRate"), QString());
    bar->updateProgressInfo(QStringLiteral("Importing block model"));
    bar->updateProgress(0.42);
    EXPECT_FALSE(oltest::saveScreenshot(&window, "StatusBar", "message-progress-link").isEmpty());
}

TEST(HelpCatalog, DocumentFormatMergesRepeatedKeysAndKeepsLineBreaks)
{
    // The sample holds what a parser could mistake for content: a comment, an attribute whose
    // value looks like a field name, an empty key, loose text between keys and a key that occurs
    // twice.
    const QByteArray xml = R"(<?xml version="1.0"?>
<widgets>
  <!-- a comment -->
  <alpha><tooltip note="tooltip,x">first</tooltip><query>Q1</query></alpha>
  <empty></empty>
  loose text
  <alpha><tooltip>second</tooltip><extra>line one
    line two</extra></alpha>
</widgets>)";
    bool ok = false;
    const MessageBar::Catalog catalog = MessageBar::parseCatalog(xml, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(catalog.keys(), QStringList{QStringLiteral("alpha")}) << "a key without fields leaves no entry";
    const auto fields = catalog.value(QStringLiteral("alpha"));
    // The second "alpha" is merged into the first: its tool tip replaces "first", while the query
    // that just the first one has is kept.
    EXPECT_EQ(fields.value(QStringLiteral("tooltip")), QStringLiteral("second"));
    EXPECT_EQ(fields.value(QStringLiteral("query")), QStringLiteral("Q1"));
    // The line break and the four spaces after it are part of the text, so the parser must not
    // trim or join lines.
    EXPECT_EQ(fields.value(QStringLiteral("extra")), QStringLiteral("line one\n    line two"));
    // The element "broken" is not closed, so the result is empty. The flag still holds true from
    // the first parse, so parseCatalog must write false and not merely leave it alone.
    EXPECT_TRUE(MessageBar::parseCatalog("<widgets><broken></widgets>", &ok).isEmpty());
    EXPECT_FALSE(ok);
}
