/*
 * Checks when the ribbon's tool tips appear, whom they belong to and when they go away. The tip on
 * show is shared state reached through ToolTip::current(), so the tests hide it, and reset the
 * wrap mode, before they end. Some tests call showToolTip() directly; another sends the help
 * events Qt would send and checks that a living ribbon window diverts them to these tips. A small
 * event filter records the tips announced to a widget, which is how a form could adjust them.
 */
#include "platform/RibbonMainWindow.h"
#include "platform/ToolTip.h"

#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QChildEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using Qtitan::ToolTip;

namespace {

/// What a form's event filter sees: the ribbon tool tips polished as children of the
/// watched widget, with their text at that moment.
class PolishedTips : public QObject {
public:
    explicit PolishedTips(QWidget* watched) { watched->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event to the parent once a child is polished. The text is copied at that
        // moment, so a tip that received its text later would be recorded without it.
        if (event->type() == QEvent::ChildPolished) {
            if (auto* tip = qobject_cast<ToolTip*>(static_cast<QChildEvent*>(event)->child()))
                seen << tip->text();
        }
        // The event is only observed: the base class returns false, so it still reaches the
        // widget.
        return QObject::eventFilter(watched, event);
    }
    QStringList seen;
};

/// Two labels in a window, as a form holds them.
struct Form {
    Form()
    {
        first = new QLabel(QStringLiteral("Discount rate"), &window);
        second = new QLabel(QStringLiteral("Mining cost"), &window);
        // Moves the second label 40 pixels down, clear of the first, which stays at the origin.
        second->move(0, 40);
        window.resize(300, 100);
        window.show();
    }
    // Runs before the window and its labels are destroyed, so no tip from one test is left for the
    // next.
    ~Form() { ToolTip::hideToolTip(); }
    QWidget window;
    QLabel* first = nullptr;
    QLabel* second = nullptr;
};

}  // namespace

TEST(ToolTip, PolishedAsChildOfTheWidgetItExplains)
{
    Form form;
    PolishedTips first(form.first);
    PolishedTips second(form.second);
    const QPoint at = form.first->mapToGlobal(QPoint(5, 5));

    ToolTip::showToolTip(at, QStringLiteral("<b>Rate</b> per year"), form.first);
    ToolTip* tip = ToolTip::current();
    ASSERT_TRUE(tip);
    EXPECT_EQ(first.seen, QStringList{"<b>Rate</b> per year"});
    EXPECT_TRUE(second.seen.isEmpty());
    EXPECT_EQ(tip->widget(), form.first);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_TRUE(tip->isWindow()) << "a window of its own, not drawn inside the label";
    EXPECT_GT(tip->pos().y(), at.y()) << "below the pointer";

    ToolTip::showToolTip(at + QPoint(3, 0), QStringLiteral("Rate per year"), form.first);
    EXPECT_EQ(ToolTip::current(), tip) << "the same widget keeps its tip";
    EXPECT_EQ(tip->text(), "Rate per year");
    EXPECT_EQ(first.seen.size(), 1) << "no second announcement for a tip already shown";

    // The old tip may be deleted as soon as another replaces it, so from here it is watched
    // through a QPointer and the plain pointer is no longer used.
    QPointer<ToolTip> old = tip;
    ToolTip::showToolTip(form.second->mapToGlobal(QPoint(5, 5)), QStringLiteral("Cost per tonne"), form.second);
    ASSERT_TRUE(ToolTip::current());
    EXPECT_NE(ToolTip::current(), old.data());
    EXPECT_EQ(ToolTip::current()->widget(), form.second);
    EXPECT_EQ(second.seen, QStringList{"Cost per tonne"});
    EXPECT_FALSE(old && old->isVisible()) << "one tip at a time";
    // deleteLater() takes effect when control returns to an event loop. None is running here, so
    // the pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull()) << "a hidden tip deletes itself";

    ToolTip::showToolTip(at, QString(), form.first);
    EXPECT_FALSE(ToolTip::current()) << "an empty text hides the tip";
}

TEST(ToolTip, HidesOnKeyOrWhenItsWidgetLeavesOrDies)
{
    Form form;
    const QPoint at = form.first->mapToGlobal(QPoint(5, 5));

    ToolTip::showToolTip(at, QStringLiteral("Rate"), form.first);
    ASSERT_TRUE(ToolTip::current());
    // The key goes to the window and not to the label, so the tip has to watch keys beyond its own
    // widget.
    QTest::keyClick(&form.window, Qt::Key_A);
    EXPECT_FALSE(ToolTip::current()) << "a key anywhere";

    ToolTip::showToolTip(at, QStringLiteral("Rate"), form.first);
    // sendEvent() does not take ownership, so one event on the stack can serve both labels.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.second, &leave);
    EXPECT_TRUE(ToolTip::current()) << "leaving another widget changes nothing";
    QCoreApplication::sendEvent(form.first, &leave);
    EXPECT_FALSE(ToolTip::current()) << "the pointer left the widget";

    ToolTip::showToolTip(at, QStringLiteral("Rate"), form.first);
    delete form.first;
    // Clears the form's pointer so that it does not dangle; the label has already removed itself
    // from its parent.
    form.first = nullptr;
    EXPECT_FALSE(ToolTip::current()) << "the tip dies with its widget";
}

namespace {

/// Sends the help event Qt sends when the pointer rests at pos of widget; what the
/// program shows, or not, for it is the answer.
void restPointer(QWidget* widget, const QPoint& pos)
{
    // The event carries the position twice, relative to the widget and on the screen. sendEvent()
    // returns after it has been handled, so callers can look at the current tip straight away.
    QHelpEvent help(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &help);
}

}  // namespace

TEST(ToolTip, EveryTipOfTheProgramIsOursWhileARibbonWindowLives)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* plain = new QLabel(QStringLiteral("Discount rate"));
    plain->setObjectName(QStringLiteral("discountRateLabel"));
    plain->setToolTip(QStringLiteral("<html><head/><body><p>Rate per year</p></body></html>"));
    auto* silent = new QLabel(QStringLiteral("no tip of its own"));
    auto* box = new QWidget();
    box->setToolTip(QStringLiteral("The box"));
    (new QVBoxLayout(box))->addWidget(silent);
    auto* tabs = new QTabBar();
    tabs->addTab(QStringLiteral("Model"));
    tabs->setTabToolTip(0, QStringLiteral("Select project to list models"));
    // The table does not own its model. Declared after the form, the model is destroyed before it,
    // and the view copes with a model that goes away.
    QStandardItemModel model(2, 2);
    // The model takes ownership of its items. Just this cell gets an item with a tip; the one
    // below it stays empty for the case that falls back to the view.
    model.setItem(0, 1, new QStandardItem(QStringLiteral("3")));
    model.item(0, 1)->setToolTip(QStringLiteral("three warnings"));
    model.setHorizontalHeaderItem(0, new QStandardItem(QStringLiteral("Tree")));
    model.horizontalHeaderItem(0)->setToolTip(QStringLiteral("Decision tree"));
    auto* table = new QTableView();
    table->setModel(&model);
    table->setToolTip(QStringLiteral("Completed runs"));
    for (QWidget* widget : {static_cast<QWidget*>(plain), box, static_cast<QWidget*>(tabs), static_cast<QWidget*>(table)})
        layout->addWidget(widget);
    form.resize(400, 500);
    form.show();

    // Holds as long as no ribbon window is alive, so it also relies on earlier tests having
    // destroyed theirs.
    EXPECT_FALSE(ToolTip::isApplicationHookActive());
    restPointer(plain, QPoint(3, 3));
    EXPECT_FALSE(ToolTip::current()) << "without a ribbon window Qt shows its own tips";
    QToolTip::hideText();

    // Held by pointer because the test ends the window's life while the form is still in use.
    auto window = std::make_unique<Qtitan::RibbonMainWindow>();
    EXPECT_TRUE(ToolTip::isApplicationHookActive());

    // Target and owner differ when the tip comes from elsewhere: a label without one passes to its
    // parent, and an item view receives the event in its viewport while the tip belongs to the
    // view.
    struct Case {
        const char* name;
        QWidget* target;  // where the pointer rests
        QPoint pos;
        QWidget* owner;  // the widget the tip belongs to
        QString text;
    };
    const QModelIndex cell = model.index(0, 1);
    const QModelIndex empty = model.index(1, 1);
    // The positions are worked out after the form is shown, since tab, cell and header geometry
    // depends on the layout.
    const Case cases[] = {
        {"a label's own tip", plain, QPoint(3, 3), plain, plain->toolTip()},
        {"a widget without one passes to its parent", silent, QPoint(2, 2), box, QStringLiteral("The box")},
        {"a tab's tip", tabs, tabs->tabRect(0).center(), tabs, QStringLiteral("Select project to list models")},
        {"a cell's tip, for the view", table->viewport(), table->visualRect(cell).center(), table,
         QStringLiteral("three warnings")},
        {"a cell without one gives the view's", table->viewport(), table->visualRect(empty).center(), table,
         QStringLiteral("Completed runs")},
        {"a header section's tip", table->horizontalHeader()->viewport(),
         QPoint(table->horizontalHeader()->sectionViewportPosition(0) + 5, 5), table->horizontalHeader(),
         QStringLiteral("Decision tree")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter per row, removed when it goes out of scope, so a recorded tip belongs to
        // this case alone.
        PolishedTips seen(c.owner);
        restPointer(c.target, c.pos);
        ToolTip* tip = ToolTip::current();
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->widget(), c.owner);
        EXPECT_EQ(tip->text(), c.text);
        EXPECT_EQ(seen.seen, QStringList{c.text}) << "a filter on the widget sees the tip polished";
        // Needed between rows: a tip already shown for a widget is reused without a second
        // announcement. The two cell cases share the table as owner, so without this the second
        // would record nothing.
        ToolTip::hideToolTip();
    }

    window.reset();
    EXPECT_FALSE(ToolTip::isApplicationHookActive());
    restPointer(plain, QPoint(3, 3));
    EXPECT_FALSE(ToolTip::current());
    QToolTip::hideText();
}

TEST(ToolTip, WordWrapModeKeepsLongPlainTextsNarrow)
{
    Form form;
    // Twelve times 24 characters, less the trailing space, gives 287 characters: far more than a
    // quarter of the screen can hold on one line.
    const QString text = QStringLiteral("Tonnes mined per period ").repeated(12).trimmed();
    const int quarter = QGuiApplication::primaryScreen()->geometry().width() / 4;
    const QPoint at = form.first->mapToGlobal(QPoint(5, 5));
    // The wrap mode is static and outlives a test, so the starting point is asserted before the
    // unwrapped width is measured.
    ASSERT_EQ(ToolTip::wrapMode(), ToolTip::NativeWrap);

    ToolTip::showToolTip(at, text, form.first);
    ASSERT_TRUE(ToolTip::current());
    EXPECT_GT(ToolTip::current()->width(), quarter) << "plain text keeps its single line";
    ToolTip::hideToolTip();

    ToolTip::setWrapMode(ToolTip::WordWrap);
    ToolTip::setWrapMode(7);
    EXPECT_EQ(ToolTip::wrapMode(), ToolTip::WordWrap) << "unknown modes are ignored";
    ToolTip::showToolTip(at, text, form.first);
    ASSERT_TRUE(ToolTip::current());
    EXPECT_LE(ToolTip::current()->width(), quarter);
    // More than two lines high shows that the text was wrapped and not merely cut off at the
    // narrower width.
    EXPECT_GT(ToolTip::current()->height(), 2 * ToolTip::current()->fontMetrics().height());
    ToolTip::hideToolTip();
    // Puts the shared mode back for the tests that follow; the check below confirms that 0 stands
    // for NativeWrap.
    ToolTip::setWrapMode(0);
    EXPECT_EQ(ToolTip::wrapMode(), ToolTip::NativeWrap);
}
