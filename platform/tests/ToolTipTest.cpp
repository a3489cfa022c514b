#include "platform/ToolTip.h"

#include "testsupport/QtPrinters.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>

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
        if (event->type() == QEvent::ChildPolished) {
            if (auto* tip = qobject_cast<ToolTip*>(static_cast<QChildEvent*>(event)->child()))
                seen << tip->text();
        }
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
        second->move(0, 40);
        window.resize(300, 100);
        window.show();
    }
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

    QPointer<ToolTip> old = tip;
    ToolTip::showToolTip(form.second->mapToGlobal(QPoint(5, 5)), QStringLiteral("Cost per tonne"), form.second);
    ASSERT_TRUE(ToolTip::current());
    EXPECT_NE(ToolTip::current(), old.data());
    EXPECT_EQ(ToolTip::current()->widget(), form.second);
    EXPECT_EQ(second.seen, QStringList{"Cost per tonne"});
    EXPECT_FALSE(old && old->isVisible()) << "one tip at a time";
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
    QTest::keyClick(&form.window, Qt::Key_A);
    EXPECT_FALSE(ToolTip::current()) << "a key anywhere";

    ToolTip::showToolTip(at, QStringLiteral("Rate"), form.first);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form.second, &leave);
    EXPECT_TRUE(ToolTip::current()) << "leaving another widget changes nothing";
    QCoreApplication::sendEvent(form.first, &leave);
    EXPECT_FALSE(ToolTip::current()) << "the pointer left the widget";

    ToolTip::showToolTip(at, QStringLiteral("Rate"), form.first);
    delete form.first;
    form.first = nullptr;
    EXPECT_FALSE(ToolTip::current()) << "the tip dies with its widget";
}
