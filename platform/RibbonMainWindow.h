#pragma once
// The main window of a ribbon program.

#include <QMainWindow>
#include <QPointer>

namespace Qtitan {

class RibbonBar;

/// A QMainWindow whose menu widget is a ribbon bar. While a ribbon main window exists,
/// the program's tool tips are ribbon tool tips (ToolTip's application hook).
class RibbonMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit RibbonMainWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~RibbonMainWindow() override;

    RibbonBar* ribbonBar() const;

private:
    QPointer<RibbonBar> ribbonBar_;
};

}  // namespace Qtitan
