#pragma once
// The tree of decision trees and scenarios with check boxes that the partial export and
// import dialogs share: its rows read from a project, the name filter, the check
// propagation between a tree row and its scenario rows, the bulk checks, the counts and
// the selection the checks stand for.

#include "oldb/Types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTreeWidget>

#include <memory>
#include <set>

namespace oldb {
class IProject;
class IScenario;
}  // namespace oldb

/// Reads the project only in `fill`; everything else works on the rows. GUI thread only;
/// no exception leaves it.
class ScenarioCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    /// Tree id to the scenario ids of that tree that start checked.
    using Preselection = QMap<oldb::Id, QList<oldb::Id>>;

    enum Column { NameColumn = 0, TypeColumn = 1, StatusColumn = 2, NpvColumn = 3 };
    /// Item data of the name column.
    enum Role {
        IdRole = Qt::UserRole,              ///< tree id on a tree row, scenario id on a scenario row
        TreeIdRole = Qt::UserRole + 1,      ///< tree id on a scenario row
        ScenarioMarkRole = Qt::UserRole + 2 ///< false on a tree row, true on a scenario row
    };
    enum class BulkCheck { All, None, Invert };

    explicit ScenarioCheckTree(QWidget* parent = nullptr);

    /// Replaces the rows by the project's trees and scenarios, without signals; scenarios
    /// listed in `checked` start checked. All rows are shown. A failed read leaves out
    /// the tree or scenario it concerns (or, for status and NPV, gives "unknown" and an
    /// empty cell) and goes to the debug output.
    void fill(const std::shared_ptr<oldb::IProject>& project, const Preselection& checked = {});

    /// Shows a scenario row when its name contains the text (trimmed, any case) and, with
    /// `onlySelected`, it is checked; a tree row when one of its scenarios shows or, for a
    /// non-empty text, when its own name contains the text.
    void applyFilter(const QString& text, bool onlySelected);

    /// Follows a change of a check box made by the user: a scenario row sets its tree
    /// row's state, a tree row that is not partly checked gives its state to all its
    /// scenario rows. False when the change is not one to follow (another column, or a
    /// change this call made itself), so that the caller skips its own update.
    bool followCheckChange(QTreeWidgetItem* item, int column);

    /// Checks, unchecks or inverts every scenario row, hidden ones included, without signals.
    void checkAllScenarios(BulkCheck how);

    int checkedScenarioCount() const;
    int scenarioCount() const;

    /// The checked scenario rows (hidden ones included) by tree; a tree only with at
    /// least one checked scenario.
    oldb::Selection selection() const;

    /// "with result", "ready to run", "incomplete" or "unknown".
    static QString statusText(oldb::ScenarioStatus status, bool hasResult);
    /// The sum of the expected NPV indicator in millions, two decimals; empty when the
    /// scenario has no readable NPV.
    static QString npvText(const std::shared_ptr<oldb::IScenario>& scenario);

private:
    /// No children or none checked: unchecked; all: checked; else partly checked.
    static Qt::CheckState childrenState(const QTreeWidgetItem* treeRow);
    /// The ids of the checked scenario rows of a tree row.
    static std::set<oldb::Id> selectedOf(const QTreeWidgetItem* treeRow);

    bool updating_ = false;
};
