#pragma once
// What the scenario pages' tests share: a window with a ribbon bar above a central
// stack, as the main window has them; the catcher of files the desktop is asked to
// open; a few turns of the event loop.

#include "platform/RibbonBar.h"
#include "testsupport/fixtures/OpenedUrls.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace apptest {

inline void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

/// The ribbon bar and central stack of a main window, without the rest of it.
struct RibbonWindow {
    RibbonWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        bar = new Qtitan::RibbonBar(&window);
        stack = new QStackedWidget(&window);
        layout->addWidget(bar);
        layout->addWidget(stack, 1);
        window.resize(1280, 800);
    }
    QWidget window;
    Qtitan::RibbonBar* bar;
    QStackedWidget* stack;
};

using OpenedUrls = fixtures::OpenedUrls;

}  // namespace apptest
