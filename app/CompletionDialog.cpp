/*
 * Lists finished scenario runs with a check box each and reports which ones are left checked. Rows
 * arrive one at a time through addScenarioRow; the filter hides rows without touching their check
 * marks, while the two bulk buttons change only the rows still shown. The check states in the list
 * items are the sole record of the selection: updateCounter counts them for the label and the
 * "View results" button, and selectedScenarios reads them back as id pairs. Code that sets check
 * marks without itemChanged reaching the dialog must call updateCounter itself.
 */
#include "app/CompletionDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The header labels in the constructor follow this order, and ColumnCount must stay last because
// it gives the number of columns. The check box and both ids sit in ScenarioColumn.
enum Column { ScenarioColumn = 0, TreeColumn = 1, NpvColumn = 2, WarningsColumn = 3, ColumnCount = 4 };

// Joins the warnings into one rich-text tooltip with an empty line between them. Each text is
// escaped before its line breaks are replaced; the other way round the inserted break tags would
// be escaped too and show as text.
QString warningsToolTip(const QStringList& warnings)
{
    QStringList lines;
    lines.reserve(warnings.size());
    for (const QString& warning : warnings) {
        QString text = warning.toHtmlEscaped();
        // "\r\n" first, so that it becomes one break and not two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        text.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        lines << text;
    }
    // The outer tags make Qt treat the tooltip as rich text in every case. Without them a lone
    // one-line warning such as "A & B" would be taken for plain text and show its escape, "A &amp;
    // B".
    return QStringLiteral("<html>%1</html>").arg(lines.join(QStringLiteral("<br><br>")));
}

}  // namespace

CompletionDialog::CompletionDialog(const QString& title, const QString& message, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("completionDialog"));
    setWindowTitle(title);

    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setWordWrap(true);

    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("filterEdit"));
    filterEdit_->setPlaceholderText(tr("Filter by tree or scenario name..."));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("completedScenariosTable"));
    list_->setColumnCount(ColumnCount);
    list_->setHeaderLabels({tr("Scenario"), tr("Tree"), tr("Cumulative NPV (M$)"), tr("Warnings")});
    list_->setRootIsDecorated(false);
    list_->setAlternatingRowColors(true);
    list_->setSortingEnabled(true);
    list_->sortByColumn(ScenarioColumn, Qt::AscendingOrder);
    QHeaderView* header = list_->header();
    // Keeps the last column from stretching, so that the spare width goes to the scenario names
    // alone and the other columns take what their contents need.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(ScenarioColumn, QHeaderView::Stretch);
    for (int column = TreeColumn; column < ColumnCount; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    list_->setStyleSheet(
        QStringLiteral("QTreeWidget::branch { margin: 0px; padding: 0px; }"
                       "QTreeWidget::item { padding-left: 0px; padding-bottom: 2px; }"));

    selectAllButton_ = new QPushButton(tr("Select all"), this);
    selectAllButton_->setObjectName(QStringLiteral("selectAllButton"));
    deselectAllButton_ = new QPushButton(tr("Deselect all"), this);
    deselectAllButton_->setObjectName(QStringLiteral("deselectAllButton"));
    counterLabel_ = new QLabel(this);
    counterLabel_->setObjectName(QStringLiteral("selectionCounterLabel"));

    skipXlsxBox_ = new QCheckBox(tr("Do not open XLSX automatically"), this);
    skipXlsxBox_->setObjectName(QStringLiteral("skipXlsxAutoOpenBox"));
    skipCompletionDialogBox_ = new QCheckBox(tr("Do not show this again"), this);
    skipCompletionDialogBox_->setObjectName(QStringLiteral("skipCompletionDialogBox"));

    viewResultsButton_ = new QPushButton(tr("View results"), this);
    viewResultsButton_->setObjectName(QStringLiteral("viewResultsButton"));
    // Enter in the filter edit presses this button. With no explicit default, QDialog would take
    // the first auto-default button in the focus chain, here "Select all".
    viewResultsButton_->setDefault(true);
    closeButton_ = new QPushButton(tr("Close"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));

    auto* selectionRow = new QHBoxLayout;
    selectionRow->addWidget(selectAllButton_);
    selectionRow->addWidget(deselectAllButton_);
    selectionRow->addStretch();
    selectionRow->addWidget(counterLabel_);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(viewResultsButton_);
    buttonRow->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel);
    layout->addWidget(filterEdit_);
    layout->addWidget(list_);
    layout->addLayout(selectionRow);
    layout->addWidget(skipXlsxBox_);
    layout->addWidget(skipCompletionDialogBox_);
    layout->addLayout(buttonRow);

    connect(viewResultsButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectAllButton_, &QPushButton::clicked, this, [this] { setVisibleRowsChecked(true); });
    connect(deselectAllButton_, &QPushButton::clicked, this, [this] { setVisibleRowsChecked(false); });
    connect(filterEdit_, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Catches check marks the user clicks. Changes in other columns cannot alter the count, so
    // they are passed over.
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        if (column == ScenarioColumn)
            updateCounter();
    });

    resize(720, 420);
    // With no rows yet the label reads "Selected: 0 / 0 scenarios" and "View results" starts
    // disabled.
    updateCounter();
}

void CompletionDialog::addScenarioRow(oldb::Id tree, oldb::Id scenario, const QString& treeName,
                                      const QString& scenarioName, double npv, const QStringList& warnings)
{
    // Rows are told apart by the pair of ids, not by name, so scenarios of the same name in two
    // trees both get a row. A repeated pair returns here and keeps the user's check mark, with the
    // new NPV and warnings ignored.
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list_->topLevelItem(row);
        if (item->data(ScenarioColumn, TreeIdRole).toULongLong() == tree &&
            item->data(ScenarioColumn, ScenarioIdRole).toULongLong() == scenario)
            return;
    }

    // Filled before it joins the list, so that itemChanged does not fire per cell.
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ScenarioColumn, Qt::Checked);
    item->setText(ScenarioColumn, scenarioName);
    item->setText(TreeColumn, treeName);
    // Also false for NaN and for minus infinity, which stands for no result.
    item->setText(NpvColumn, npv > 0 ? QString::number(npv, 'f', 3) : QString());
    item->setText(WarningsColumn, QString::number(warnings.size()));
    for (int column : {NpvColumn, WarningsColumn})
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    if (!warnings.isEmpty())
        item->setToolTip(WarningsColumn, warningsToolTip(warnings));
    // The ids travel with the item because sorting changes row numbers, which therefore cannot
    // identify a scenario.
    item->setData(ScenarioColumn, TreeIdRole, QVariant::fromValue<quint64>(tree));
    item->setData(ScenarioColumn, ScenarioIdRole, QVariant::fromValue<quint64>(scenario));

    // Re-enabling sorting places the row at once, by whatever column the user sorts.
    list_->setSortingEnabled(false);
    list_->addTopLevelItem(item);
    list_->setSortingEnabled(true);

    // Must follow the insertion, since setHidden has no effect on an item outside a tree widget. A
    // new row that does not match the text already typed is hidden at once but stays checked and
    // counted.
    applyFilter();
    // The check mark was set before the item joined the list, so no itemChanged has updated the
    // count.
    updateCounter();
}

QList<QPair<oldb::Id, oldb::Id>> CompletionDialog::selectedScenarios() const
{
    QList<QPair<oldb::Id, oldb::Id>> selected;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list_->topLevelItem(row);
        if (item->checkState(ScenarioColumn) != Qt::Checked)
            continue;
        selected.append({oldb::Id(item->data(ScenarioColumn, TreeIdRole).toULongLong()),
                         oldb::Id(item->data(ScenarioColumn, ScenarioIdRole).toULongLong())});
    }
    return selected;
}

// Shows the rows whose scenario or tree name contains the trimmed text, in any case; blanks alone
// show every row. Check marks stay as they are, so the counter needs no update here.
void CompletionDialog::applyFilter()
{
    const QString filter = filterEdit_->text().trimmed();
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        const bool matches = filter.isEmpty() ||
                             item->text(ScenarioColumn).contains(filter, Qt::CaseInsensitive) ||
                             item->text(TreeColumn).contains(filter, Qt::CaseInsensitive);
        item->setHidden(!matches);
    }
}

// Leaves rows hidden by the filter alone. With three checked rows and one of them hidden,
// "Deselect all" clears two, and the label then reads "Selected: 1 / 3 scenarios".
void CompletionDialog::setVisibleRowsChecked(bool checked)
{
    // One counter update at the end instead of one per row.
    const bool wasBlocked = list_->blockSignals(true);
    // Blocking silences the tree widget's own signals only; its model still tells the view to
    // repaint the check boxes.
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list_->topLevelItem(row);
        if (!item->isHidden())
            item->setCheckState(ScenarioColumn, state);
    }
    updateCounter();
    // Puts back the earlier state instead of plain false, so that a block set by a caller
    // survives.
    list_->blockSignals(wasBlocked);
}

// Counts hidden rows as well, to agree with selectedScenarios. "View results" is enabled only
// while at least one row is checked, so that button cannot accept an empty selection.
void CompletionDialog::updateCounter()
{
    const int rows = list_->topLevelItemCount();
    int checked = 0;
    for (int row = 0; row < rows; ++row)
        if (list_->topLevelItem(row)->checkState(ScenarioColumn) == Qt::Checked)
            ++checked;
    counterLabel_->setText(tr("Selected: %1 / %2 scenarios").arg(checked).arg(rows));
    viewResultsButton_->setEnabled(checked > 0);
}
