#include "TextFit.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

namespace ferrow::TextFit {

namespace {

struct Laid {
    QString text;
    QFont font;
    int lines = 0;
    bool overflows = false;
    double height = 0;
};

// Lays out `text` and reports how many lines it needs (up to maxLines + 1).
Laid measure(const QString &text, const QFont &font, double width, const Style &style)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Laid laid{text, font, 0, false, 0};
    const double leading = QFontMetricsF(font).height() + style.lineSpacing;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++laid.lines;
        if (laid.lines > style.maxLines) {
            laid.overflows = true;
            break;
        }
        // A single line that does not fit its width overflows too.
        if (style.maxLines == 1 && line.naturalTextWidth() > width + 0.5)
            laid.overflows = true;
    }
    layout.endLayout();
    laid.height = std::min(laid.lines, style.maxLines) * leading - style.lineSpacing;
    return laid;
}

QString elideEnd(const QString &text, const QFont &font, double width, const Style &style)
{
    // Keep the longest prefix that fits with an ellipsis; binary search on length.
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (!measure(text.left(mid) + QChar(0x2026), font, width, style).overflows)
            low = mid;
        else
            high = mid - 1;
    }
    QString kept = text.left(low);
    if (!kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    while (!kept.isEmpty() && (kept.back() == QChar::LineSeparator || kept.back().isSpace()))
        kept.chop(1);
    return kept + QChar(0x2026);
}

QString elideMiddle(const QString &text, const QFont &font, double width, const Style &style)
{
    qsizetype low = 0;
    qsizetype high = text.size() / 2;
    const auto joined = [&](qsizetype keep) -> QString {
        return text.left(keep) + QChar(0x2026) + text.right(keep);
    };
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (!measure(joined(mid), font, width, style).overflows)
            low = mid;
        else
            high = mid - 1;
    }
    return joined(low);
}

Laid fitUncached(const QString &rawText, double width, const Style &style)
{
    const QString text = displayLines(rawText);
    QFont font = style.font;
    Laid laid = measure(text, font, width, style);
    const double base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    for (double scale = 0.95; laid.overflows && scale >= style.minimumScale - 1e-9; scale -= 0.05) {
        font.setPixelSize(std::max(1, int(base * scale)));
        laid = measure(text, font, width, style);
    }
    if (laid.overflows) {
        const QString cut = style.middle ? elideMiddle(text, font, width, style) : elideEnd(text, font, width, style);
        laid = measure(cut, font, width, style);
    }
    return laid;
}

// Repaints ask for the same fits over and over (hover, scrolling, animation frames);
// remembering the last few hundred keeps a paint at one layout per label.
Laid fit(const QString &rawText, double width, const Style &style)
{
    static QCache<QString, Laid> cache(600);
    const QString key = rawText + QChar(0x1f) + QString::number(width, 'f', 1) + QChar(0x1f) + style.font.key() +
                        QChar(0x1f) + QString::number(style.maxLines) + QString::number(style.minimumScale) +
                        (style.middle ? u'm' : u'e') + QString::number(style.lineSpacing);
    if (const Laid *found = cache.object(key))
        return *found;
    Laid laid = fitUncached(rawText, width, style);
    cache.insert(key, new Laid(laid));
    return laid;
}

} // namespace

QString displayLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

double height(const QString &text, double width, const Style &style)
{
    return fit(text, width, style).height;
}

double draw(QPainter &painter, const QRectF &box, const QString &text, const Style &style)
{
    const Laid laid = fit(text, box.width(), style);
    QTextLayout layout(laid.text, laid.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.alignment & Qt::AlignHorizontal_Mask);
    layout.setTextOption(option);
    layout.beginLayout();
    const double leading = QFontMetricsF(laid.font).height() + style.lineSpacing;
    double y = 0;
    for (int i = 0; i < style.maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        y += leading;
    }
    layout.endLayout();
    double top = box.top();
    if (style.alignment & Qt::AlignVCenter)
        top += (box.height() - laid.height) / 2;
    else if (style.alignment & Qt::AlignBottom)
        top += box.height() - laid.height;
    painter.save();
    painter.setPen(style.color);
    painter.setClipRect(box.adjusted(-2, -2, 2, 2), Qt::IntersectClip);
    layout.draw(&painter, QPointF(box.left(), top));
    painter.restore();
    return laid.height;
}

} // namespace ferrow::TextFit
