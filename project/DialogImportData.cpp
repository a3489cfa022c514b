#include "project/DialogImportData.h"

#include "data/FailureText.h"
#include "oldb/oldb.h"
#include "project/ScenarioCheckTree.h"
#include "ui_DialogImportData.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

DialogImportData::DialogImportData(std::shared_ptr<oldb::IProject> targetProject, QWidget* parent)
    : QDialog(parent), ui_(new Ui::DialogImportData), target_(std::move(targetProject))
{
    ui_->setupUi(this);
    setWindowTitle(QStringLiteral("Partial Project Import"));
    resize(900, 650);

    connect(ui_->browseButton, &QPushButton::clicked, this, &DialogImportData::onBrowseClicked);
    connect(ui_->selectAllButton, &QPushButton::clicked, this, &DialogImportData::onSelectAllClicked);
    connect(ui_->deselectAllButton, &QPushButton::clicked, this, &DialogImportData::onDeselectAllClicked);
    connect(ui_->invertSelectionButton, &QPushButton::clicked, this, &DialogImportData::onInvertSelectionClicked);
    connect(ui_->expandAllButton, &QPushButton::clicked, this, &DialogImportData::expandAllTrees);
    connect(ui_->collapseAllButton, &QPushButton::clicked, this, &DialogImportData::collapseAllTrees);
    connect(ui_->filterEdit, &QLineEdit::textChanged, this, &DialogImportData::onFilterTextChanged);
    connect(ui_->showOnlySelected, &QCheckBox::stateChanged, this, &DialogImportData::onShowOnlySelectedChanged);
    connect(ui_->scenarioTree, &QTreeWidget::itemChanged, this, &DialogImportData::onTreeItemChanged);
    connect(ui_->importButton, &QPushButton::clicked, this, &DialogImportData::onAccept);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

DialogImportData::~DialogImportData()
{
    delete ui_;
}

oldb::Selection DialogImportData::selection() const
{
    return ui_->scenarioTree->selection();
}

void DialogImportData::showImportResult(QWidget* parent, bool ok)
{
    if (ok)
        QMessageBox::information(parent, QStringLiteral("Import Successful"),
                                 QStringLiteral("Scenarios imported successfully into the project."), QMessageBox::Ok);
    else
        QMessageBox::critical(parent, QStringLiteral("Import Failed"),
                              QStringLiteral("An error occurred while importing scenarios.\nThe project may be in an "
                                             "inconsistent state."),
                              QMessageBox::Ok);
}

void DialogImportData::onBrowseClicked()
{
    QString folder;
    if (target_) {
        try {
            folder = QFileInfo(QString::fromStdString(target_->getInfo().filePath)).absolutePath();
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Error get project info: ") + failure::currentText();
        }
    }
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Source File"), folder,
                                                      QStringLiteral("HDF5 Files (*.h5);;All Files (*)"));
    if (path.isEmpty())
        return;
    setStatus(QStringLiteral("Loading project..."), QStringLiteral("color: orange; font-style: italic;"));
    // Once, so that the text shows before the load blocks.
    QCoreApplication::processEvents();

    std::shared_ptr<oldb::IProject> loaded = load(path);
    if (!loaded) {
        setStatus(QStringLiteral("Failed to load project. Please select a valid .h5 file."),
                  QStringLiteral("color: red; font-style: italic;"));
        return;
    }
    source_ = std::move(loaded);
    sourcePath_ = path;
    ui_->pathEdit->setText(path);
    setStatus(QStringLiteral("Project loaded successfully."), QStringLiteral("color: green; font-style: italic;"));
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->scenarioTree, ui_->filterEdit, ui_->showOnlySelected, ui_->selectAllButton, ui_->deselectAllButton,
             ui_->invertSelectionButton, ui_->expandAllButton, ui_->collapseAllButton})
        control->setEnabled(true);
    ui_->scenarioTree->fill(source_);
    updateCounters();
}

std::shared_ptr<oldb::IProject> DialogImportData::load(const QString& path)
{
    QString error;
    try {
        return oldb::readProject(path.toUtf8().toStdString(), nullptr);
    } catch (const std::exception& e) {
        error = QStringLiteral("Failed to load project from file:\n%1\n\nError: %2").arg(path, QString::fromUtf8(e.what()));
    } catch (...) {
        error = QStringLiteral("Failed to load project from file:\n%1\n\nUnknown error.").arg(path);
    }
    QMessageBox::critical(this, QStringLiteral("Error"), error);
    return {};
}

void DialogImportData::onSelectAllClicked()
{
    ui_->scenarioTree->checkAllScenarios(ScenarioCheckTree::BulkCheck::All);
    updateCounters();
}

void DialogImportData::onDeselectAllClicked()
{
    ui_->scenarioTree->checkAllScenarios(ScenarioCheckTree::BulkCheck::None);
    updateCounters();
}

void DialogImportData::onInvertSelectionClicked()
{
    ui_->scenarioTree->checkAllScenarios(ScenarioCheckTree::BulkCheck::Invert);
    updateCounters();
}

void DialogImportData::onFilterTextChanged(const QString&)
{
    applyFilter();
}

void DialogImportData::onShowOnlySelectedChanged(int)
{
    applyFilter();
}

void DialogImportData::onTreeItemChanged(QTreeWidgetItem* item, int column)
{
    if (ui_->scenarioTree->followCheckChange(item, column))
        updateCounters();
}

void DialogImportData::onAccept()
{
    if (!sourcePath_.isEmpty() && ui_->scenarioTree->checkedScenarioCount() > 0)
        accept();
}

void DialogImportData::validateForm()
{
    ui_->importButton->setEnabled(!sourcePath_.isEmpty() && ui_->scenarioTree->checkedScenarioCount() > 0);
}

void DialogImportData::updateCounters()
{
    ui_->counterLabel->setText(QStringLiteral("Selected: %1 / %2 scenarios")
                                   .arg(ui_->scenarioTree->checkedScenarioCount())
                                   .arg(ui_->scenarioTree->scenarioCount()));
    validateForm();
}

void DialogImportData::expandAllTrees()
{
    ui_->scenarioTree->expandAll();
}

void DialogImportData::collapseAllTrees()
{
    ui_->scenarioTree->collapseAll();
}

void DialogImportData::applyFilter()
{
    ui_->scenarioTree->applyFilter(ui_->filterEdit->text(), ui_->showOnlySelected->isChecked());
}

void DialogImportData::setStatus(const QString& text, const QString& styleSheet)
{
    ui_->statusLabel->setText(text);
    ui_->statusLabel->setStyleSheet(styleSheet);
}
