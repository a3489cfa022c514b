/*
 * Keeps a scenario's input widgets from being changed while the scenario is queued, running or
 * holding results. A guard object is a child of the widget it protects and filters the
 * application's events, swallowing those that would edit. A blocked edit records the open tab
 * pages and the current cell, then posts a dialog to the event loop. There the user copies the
 * scenario or deletes its results, and the editable scenario goes back to the enclosing tab
 * together with the recorded location. restoreEditorState() can then apply that location to a
 * widget tree. The pending flag runs from the request until the dialog finishes, so a guard shows
 * one dialog at a time.
 */
#include "data/ScenarioEditLock.h"

#include "common/RegExpValidation.h"
#include "data/ProjectData.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

ScenarioTabServices* tabServices(QObject* object)
{
    return object ? qobject_cast<ScenarioTabServices*>(object) : nullptr;
}

/// The first object from `object` upwards that shows a scenario.
QObject* findScenarioTab(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (tabServices(o))
            return o;
    return nullptr;
}

// A widget counts as its own ancestor. The walk uses parentWidget() and so continues past window
// borders: a popup or dialog parented inside the guarded widget is covered too.
bool isAncestorOf(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// Choice covers controls that a click can change. The separate `choice` flag is narrower: a
// checkable group box is a Choice with the flag false, so a click on it is an edit while wheel
// turns and arrow keys are not.
enum class Kind { None, LineEdit, Choice, ItemView };

/// ComboBox and spin boxes take clicks and wheel turns as edits.
Kind kindOf(QObject* target, bool* choice)
{
    *choice = false;
    if (qobject_cast<QLineEdit*>(target))
        return Kind::LineEdit;
    if (qobject_cast<QComboBox*>(target) || qobject_cast<QAbstractSpinBox*>(target)) {
        *choice = true;
        return Kind::Choice;
    }
    if (auto* group = qobject_cast<QGroupBox*>(target); group && group->isCheckable())
        return Kind::Choice;
    if (qobject_cast<QAbstractItemView*>(target))
        return Kind::ItemView;
    return Kind::None;
}

// The order matters. Copy, select all and the keys for leaving a field pass first, so a locked
// scenario can still be read and copied from; only then are the changing shortcuts and printable
// text tested.
bool isEditingKey(QKeyEvent* key, bool choice)
{
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll))
        return false;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        break;
    }
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo))
        return true;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_F2:
        return true;
    // In a line edit these keys just move the cursor, but in a combo box or spin box they can
    // change the value, so the answer depends on the flag.
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        return choice;
    default:
        break;
    }
    // Typing "5" or a space gives printable text and is an edit. A lone modifier has empty text
    // and Return gives a control character, so both pass.
    const QString text = key->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Decides from the widget kind and the event type together. Events not listed here, such as paint
// or focus changes, are never held back.
bool isEditEvent(QObject* target, QEvent* event)
{
    bool choice = false;
    const Kind kind = kindOf(target, &choice);
    if (kind == Kind::None)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!isEditingKey(static_cast<QKeyEvent*>(event), choice))
            return false;
        break;
    // A press in a line edit passes so that the user can place the cursor and select text.
    case QEvent::MouseButtonPress:
        if (kind != Kind::Choice)
            return false;
        break;
    case QEvent::Wheel:
        if (!choice)
            return false;
        break;
    // Dropping text changes a field, and the context menu of a line edit offers cut and paste, so
    // both count as edits outside item views.
    case QEvent::Drop:
    case QEvent::ContextMenu:
        if (kind == Kind::ItemView)
            return false;
        break;
    // An input method event without committed text, preedit text or a replacement changes nothing,
    // so it passes.
    case QEvent::InputMethod: {
        auto* input = static_cast<QInputMethodEvent*>(event);
        if (input->commitString().isEmpty() && input->preeditString().isEmpty() && input->replacementLength() == 0)
            return false;
        break;
    }
    default:
        return false;
    }
    // Keys in an item view matter only if the current cell can be edited; on a read-only cell they
    // go through for navigation.
    if (kind == Kind::ItemView) {
        auto* view = static_cast<QAbstractItemView*>(target);
        const QModelIndex current = view->currentIndex();
        if (!current.isValid() || !view->model() || !(view->model()->flags(current) & Qt::ItemIsEditable))
            return false;
    }
    return true;
}

QList<QTabWidget*> tabWidgetsIn(QWidget* root)
{
    return root ? root->findChildren<QTabWidget*>() : QList<QTabWidget*>();
}

}  // namespace

// ---------------------------------------------------------------- the tests

bool isScenarioQueuedOrRunning(const SharedScenario& scenario)
{
    // Fails towards locked: a null scenario or an exception is reported as busy.
    try {
        return !scenario || scenario->isQueuedOrRunning();
    } catch (...) {
        return true;
    }
}

bool isScenarioEditable(const SharedScenario& scenario)
{
    // The order protects against null: a null scenario already counts as busy, so the && stops
    // before hasResult() is called on it.
    try {
        return !isScenarioQueuedOrRunning(scenario) && !scenario->hasResult();
    } catch (...) {
        return false;
    }
}

ScenarioEditGuard* findScenarioEditGuard(QObject* object)
{
    // Looks at the direct children of the object and then of its ancestors, because a guard is a
    // child of the widget it protects. With nested guards the innermost one wins.
    for (QObject* o = object; o; o = o->parent())
        for (QObject* child : o->children())
            if (auto* guard = dynamic_cast<ScenarioEditGuard*>(child))
                return guard;
    return nullptr;
}

bool hasEditGuard(QObject* object)
{
    return findScenarioEditGuard(object) != nullptr;
}

// Returns false even when a dialog has been requested, since the dialog opens later. The caller
// must drop its edit now. The scenario tested is the argument, while the dialog deals with the
// guard's own scenario.
bool ensureScenarioEditable(const SharedScenario& scenario, QObject* requester, bool prompt)
{
    if (isScenarioEditable(scenario))
        return true;
    if (prompt)
        if (ScenarioEditGuard* guard = findScenarioEditGuard(requester))
            guard->requestEditChoice(requester);
    return false;
}

bool ensureWidgetScenarioEditable(QWidget* widget)
{
    if (ScenarioEditGuard* guard = findScenarioEditGuard(widget)) {
        if (isScenarioEditable(guard->scenario()))
            return true;
        guard->requestEditChoice(widget);
        return false;
    }
    // Without a guard the scenario shown by the enclosing tab decides, and nobody is prompted. A
    // widget outside both belongs to no scenario here and is free to edit.
    if (ScenarioTabServices* tab = tabServices(findScenarioTab(widget)))
        return isScenarioEditable(tab->shownScenario());
    return true;
}

// ---------------------------------------------------------------- the guard

ScenarioEditGuard::ScenarioEditGuard(QObject* parentWidget, SharedScenario scenario)
    : QObject(parentWidget), guarded_(qobject_cast<QWidget*>(parentWidget)), scenario_(std::move(scenario))
{
    setObjectName(QStringLiteral("scenarioEditGuard"));
    // Filtering at the application also reaches child widgets created later, such as cell editors,
    // without installing a filter on them.
    qApp->installEventFilter(this);
}

// The dialog belongs to the tab, not to the guard, so it has to be closed here. reject() emits
// finished, whose handler writes to this object, so this must happen while the members still
// exist.
ScenarioEditGuard::~ScenarioEditGuard()
{
    if (dialog_)
        dialog_->reject();
}

SharedScenario ScenarioEditGuard::scenario() const
{
    return scenario_;
}

QWidget* ScenarioEditGuard::scenarioTab() const
{
    return qobject_cast<QWidget*>(findScenarioTab(guarded_));
}

bool ScenarioEditGuard::eventFilter(QObject* watched, QEvent* event)
{
    // This runs for events of the whole application, so the cheap test comes first; it also makes
    // the static_cast below valid.
    if (!guarded_ || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (!isAncestorOf(guarded_, target) || !isEditEvent(target, event))
        return false;
    if (isScenarioEditable(scenario_))
        return false;
    if (ScenarioEditGuard* guard = findScenarioEditGuard(target))
        guard->requestEditChoice(target);
    // The event is swallowed even if no dialog opens, for example because one is already pending.
    return true;
}

void ScenarioEditGuard::requestEditChoice(QObject* source)
{
    if (dialogPending_ || !guarded_ || !guarded_->isVisible())
        return;
    auto* tab = tabServices(findScenarioTab(guarded_));
    if (!tab)
        return;
    // Set before the dialog exists, so further keys typed before the timer fires don't queue a
    // second one.
    dialogPending_ = true;
    ScenarioEditLocation location;
    location.lastForm = tab->getLastForm();
    // Page numbers are stored in findChildren() order, which restoreEditorState() relies on. Two
    // tab widgets on pages 2 and 0 give [2, 0].
    for (QTabWidget* tabs : tabWidgetsIn(guarded_))
        location.tabIndices << tabs->currentIndex();

    QWidget* interest = nullptr;
    for (QObject* o = source; o && !interest; o = o->parent())
        if (o->isWidgetType())
            interest = static_cast<QWidget*>(o);
    // If the source leads to no widget or just to the guarded widget itself, the focused widget
    // says more about where the user was working.
    if (!source || !interest || interest == guarded_)
        interest = QApplication::focusWidget();
    // The source may be an editor inside a table cell. Climbing to the view keeps the cell
    // position and the view's name, because the cell editor itself is temporary. Without a current
    // cell, row and column become -1.
    for (QWidget* w = interest; w && w != guarded_; w = w->parentWidget()) {
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            interest = view;
            location.row = view->currentIndex().row();
            location.column = view->currentIndex().column();
            break;
        }
    }
    if (interest && interest != guarded_ && isAncestorOf(guarded_, interest))
        location.focusedObjectName = interest->objectName();
    // Posted so that the event filter returns before the dialog opens. With the guard as context,
    // the call is dropped if the guard is destroyed first.
    QTimer::singleShot(0, this, [this, location] { showEditChoiceDialog(location); });
}

// Returns the first free name, with the number padded to two digits: "Run" gives "Run-01", then
// "Run-02" if that is taken, and "Run-100" after 99.
QString ScenarioEditGuard::proposeCopyName(ProjectData& project, const QString& name)
{
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1-%2").arg(name).arg(n, 2, 10, QLatin1Char('0'));
        if (!project.findScenarioByName(candidate))
            return candidate;
    }
}

void ScenarioEditGuard::showEditChoiceDialog(const ScenarioEditLocation& location)
{
    QWidget* tab = scenarioTab();
    auto* project = scenario_ ? qobject_cast<ProjectData*>(scenario_->parent()) : nullptr;
    // Things may have changed since the request was posted, so the conditions are tested again.
    // Early returns must clear the pending flag, or this guard would never ask again.
    if (!guarded_ || !tab || !project || scenario_->isRemoved()) {
        dialogPending_ = false;
        return;
    }
    location_ = location;
    // The scenario may have become editable in the meantime; then no choice is needed and it is
    // handed back directly.
    if (isScenarioEditable(scenario_)) {
        dialogPending_ = false;
        handBack(scenario_, location_);
        return;
    }
    // Moves keyboard focus from the field to the guarded widget. The field's name was already
    // recorded with the request, so focus can be restored later.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(guarded_, focus))
        focus->clearFocus();
    guarded_->setFocusPolicy(Qt::StrongFocus);
    guarded_->setFocus();

    // Selects the explanation and hides the removal button for a busy scenario. It is read once,
    // so removeResultsForEdit() has to test again.
    const bool queued = isScenarioQueuedOrRunning(scenario_);
    auto* dialog = new QDialog(tab);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("scenarioEditChoiceDialog"));
    dialog->setWindowTitle(QStringLiteral("Edit scenario"));
    auto* layout = new QVBoxLayout(dialog);
    auto* explanation = new QLabel(
        queued ? QStringLiteral("This scenario is queued or running and cannot be edited. Create a copy to edit; the "
                                "original execution will be kept.")
               : QStringLiteral("This scenario already has results. Parameters are locked to keep the results "
                                "consistent with the setup used to generate them.\n\nYou can duplicate and edit it "
                                "or remove results to edit it."),
        dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addWidget(new QLabel(QStringLiteral("New scenario name:"), dialog));
    nameEdit_ = new QLineEdit(dialog);
    nameEdit_->setObjectName(QStringLiteral("scenarioCopyName"));
    auto* validation = new RegExpValidation(nameEdit_);
    nameEdit_->setValidator(validation->validator(RegExpValidation::FileName));
    nameEdit_->setText(proposeCopyName(*project, scenario_->getName()));
    layout->addWidget(nameEdit_);
    errorLabel_ = new QLabel(dialog);
    errorLabel_->setObjectName(QStringLiteral("scenarioEditError"));
    errorLabel_->setWordWrap(true);
    layout->addWidget(errorLabel_);
    actions_ = new QDialogButtonBox(dialog);
    actions_->setObjectName(QStringLiteral("scenarioEditActions"));
    QPushButton* cancel = actions_->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelScenarioEdit"));
    // Buttons with ActionRole don't close the dialog by themselves, so it stays open with an error
    // text when copying or deleting fails.
    QPushButton* duplicate = actions_->addButton(QStringLiteral("Duplicate and edit"), QDialogButtonBox::ActionRole);
    duplicate->setObjectName(QStringLiteral("createScenarioCopyForEdit"));
    duplicate->setDefault(true);
    QPushButton* remove = actions_->addButton(QStringLiteral("Remove results and edit"), QDialogButtonBox::ActionRole);
    remove->setObjectName(QStringLiteral("deleteScenarioResultsForEdit"));
    remove->setVisible(!queued && scenario_->hasResult());
    layout->addWidget(actions_);
    connect(actions_, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(duplicate, &QPushButton::clicked, this, [this] { duplicateForEdit(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeResultsForEdit(); });
    // finished follows both accept and reject, so cancelling also lets the next edit attempt ask
    // again.
    connect(dialog, &QDialog::finished, this, [this] { dialogPending_ = false; });
    dialog_ = dialog;
    dialog->resize(560, dialog->sizeHint().height());
    // open() returns at once; the outcome arrives through the connections above.
    dialog->open();
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

void ScenarioEditGuard::duplicateForEdit()
{
    if (!dialog_)
        return;
    auto* project = qobject_cast<ProjectData*>(scenario_->parent());
    const QString name = nameEdit_->text().trimmed();
    // The trimmed name can differ from the text the field accepted, so it is validated again.
    // validate() may alter its argument, hence the separate copy.
    int position = 0;
    QString checked = name;
    const bool accepted =
        !name.isEmpty() && nameEdit_->validator()->validate(checked, position) == QValidator::Acceptable;
    if (!project || !accepted || project->findScenarioByName(name)) {
        errorLabel_->setText(QStringLiteral("Enter a valid, unique scenario name."));
        nameEdit_->setFocus();
        return;
    }
    if (scenario_->isRemoved()) {
        errorLabel_->setText(QStringLiteral("The original scenario is no longer available."));
        return;
    }
    // Disabled during the copy so that another click can't start a second one.
    actions_->setEnabled(false);
    const oldb::Id tree = scenario_->getTreeId();
    SharedScenario copy = project->copyScenario(scenario_->getScenarioId(), tree, name, tree, false, true);
    actions_->setEnabled(true);
    // A copy that is itself locked would be of no use for editing, so it is treated as a failure
    // and the dialog stays open.
    if (copy && isScenarioEditable(copy))
        completeEditChoice(copy);
    else
        errorLabel_->setText(QStringLiteral("The editable copy could not be created. The original scenario was kept."));
}

void ScenarioEditGuard::removeResultsForEdit()
{
    if (!dialog_)
        return;
    // The scenario may have been queued while the dialog was open, and its results must not be
    // deleted then.
    if (isScenarioQueuedOrRunning(scenario_)) {
        errorLabel_->setText(QStringLiteral("The scenario is now queued or running. Create a copy to edit."));
        return;
    }
    actions_->setEnabled(false);
    const bool deleted = scenario_->deleteResults();
    actions_->setEnabled(true);
    // Successful deletion alone is not enough: the scenario must also pass the general test, which
    // fails if it has been queued since.
    if (deleted && isScenarioEditable(scenario_))
        completeEditChoice(scenario_);
    else
        errorLabel_->setText(QStringLiteral("The results could not be deleted. Editing remains locked."));
}

// Closing the dialog first clears the pending flag through finished, before the tab is told about
// the chosen scenario.
void ScenarioEditGuard::completeEditChoice(const SharedScenario& chosen)
{
    if (dialog_)
        dialog_->accept();
    handBack(chosen, location_);
}

void ScenarioEditGuard::handBack(const SharedScenario& chosen, const ScenarioEditLocation& location)
{
    QObject* tab = findScenarioTab(guarded_);
    if (!tab)
        return;
    QPointer<QObject> target = tab;
    // The tab is the context and the lambda holds only copies, so delivery doesn't depend on the
    // guard, which may be gone by then.
    QTimer::singleShot(0, tab, [target, chosen, location] {
        if (ScenarioTabServices* services = tabServices(target))
            services->emitScenarioEditReady(chosen, location);
    });
}

void ScenarioEditGuard::restoreEditorState(QWidget* root, const ScenarioEditLocation& location)
{
    if (!root)
        return;
    // Pages are switched first, because the search below skips widgets that aren't visible.
    // Surplus entries are ignored: [2, 0] applied to a root with one tab widget uses only the 2,
    // and only if page 2 exists.
    const QList<QTabWidget*> tabs = tabWidgetsIn(root);
    for (int i = 0; i < tabs.size() && i < location.tabIndices.size(); ++i) {
        const int index = location.tabIndices.at(i);
        if (index >= 0 && index < tabs.at(i)->count())
            tabs.at(i)->setCurrentIndex(index);
    }
    // The first visible widget with the recorded name gets the focus. With an empty name the test
    // doesn't filter, so the first visible widget is taken.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!location.focusedObjectName.isEmpty() && w->objectName() != location.focusedObjectName)
            continue;
        if (!w->isVisible())
            continue;
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QModelIndex index = view->model()->index(location.row, location.column, view->rootIndex());
            // A recorded row of -1, or a row the model no longer has, leaves the current cell
            // alone; the view still gets the focus.
            if (index.isValid()) {
                view->setCurrentIndex(index);
                view->scrollTo(index);
            }
        }
        w->setFocus();
        break;
    }
}
