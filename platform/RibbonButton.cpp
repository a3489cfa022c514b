#include "platform/RibbonButton.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QtMath>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace Qtitan {

namespace {

constexpr int kMargin = 3;       // pixels around the icon
constexpr int kTextMargin = 1;   // pixels left and right of the text
constexpr int kTextSpacing = 2;  // pixels between the icon and the first text line
constexpr int kTextLines = 2;    // a large button always keeps room for two lines
// A text too wide for the button is drawn smaller, down to this part of the font's size,
// before it is elided.
constexpr double kSmallestFontScale = 0.6;

/// The text as shown: "&&" is a literal ampersand, a single one marks the mnemonic.
QString shownText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

/// Rounded up: a line measured as an exact fit must not be elided when drawn, and the
/// drawn text is as wide as its fractional advance.
int lineWidth(const QString& line, const QFontMetricsF& metrics)
{
    return qCeil(metrics.horizontalAdvance(line));
}

int widestLine(const QStringList& lines, const QFontMetricsF& metrics)
{
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, lineWidth(line, metrics));
    return width;
}

/// Lines the caller broke with "\n" stay as they are; otherwise the text takes one
/// line, or two broken at the space that makes the wider line narrowest.
QStringList lineBreaks(const QString& text, const QFontMetricsF& metrics)
{
    if (text.contains(QLatin1Char('\n')))
        return text.split(QLatin1Char('\n')).mid(0, kTextLines);
    QStringList best{text};
    int bestWidth = lineWidth(text, metrics);
    for (int at = text.indexOf(QLatin1Char(' ')); at >= 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const QStringList split{text.left(at).trimmed(), text.mid(at + 1).trimmed()};
        const int width = widestLine(split, metrics);
        if (width < bestWidth) {
            best = split;
            bestWidth = width;
        }
    }
    return best;
}

/// The font, made smaller as far as allowed until the lines fit the width.
QFont fittedFont(QFont font, const QStringList& lines, int width)
{
    const bool points = font.pointSizeF() > 0;
    const double natural = points ? font.pointSizeF() : font.pixelSize();
    double size = natural;
    while (widestLine(lines, QFontMetricsF(font)) > width && size - 0.5 >= natural * kSmallestFontScale) {
        size -= 0.5;
        if (points)
            font.setPointSizeF(size);
        else
            font.setPixelSize(int(size));
    }
    return font;
}

}  // namespace

RibbonButton::RibbonButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
}

RibbonButton::~RibbonButton() = default;

void RibbonButton::setLargeIcon(bool large)
{
    largeIcon_ = large;
    const int extent =
        style()->pixelMetric(large ? QStyle::PM_LargeIconSize : QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(extent, extent));
    updateGeometry();
    update();
}

bool RibbonButton::textUnderLargeIcon() const
{
    return largeIcon_ && toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
}

QStringList RibbonButton::textLines() const
{
    const QString text = shownText(QToolButton::text());
    return text.isEmpty() ? QStringList() : lineBreaks(text, QFontMetricsF(font()));
}

QSize RibbonButton::sizeHint() const
{
    if (!textUnderLargeIcon())
        return QToolButton::sizeHint();
    ensurePolished();
    const QFontMetrics metrics(font());
    const int textWidth = widestLine(textLines(), QFontMetricsF(font())) + 2 * kTextMargin;
    const int width = qMax(iconSize().width() + 2 * kMargin, textWidth);
    const int height = iconSize().height() + kTextSpacing + kTextLines * metrics.height() + 2 * kMargin;
    return QSize(width, height);
}

QSize RibbonButton::minimumSizeHint() const
{
    if (!textUnderLargeIcon())
        return QToolButton::minimumSizeHint();
    return QSize(iconSize().width() + 2 * kMargin, sizeHint().height());
}

void RibbonButton::paintEvent(QPaintEvent* event)
{
    if (!textUnderLargeIcon()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QIcon icon = option.icon;
    // The style draws the panel only; icon and text are laid out here so that the
    // text may take two lines.
    option.icon = QIcon();
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const QIcon::Mode mode = !isEnabled()                              ? QIcon::Disabled
                             : (option.state & QStyle::State_MouseOver) ? QIcon::Active
                                                                        : QIcon::Normal;
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    const QRect iconRect((width() - iconSize().width()) / 2, kMargin, iconSize().width(), iconSize().height());
    icon.paint(&painter, iconRect, Qt::AlignCenter, mode, state);

    const QStringList lines = textLines();
    const int textWidth = width() - 2 * kTextMargin;
    painter.setFont(fittedFont(font(), lines, textWidth));
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = QFontMetrics(font()).height();
    QRect lineRect(kTextMargin, iconRect.bottom() + 1 + kTextSpacing, textWidth, lineHeight);
    for (const QString& line : lines) {
        painter.drawItemText(lineRect, Qt::AlignHCenter | Qt::AlignVCenter, palette(), isEnabled(),
                             metrics.elidedText(line, Qt::ElideRight, textWidth), QPalette::ButtonText);
        lineRect.translate(0, lineHeight);
    }
}

}  // namespace Qtitan
