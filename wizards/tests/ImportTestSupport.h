#pragma once
// Helpers of the tests of the wizard's later pages: CSV fixtures typed as the column
// type page would send them, and a wizard with a page before and after the page under
// test.

#include "WizardTestSupport.h"
#include "oldb/oldb.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWizard>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cmath>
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

/// Stands for the first page: registers the wizard fields the later pages read.
class FieldsPage : public QWizardPage {
public:
    QLineEdit* modelName = new QLineEdit(this);
    QLineEdit* projectName = new QLineEdit(this);
    QLineEdit* projectFolder = new QLineEdit(this);

    FieldsPage()
    {
        auto* layout = new QVBoxLayout(this);
        for (QLineEdit* e : {modelName, projectName, projectFolder})
            layout->addWidget(e);
        registerField(QStringLiteral("modelName"), modelName);
        registerField(QStringLiteral("projectName"), projectName);
        registerField(QStringLiteral("projectFolder"), projectFolder);
    }
    void set(const QString& model, const QString& project, const QString& folder)
    {
        modelName->setText(model);
        projectName->setText(project);
        projectFolder->setText(folder);
    }
    QString projectFile() const { return projectFolder->text() + QLatin1Char('/') + projectName->text() + ".h5"; }
};

/// A waiting wizard: an empty page before the page under test and one after it, so
/// that both Back and Next exist.
struct MiddleWizard {
    WaitingWizard wizard;
    FieldsPage* before = new FieldsPage;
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

namespace wiztest {

/// Every value of the CSV sits in the stored model, in the cell its coordinates name:
/// fields matched by name, coordinates in the first three columns. Returns the number of
/// values compared; failures are reported by gtest.
inline int expectModelHoldsCsv(const std::shared_ptr<oldb::IModel>& model, const QString& csvPath)
{
    std::map<std::string, std::shared_ptr<oldb::IColumn>> columns;
    for (oldb::Id id : model->getVariableIds()) {
        auto variable = model->getVariable(id);
        columns[variable->getInfo().name] = variable->readColumn(0);
    }
    auto grid = model->getGrid();
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << csvPath.toStdString();
        return 0;
    }
    QTextStream in(&file);
    const QStringList names = in.readLine().split(QLatin1Char(','));
    int compared = 0;
    while (!in.atEnd()) {
        const QStringList values = in.readLine().split(QLatin1Char(','));
        if (values.size() != names.size())
            continue;
        const size_t cell = grid->getIndex(oldb::Vector3d{values[0].toDouble(), values[1].toDouble(), values[2].toDouble()});
        EXPECT_LT(cell, grid->get3DSize()) << values.join(',').toStdString();
        for (int c = 0; c < names.size(); ++c) {
            // A leading type prefix ("%CU") is not part of the field's name.
            auto it = columns.find(names[c].toStdString());
            if (it == columns.end())
                it = columns.find(names[c].mid(1).toStdString());
            if (it == columns.end()) {
                ADD_FAILURE() << "no field " << names[c].toStdString();
                continue;
            }
            const oldb::Data stored = it->second->getData(cell);
            const double value = std::holds_alternative<double>(stored) ? std::get<double>(stored)
                                 : std::holds_alternative<int32_t>(stored) ? double(std::get<int32_t>(stored))
                                                                             : std::nan("");
            EXPECT_NEAR(value, values[c].toDouble(), 1e-9) << names[c].toStdString() << " at cell " << cell;
            ++compared;
        }
    }
    return compared;
}

/// The grid of grid_regular.csv.
inline std::shared_ptr<oldb::IGrid> regularGrid()
{
    return oldb::createGrid(oldb::GridInfo(0.0, {10, 20, 5}, {1000, 2000, 300}, {3, 2, 2}));
}

/// An older project at the path, its folder made, with one model of grid_regular.csv.
inline void writeOlderProject(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto project = oldb::createProject(path.toStdString(), "Older");
    const oldb::Id model = oldb::createModel(project, "Older model", regularGrid());
    auto fields = typedFields("grid_regular.csv");
    oldb::createVariables(project, model, {fields[0], fields[1], fields[2]}, fields);
    oldb::updateProject(project);
}

}  // namespace wiztest
