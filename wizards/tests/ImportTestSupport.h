#pragma once
// Helpers of the tests of the wizard's later pages: CSV fixtures typed as the column
// type page would send them, and a wizard with a page before and after the page under
// test.

#include "WizardTestSupport.h"
#include "oldb/oldb.h"

#include <QAbstractButton>
#include <QWizard>

#include <map>

namespace wiztest {

/// The fixture's fields converted by the library: the first three columns X, Y, Z,
/// the rest averages unless `types` names another type for a column.
inline std::vector<std::shared_ptr<oldb::IVariable>> typedFields(const QString& name,
                                                                  std::map<int, oldb::VariableType> types = {})
{
    std::vector<std::shared_ptr<oldb::IVariable>> out;
    const auto fields = parsed(name);
    for (size_t i = 0; i < fields.size(); ++i) {
        oldb::VariableType type = i == 0   ? oldb::VariableType::X
                                  : i == 1 ? oldb::VariableType::Y
                                  : i == 2 ? oldb::VariableType::Z
                                           : oldb::VariableType::AVERAGE;
        const auto it = types.find(int(i));
        if (it != types.end())
            type = it->second;
        out.push_back(oldb::parseVariableType(fields[i], type));
    }
    return out;
}

/// A waiting wizard: an empty page before the page under test and one after it, so
/// that both Back and Next exist.
struct MiddleWizard {
    WaitingWizard wizard;
    QWizardPage* before = new QWizardPage;
    QWizardPage* after = new QWizardPage;

    explicit MiddleWizard(QWizardPage* page)
    {
        wizard.addPage(before);
        wizard.addPage(page);
        wizard.addPage(after);
        wizard.button(QWizard::NextButton)->setObjectName(QStringLiteral("wizardNext"));
        wizard.button(QWizard::CancelButton)->setObjectName(QStringLiteral("wizardCancel"));
        wizard.resize(900, 420);
    }
    /// Shows the wizard and steps onto the page under test.
    void enter()
    {
        wizard.show();
        wizard.next();
        QApplication::processEvents();
    }
};

}  // namespace wiztest
