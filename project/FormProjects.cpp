/*
 * Turns clicks on the list of recent projects into loaded and opened projects, and keeps the model
 * panel and progress bar in step. A single click waits out the double-click interval on a pool
 * thread and then reaches itemProjectClickedEvent; loadRowNow calls the same method at once for a
 * double click or a path. That method takes the project's lock, asks the leave check, swaps the
 * project's connections and calls loadSelectedProject. Opening goes on from there through
 * openIndex and openLoaded to sendProject. currentPath_ names the loaded project and is empty
 * after a failed load, which is how later steps notice the failure.
 */
#include "project/FormProjects.h"

#include "common/WindowHelpers.h"
#include "data/ModelFileWrapper.h"
#include "project/AbstractRecentsProjects.h"
#include "project/AbstractRecentsProjectsDelegate.h"
#include "project/EditModelDelegate.h"
#include "project/EditModelTable.h"
#include "project/ProjectResources.h"
#include "ui_PageModel.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollArea>
#include <QTabBar>
#include <QThread>
#include <QtConcurrent>

// Puts a scroll area in the place of the tab's page and the page inside it. Index and title are
// read first, because both are lost once the tab is removed.
void FormProjects::keepFieldsTableReadable()
{
    // At the smallest window the model panel scrolls instead of squeezing the fields
    // table down to its header: three rows always show.
    QTabWidget* tabs = ui_->tabModel;
    QWidget* panel = ui_->tabWidgetPage1;
    const int index = tabs->indexOf(panel);
    const QString title = tabs->tabText(index);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("modelPanelScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // removeTab takes the page out without deleting it; setWidget then makes the scroll area its
    // owner.
    tabs->removeTab(index);
    scroll->setWidget(panel);
    tabs->insertTab(index, scroll, title);
    fitThreeFieldRows();
}

void FormProjects::fitThreeFieldRows()
{
    QTableView* fields = ui_->tv_metadata;
    const int row = fields->verticalHeader()->defaultSectionSize();
    // With a header of 25 pixels, rows of 30 and a frame of 1, the minimum is 25 + 90 + 2 = 117.
    fields->setMinimumHeight(fields->horizontalHeader()->sizeHint().height() + 3 * row + 2 * fields->frameWidth());
}

FormProjects::FormProjects(QWidget* parent) : Qtitan::RibbonBackstagePage(parent), ui_(new Ui::PageModel)
{
    initProjectResources();
    registerDataMetaTypes();
    // setupUi creates the widgets, so everything that touches ui_'s members comes after it. It
    // also connects the on_object_signal slots by name: renaming such a slot or its widget cuts
    // the connection without a compile error.
    ui_->setupUi(this);
    ui_->progressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk {background-color: #1d7745;}"));
    ui_->tv_metadata->setStyleSheet(QStringLiteral(
        "QTableView::item:selected {background-color: #d7f3e4; color: black;} QTableView::item {background-color: white;}"));
    ui_->loz->installEventFilter(this);
    keepFieldsTableReadable();
    // Emitted on a pool thread: the load runs queued on the GUI thread. A click made
    // just before the page became busy arrives late and is dropped, as a click then is.
    connect(this, &FormProjects::itemProjectClicked, this, [this] {
        if (!busy_)
            itemProjectClickedEvent();
    });
    on_tabModel_tabBarClicked(0);
    ui_->groupModel->hide();

    QTableView* list = ui_->recentsViewers;
    recents_ = new AbstractRecentsProjects(list);
    connect(recents_, &AbstractRecentsProjects::sendWarning, this, &FormProjects::warningDialog);
    list->setModel(recents_);
    // The view does not take ownership of a delegate; the list as its parent is what deletes it.
    list->setItemDelegateForColumn(1, new AbstractRecentsProjectsDelegate(list));
    // A vertical-line frame around a table shows only as two stray dots above and below
    // the rows; with no line width the frame draws nothing.
    list->setLineWidth(0);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = list->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The header only borrows this style, a member of the page, so the destructor has to take it
    // back.
    header->setStyle(&headerStyle_);
    header->setFrameShape(QFrame::NoFrame);
    header->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: none;border-bottom: 1px;border-top: none;border-left: none;}"));
    header->setMinimumSectionSize(42);
    list->verticalHeader()->hide();
    // Each row is as high as its two lines of name and path.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->sortByColumn(2, Qt::DescendingOrder);
    // Its keys: Enter opens a row, Shift+F10 and the Menu key open the row's menu.
    list->installEventFilter(this);

    ui_->tabModel->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab {   min-width: 300px;   text-align: left; }"));
}

FormProjects::~FormProjects()
{
    // A wait still running would report to a page that is gone.
    doubleClicked_ = true;
    // Each wait sleeps to its end before it looks at the flag, so closing the page can block for
    // what is left of the double-click interval.
    for (QFuture<void>& wait : waits_)
        wait.waitForFinished();
    // Members are destroyed before the child widgets, so the header would otherwise outlive the
    // style it points to.
    ui_->recentsViewers->horizontalHeader()->setStyle(nullptr);
    disconnectCurrentProject();
    disabler_.reset();
}

SharedProject FormProjects::currentProject() const
{
    // Looked up on each call instead of being kept, since re-reading the list replaces the project
    // objects.
    return currentPath_.isEmpty() ? SharedProject() : recents_->project(currentPath_);
}

// ---------------------------------------------------------------- clicks

void FormProjects::on_recentsViewers_clicked(const QModelIndex& index)
{
    // Loads nothing yet: the first click of a double click arrives here too, so the load is left
    // to the wait started below.
    if (busy_ || removing_ || !index.isValid())
        return;
    clickPending_ = true;
    // Cleared before the wait starts, or a double click from earlier would silence this click.
    doubleClicked_ = false;
    // Runs backwards, so removing an entry does not shift those still to be looked at.
    for (int i = waits_.size() - 1; i >= 0; --i)
        if (waits_[i].isFinished())
            waits_.removeAt(i);
    waits_ << QtConcurrent::run([this] { waitForDoubleClick(); });
}

void FormProjects::waitForDoubleClick()
{
    // Sleeping here is possible only because this runs on a pool thread; on the GUI thread it
    // would hold back the very double click it waits for.
    QThread::msleep(quint64(std::max(0, QApplication::doubleClickInterval())));
    if (!doubleClicked_)
        emit itemProjectClicked();
}

void FormProjects::on_recentsViewers_doubleClicked(const QModelIndex& index)
{
    if (busy_)
        return;
    // Both flags are needed: doubleClicked_ silences a wait still sleeping, and clearing
    // clickPending_ voids a report already queued for the GUI thread. They are set before the
    // check of removing_, so the first click does not load the row either.
    clickPending_ = false;
    doubleClicked_ = true;
    if (removing_)
        return;
    openIndex(index);
}

void FormProjects::loadRowNow(const QModelIndex& index)
{
    // itemProjectClickedEvent takes its row from the list and runs only while a click is pending,
    // so both are set up before the call. Clearing the flag afterwards makes a late report of an
    // earlier click do nothing.
    clickPending_ = true;
    ui_->recentsViewers->setCurrentIndex(index);
    itemProjectClickedEvent();
    clickPending_ = false;
}

void FormProjects::onRecentsClicked(const QModelIndex& index)
{
    loadRowNow(index);
}

bool FormProjects::selectProjectPath(const QString& path)
{
    const int row = recents_->projectPaths().indexOf(path);
    if (row < 0)
        return false;
    const QModelIndex index = recents_->index(row, 0);
    if (!index.isValid())
        return false;
    loadRowNow(index);
    // True means that the path was listed and its load was tried, not that it succeeded;
    // openProjectFile compares currentPath_ to find that out.
    return true;
}

// ---------------------------------------------------------------- loading and opening

SharedProject FormProjects::usableProjectAt(const QModelIndex& index, QString* path) const
{
    const QStringList paths = recents_->projectPaths();
    if (!index.isValid() || index.row() >= paths.size())
        return nullptr;
    *path = paths.at(index.row());
    // The path is already filled in here: a null project with a path tells openIndex that the row
    // is a legacy file to convert, while an invalid row leaves the path as it was.
    if (AbstractRecentsProjects::isLegacyProject(*path))
        return nullptr;
    return recents_->project(*path);
}

void FormProjects::itemProjectClickedEvent()
{
    if (!clickPending_)
        return;
    const bool wasOpen = projectOpen_;
    projectOpen_ = false;
    QString path;
    // The row that is current now counts, not the one clicked when the wait began.
    const SharedProject project = usableProjectAt(ui_->recentsViewers->currentIndex(), &path);
    if (!project)
        return;
    if (!project->acquireLock()) {
        relocateReadOnlyProject(project->getPath());
        return;
    }
    // Another project lets go of the one handed to the main window: only on the planner's
    // word, which holds for this load alone.
    LeavePermit permit;
    if (currentPath_ != project->getPath()) {
        // Kept in a variable of the whole method, not of this block, so that the permit lasts
        // until the load is done. Reloading the project that is already current asks nothing.
        permit = mayLetGoFor(project->getPath());
        if (!permit) {
            // Undoes the clearing at the top: the project stays handed over, and the list goes
            // back to its row.
            projectOpen_ = wasOpen;
            showCurrentRow();
            return;
        }
    }
    // One click reads the file through several steps; a damaged file says so once.
    if (loadDepth_++ == 0)
        warnedInLoad_ = false;

    // Disabling the window takes the keyboard focus from the list: the planner's keys go
    // on there once the load is done.
    const bool listHadFocus = ui_->recentsViewers->hasFocus();
    if (!disabler_)
        disabler_.reset(new MainWindowDisabler);
    // Going from a.h5 to b.h5, the reset finds a.h5 current and empties currentPath_ and the
    // panel; the block below then makes b.h5 current and loads it.
    if (!currentPath_.isEmpty() && recents_->projectPaths().contains(currentPath_)) {
        const SharedProject previous = recents_->project(currentPath_);
        if (previous && previous->getPath() != project->getPath())
            resetProjectPanel(false, previous->getPath());
    }
    // Re-reading the list makes new project objects: the current row's then needs loading.
    if (currentPath_.isNull() || currentPath_ != project->getPath() || !project->isOpen()) {
        // Set before the load, because loadSelectedProject takes its project from currentPath_.
        currentPath_ = project->getPath();
        recents_->closeOtherProjects(currentPath_);
        // The old connections go first: connecting overwrites their handles, after which the
        // previous project could not be disconnected and would go on reporting here.
        disconnectCurrentProject();
        connectCurrentProject(project);
        loadSelectedProject();
    }
    // A return between the increment and this line would leave the depth above 0 and mute later
    // warnings.
    --loadDepth_;
    disabler_.reset();
    // Comes after the window is released, since a disabled widget cannot take the focus. The list
    // itself may still be disabled by checkRunningScenario.
    if (listHadFocus && ui_->recentsViewers->isEnabled())
        ui_->recentsViewers->setFocus(Qt::OtherFocusReason);
}

LeavePermit FormProjects::mayLetGoFor(const QString& kept) const
{
    return leaveCheck_ ? leaveCheck_(kept) : LeavePermit::granted();
}

void FormProjects::showCurrentRow()
{
    const int row = recents_->projectPaths().indexOf(currentPath_);
    // Setting the current index emits no clicked signal, so this starts no load.
    if (row >= 0)
        ui_->recentsViewers->setCurrentIndex(recents_->index(row, 0));
}

void FormProjects::connectCurrentProject(const SharedProject& project)
{
    // Connecting through the raw pointer keeps no reference to the project. A further connection
    // needs a larger connections_ array, as disconnectCurrentProject walks that array.
    ProjectData* p = project.data();
    connections_[0] = connect(p, &ProjectData::forwardEnqueue, this, &FormProjects::checkRunningScenario);
    connections_[1] = connect(p, &ProjectData::forwardDequeue, this, &FormProjects::checkRunningScenario);
    connections_[2] = connect(p, &ProjectData::sendProgressBar, this, &FormProjects::setProgressBar);
    connections_[3] = connect(p, &ProjectData::sendInfoProgress, this, &FormProjects::setInfoBar);
    connections_[4] = connect(p, &ProjectData::sendProgressStart, this, &FormProjects::setProgressStart);
    connections_[5] = connect(p, &ProjectData::sendProgressFinish, this, &FormProjects::setProgressFinish);
    connections_[6] = connect(p, &ProjectData::sendInfoFinish, this, &FormProjects::showPanelCaption);
}

void FormProjects::disconnectCurrentProject()
{
    // Disconnecting an empty or already cut connection does nothing, so this may run before any
    // project was connected.
    for (QMetaObject::Connection& connection : connections_)
        disconnect(connection);
}

void FormProjects::loadSelectedProject()
{
    if (currentPath_.isEmpty() || !recents_->projectPaths().contains(currentPath_))
        return;
    const SharedProject project = recents_->project(currentPath_);
    if (!project)
        return;
    ui_->progressBar->show();
    ui_->groupModel->show();
    // The page repaints before the load blocks it.
    QCoreApplication::processEvents();
    project->loadProject(currentPath_);
    // openProject is tried only when loading gave no first model. If it fails too, the reset
    // empties currentPath_, and openLoaded stops on that.
    if (!project->getModel(0) && !project->openProject())
        resetProjectPanel(false, currentPath_);
    if (const QSharedPointer<ModelFileWrapper> model = project->getModel(0))
        project->setCurrentModelId(int(model->getModelId()));
    loadModelFile();
}

void FormProjects::openIndex(const QModelIndex& given)
{
    QModelIndex index = given;
    QString path;
    SharedProject project = usableProjectAt(index, &path);
    if (!project) {
        if (!path.isEmpty() && AbstractRecentsProjects::isLegacyProject(path))
            convertKvPrjToH5(path);
        return;
    }
    if (!project->acquireLock()) {
        // The copy has its own row and path, so index, project and path are all taken anew; going
        // on with the old ones would open the read-only original.
        index = relocateReadOnlyProject(project->getPath());
        if (!index.isValid())
            return;
        project = usableProjectAt(index, &path);
        if (path.isEmpty() || !project)
            return;
    }
    if (loadDepth_++ == 0)
        warnedInLoad_ = false;
    // The depth is raised around the whole opening because it may load twice. Each load goes from
    // 1 to 2 and back, never from 0, so warnedInLoad_ survives from the first to the second.
    openLoaded(index, path, project);
    --loadDepth_;
}

void FormProjects::openLoaded(const QModelIndex& index, const QString& path, const SharedProject& project)
{
    if (path != currentPath_)
        loadRowNow(index);
    // Not loaded (the planner stayed with the open project, or the load failed): nothing
    // is opened, and the open project stays.
    if (currentPath_.isEmpty() || path != currentPath_)
        return;
    // loadRowNow releases the window when it ends, so it is disabled again for the opening.
    if (!disabler_)
        disabler_.reset(new MainWindowDisabler);
    recents_->closeOtherProjects(project->getPath());
    if (!project->getModel(0)) {
        // The project can be current and still have no model, so one more load is tried. The row
        // is searched by path, as the given index may be out of date.
        const int row = recents_->projectPaths().indexOf(path);
        if (row >= 0)
            loadRowNow(recents_->index(row, 0));
        if (!project->getModel(0)) {
            disabler_.reset();
            return;
        }
    }
    ui_->recentsViewers->sortByColumn(2, Qt::DescendingOrder);
    emit sendProject(project);
    projectOpen_ = true;
    emit showDecisionTree();
    disabler_.reset();
}

bool FormProjects::openProjectFile(const QString& path, bool open)
{
    return openProjectFile(path, open, nullptr);
}

bool FormProjects::openProjectFile(const QString& path, bool open, std::shared_ptr<oldb::IProject> project)
{
    if (!QFileInfo::exists(path))
        return false;
    // Paths are compared as plain strings, so listing and selecting must use the same absolute
    // form.
    const QString file = QFileInfo(path).absoluteFilePath();
    if (project)
        recents_->addProject(file, SharedProject(new ProjectData(nullptr, file, std::move(project))));
    else
        recents_->addProject(file);
    if (!selectProjectPath(file))
        return false;
    // Opened only once loaded (a legacy file converts first): a refused copy or a damaged
    // file would otherwise be asked about or reported a second time.
    const QString row = ui_->recentsViewers->currentIndex().data(AbstractRecentsProjects::PathRole).toString();
    // The current row may differ from the given file, since a read-only project is loaded from its
    // copy; that row is what gets opened.
    if (open && (row == currentPath_ || AbstractRecentsProjects::isLegacyProject(row)))
        openIndex(ui_->recentsViewers->currentIndex());
    return true;
}

void FormProjects::openCurrentProject()
{
    // Hands over what is loaded already: unlike openIndex it takes no lock and loads nothing.
    emit sendProject(currentProject());
    projectOpen_ = true;
}

void FormProjects::resetProjectPanel(bool all, const QString& path)
{
    // The view owns neither model nor delegate, so it lets go of both before they are deleted. The
    // two members are QPointers and turn null by themselves, which lets a second reset run without
    // harm.
    ui_->tv_metadata->setModel(nullptr);
    ui_->tv_metadata->setItemDelegate(nullptr);
    delete metadataModel_;
    delete metadataDelegate_;

    ui_->modelPath->clear();
    for (QLineEdit* edit : {ui_->lox, ui_->loy, ui_->loz, ui_->ldx, ui_->ldy, ui_->ldz, ui_->lnx, ui_->lny, ui_->lnz,
                            ui_->lrz})
        edit->setText(QString());
    setPanelCaption(QStringLiteral("Model Name"), QStringLiteral("Select project to list models"), false);

    if (all) {
        ui_->recentsViewers->clearSelection();
        recents_->closeAllProjects();
        // No project is current any more: none reports to the page.
        disconnectCurrentProject();
        currentPath_.clear();
        emit clearExternalData();
        recents_->reload();
        projectOpen_ = false;
    } else if (!path.isNull() && recents_->projectPaths().contains(path)) {
        if (path == currentPath_) {
            // The path may be a reference to currentPath_ itself, as in loadSelectedProject, so it
            // must not be read after this. The current project is only forgotten here; another one
            // is closed if open.
            currentPath_.clear();
            emit clearExternalData();
            projectOpen_ = false;
        } else if (const SharedProject project = recents_->project(path); project && project->isOpen()) {
            project->closeProject();
        }
    }
    ui_->groupModel->hide();
}

// ---------------------------------------------------------------- progress

void FormProjects::setProgressStart()
{
    busy_ = true;
    // A load may have disabled the window already; the two share one disabler, and the first reset
    // releases it.
    if (!disabler_)
        disabler_.reset(new MainWindowDisabler);
}

void FormProjects::setProgressFinish()
{
    busy_ = false;
    disabler_.reset();
}

void FormProjects::setProgressBar(double fraction)
{
    // A maximum of 0 is the busy display that setInfoBar leaves; the first real progress gives the
    // bar a scale. A fraction of 0.25 sets the maximum to 100 and the value to 25, while 0 keeps
    // the busy display.
    if (ui_->progressBar->maximum() < 1 && fraction > 0.001)
        ui_->progressBar->setMaximum(100);
    ui_->progressBar->setValue(int(fraction * 100));
}

void FormProjects::setInfoBar(const QString& text)
{
    const QFontMetrics metrics(ui_->tabModel->tabBar()->font());
    // The text is cut to 270 pixels, below the tab's minimum width of 300; the tool tip keeps it
    // whole.
    ui_->tabModel->setTabText(0, metrics.elidedText(text, Qt::ElideRight, 270));
    ui_->tabModel->setTabToolTip(0, text);
    // Value and maximum 0: the bar shows that something is going on.
    ui_->progressBar->setValue(0);
    ui_->progressBar->setMaximum(0);
}

void FormProjects::setPanelCaption(const QString& caption, const QString& toolTip, bool fullBar)
{
    panelCaption_ = caption;
    panelToolTip_ = toolTip;
    panelBarFull_ = fullBar;
    showPanelCaption();
}

void FormProjects::showPanelCaption()
{
    // Has to come first: it also sets the tool tip to the caption and the bar to busy, which the
    // lines below replace.
    setInfoBar(panelCaption_);
    ui_->progressBar->setMaximum(100);
    ui_->progressBar->setValue(panelBarFull_ ? 100 : 0);
    ui_->tabModel->setTabToolTip(0, panelToolTip_);
}

void FormProjects::checkRunningScenario()
{
    const SharedProject project = currentProject();
    // Worked out afresh from the project, so queueing and dequeueing can share this slot and a
    // repeated call changes nothing. Without a current project everything is enabled.
    const bool enabled = !(project && project->isRunning());
    ui_->recentsViewers->setEnabled(enabled);
    ui_->editModel->setEnabled(enabled);
    ui_->tv_metadata->setEnabled(enabled);
}

void FormProjects::warningDialog(const QString& title, const QString& text)
{
    // Outside a load each warning is shown. Within one, the first opens the dialog and the later
    // ones go to the debug log.
    if (loadDepth_ > 0) {
        if (warnedInLoad_) {
            qDebug().noquote() << title << text;
            return;
        }
        warnedInLoad_ = true;
    }
    QMessageBox::critical(this, title, text, QMessageBox::Ok);
}
