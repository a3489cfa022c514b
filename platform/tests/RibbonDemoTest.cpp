// A ribbon window as the program builds it, rendered for a person to look at.
#include "platform/Office2016Style.h"
#include "platform/RibbonBackstagePage.h"
#include "platform/RibbonBackstageView.h"
#include "platform/RibbonBar.h"
#include "platform/RibbonButton.h"
#include "platform/RibbonGroup.h"
#include "platform/RibbonMainWindow.h"
#include "platform/RibbonPage.h"
#include "platform/RibbonQuickAccessBar.h"
#include "platform/RibbonSystemButton.h"

#include "testsupport/Screenshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStatusBar>
#include <QStyleFactory>

#include <gtest/gtest.h>

using namespace Qtitan;

namespace {

/// A plain picture for a button: a coloured rounded square with a letter.
QIcon letterIcon(const QColor& color, const QString& letter)
{
    // A new QPixmap holds undefined pixels, so it is filled with transparency first; otherwise the
    // strip around the rounded square would show garbage.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    QFont font = painter.font();
    // The size is set in pixels, not points, so the letter fills the same share of the 64 pixel
    // picture whatever the screen's resolution.
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    // The square was drawn without a pen to leave out its outline, but drawText() draws with the
    // pen, so one has to be set again here.
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// Makes a checkable action and a button that shows it, both children of the group, and returns the
// action so that the caller can set its state. The icon's letter is the first character after an
// optional leading mnemonic mark: "&Export" gives E from index 1, "Results\n" gives R from index
// 0. The text therefore needs at least one character besides that mark.
QAction* addLargeButton(RibbonGroup* group, const QString& text, const QColor& color)
{
    auto* button = new RibbonButton(group);
    auto* action = new QAction(letterIcon(color, text.at(text.startsWith(QLatin1Char('&')) ? 1 : 0)), text, group);
    action->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setLargeIcon(true);
    button->setDefaultAction(action);
    // Minimum and maximum height are both 75, so buttons in a row stay equally high, while the
    // width may follow the text between 48 and 72.
    button->setMinimumSize(48, 75);
    button->setMaximumSize(72, 75);
    group->addWidget(button);
    return action;
}

// Builds the whole window in its constructor and holds the application's style for its lifetime.
// The style is application-wide state, so two of these should not overlap.
struct DemoWindow {
    DemoWindow()
    {
        // The window member is constructed before this body runs, so it already exists when the
        // style arrives and takes it on through the application-wide change. QApplication takes
        // ownership of the style, which is why nothing here deletes it.
        auto* style = new Office2016Style();
        style->setTheme(Office2016Style::Colorful);
        style->setAccentColorIndex(2);
        QApplication::setStyle(style);

        RibbonBar* bar = window.ribbonBar();
        QAction* file = bar->addSystemButton(QIcon(), QStringLiteral("&FILE"));
        file->setObjectName(QStringLiteral("actionFile"));
        QAction* help = bar->addAction(letterIcon(QColor("#3c7fd0"), QStringLiteral("?")), QStringLiteral("Help"));
        help->setShortcut(QKeySequence(Qt::Key_F1));
        bar->quickAccessBar()->addAction(letterIcon(QColor("#217346"), QStringLiteral("S")), QStringLiteral("Save"));
        // The font is altered in a local copy and has no effect on the bar until setFont() hands
        // it back.
        QFont font = bar->font();
        font.setPointSize(9);
        bar->setFont(font);

        const QColor blue("#2b579a");
        const QColor green("#217346");
        const QColor orange("#d86c1e");
        // The order of the addPage() calls fixes the page indices the test selects by: PROJECT is
        // 0, SCENARIOS 1, QUEUE 2 and VIEWER 3. A page inserted in between shifts the pictures to
        // other pages.
        RibbonPage* project = bar->addPage(QStringLiteral("&PROJECT"));
        RibbonGroup* model = project->addGroup(QStringLiteral("Block Model"));
        model->setControlsCentering(true);
        addLargeButton(model, QStringLiteral("&Export"), blue);
        // The checked state is set through the returned action, and the button follows it, so the
        // picture includes a pressed button beside an unpressed one.
        addLargeButton(model, QStringLiteral("&Parameters"), blue)->setChecked(true);
        RibbonGroup* insert = project->addGroup(QStringLiteral("&Insert"));
        insert->setControlsCentering(true);
        addLargeButton(insert, QStringLiteral("&Function"), green);
        project->setContextColor(ContextColorRed);
        project->setContextTitle(QStringLiteral("Check values"));

        RibbonPage* scenarios = bar->addPage(QStringLiteral("&SCENARIOS"));
        RibbonGroup* trees = scenarios->addGroup(QString());
        trees->setContentAlignment(Qt::AlignCenter);
        addLargeButton(trees, QStringLiteral("&Decision Trees"), green);
        RibbonGroup* parameters = scenarios->addGroup(QStringLiteral("Parameters"));
        parameters->setControlsCentering(true);
        // The newline ends the first line explicitly, so the word stands alone on it instead of
        // leaving the break to the button.
        addLargeButton(parameters, QStringLiteral("Destinations\n"), blue)->setChecked(true);
        addLargeButton(parameters, QStringLiteral("Economics\n"), blue);
        RibbonGroup* constraints = scenarios->addGroup(QStringLiteral("Constraints"));
        // The titles reach the loop body as plain char pointers, so they are converted with
        // fromLatin1(); QStringLiteral accepts nothing but a literal.
        for (const char* title : {"Material\nFlow", "Average\n", "Sum\n", "Geometric\n", "Surface\nLimits"})
            addLargeButton(constraints, QString::fromLatin1(title), blue);
        RibbonGroup* full = scenarios->addGroup(QStringLiteral("Orelane Full"));
        for (const char* title : {"Overview\n", "Save\n", "Run Super\nBest Case", "Run\nScenario"})
            addLargeButton(full, QString::fromLatin1(title), orange);
        full->setOptionButtonVisible(true);
        full->optionButtonAction()->setObjectName(QStringLiteral("callRunOptions"));
        RibbonGroup* ai = scenarios->addGroup(QStringLiteral("Orelane AI"));
        QFont bold = ai->titleFont();
        bold.setWeight(75);
        ai->setTitleFont(bold);
        addLargeButton(ai, QStringLiteral("Run\nBatch"), orange);
        addLargeButton(ai, QStringLiteral("Dashboard"), orange);
        RibbonGroup* reports = scenarios->addGroup(QStringLiteral("Reports"));
        reports->setContentAlignment(Qt::AlignHCenter);
        addLargeButton(reports, QStringLiteral("Results\n"), green);

        RibbonPage* queue = bar->addPage(QStringLiteral("&QUEUE"));
        RibbonGroup* queueGroup = queue->addGroup(QStringLiteral("Queue"));
        queueGroup->setContentAlignment(Qt::AlignCenter);
        addLargeButton(queueGroup, QStringLiteral("&Clear Completed"), QColor("#b7472a"));
        queue->setContextColor(ContextColorRed);
        queue->setContextTitle(QStringLiteral("Running (2/3)"));

        RibbonPage* viewer = bar->addPage(QStringLiteral("VIEWER"));
        RibbonGroup* controls = viewer->addGroup(QStringLiteral("Controls"));
        controls->setContentAlignment(Qt::AlignCenter);
        addLargeButton(controls, QStringLiteral("&Refresh"), green);
        RibbonGroup* filter = viewer->addGroup(QStringLiteral("Period Mined"));
        filter->setControlsCentering(true);
        // Several input fields go into the group as one control: a frame with its own grid, added
        // as a single widget. The labels and boxes are created without a parent and become
        // children of the frame when the grid takes them.
        auto* frame = new QWidget(filter);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(new QLabel(QStringLiteral("Min")), 0, 0);
        grid->addWidget(new QDoubleSpinBox(), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Max")), 0, 2);
        grid->addWidget(new QDoubleSpinBox(), 0, 3);
        // Row 1, column 0, one row high and four columns wide, so the check box runs beneath both
        // label and spin box pairs.
        grid->addWidget(new QCheckBox(QStringLiteral("Enable cut")), 1, 0, 1, 4);
        // The frame is already a child of the group at this point but has not been added to it.
        // clear() deletes controls that came in through addWidget(), so the frame survives and can
        // be added next; with the two calls swapped it would be deleted.
        filter->clear();
        filter->addWidget(frame);

        auto* central = new QLabel(QStringLiteral("central page"));
        central->setAlignment(Qt::AlignCenter);
        window.setCentralWidget(central);
        window.statusBar()->showMessage(QStringLiteral("Ready"));

        // Kept in a member because the test opens and closes the view after construction.
        backstage = new RibbonBackstageView(bar);
        backstage->setClosePrevented(true);
        auto* page = new RibbonBackstagePage(&window);
        auto* pageLayout = new QGridLayout(page);
        pageLayout->setContentsMargins(24, 24, 24, 24);
        auto* recentTitle = new QLabel(QStringLiteral("Recent projects"));
        QFont heading = recentTitle->font();
        // Counts on the label's font being sized in points; pointSize() returns -1 for a font
        // sized in pixels.
        heading.setPointSize(heading.pointSize() + 4);
        recentTitle->setFont(heading);
        pageLayout->addWidget(recentTitle, 0, 0);
        auto* recent = new QListWidget();
        recent->addItems({QStringLiteral("Marvin pit"), QStringLiteral("Copper north"), QStringLiteral("Tutorial")});
        pageLayout->addWidget(recent, 1, 0);
        auto* modelName = new QLabel(QStringLiteral("Model Name"));
        pageLayout->addWidget(modelName, 0, 1);
        pageLayout->addWidget(new QLabel(QStringLiteral("Select project to list models")), 1, 1, Qt::AlignTop);
        // The stretch factors 1 and 2 divide the width so that the project list gets about a third
        // and the model column two thirds, as far as minimum sizes allow.
        pageLayout->setColumnStretch(0, 1);
        pageLayout->setColumnStretch(1, 2);
        backstage->addPage(page);
        // A no-break space joins the two words of a title, so a text layout finds no place to
        // split them over two lines.
        const QChar nbsp(0x00A0);
        backstage->addAction(letterIcon(orange, QStringLiteral("N")), QStringLiteral("&New") + nbsp + QStringLiteral("Project"));
        backstage->addAction(letterIcon(orange, QStringLiteral("O")), QStringLiteral("&Open") + nbsp + QStringLiteral("Project"));
        backstage->addAction(letterIcon(green, QStringLiteral("?")), QStringLiteral("&Help"));
        QAction* close = backstage->addAction(letterIcon(orange, QStringLiteral("X")), QStringLiteral("&Close"));
        // QAction has no property of this name, so setProperty() stores a dynamic one that a
        // reader must look up by the same string. Close and About carry it; New, Open and Help do
        // not.
        close->setProperty("alignment", 64);
        backstage->addSeparator();
        QAction* about = backstage->addAction(letterIcon(green, QStringLiteral("i")), QStringLiteral("&About"));
        about->setProperty("alignment", 64);
        bar->systemButton()->setBackstage(backstage);

        window.resize(1280, 800);
        window.show();
        // Delivers the pending show, layout and paint events, so the window has its final geometry
        // before the test goes on.
        QApplication::processEvents();
    }
    // The body runs before the members are destroyed, so the window is still alive while the style
    // changes. setStyle() deletes the Office2016Style it replaces, and tests that follow in the
    // same process start from Fusion.
    ~DemoWindow() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

    // Events are processed first so that a page or theme change made just before is laid out and
    // painted before the picture is taken. The step tells the pictures of one test apart; the test
    // treats an empty result as failure.
    QString shot(const QString& step)
    {
        QApplication::processEvents();
        return oltest::saveScreenshot(&window, oltest::currentTestName(), step);
    }

    RibbonMainWindow window;
    RibbonBackstageView* backstage = nullptr;
};

}  // namespace

// The checks cover that pictures are saved and that the backstage opens; how the ribbon looks is
// left to the person viewing them. PROJECT, at index 0, gets no picture of its own.
TEST(RibbonDemo, PagesGroupsContextAndBackstage)
{
    DemoWindow demo;
    RibbonBar* bar = demo.window.ribbonBar();

    bar->setCurrentPageIndex(1);
    EXPECT_FALSE(demo.shot(QStringLiteral("1-scenarios")).isEmpty());
    bar->setCurrentPageIndex(2);
    EXPECT_FALSE(demo.shot(QStringLiteral("2-queue-context")).isEmpty());
    bar->setCurrentPageIndex(3);
    EXPECT_FALSE(demo.shot(QStringLiteral("3-viewer")).isEmpty());

    demo.backstage->open();
    // Asserted rather than expected, since a picture taken without the view open would show the
    // wrong thing under the backstage name.
    ASSERT_TRUE(demo.backstage->isVisible());
    EXPECT_FALSE(demo.shot(QStringLiteral("4-backstage")).isEmpty());

    // The darkest theme of the style in use, on the page with the most text.
    demo.backstage->close();
    // Fetches the style DemoWindow installed. The cast gives null if another style is in place,
    // and the assertion then stops the test before the pointer is used.
    auto* style = qobject_cast<Office2016Style*>(QApplication::style());
    ASSERT_TRUE(style);
    style->setTheme(Office2016Style::Black);
    bar->setCurrentPageIndex(1);
    EXPECT_FALSE(demo.shot(QStringLiteral("5-scenarios-black")).isEmpty());
}
