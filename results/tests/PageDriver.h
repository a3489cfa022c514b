#pragma once
// Drives the results pages from a test: clicks on the decision-tree page's tabs and rows,
// what it opens (modal dialogs and boxes answered in order by handlers, popup menus with
// an entry picked by its path), and turns of the event loop.

#include "results/FormDecisionTree.h"
#include "results/ScenarioTable.h"
#include "testsupport/fixtures/OpenedUrls.h"
#include "testsupport/fixtures/Waiting.h"
#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QList>
#include <QUrl>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace dttest {

/// A few turns of the event loop, for what was posted to be carried out.
inline void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

/// Shows the tree's tab as a click on it does.
inline void clickTreeTab(FormDecisionTree& page, oldb::Id tree)
{
    QTabBar* bar = page.findChild<QTabWidget*>(QStringLiteral("tabScenario"))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page.tabIndexOfTree(tree)).center());
}

/// Makes the scenario active as a click on its row in the tree's table does; false when
/// the table has no row for it.
inline bool clickScenarioRow(FormDecisionTree& page, const SharedProject& project, oldb::Id tree, oldb::Id scenario)
{
    QTableView* view = page.viewOfTree(tree);
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (index.data(ScenarioTable::ScenarioIdRole).toUInt() != scenario)
            continue;
        project->setCurrentScenario(0, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        EXPECT_TRUE(fixtures::waitFor([&] { return project->currentScenarioId() == scenario; }, 5000));
        return true;
    }
    return false;
}

/// What a modal widget showed when it was answered.
struct SeenModal {
    QString title;
    QString text;
    QString className;
    QString objectName;
};

inline QString modalText(QWidget* modal)
{
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        return box->text();
    if (auto* input = qobject_cast<QInputDialog*>(modal))
        return input->labelText();
    return QString();
}

/// Answers the modal widgets that open while it lives, in order, one handler each. A
/// modal widget without a handler left is recorded as unexpected and closed, so that a
/// test fails instead of waiting for ever.
class ModalScript : public QObject {
public:
    using Handler = std::function<void(QWidget* modal)>;

    explicit ModalScript(std::vector<Handler> handlers) : handlers_(std::move(handlers))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    std::vector<SeenModal> seen;
    QStringList unexpected;
    bool done() const { return next_ >= handlers_.size(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || handled_.contains(modal) || !modal->isVisible())
            return;
        handled_.insert(modal);
        const SeenModal record{modal->windowTitle(), modalText(modal), modal->metaObject()->className(),
                               modal->objectName()};
        if (done()) {
            unexpected << record.title + QStringLiteral(": ") + record.text;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        seen.push_back(record);
        // The handler may open a nested loop: the next modal is looked for meanwhile.
        Handler handler = handlers_[next_++];
        handler(modal);
    }

    std::vector<Handler> handlers_;
    size_t next_ = 0;
    QSet<QWidget*> handled_;
    QTimer timer_;
};

/// An input dialog: types the text and confirms.
inline ModalScript::Handler typeText(const QString& text)
{
    return [text](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        if (!input) {
            qobject_cast<QDialog*>(modal)->reject();
            return;
        }
        input->setTextValue(text);
        input->accept();
    };
}

/// Any dialog: rejected, as its Cancel button or Escape does.
inline ModalScript::Handler cancel()
{
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    };
}

/// A message box: the standard button clicked.
inline ModalScript::Handler press(QMessageBox::StandardButton which)
{
    return [which](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->button(which))
            box->button(which)->click();
        else
            cancel()(modal);
    };
}

/// Runs `prepare` on the dialog, then clicks its button of that object name.
inline ModalScript::Handler clickAfter(const QString& buttonName, std::function<void(QWidget*)> prepare = {})
{
    return [buttonName, prepare](QWidget* modal) {
        if (prepare)
            prepare(modal);
        if (auto* button = modal->findChild<QAbstractButton*>(buttonName))
            button->click();
        else
            cancel()(modal);
    };
}

/// Picks an entry of the next popup menu by its path ("Move to/Tree 2"), or closes it
/// when the path is empty; records every entry, submenus' as "Title/Entry".
class MenuPick : public QObject {
public:
    explicit MenuPick(QString path = QString()) : path_(std::move(path))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    QStringList entries;
    bool shown = false;
    bool picked = false;

private:
    static void list(QMenu* menu, const QString& prefix, QStringList& out)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            if (action->menu()) {
                out << prefix + action->text();
                list(action->menu(), prefix + action->text() + QLatin1Char('/'), out);
            } else {
                out << prefix + action->text();
            }
        }
    }

    /// A part "Name#2" takes the second entry of that text.
    static QAction* find(QMenu* menu, const QStringList& parts)
    {
        QString text = parts.first();
        int wanted = 1;
        const int hash = text.lastIndexOf(QLatin1Char('#'));
        if (hash > 0) {
            wanted = text.mid(hash + 1).toInt();
            text = text.left(hash);
        }
        int seen = 0;
        for (QAction* action : menu->actions()) {
            if (action->text() != text || ++seen < wanted)
                continue;
            if (parts.size() == 1)
                return action;
            if (action->menu())
                return find(action->menu(), parts.mid(1));
        }
        return nullptr;
    }

    void poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || shown)
            return;
        shown = true;
        timer_.stop();
        list(menu, QString(), entries);
        QAction* action = path_.isEmpty() ? nullptr : find(menu, path_.split(QLatin1Char('/')));
        menu->close();
        if (action) {
            picked = true;
            action->trigger();
        }
    }

    QString path_;
    QTimer timer_;
};

using OpenedUrls = fixtures::OpenedUrls;

}  // namespace dttest
