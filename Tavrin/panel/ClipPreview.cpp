/*
 * Builds and paints the preview card for one clip: the header and footer bands are painted
 * directly, while a layout between them holds the kind-specific content widget. setItem replaces
 * the content at once. When the model holds only an excerpt, it then starts a worker that reads
 * the whole clip. Otherwise it works out the footer's detail text, inline or on a worker. Each
 * worker's QFutureWatcher is a child of the card. Only the watcher still recorded in m_detailJob
 * or m_wholeJob may apply its result, so a later setItem or clear leaves earlier jobs with nowhere
 * to deliver. An appearance change rebuilds the card from the stored clip and kind.
 */
#include "ClipPreview.h"

#include "KindBadge.h"
#include "PanelContext.h"
#include "PanelWidgetStyle.h"
#include "PreviewCloseButton.h"
#include "PreviewContent.h"
#include "PreviewDetail.h"
#include "Typography.h"

#include "app/ByteCountFormat.h"
#include "app/PanelModel.h"

#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace ferrow {

namespace {

constexpr double kHeaderHeight = 48;
constexpr double kFooterHeight = 36;
constexpr double kContentPadding = 18;
// Texts longer than this are counted on a worker.
constexpr qsizetype kCountInline = 200'000;

} // namespace

ClipPreview::ClipPreview(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setAccessibleName(QStringLiteral("Preview"));
    auto *layout = new QVBoxLayout(this);
    // The margins reserve the painted bands plus their 1-pixel dividers (48 + 1 at the top, 36 + 1
    // at the bottom), so the content never lies over the header or footer.
    layout->setContentsMargins(0, int(kHeaderHeight) + 1, 0, int(kFooterHeight) + 1);
    layout->setSpacing(0);
    auto *holder = new QWidget(this);
    m_contentLayout = new QVBoxLayout(holder);
    m_contentLayout->setContentsMargins(int(kContentPadding), int(kContentPadding), int(kContentPadding),
                                        int(kContentPadding));
    layout->addWidget(holder, 1);
    m_close = new PreviewCloseButton(context, this);
    PanelModel &model = context.model();
    connect(m_close, &QAbstractButton::clicked, this, [&model] { model.setPreviewing(false); });
    // Re-running setItem makes a new content widget under the new palette and restarts the detail
    // or whole-text job.
    connect(&context, &PanelContext::appearanceChanged, this, [this] {
        if (m_item)
            setItem(*m_item, m_kind);
    });
}

void ClipPreview::setItem(const ClipboardItem &item, ClipKind kind)
{
    m_item = item;
    m_kind = kind;
    // The content is shown before any job starts, so an excerpt appears immediately and is swapped
    // for the whole text later.
    showContent(item);
    // Deleting the watcher drops any pending whole-text result of the previous clip.
    delete m_wholeJob;
    m_wholeJob = nullptr;
    if (m_context.model().holdsExcerpt(item))
        startWholeRead(item);
    else
        startDetail(item);
    update();
}

void ClipPreview::showContent(const ClipboardItem &item)
{
    // The old content widget is destroyed first, so the content layout only ever holds one widget
    // at stretch 1.
    delete m_content;
    m_content = PreviewContent::make(m_context, item, m_kind, this);
    PanelWidgetStyle::styleScrollBars(m_content, m_context.palette());
    m_contentLayout->addWidget(m_content, 1);
}

void ClipPreview::clear()
{
    // Both watchers go, so no late result can refill the card; with m_item empty, paintEvent skips
    // header and footer and appearance changes do nothing.
    delete m_wholeJob;
    m_wholeJob = nullptr;
    delete m_detailJob;
    m_detailJob = nullptr;
    delete m_content;
    m_content = nullptr;
    m_item.reset();
    m_detail.clear();
}

void ClipPreview::startDetail(const ClipboardItem &item)
{
    // A job still counting another clip is left to finish; its result goes nowhere.
    delete m_detailJob;
    m_detailJob = nullptr;
    // Counting happens inline for a clip without text, for a text of at most 200,000 UTF-16 units,
    // or off-screen. A text of 200,001 units goes to a worker unless the context is a snapshot.
    if (!item.text || item.text->size() <= kCountInline || m_context.isSnapshot()) {
        m_detail = PreviewDetail::detail(item);
        return;
    }
    // A long text is counted on a worker; the footer shows the size until then.
    m_detail = ByteCountFormat::fileStyle(item.byteSize);
    // The worker holds copies only and hands its result to the future; the watcher, a child
    // of the card, takes it on the main thread, and going with the card it takes nothing.
    auto *job = new QFutureWatcher<QString>(this);
    m_detailJob = job;
    // The check ties the result to the watcher that is current now; any other job's result is
    // ignored.
    connect(job, &QFutureWatcher<QString>::finished, this, [this, job] {
        if (job != m_detailJob)
            return;
        m_detail = job->result();
        update();
    });
    // The item and gate are captured by value, so a later setWorkerGate call leaves a running job
    // unchanged.
    job->setFuture(QtConcurrent::run([item, gate = m_workerGate] {
        QString detail = PreviewDetail::detail(item);
        if (gate)
            gate();
        return detail;
    }));
}

void ClipPreview::startWholeRead(const ClipboardItem &excerpt)
{
    // The list holds only the start of a long text: the card shows that start at once and
    // the whole text, counted, once a worker has read it.
    delete m_detailJob;
    m_detailJob = nullptr;
    // Until the worker finishes, the footer shows the excerpt's byte size.
    m_detail = ByteCountFormat::fileStyle(excerpt.byteSize);
    auto *job = new QFutureWatcher<Whole>(this);
    m_wholeJob = job;
    connect(job, &QFutureWatcher<Whole>::finished, this, [this, job] {
        if (job != m_wholeJob)
            return;
        const Whole whole = job->result();
        // The result is dropped if the reader produced nothing, or if the card was cleared or now
        // shows a clip with another id.
        if (!whole.item || !m_item || m_item->id != whole.item->id)
            return;
        // The whole item replaces the excerpt, so a later appearance rebuild uses the full text
        // instead of reading again.
        m_item = whole.item;
        m_detail = whole.detail;
        showContent(*whole.item);
        update();
    });
    // The reader is obtained from the model on the main thread; only calling it and computing the
    // detail happen on the worker.
    job->setFuture(QtConcurrent::run([read = m_context.model().wholeItemReader(excerpt.id), gate = m_workerGate] {
        Whole whole{read(), {}};
        if (whole.item)
            whole.detail = PreviewDetail::detail(*whole.item);
        if (gate)
            gate();
        return whole;
    }));
}

void ClipPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The close button sits 16 px from the right edge, centred in the 48-px header; a 24-px-high
    // button lands at y = 12.
    m_close->move(width() - 16 - m_close->width(), int((kHeaderHeight - m_close->height()) / 2));
}

void ClipPreview::mousePressEvent(QMouseEvent *event)
{
    // Presses on the card stay on the card: the dimmed layer behind it closes the preview.
    event->accept();
}

void ClipPreview::paintEvent(QPaintEvent *)
{
    const Palette palette = m_context.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.pick(QColor(27, 30, 37), Qt::white));
    // The fill uses the full widget rectangle with 16-px corners.
    painter.drawRoundedRect(card, 16, 16);
    painter.setBrush(palette.ink(0.08, 0.08));
    // Dividers sit at y = 48 and at height − 37, matching the layout margins.
    painter.drawRect(QRectF(0, kHeaderHeight, width(), 1));
    painter.drawRect(QRectF(0, height() - kFooterHeight - 1, width(), 1));
    painter.setPen(QPen(palette.ink(0.06, 0.07), 1));
    painter.setBrush(Qt::NoBrush);
    // The border is inset by half a pixel so its 1-px stroke falls on whole pixels, with the
    // radius reduced by the same amount.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    if (m_item) {
        paintHeader(painter);
        paintFooter(painter);
    }
}

void ClipPreview::paintHeader(QPainter &painter)
{
    const Palette palette = m_context.palette();
    // The header row is inset 16 px at the sides and 12 px at the top and bottom, leaving 24 px of
    // height.
    const QRectF row(16, 12, width() - 32, kHeaderHeight - 24);
    double x = row.left();
    // Without an icon, the kind badge starts at the row's left edge; with one, x moves past the
    // 18-px icon and an 8-px gap.
    if (const std::optional<QImage> icon = m_context.icons().appIcon(m_item->sourceAppBundleID)) {
        painter.drawImage(QRectF(x, row.center().y() - 9, 18, 18), *icon);
        x += 18 + 8;
    }
    // x advances by the value the badge paint returns, plus an 8-px gap.
    x += KindBadge::paint(painter, QRectF(x, row.top(), row.width(), row.height()), m_kind, palette) + 8;
    const QFont font = Typography::font(12);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QString date = PreviewDetail::dateText(m_item->createdAt.toDateTime());
    const double dateWidth = metrics.horizontalAdvance(date);
    // The date is right-aligned but stops 24 + 8 px short of the row's end, leaving room for the
    // close button.
    const double dateLeft = row.right() - 24 - 8 - dateWidth;
    painter.setPen(palette.textTertiary());
    painter.drawText(QRectF(dateLeft, row.top(), dateWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, date);
    if (m_item->sourceAppName) {
        painter.setPen(palette.textSecondary());
        // The app name gets whatever remains up to 8 px before the date and is elided to fit;
        // clamping at zero covers a badge that already reaches the date.
        const double available = std::max(0.0, dateLeft - 8 - x);
        painter.drawText(QRectF(x, row.top(), available, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(*m_item->sourceAppName, Qt::ElideRight, available));
    }
}

void ClipPreview::paintFooter(QPainter &painter)
{
    const Palette palette = m_context.palette();
    const double centre = height() - kFooterHeight / 2;
    double x = 16;
    // The hints are laid left to right, each advancing x by its painted width plus a 14-px gap.
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("↩"), QStringLiteral("Paste"), palette) + 14;
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("⇧↩"), QStringLiteral("Paste as plain text"),
                        palette) +
         14;
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("space"), QStringLiteral("Close"), palette) + 14;
    painter.setFont(Typography::font(11.5));
    painter.setPen(palette.textTertiary());
    // The detail text is right-aligned in the space after the last hint, up to 16 px from the
    // right edge.
    painter.drawText(QRectF(x, height() - kFooterHeight, width() - 16 - x, kFooterHeight),
                     Qt::AlignRight | Qt::AlignVCenter, m_detail);
}

} // namespace ferrow
