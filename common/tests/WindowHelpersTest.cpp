/*
 * Exercises the window helpers with real widgets: disabling the main window for a scope, placing
 * dialogs, choosing a parent window, Tab handling in tables, question boxes, standard folders and
 * the committing of open cell editors. Most checks are tables of cases run through one loop, with
 * the case name in the failure text. The editor tests build a model, a view and an open editor for
 * each case, type a text, call commitOpenEditors and compare the stored value and whether the
 * editor is still open.
 */
#include "common/WindowHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

TEST(MainWindowDisabler, WithoutMainWindowChangesNothing)
{
    QWidget top;
    auto* child = new QPushButton(&top);
    {
        // The guard works by scope: construction disables and destruction restores, so the inner
        // braces mark the time during which it is in force.
        MainWindowDisabler guard;
        EXPECT_TRUE(child->isEnabled());
    }
    EXPECT_TRUE(child->isEnabled());
}

TEST(MainWindowDisabler, RestoresEachWidgetsFormerState)
{
    QMainWindow window;
    // The guard takes no argument and has to find the window by itself. The tests that involve a
    // main window give it this object name, while the test above has no such window and expects no
    // effect.
    window.setObjectName("KavrikMainWindow");
    auto* central = new QWidget(&window);
    window.setCentralWidget(central);
    auto* enabled = new QPushButton(central);
    auto* disabled = new QPushButton(central);
    // An explicitly disabled button is one whose state must not be switched on when the guard
    // ends.
    disabled->setEnabled(false);
    QPushButton* createdLater = nullptr;
    {
        MainWindowDisabler guard;
        // The window itself stays enabled and only the widgets below it are switched off.
        EXPECT_TRUE(window.isEnabled());
        EXPECT_FALSE(enabled->isEnabled());
        EXPECT_FALSE(central->isEnabled());
        // This button is created under the still enabled window while the guard is active, so the
        // guard has no former state for it and must leave it enabled.
        createdLater = new QPushButton(&window);
        createdLater->setEnabled(true);
        delete disabled;  // gone meanwhile: simply not listed afterwards
        disabled = nullptr;
    }
    EXPECT_TRUE(enabled->isEnabled());
    EXPECT_TRUE(central->isEnabled());
    EXPECT_TRUE(createdLater->isEnabled());
}

TEST(MainWindowDisabler, KeepsExplicitlyDisabledWidgetsDisabled)
{
    QMainWindow window;
    window.setObjectName("KavrikMainWindow");
    auto* off = new QPushButton(&window);
    off->setEnabled(false);
    { MainWindowDisabler guard; }
    EXPECT_FALSE(off->isEnabled());
}

// The dialog is centred on the window and then moved into the work area. In the first row 144 dpi
// is a factor of 1.5, so corner 300,150 and size 1500x900 become 200,100 and 1000x600; an 800x500
// dialog then goes to 200 + (1000 - 800) / 2 = 300 and 100 + (600 - 500) / 2 = 150.
TEST(PlaceOnWorkArea, CentresAndClampsIn96DpiUnits)
{
    struct Case {
        const char* name;
        // corner, size and work are in device pixels, while w, h and the expected position are in
        // units of 96 dpi.
        QPoint corner;
        QSize size;
        QRect work;
        double dpi;
        int w, h;
        QPoint expected;
    } cases[] = {
        {"144 dpi centred", {300, 150}, {1500, 900}, {0, 0, 3840, 2160}, 144, 800, 500, {300, 150}},
        {"96 dpi centred", {100, 100}, {1000, 800}, {0, 0, 1920, 1080}, 96, 400, 200, {400, 400}},
        {"wider than work area", {0, 0}, {1920, 1080}, {0, 0, 1920, 1040}, 96, 2000, 300,
         {-80, 390}},
        {"pushed right off the left edge", {-500, 10}, {200, 200}, {0, 0, 1920, 1080}, 96, 400, 100,
         {0, 60}},
        {"pushed up off the bottom", {100, 1000}, {200, 200}, {0, 0, 1920, 1080}, 96, 100, 300,
         {150, 780}},
        {"second monitor", {2000, 100}, {800, 600}, {1920, 0, 1920, 1080}, 96, 1000, 400,
         {1920, 200}},
    };
    // The row wider than the work area shows which edge wins: centring gives (1920 - 2000) / 2 =
    // -40, and the right edge then forces 1920 - 2000 = -80, so the left part hangs out. On the
    // second monitor, centring gives 1900, which is raised to that monitor's left edge at 1920,
    // not to 0.
    for (const auto& c : cases)
        EXPECT_EQ(placeOnWorkArea(c.corner, c.size, c.work, c.dpi, c.w, c.h), c.expected) << c.name;
}

TEST(WindowHelpers, LargestTopLevelWindowSkipsHiddenAndDialogs)
{
    QWidget small, big, hidden;
    small.resize(200, 200);
    big.resize(400, 300);
    // The hidden window and the dialog are both larger than big, so a search that forgot either
    // exclusion would return the wrong one.
    hidden.resize(1000, 1000);
    QDialog dialog;
    dialog.resize(900, 900);
    small.show();
    big.show();
    dialog.show();
    EXPECT_EQ(largestTopLevelWindow(), &big);
}

// Zero and -1 are invalid, and so is 4294967295, which is -1 held in an unsigned 32-bit number and
// then widened. The number just below it is still a valid id.
TEST(WindowHelpers, InvalidIds)
{
    EXPECT_TRUE(isInvalidId(0));
    EXPECT_TRUE(isInvalidId(4294967295LL));
    EXPECT_TRUE(isInvalidId(-1));
    EXPECT_FALSE(isInvalidId(1));
    EXPECT_FALSE(isInvalidId(4294967294LL));
}

// An ignored key event is passed on by Qt, which lets Tab move the focus out of the table. In this
// 2 by 3 model that may happen only for Tab on cell 1,2 and Backtab on cell 0,0.
TEST(WindowHelpers, TableTabKeyLeavesTheTableOnlyAtTheEnd)
{
    QStandardItemModel model(2, 3);
    QTableView view;
    view.setModel(&model);
    struct Case {
        const char* name;
        int key;
        int row, column;
        bool accepted;
    } cases[] = {
        {"tab on a middle cell", Qt::Key_Tab, 0, 1, true},
        {"tab on the last cell", Qt::Key_Tab, 1, 2, false},
        {"backtab on the first cell", Qt::Key_Backtab, 0, 0, false},
        {"other key on the last cell", Qt::Key_A, 1, 2, true},
    };
    for (const auto& c : cases) {
        view.setCurrentIndex(model.index(c.row, c.column));
        QKeyEvent ev(QEvent::KeyPress, c.key, Qt::NoModifier);
        // The event starts accepted, so a false result below can only come from the helper
        // ignoring it.
        ev.setAccepted(true);
        handleTableTabKey(&view, &ev);
        EXPECT_EQ(ev.isAccepted(), c.accepted) << c.name;
    }
    // Without rows and columns the current index is invalid. Tab must still be let go, or the
    // focus would be stuck in an empty table.
    QStandardItemModel empty;
    view.setModel(&empty);
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    ev.setAccepted(true);
    handleTableTabKey(&view, &ev);
    EXPECT_FALSE(ev.isAccepted()) << "an empty model has no last cell";
}

TEST(WindowHelpers, AskInformationBoxIsTrueOnlyForYes)
{
    for (const auto& [button, expected] :
         {std::pair<QMessageBox::StandardButton, bool>{QMessageBox::Yes, true},
          {QMessageBox::Cancel, false}, {QMessageBox::NoButton, false}}) {
        // The timer has to be set before the question is asked, since the call blocks in the box's
        // own event loop and the lambda runs inside that loop. The button is copied by an init
        // capture because a structured binding cannot be captured directly in C++17.
        QTimer::singleShot(0, [button = button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT returns from the lambda only; the box would then stay open and the
            // call below would not return.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Kavrik - Dialog Box");
            if (button == QMessageBox::NoButton)
                box->reject();  // Escape or closing the box
            else
                box->button(button)->click();
        });
        EXPECT_EQ(askInformationBox(nullptr, "Remove the period range?"), expected);
    }
}

TEST(WindowHelpers, LocationsAreComputedOnce)
{
    const QString docs = documentsLocationPath();
    const QString data = dataLocationPath();
    EXPECT_FALSE(docs.isEmpty());
    // Application-specific paths from QStandardPaths contain the application name. Changing it
    // therefore shows whether the helpers keep their first answer or compute a new one.
    QCoreApplication::setApplicationName("SomethingElse");
    EXPECT_EQ(documentsLocationPath(), docs);
    EXPECT_EQ(dataLocationPath(), data);
    // The name is process-wide, so it is set back for the tests that follow.
    QCoreApplication::setApplicationName("common_tests");
}

namespace {

// Refuses one text, as the scenario tables refuse what is no number.
class RefusingModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    // Returning false without calling the base class leaves the old value in place, which is how a
    // view learns that the edit was refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override
    {
        return value.toString() != QStringLiteral("refused") && QStandardItemModel::setData(index, value, role);
    }
};

}  // namespace

TEST(WindowHelpers, OpenEditorsAreCommittedAsLeavingTheCellCommitsThem)
{
    // Editor is the temporary editor that closes when the cell is left; Persistent stays open
    // until it is closed explicitly.
    enum class Editing { None, Editor, Persistent };
    struct Case {
        const char* name;
        Editing editing;
        QString typed;
        QString stored;
        bool stillOpen;
    } cases[] = {
        {"a value typed", Editing::Editor, "0.77", "0.77", false},
        {"a value the model refuses", Editing::Editor, "refused", "0.88", false},
        {"a persistent editor", Editing::Persistent, "0.77", "0.88", true},
        {"no editor", Editing::None, "", "0.88", false},
    };
    // Only a typed value in a temporary editor may reach the model. A refused text closes the
    // editor and keeps 0.88, and a persistent editor keeps both its text and its place while the
    // model stays at 0.88.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingModel model(2, 2);
        model.setData(model.index(1, 1), QStringLiteral("0.88"));
        QWidget window;
        // The extra widget between window and view makes the search go deeper than direct
        // children.
        auto* view = new QTableView(new QWidget(&window));  // below the root, not its child
        view->setModel(&model);
        const QModelIndex cell = model.index(1, 1);
        view->setCurrentIndex(cell);
        if (c.editing == Editing::Editor)
            view->edit(cell);
        else if (c.editing == Editing::Persistent)
            view->openPersistentEditor(cell);
        if (c.editing != Editing::None) {
            auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
            ASSERT_TRUE(editor);
            // Setting the text does not commit it, so the model still holds 0.88 until the next
            // call.
            editor->setText(c.typed);
        }
        commitOpenEditors(&window);
        EXPECT_EQ(cell.data().toString(), c.stored);
        // indexWidget gives null once the cell's editor is closed, so it serves as the test for an
        // open one.
        EXPECT_EQ(view->indexWidget(cell) != nullptr, c.stillOpen);
    }
    // A null root has to be accepted and do nothing.
    commitOpenEditors(nullptr);
}

namespace {

// A name of 1 to 10 characters; fix-up trims the blanks around one.
class NameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Empty text and blanks at either end are Intermediate: not acceptable yet, but open to
    // fix-up. Length is checked only for trimmed text, so 10 characters pass and 11 are Invalid.
    State validate(QString& text, int&) const override
    {
        if (text.isEmpty() || text != text.trimmed())
            return Intermediate;
        return text.size() <= 10 ? Acceptable : Invalid;
    }
    // The result may still be refused: three blanks become an empty text, which validate again
    // calls Intermediate.
    void fixup(QString& text) const override { text = text.trimmed(); }
};

// Gives its cells a line edit that checks what is typed, as the scenario tables do.
class ValidatingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        // The line edit does not own a validator it is given, so the edit is made its parent and
        // both are deleted together.
        edit->setValidator(new NameValidator(edit));
        return edit;
    }
};

}  // namespace

// Leaving a cell refuses a text its validator does not accept: no way out stores one.
TEST(WindowHelpersRegression, AnOpenEditorsTextThatLeavingTheCellWouldRefuseIsDropped)
{
    struct Case {
        const char* name;
        QString typed;
        QString stored;
    } cases[] = {
        {"a name cleared", "", "Plant"},
        {"blanks only", "   ", "Plant"},
        {"a name accepted", "Mill", "Mill"},
        {"a name fixed up", "  Mill 2 ", "Mill 2"},
    };
    // The cleared name and the blanks stay unacceptable even after fix-up, so Plant is kept. The
    // text "  Mill 2 " is refused at first, becomes the six characters "Mill 2" by trimming, and
    // is then stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QStringLiteral("Plant"));
        QWidget window;
        auto* view = new QTableView(&window);
        // The view does not take ownership of its delegate, so the local object has to live until
        // the editor has been committed.
        ValidatingDelegate delegate;
        view->setItemDelegate(&delegate);
        view->setModel(&model);
        const QModelIndex cell = model.index(0, 0);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
        ASSERT_TRUE(editor);
        editor->setText(c.typed);
        commitOpenEditors(&window);
        EXPECT_EQ(cell.data().toString(), c.stored);
        EXPECT_EQ(view->indexWidget(cell), nullptr) << "the editor closes either way";
    }
}
