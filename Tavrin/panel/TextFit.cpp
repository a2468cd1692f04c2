#include "TextFit.h"

#include "store/Graphemes.h"
#include "support/GraphemeBreaks.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace ferrow::TextFit {

namespace {

// A text laid out for one width: the lines positioned from the top, ready to draw.
struct Fitted {
    std::shared_ptr<QTextLayout> layout;
    double height = 0;
};

struct Measured {
    std::shared_ptr<QTextLayout> layout;
    bool overflows = false;
    double height = 0;
};

Measured layOut(const QString &text, const QFont &font, double width, const Style &style)
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.alignment & Qt::AlignHorizontal_Mask);
    layout->setTextOption(option);
    const double leading = QFontMetricsF(font).height() + style.lineSpacing;
    Measured measured{layout, false, 0};
    int lines = 0;
    layout->beginLayout();
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * leading));
        ++lines;
        if (lines > style.maxLines) {
            measured.overflows = true;
            break;
        }
        // A single line that does not fit its width overflows too.
        if (style.maxLines == 1 && line.naturalTextWidth() > width + 0.5)
            measured.overflows = true;
    }
    layout->endLayout();
    measured.height = std::min(lines, style.maxLines) * leading - style.lineSpacing;
    return measured;
}

bool overflows(const QString &text, const QFont &font, double width, const Style &style)
{
    return layOut(text, font, width, style).overflows;
}

// The grapheme cluster boundaries of `text`, 0 and its end included: cuts fall only there,
// so no accent, joined emoji or surrogate pair is ever split.
QList<qsizetype> boundaries(const QString &text)
{
    QList<qsizetype> found{0};
    GraphemeBreaks breaks(text);
    for (qsizetype at = breaks.next(); at > 0; at = breaks.next())
        found.append(at);
    return found;
}

bool isBlank(QStringView cluster)
{
    return std::all_of(cluster.begin(), cluster.end(), [](QChar c) { return c.isSpace(); });
}

QString elideEnd(const QString &text, const QFont &font, double width, const Style &style)
{
    const QList<qsizetype> ends = boundaries(text);
    // The most clusters that fit with an ellipsis; binary search on their number.
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (!overflows(text.left(ends[mid]) + QChar(0x2026), font, width, style))
            low = mid;
        else
            high = mid - 1;
    }
    while (low > 0 && isBlank(QStringView(text).sliced(ends[low - 1], ends[low] - ends[low - 1])))
        --low;
    return text.left(ends[low]) + QChar(0x2026);
}

QString elideMiddle(const QString &text, const QFont &font, double width, const Style &style)
{
    const QList<qsizetype> ends = boundaries(text);
    const qsizetype clusters = ends.size() - 1;
    // As many clusters from each end as fit around the ellipsis.
    const auto joined = [&](qsizetype keep) -> QString {
        return text.left(ends[keep]) + QChar(0x2026) + text.sliced(ends[clusters - keep]);
    };
    qsizetype low = 0;
    qsizetype high = clusters / 2;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (!overflows(joined(mid), font, width, style))
            low = mid;
        else
            high = mid - 1;
    }
    return joined(low);
}

// `wasCut`: the text is the start of a longer one, so it ends in an ellipsis even where it fits
// (at the end: its own end is not the text's, so a middle cut would show a false one).
Fitted fitUncached(const QString &text, bool wasCut, double width, const Style &style)
{
    QFont font = style.font;
    Measured measured = layOut(text, font, width, style);
    const double base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    for (double scale = 0.95; measured.overflows && scale >= style.minimumScale - 1e-9; scale -= 0.05) {
        font.setPixelSize(std::max(1, int(base * scale)));
        measured = layOut(text, font, width, style);
    }
    if (measured.overflows || wasCut) {
        const QString cut = style.middle && !wasCut ? elideMiddle(text, font, width, style)
                                                    : elideEnd(text, font, width, style);
        measured = layOut(cut, font, width, style);
    }
    return {measured.layout, measured.height};
}

// Repaints ask for the same fits over and over (hover, scrolling, animation frames); the
// labels of a few screens of tiles are kept laid out, so a label costs one draw. The cost
// is the text's length: a layout's size follows its glyphs.
QCache<QString, Fitted> &fitCache()
{
    static QCache<QString, Fitted> cache(60'000);
    return cache;
}

// The most code units a line is laid out with: a tile's line shows well under a hundred
// characters, even shrunk. A longer text is cut (on a cluster boundary) before layout, so a
// label of megabytes costs what a full one does; shaping one long cluster grows faster than
// its length, so the bound is kept tight.
constexpr qsizetype kUnitsPerLine = 512;

Fitted fit(const QString &rawText, double width, const Style &style)
{
    const qsizetype bound = std::max(1, style.maxLines) * kUnitsPerLine;
    const bool cut = rawText.size() > bound;
    const QString text = cut ? rawText.left(Graphemes::excerptLength(rawText, bound, bound)) : rawText;
    QCache<QString, Fitted> &cache = fitCache();
    const QString key = text + QChar(0x1f) + QString::number(width, 'f', 1) + QChar(0x1f) + style.font.key() +
                        QChar(0x1f) + QString::number(style.maxLines) + u'/' + QString::number(style.minimumScale) +
                        u'/' + QString::number(style.lineSpacing) + u'/' + QString::number(int(style.alignment)) +
                        (style.middle ? u'm' : u'e') + (cut ? u'c' : u'w');
    if (const Fitted *found = cache.object(key))
        return *found;
    const Fitted fitted = fitUncached(displayLines(text), cut, width, style);
    cache.insert(key, new Fitted(fitted), std::max<qsizetype>(16, text.size()));
    return fitted;
}

} // namespace

void releaseCache()
{
    fitCache().clear();
}

QString displayLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return text;
}

QString shownText(const QString &text, double width, const Style &style)
{
    return fit(text, width, style).layout->text();
}

double height(const QString &text, double width, const Style &style)
{
    return fit(text, width, style).height;
}

double draw(QPainter &painter, const QRectF &box, const QString &text, const Style &style)
{
    const Fitted fitted = fit(text, box.width(), style);
    double top = box.top();
    if (style.alignment & Qt::AlignVCenter)
        top += (box.height() - fitted.height) / 2;
    else if (style.alignment & Qt::AlignBottom)
        top += box.height() - fitted.height;
    painter.save();
    painter.setPen(style.color);
    painter.setClipRect(box.adjusted(-2, -2, 2, 2), Qt::IntersectClip);
    // Only the lines that fit were laid out; draw exactly those.
    QTextLayout &layout = *fitted.layout;
    const int shown = std::min(layout.lineCount(), style.maxLines);
    for (int i = 0; i < shown; ++i)
        layout.lineAt(i).draw(&painter, QPointF(box.left(), top));
    painter.restore();
    return fitted.height;
}

} // namespace ferrow::TextFit
