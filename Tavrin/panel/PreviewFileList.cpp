/*
 * Draws a file list without child widgets. The scroll bar range comes from the row count and the
 * viewport height. Each paint works out which rows fall in the exposed rect at the current scroll
 * offset, draws only those, and counts them for paintedRows. Scrolling only repaints, because rows
 * are placed from the bar's value at paint time.
 */
#include "PreviewFileList.h"

#include "PanelContext.h"
#include "SymbolIcon.h"
#include "Typography.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace ferrow {

namespace {

constexpr int kIconSize = 30;
constexpr double kTextLeft = kIconSize + 10;

} // namespace

PreviewFileList::PreviewFileList(PanelContext &context, QStringList paths, bool scrolls, QWidget *parent)
    : QAbstractScrollArea(parent), m_context(context), m_paths(std::move(paths))
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
}

void PreviewFileList::updateScrollBar()
{
    // Content height is every row's pitch minus the gap after the last row. For example, 3 paths
    // give 3*42 - 12 = 114; an empty list clamps to 0.
    const qsizetype content = std::max<qsizetype>(0, m_paths.size() * kRowPitch - (kRowPitch - kIconSize));
    QScrollBar *bar = verticalScrollBar();
    // The range is the overflow beyond the viewport, clamped to 0 and to int. For example, 114 of
    // content in a 100-tall viewport scrolls 14.
    bar->setRange(0, int(std::clamp<qsizetype>(content - viewport()->height(), 0, INT_MAX)));
    bar->setPageStep(viewport()->height());
    // A wheel or arrow step moves one row pitch.
    bar->setSingleStep(kRowPitch);
}

void PreviewFileList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

void PreviewFileList::scrollContentsBy(int, int)
{
    // No pixels are moved here; the next paint places the rows from the new bar value.
    viewport()->update();
}

void PreviewFileList::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int scrolled = verticalScrollBar()->value();
    // Moves the exposed rect into content coordinates so rows follow from dividing by the pitch.
    // For example, with 50 scrolled and an exposed rect from 0 to 99, the area runs 50 to 149, so
    // rows 1 to 3 are drawn.
    const QRect area = event->rect().translated(0, scrolled);
    const qsizetype first = std::max(0, area.top() / kRowPitch);
    // Clamped to the last path. An empty list gives last = -1, so no row is painted.
    const qsizetype last = std::min<qsizetype>(m_paths.size() - 1, area.bottom() / kRowPitch);
    m_paintedRows = 0;
    for (qsizetype row = first; row <= last; ++row, ++m_paintedRows)
        paintRow(painter, row, double(row * kRowPitch - scrolled));
}

void PreviewFileList::paintRow(QPainter &painter, qsizetype row, double top)
{
    const Palette palette = m_context.palette();
    const QFont nameFont = Typography::font(13, QFont::Medium);
    const QFont pathFont = Typography::font(11.5);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF pathMetrics(pathFont);
    const double textWidth = viewport()->width() - kTextLeft;
    const QString &path = m_paths[row];
    QString trimmed = path;
    // Drops trailing slashes but keeps a lone "/". For example, "/a/b/" gives the name "b" and the
    // parent "/a/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QString name = trimmed.section(u'/', -1);
    const QString parent = trimmed.left(trimmed.size() - name.size());
    SymbolIcon::paint(painter, QRectF(0, top, kIconSize, kIconSize), m_context.icons().fileIcon(path), 24,
                      SymbolIcon::Weight::regular, palette.textSecondary());
    painter.setFont(nameFont);
    painter.setPen(palette.textPrimary());
    painter.drawText(QRectF(kTextLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
    painter.setFont(pathFont);
    painter.setPen(palette.textTertiary());
    // The folder line sits one point below the name line. It is elided in the middle so both ends
    // of the path stay visible, while the name is elided at the right.
    painter.drawText(QRectF(kTextLeft, top + 1 + nameMetrics.height(), textWidth, pathMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, pathMetrics.elidedText(parent, Qt::ElideMiddle, textWidth));
}

} // namespace ferrow
