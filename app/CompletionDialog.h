#pragma once
// The list of scenarios whose runs have finished, from which the user picks the
// results to open.

#include "oldb/Types.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// Non-modal; the main window feeds it rows while it is open and reads the two check
/// boxes when it finishes. Result 1 after "View results", 0 otherwise. Rows are only
/// added, never removed. GUI thread only.
class CompletionDialog : public QDialog {
    Q_OBJECT
public:
    /// Item data roles of column 0 holding the ids as unsigned 64-bit values.
    static constexpr int TreeIdRole = Qt::UserRole;
    static constexpr int ScenarioIdRole = Qt::UserRole + 1;

    CompletionDialog(const QString& title, const QString& message, QWidget* parent = nullptr);

    /// Adds a checked row; a row for the same tree and scenario is kept as it is.
    /// An NPV that is not above 0 (minus infinity when there is no result) shows empty.
    void addScenarioRow(oldb::Id tree, oldb::Id scenario, const QString& treeName,
                        const QString& scenarioName, double npv, const QStringList& warnings);

    /// (tree, scenario) of the checked rows in the list's current order, rows hidden
    /// by the filter included.
    QList<QPair<oldb::Id, oldb::Id>> selectedScenarios() const;

    /// "Do not open XLSX automatically".
    QCheckBox* skipXlsxAutoOpenBox() const { return skipXlsxBox_; }
    /// "Do not show this again".
    QCheckBox* skipCompletionDialogBox() const { return skipCompletionDialogBox_; }
    QTreeWidget* scenarioList() const { return list_; }

private:
    void applyFilter();
    void setVisibleRowsChecked(bool checked);
    void updateCounter();

    QLineEdit* filterEdit_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* selectAllButton_ = nullptr;
    QPushButton* deselectAllButton_ = nullptr;
    QPushButton* viewResultsButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QLabel* counterLabel_ = nullptr;
    QCheckBox* skipXlsxBox_ = nullptr;
    QCheckBox* skipCompletionDialogBox_ = nullptr;
};
