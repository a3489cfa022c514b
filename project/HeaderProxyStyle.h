#pragma once
// The recent projects' header: a section with an icon shows the icon alone, centred.

#include <QProxyStyle>

class HeaderProxyStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Over a fresh instance of the application's style (a proxy takes its base style
    /// over, so it cannot be the application's own object).
    HeaderProxyStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
