/*
 * Runs the form that names a scenario and places it in a tree, and decides when OK may be pressed.
 * Edits of the tree or the name and the show event end in validate(), which reads the widgets
 * afresh, sets the warnings and switches the OK button. treeName_ follows the tree chooser, while
 * treeId_ changes only through prefill() and setDecisionTree(). On OK the name is compared with
 * the project once more, a name already there goes through confirmOverwrite(), and then
 * acceptedName_ is set for the caller.
 */
#include "scenario/DialogScenario.h"

#include "common/RegExpValidation.h"
#include "common/StaticValues.h"
#include "common/WindowHelpers.h"
#include "data/DialogConfirmOverwrite.h"
#include "data/FailureText.h"
#include "scenario/TreeComboBox.h"
#include "ui_DialogScenario.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegExpValidator>

const QString DialogScenario::TYPE_NEW_TREE = QStringLiteral("<Type new tree name...>");
const QString DialogScenario::NO_TREE = QStringLiteral("Please, select a decision tree or create a new one.");
const QString DialogScenario::EMPTY_NAME = QStringLiteral("Please, insert at least 1 characters.");
const QString DialogScenario::NAME_TAKEN = QStringLiteral("Scenario name already exists. Please choose a new name.");

DialogScenario::DialogScenario(QWidget* parent, SharedProject project, SharedScenario scenario)
    : QDialog(parent), ui_(new Ui::DialogScenario), project_(std::move(project)), scenario_(std::move(scenario))
{
    // setupUi connects the on_<object>_<signal> slots by name.
    ui_->setupUi(this);
    // Given alone, these flags ask for a title bar without a close or help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);

    // A failure in here is only logged: the dialog still opens, with whatever was filled in before
    // the throw.
    try {
        ui_->decisionTree->setEditable(true);
        ui_->decisionTree->setDuplicatesEnabled(false);
        const QStringList trees = project_ ? project_->getTreeNames() : QStringList();
        // The new-tree entry goes after the project's trees. Its text doubles as the marker that
        // the slots and validate() compare with, so the entry must read exactly like
        // TYPE_NEW_TREE.
        ui_->decisionTree->setItems(trees + QStringList{TYPE_NEW_TREE});

        validation_ = new RegExpValidation(this);
        ui_->scenarioName->setValidator(validation_->validator(RegExpValidation::FileName));

        // The suggestion is taken by a mouse press that eventFilter() catches, so this widget has
        // to receive mouse events itself.
        ui_->sugestName->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        ui_->sugestName->installEventFilter(this);
        setSuggestionVisible(false);
        ui_->copyResults->hide();
        ui_->copyResultsInfo->hide();

        SharedScenario subject = scenario_;
        // The current scenario only lends its texts. scenario_ stays null, so the own-name
        // exemption in validate() does not apply to the name filled in here.
        if (!subject && project_ && !isInvalidId(project_->currentScenarioId()))
            subject = project_->getScenario(project_->currentTreeId(), project_->currentScenarioId());
        if (subject)
            prefill(subject);
    } catch (...) {
        qWarning().noquote() << "Error preparing the scenario dialog: " + failure::currentText();
    }
    // Outside the try, so OK gets a definite state even when the preparation failed.
    validate();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
DialogScenario::~DialogScenario() = default;

// When the project does not list the scenario's tree, the name and description stay filled in but
// treeId_ is left as it was, 0 during construction.
void DialogScenario::prefill(const SharedScenario& subject)
{
    ui_->scenarioName->setText(subject->getName());
    ui_->description->setText(subject->getDescription());
    const oldb::Id treeId = subject->getTreeId();
    const QString tree = project_ ? project_->getTreeName(treeId) : QString();
    if (!project_ || !project_->getTreeNames().contains(tree))
        return;
    int index = ui_->decisionTree->findText(tree, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui_->decisionTree->addItem(tree);
        index = ui_->decisionTree->count() - 1;
    }
    ui_->decisionTree->setCurrentIndex(index);
    treeName_ = tree;
    treeId_ = treeId;
    validate();
}

// ---------------------------------------------------------------- setters and getters

void DialogScenario::setDecisionTree(const QString& name, oldb::Id id)
{
    // Names that differ only in letter case are different trees. With "A", "B" and the new-tree
    // entry listed, a preset "b" is not found, is appended, and gets index 4 - 1 = 3.
    int index = ui_->decisionTree->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ui_->decisionTree->addItem(name);
        index = ui_->decisionTree->count() - 1;
    }
    ui_->decisionTree->setCurrentIndex(index);
    // Stored directly, because setCurrentIndex() reports no index change when the entry was
    // already the current one.
    treeName_ = name;
    treeId_ = id;
    validate();
}

void DialogScenario::setScenarioName(const QString& name)
{
    ui_->scenarioName->setText(name);
    validate();
}

void DialogScenario::setDescription(const QString& description)
{
    ui_->description->setText(description);
    validate();
}

void DialogScenario::setProjectPath(const QString& path)
{
    // A relative path is resolved against the working directory at the time of this call. Empty
    // has to stay empty, since on_pb_ok_clicked() tests for it.
    projectPath_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    validate();
}

void DialogScenario::setDuplicateMode(bool duplicate)
{
    duplicateMode_ = duplicate;
    ui_->copyResults->setVisible(duplicate);
    ui_->copyResultsInfo->setVisible(duplicate);
    ui_->copyResults->setChecked(false);
    // Unchecking above runs on_copyResults_toggled() only if the box was checked, so the fields
    // are enabled here for the other case.
    ui_->scenarioName->setEnabled(true);
    ui_->description->setEnabled(true);
}

void DialogScenario::setAllowCurrentName(bool allow)
{
    allowCurrentName_ = allow;
    validate();
}

QString DialogScenario::scenarioName() const
{
    // Filled only by on_pb_ok_clicked(), so it is empty until then, whereas description() reads
    // its field live.
    return acceptedName_;
}

QString DialogScenario::description() const
{
    return ui_->description->text();
}

QString DialogScenario::treeName() const
{
    return treeName_;
}

oldb::Id DialogScenario::treeId() const
{
    return treeId_;
}

bool DialogScenario::duplicateResults() const
{
    return duplicateMode_ && ui_->copyResults->isChecked();
}

// ---------------------------------------------------------------- slots and events

void DialogScenario::on_decisionTree_activated(int)
{
    TreeComboBox* combo = ui_->decisionTree;
    // Choosing the marker entry empties the edit text so that a name can be typed at once. Until
    // something is typed, validate() sees an empty tree and keeps OK disabled.
    if (combo->currentText() == TYPE_NEW_TREE) {
        combo->clearEditText();
        // The entry may not be the last item once a preset tree was appended after
        // it; the name is typed into it all the same.
        if (QLineEdit* edit = combo->lineEdit()) {
            edit->setReadOnly(false);
            edit->setFocus();
        }
    }
    // Read after the clearing above, so it replaces the marker text that
    // on_decisionTree_currentIndexChanged() may have stored just before.
    treeName_ = combo->currentText();
    validate();
}

void DialogScenario::on_decisionTree_currentIndexChanged(const QString& text)
{
    treeName_ = text;
    validate();
}

void DialogScenario::on_decisionTree_currentTextChanged(const QString& text)
{
    // Typing in the editable chooser arrives here, so treeName_ follows a new name letter by
    // letter. The marker is no tree name and leaves the former value in place.
    if (text != TYPE_NEW_TREE)
        treeName_ = text;
    validate();
}

void DialogScenario::on_scenarioName_textChanged(const QString&)
{
    validate();
}

void DialogScenario::on_copyResults_toggled(bool checked)
{
    // The name is remembered when the box is checked and put back when it is unchecked; an empty
    // one is not put back. Both fields are locked in between, as the typed name is not used for a
    // copy with results.
    if (checked)
        rememberedName_ = ui_->scenarioName->text();
    else if (!rememberedName_.isEmpty())
        ui_->scenarioName->setText(rememberedName_);
    ui_->scenarioName->setEnabled(!checked);
    ui_->description->setEnabled(!checked);
    validate();
}

void DialogScenario::on_pb_cancel_clicked()
{
    reject();
}

void DialogScenario::on_pb_ok_clicked()
{
    try {
        // Rejected now, so the dialog closes whatever follows; accepting replaces it.
        if (projectPath_.isEmpty())
            reject();
        // Neither the name check nor the overwrite question applies to a copy with results, so
        // this case leaves before both.
        if (duplicateResults()) {
            acceptedName_.clear();
            accept();
            return;
        }
        const QString name = ui_->scenarioName->text();
        const QStringList names = project_ ? project_->getScenarioNames() : QStringList();
        // Editing "Base" under its own name leaves OK enabled, and "Base" is in the list, so the
        // user is asked here. After a refusal the field is emptied, and validate() then disables
        // OK until another name is entered.
        if (!name.isEmpty() && names.contains(name) && !confirmOverwrite(name)) {
            ui_->scenarioName->clear();
            validate();
            return;
        }
        // Set before accept(), which emits accepted() at once, so a slot connected to it already
        // finds the name.
        acceptedName_ = name;
        accept();
    } catch (...) {
        qWarning().noquote() << "Error accepting the scenario dialog: " + failure::currentText();
    }
}

void DialogScenario::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // setDuplicateMode() does not validate, and the project's names may have changed since the
    // last check, so the state is renewed on each showing.
    validate();
}

bool DialogScenario::eventFilter(QObject* watched, QEvent* event)
{
    // Setting the text triggers validate() through textChanged, which hides the suggestion again
    // if the name is still free. The press is then passed on as usual.
    if (watched == ui_->sugestName && event->type() == QEvent::MouseButtonPress)
        ui_->scenarioName->setText(ui_->sugestName->text());
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- validation

void DialogScenario::showWarning(const QString& text, QWidget* widget)
{
    // The tooltip and border belong to each widget, but both fields share one warning label: the
    // last call wins, and an empty text hides what an earlier call showed.
    widget->setToolTip(text);
    ui_->warning->setText(text);
    ui_->warning->setVisible(!text.isEmpty());
    // The edit field inside the tree chooser draws no frame of its own: the combo's
    // border is the one that turns red.
    const QString& red = qobject_cast<QComboBox*>(widget) ? StaticValues::COMBO_BOX_ERROR_STYLE
                                                          : StaticValues::LINE_EDIT_ERROR_STYLE;
    widget->setStyleSheet(text.isEmpty() ? QString() : red);
}

void DialogScenario::setSuggestionVisible(bool visible)
{
    ui_->sugestName->setVisible(visible);
    ui_->labelSugestName->setVisible(visible);
}

bool DialogScenario::isNameAcceptable(const QString& name) const
{
    const QValidator* validator = ui_->scenarioName->validator();
    if (!validator)
        return true;
    // The validator takes both arguments by reference and may change them, hence the copy. An
    // Intermediate result, which a line edit lets the user type, is refused here.
    QString text = name;
    int position = 0;
    return validator->validate(text, position) == QValidator::Acceptable;
}

// The tree is judged first and the name can only turn the result to false. A name warning replaces
// the tree's text in the shared label, though both borders stay red. If a check throws, OK is
// disabled, so a half-checked form cannot be accepted.
void DialogScenario::validate()
{
    try {
        bool ok = true;
        const QString tree = ui_->decisionTree->currentText();
        const bool noTree = tree.isEmpty() || tree == TYPE_NEW_TREE;
        showWarning(noTree ? NO_TREE : QString(), ui_->decisionTree);
        ok = !noTree;

        if (duplicateResults()) {
            // The copy takes the name the database gives it: nothing to check.
            setSuggestionVisible(false);
            // Cleared directly and not through showWarning(), which would also wipe the
            // missing-tree text from the shared label.
            ui_->scenarioName->setStyleSheet(QString());
            ui_->scenarioName->setToolTip(QString());
        } else {
            const QString name = ui_->scenarioName->text();
            if (name.isEmpty() || !isNameAcceptable(name)) {
                showWarning(EMPTY_NAME, ui_->scenarioName);
                setSuggestionVisible(false);
                ok = false;
            } else {
                const QStringList names = project_ ? project_->getScenarioNames() : QStringList();
                // With "Base" given and the exemption on, "Base" passes but any other listed name
                // is refused. With the exemption off, "Base" counts as taken too.
                const bool ownName = scenario_ && allowCurrentName_ && scenario_->getName() == name;
                if (names.contains(name) && !ownName) {
                    QString suggestion;
                    // The counter is padded to at least two digits: if "Base" is taken, "Base01"
                    // is tried, then "Base02", and after "Base99" comes "Base100". The loop ends
                    // because the list of names is finite.
                    for (int counter = 1;; ++counter) {
                        suggestion = name + QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0'));
                        if (!names.contains(suggestion))
                            break;
                    }
                    ui_->sugestName->setText(suggestion);
                    setSuggestionVisible(true);
                    showWarning(NAME_TAKEN, ui_->scenarioName);
                    ok = false;
                } else {
                    setSuggestionVisible(false);
                    showWarning(QString(), ui_->scenarioName);
                    // A good name must not hide that the tree is still missing.
                    if (noTree)
                        showWarning(NO_TREE, ui_->decisionTree);
                }
            }
        }
        ui_->pb_ok->setEnabled(ok);
    } catch (...) {
        qWarning().noquote() << "Error validating the scenario dialog: " + failure::currentText();
        ui_->pb_ok->setEnabled(false);
    }
}

// ---------------------------------------------------------------- overwrite

bool DialogScenario::confirmOverwrite(const QString& name)
{
    // Only the own-name exemption lets a taken name through, so the name is the given
    // scenario's: a scenario of the same name in another tree must keep its results.
    SharedScenario scenario = scenario_ && scenario_->getName() == name ? scenario_ : SharedScenario();
    // Reached when the project gained the name after the last validate(), which keeps OK disabled
    // for a taken name that is not the scenario's own.
    if (!scenario && project_)
        scenario = project_->findScenarioByName(name);
    if (!scenario) {
        qDebug() << "Invalid Scenario";
        return false;
    }
    if (scenario->getResultPath().isEmpty()) {
        qDebug() << "Empty Folder";
        return true;
    }
    DialogConfirmOverwrite confirm(this, 0, project_->getDatabase(), scenario->getTreeId(),
                                   scenario->getScenarioId(), scenario->getProjectPath());
    confirm.setObjectName(QStringLiteral("confirmOverwrite"));
    if (confirm.hasItemsToDelete()) {
        // exec() blocks until the user has answered, so the signal has to go out before it.
        emit confirmedDialog();
        if (confirm.exec() != QDialog::Accepted)
            return false;
    } else {
        qDebug() << "Scenario without previous results to delete";
    }
    // Reached after the user agreed and also when there was nothing to delete. A refusal returns
    // earlier and leaves the scenario's choice untouched.
    scenario->setOverwriteChoice(false);
    return true;
}
