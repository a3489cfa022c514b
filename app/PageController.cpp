#include "app/PageController.h"

PageController::PageController(QWidget* parent, Qtitan::RibbonBar* bar, QStackedWidget* centralStack)
    : QWidget(parent), ribbonBar_(bar), centralStack_(centralStack)
{
}

PageController::~PageController()
{
    // Taking the page out changes the stack's current page: nothing is to follow it.
    if (centralStack_)
        centralStack_->disconnect(this);
    if (centralStack_ && centralPage_)
        centralStack_->removeWidget(centralPage_);
    delete centralPage_;
    // The ribbon page goes with the central page, so the two keep one index.
    delete ribbonPage_;
}

Qtitan::RibbonPage* PageController::addRibbonPage(const QString& title, const QString& objectName)
{
    setObjectName(objectName);
    if (!ribbonBar_)
        return nullptr;
    ribbonPage_ = ribbonBar_->addPage(title);
    ribbonPage_->setObjectName(objectName);
    return ribbonPage_;
}

QHBoxLayout* PageController::addCentralPage(const QString& objectName)
{
    centralPage_ = new QWidget;
    centralPage_->setObjectName(objectName);
    auto* layout = new QHBoxLayout(centralPage_);
    if (centralStack_)
        pageIndex_ = centralStack_->addWidget(centralPage_);
    return layout;
}

void PageController::selectRibbonPage()
{
    if (ribbonBar_ && ribbonPage_)
        ribbonBar_->setCurrentPageIndex(ribbonBar_->pageIndex(ribbonPage_));
}
