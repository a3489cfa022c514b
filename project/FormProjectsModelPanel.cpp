// The project page's model panel: grid, fields table, the "Edit" button, collapsing
// and the display of result fields.

#include "common/NumberTexts.h"
#include "common/StaticValues.h"
#include "data/ModelFileWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/EditModelDelegate.h"
#include "project/EditModelTable.h"
#include "project/FormProjects.h"
#include "ui_PageModel.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QLayout>
#include <QTabBar>

#include <algorithm>

namespace {

/// A grid length or angle as the panel shows it: grouped, at most six decimals.
QString decimalText(double value)
{
    return stripTrailingZeros(QStringLiteral("%L1").arg(value, 0, 'f', 6));
}

/// The tab widget's minimum height in the form, while the panel is open.
constexpr int kTabMinimumHeight = 300;
/// Its maximum height once a click has opened it; a click compares against it.
constexpr int kTabOpenMaximumHeight = 100000;

QString countText(size_t value)
{
    return QStringLiteral("%L1").arg(qulonglong(value), 0, 10);
}

}  // namespace

EditModelTable* FormProjects::metadataModel() const
{
    return metadataModel_;
}

bool FormProjects::loadModelFile()
{
    if (currentPath_.isEmpty()) {
        emit reloadTabBackStage();
        return false;
    }
    const SharedProject project = currentProject();
    const QString name = project ? project->getModelName(0) : QString();
    if (name.isEmpty()) {
        emit reloadTabBackStage();
        return false;
    }
    // Loading the project ends in this function again: once is enough.
    if (!project->getModel(0) && !loadingModel_) {
        loadingModel_ = true;
        loadSelectedProject();
        loadingModel_ = false;
    }
    setPanelCaption(name, QStringLiteral("<html><body><p>%1</p></body></html>").arg(name.toHtmlEscaped()), true);
    ui_->modelPath->setText(
        ui_->modelPath->fontMetrics().elidedText(name, Qt::ElideMiddle, ui_->modelPath->width()));

    const QSharedPointer<ModelFileWrapper> model = project->getModel(0);
    if (!model) {
        warningDialog(QStringLiteral("Error: Unable to open the model file"),
                      QStringLiteral("Error: Invalid model in file \"%1\"\n313").arg(name));
        emit reloadTabBackStage();
        return false;
    }
    ui_->lnx->setText(countText(model->getSizeX()));
    ui_->lny->setText(countText(model->getSizeY()));
    ui_->lnz->setText(countText(model->getSizeZ()));
    ui_->ldx->setText(decimalText(model->getSpacingX()));
    ui_->ldy->setText(decimalText(model->getSpacingY()));
    ui_->ldz->setText(decimalText(model->getSpacingZ()));
    ui_->lox->setText(decimalText(model->getOriginX()));
    ui_->loy->setText(decimalText(model->getOriginY()));
    ui_->loz->setText(decimalText(model->getOriginZ()));
    ui_->lrz->setText(decimalText(model->getAzimuth()));

    ui_->tv_metadata->setModel(nullptr);
    ui_->tv_metadata->setItemDelegate(nullptr);
    delete metadataModel_;
    delete metadataDelegate_;
    metadataModel_ = new EditModelTable(ui_->tv_metadata, model);
    metadataDelegate_ = new EditModelDelegate(ui_->tv_metadata, metadataModel_);
    metadataModel_->setColumnVisible(false, EditModelTable::BlockValues);
    metadataModel_->setColumnVisible(false, EditModelTable::Expression);
    ui_->tv_metadata->setModel(metadataModel_);
    ui_->tv_metadata->setItemDelegate(metadataDelegate_);
    QHeaderView* header = ui_->tv_metadata->horizontalHeader();
    for (int section = 0; section < 3; ++section)
        header->setSectionResizeMode(section, QHeaderView::Stretch);
    // The view sorts as the table already does: by name, A to Z.
    header->setSortIndicator(0, Qt::AscendingOrder);
    ui_->tv_metadata->setSortingEnabled(true);
    fitThreeFieldRows();

    ui_->groupModel->show();
    emit reloadTabBackStage();
    return true;
}

void FormProjects::on_editModel_clicked()
{
    if (currentPath_.isEmpty())
        return;
    if (metadataModel_)
        emit metadataModel_->layoutChanged();
    emit sendProject(currentProject());
    projectOpen_ = true;
    emit editModelSended();
}

void FormProjects::reloadModelFile()
{
    if (metadataModel_)
        metadataModel_->emitLayoutChanged();
}

void FormProjects::on_tabModel_tabBarClicked(int index)
{
    setPanelExpanded(ui_->tabModel->maximumHeight() != kTabOpenMaximumHeight);
    ui_->tabModel->setTabIcon(index, QIcon(ui_->tabModel->maximumHeight() == kTabOpenMaximumHeight
                                               ? QStringLiteral(":/res/ribbonMinimize.png")
                                               : QStringLiteral(":/res/ribbonMaximize.png")));
}

void FormProjects::setPanelExpanded(bool expanded)
{
    QTabWidget* tab = ui_->tabModel;
    // The form's minimum height would keep a collapsed tab as high as an open one, and
    // its share of the group would centre it: collapsed, it shrinks to its bar at the top.
    if (expanded) {
        tab->setMinimumHeight(kTabMinimumHeight);
        tab->setMaximumHeight(kTabOpenMaximumHeight);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        ui_->groupModel->layout()->setAlignment(tab, Qt::Alignment());
    } else {
        const int height = tab->tabBar()->height() + 24;
        tab->setMinimumHeight(std::min(height, kTabMinimumHeight));
        tab->setMaximumHeight(height);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        ui_->groupModel->layout()->setAlignment(tab, Qt::AlignTop);
    }
    for (QWidget* widget : {static_cast<QWidget*>(ui_->modelPath), static_cast<QWidget*>(ui_->editModel),
                            static_cast<QWidget*>(ui_->gb_internalMetadata), static_cast<QWidget*>(ui_->groupBoxN),
                            static_cast<QWidget*>(ui_->groupBoxD), static_cast<QWidget*>(ui_->groupBoxO),
                            static_cast<QWidget*>(ui_->groupBoxR)})
        widget->setVisible(expanded);
}

bool FormProjects::eventFilter(QObject* watched, QEvent* event)
{
    // The rotation field is never larger than one origin field.
    if (watched == ui_->loz && event->type() == QEvent::Resize)
        ui_->lrz->setMaximumSize(ui_->loz->size());
    if (watched == ui_->recentsViewers) {
        if (event->type() == QEvent::KeyPress && listKeyPressed(static_cast<QKeyEvent*>(event)))
            return true;
        // The window system's own menu request of the Menu key: the key opened it already.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void FormProjects::on_tv_metadata_customContextMenuRequested(const QPoint& position)
{
    if (busy_)
        return;
    const bool shown = StaticValues::settings->value(StaticValues::SHOW_RESULTS, false).toBool();
    QMenu menu(ui_->tv_metadata);
    QAction* action = menu.addAction(shown ? QStringLiteral("Hide Results") : QStringLiteral("Show Results"));
    action->setCheckable(true);
    action->setChecked(shown);
    connect(action, &QAction::toggled, this, &FormProjects::updateVariableResults);
    menu.exec(ui_->tv_metadata->viewport()->mapToGlobal(position));
}

void FormProjects::updateVariableResults(bool checked)
{
    StaticValues::settings->setValue(StaticValues::SHOW_RESULTS, checked);
    const SharedProject project = currentProject();
    if (!project)
        return;
    // Every fields table over the model reads the setting again.
    if (const QSharedPointer<ModelFileWrapper> model = project->getModel(project->currentModelId()))
        emit model->updatedColumn();
}
