#include "ClipPreview.h"

#include "KindBadge.h"
#include "PanelContext.h"
#include "PreviewDetail.h"
#include "SymbolIcon.h"
#include "TileContent.h"
#include "TextFit.h"
#include "Typography.h"

#include "app/AppEnvironment.h"
#include "store/ClipClassifier.h"
#include "store/Graphemes.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QtConcurrent/QtConcurrentRun>

namespace ferrow {

namespace {

constexpr double kHeaderHeight = 48;
constexpr double kFooterHeight = 36;
constexpr double kContentPadding = 18;
// Texts longer than this are counted on a worker.
constexpr qsizetype kCountInline = 200'000;
// Texts up to this length get the preview's line spacing.
constexpr qsizetype kSpacedTextLimit = 100'000;

QLabel *valueLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // clip text never becomes markup
    label->setText(text);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
}

// Read-only plain text that the user can select; scrolls live, clipped off-screen.
QPlainTextEdit *textView(const QString &text, const QFont &font, double lineSpacing, const Palette &palette,
                         bool snapshot, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(font);
    view->setFocusPolicy(Qt::ClickFocus);
    QPalette colours = view->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.textPrimary());
    colours.setColor(QPalette::Highlight, palette.accent());
    view->setPalette(colours);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->document()->setDocumentMargin(0);
    view->setPlainText(text);
    if (lineSpacing > 0 && text.size() <= kSpacedTextLimit) {
        // Extra space between lines; a very long text keeps the plain layout, as setting a
        // format on every block would cost a pass over all of it.
        QTextCursor cursor(view->document());
        cursor.select(QTextCursor::Document);
        QTextBlockFormat spaced;
        spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        cursor.mergeBlockFormat(spaced);
    }
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(snapshot ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    return view;
}

// A rounded panel behind its child, as code sits on.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, double radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

// One line of large text that shrinks to fit (down to a factor) before it is cut; selectable.
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString &text, QFont font, double minimumScale, QWidget *parent)
        : QLabel(parent), m_full(text), m_font(std::move(font)), m_minimumScale(minimumScale)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        makeSelectable(this);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        QFont font = m_font;
        const double base = m_font.pixelSize();
        for (double scale = 1; scale >= m_minimumScale - 1e-9; scale -= 0.05) {
            font.setPixelSize(std::max(1, int(base * scale)));
            if (QFontMetricsF(font).horizontalAdvance(m_full) <= width())
                break;
        }
        setFont(font);
        setText(QFontMetricsF(font).elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
    QFont m_font;
    double m_minimumScale;
};

class ColorSwatch : public QWidget {
public:
    ColorSwatch(const ClipColor &color, const Palette &palette, QWidget *parent)
        : QWidget(parent), m_color(color), m_palette(palette)
    {
        setFixedWidth(240);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_palette.ink(0.06, 0.07), 1));
        painter.setBrush(QColor::fromRgbF(float(m_color.red), float(m_color.green), float(m_color.blue),
                                          float(m_color.alpha)));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
    }

private:
    ClipColor m_color;
    Palette m_palette;
};

// The whole image fitted into the area, decoded once per card.
class ImageView : public QWidget {
public:
    ImageView(PanelContext &context, std::optional<QString> blob, QWidget *parent)
        : QWidget(parent), m_context(context), m_blob(std::move(blob))
    {
        if (!m_blob)
            setFailed(true);
        connect(&context.thumbnails(), &ThumbnailCache::fittedReady, this,
                [this](const QString &name, const QImage &image, bool ok) {
                    if (!m_blob || name != *m_blob || !m_loading)
                        return;
                    m_loading = false;
                    m_image = image;
                    setFailed(!ok);
                    update();
                });
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (!m_blob || m_requested || size().isEmpty())
            return;
        // The card keeps its size while it is open: one decode, sized for the screen.
        m_requested = true;
        // Off-screen renders are made at twice the size; the screen says its own scale.
        const qreal dpr = m_context.isSnapshot() ? 2 : devicePixelRatioF();
        m_decodedScale = dpr;
        const QSize box = (QSizeF(size()) * dpr).toSize();
        if (m_context.isSnapshot()) {
            const std::optional<QImage> image = ThumbnailCache::decodeFitted(*m_blob, m_context.env().blobs(), box);
            setFailed(!image);
            m_image = image.value_or(QImage());
        } else {
            m_loading = true;
            m_context.thumbnails().loadFitted(*m_blob, m_context.env().blobs(), box);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_failed) {
            painter.setPen(m_context.palette().textTertiary());
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Image unavailable"));
            return;
        }
        if (m_image.isNull())
            return; // still decoding
        // Decoded for this box at this scale: drawn at its own size, without scaling,
        // unless the box has shrunk since.
        QSizeF shown = QSizeF(m_image.size()) / m_decodedScale;
        if (shown.width() > width() + 0.5 || shown.height() > height() + 0.5)
            shown = shown.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF frame(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        QPainterPath clip;
        clip.addRoundedRect(frame, 10, 10);
        painter.setClipPath(clip);
        painter.drawImage(frame, m_image);
    }

private:
    void setFailed(bool failed)
    {
        m_failed = failed;
        setAccessibleName(failed ? QStringLiteral("Image unavailable") : QStringLiteral("Image"));
    }

    PanelContext &m_context;
    std::optional<QString> m_blob;
    QImage m_image;
    qreal m_decodedScale = 1;
    bool m_requested = false;
    bool m_loading = false;
    bool m_failed = false;
};

// One row per path: type icon, name, and the folder cut in the middle.
class FileRows : public QWidget {
public:
    FileRows(PanelContext &context, QStringList paths, QWidget *parent)
        : QWidget(parent), m_context(context), m_paths(std::move(paths))
    {
        setMinimumHeight(int(m_paths.size() * 42));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const Palette palette = m_context.palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont nameFont = Typography::font(13, QFont::Medium);
        const QFont pathFont = Typography::font(11.5);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF pathMetrics(pathFont);
        const double textLeft = 30 + 10;
        const double textWidth = width() - textLeft;
        for (qsizetype i = 0; i < m_paths.size(); ++i) {
            const double top = i * 42.0;
            if (top > event->rect().bottom() || top + 30 < event->rect().top())
                continue;
            const QString &path = m_paths[i];
            QString trimmed = path;
            while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
                trimmed.chop(1);
            const QString name = trimmed.section(u'/', -1);
            const QString parent = trimmed.left(trimmed.size() - name.size());
            SymbolIcon::paint(painter, QRectF(0, top, 30, 30), m_context.icons().fileIcon(path), 24,
                              SymbolIcon::Weight::regular, palette.textSecondary());
            painter.setFont(nameFont);
            painter.setPen(palette.textPrimary());
            painter.drawText(QRectF(textLeft, top, textWidth, nameMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(name, Qt::ElideRight, textWidth));
            painter.setFont(pathFont);
            painter.setPen(palette.textTertiary());
            painter.drawText(QRectF(textLeft, top + 1 + nameMetrics.height(), textWidth, pathMetrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             pathMetrics.elidedText(parent, Qt::ElideMiddle, textWidth));
        }
    }

private:
    PanelContext &m_context;
    QStringList m_paths;
};

// The card's close button: a cross on a faint circle.
class CardCloseButton : public QAbstractButton {
public:
    CardCloseButton(PanelContext &context, QWidget *parent) : QAbstractButton(parent), m_context(context)
    {
        setFixedSize(24, 24);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(QStringLiteral("Close preview"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette palette = m_context.palette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.ink(0.06, 0.05));
        painter.drawEllipse(QRectF(rect()));
        SymbolIcon::paint(painter, QRectF(rect()), QStringLiteral("xmark"), 11, SymbolIcon::Weight::bold,
                          palette.textSecondary());
    }

private:
    PanelContext &m_context;
};

QWidget *scrolling(QWidget *inner, bool snapshot, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(snapshot ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turns it on
    return area;
}

} // namespace

ClipPreview::ClipPreview(PanelContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setAccessibleName(QStringLiteral("Preview"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, int(kHeaderHeight) + 1, 0, int(kFooterHeight) + 1);
    layout->setSpacing(0);
    auto *holder = new QWidget(this);
    m_contentLayout = new QVBoxLayout(holder);
    m_contentLayout->setContentsMargins(int(kContentPadding), int(kContentPadding), int(kContentPadding),
                                        int(kContentPadding));
    layout->addWidget(holder, 1);
    m_close = new CardCloseButton(context, this);
    AppEnvironment &env = context.env();
    connect(m_close, &QAbstractButton::clicked, this, [&env] { env.setPreviewing(false); });
    connect(&context, &PanelContext::appearanceChanged, this, [this] {
        if (m_item)
            setItem(*m_item, m_kind);
    });
}

void ClipPreview::setItem(const ClipboardItem &item, ClipKind kind)
{
    m_item = item;
    m_kind = kind;
    delete m_content;
    m_content = makeContent(item, kind);
    m_contentLayout->addWidget(m_content, 1);
    startDetail(item);
    update();
}

void ClipPreview::clear()
{
    ++m_detailGeneration;
    delete m_content;
    m_content = nullptr;
    m_item.reset();
    m_detail.clear();
}

void ClipPreview::startDetail(const ClipboardItem &item)
{
    const quint64 generation = ++m_detailGeneration;
    if (!item.text || item.text->size() <= kCountInline || m_context.isSnapshot()) {
        m_detail = PreviewDetail::detail(item);
        return;
    }
    // A long text is counted on a worker; the footer shows the size until then.
    m_detail = PreviewDetail::detail(ClipboardItem{item.id, item.sequence, ContentType::Image, std::nullopt,
                                                   std::nullopt, std::nullopt, {}, item.byteSize, false,
                                                   std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt,
                                                   false});
    QPointer<ClipPreview> self(this);
    (void)QtConcurrent::run([self, generation, item] {
        QString detail = PreviewDetail::detail(item);
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, detail] {
                if (self && self->m_detailGeneration == generation) {
                    self->m_detail = detail;
                    self->update();
                }
            },
            Qt::QueuedConnection);
    });
}

QWidget *ClipPreview::makeContent(const ClipboardItem &item, ClipKind kind)
{
    const Palette palette = m_context.palette();
    const bool snapshot = m_context.isSnapshot();
    const QString text = item.text.value_or(QString());
    switch (kind) {
    case ClipKind::Text:
    case ClipKind::Email:
        return textView(text, Typography::font(15), 3, palette, snapshot, this);
    case ClipKind::Number: {
        auto *holder = new QWidget(this);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new FittedLabel(Graphemes::prefix(QStringView(text).trimmed(), 500).toString(),
                                      Typography::font(56, QFont::DemiBold, Typography::Design::rounded), 0.4, holder);
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, palette.textPrimary());
        label->setPalette(colours);
        layout->addWidget(label);
        layout->addStretch(1);
        return holder;
    }
    case ClipKind::Code: {
        auto *panel = new RoundedPanel(palette.pick(QColor::fromRgbF(0, 0, 0, 0.3f), QColor(241, 243, 248)), 10, this);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->addWidget(textView(text, Typography::font(13, QFont::Normal, Typography::Design::monospaced), 0,
                                   palette, snapshot, panel));
        return panel;
    }
    case ClipKind::Link: {
        auto *holder = new QWidget(this);
        const std::optional<QUrl> url = ClipClassifier::url(text);
        if (!url)
            return holder;
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        const QString host = url->host().isEmpty() ? text : displayHost(*url);
        QLabel *hostLabel = valueLabel(Graphemes::prefix(host, 300).toString(),
                                       Typography::font(24, QFont::DemiBold), palette.textPrimary(), holder);
        layout->addWidget(hostLabel);
        QLabel *full = valueLabel(Graphemes::prefix(text, 4000).toString(),
                                  Typography::font(13, QFont::Normal, Typography::Design::monospaced),
                                  palette.textSecondary(), holder);
        full->setWordWrap(true);
        makeSelectable(full);
        layout->addWidget(full);
        layout->addSpacing(4);
        auto *open = new QPushButton(QStringLiteral("Open in Browser"), holder);
        open->setIcon(QIcon(QPixmap::fromImage(SymbolIcon::image(QStringLiteral("arrow.up.right.square"), 14,
                                                                 SymbolIcon::Weight::regular,
                                                                 palette.textPrimary(), 2))));
        open->setMinimumHeight(32);
        QPalette buttonColours = open->palette();
        buttonColours.setColor(QPalette::Button, palette.pick(QColor(44, 48, 58), QColor(246, 247, 249)));
        buttonColours.setColor(QPalette::ButtonText, palette.textPrimary());
        open->setPalette(buttonColours);
        open->setFocusPolicy(Qt::NoFocus);
        const QUrl target = *url;
        // Only http and https links come out of the classifier; the result is ignored.
        connect(open, &QPushButton::clicked, holder, [target] { QDesktopServices::openUrl(target); });
        layout->addWidget(open, 0, Qt::AlignLeft);
        layout->addStretch(1);
        return holder;
    }
    case ClipKind::Color: {
        auto *holder = new QWidget(this);
        const std::optional<ClipColor> color = ClipClassifier::color(text);
        if (!color)
            return holder;
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(22);
        layout->addWidget(new ColorSwatch(*color, palette, holder));
        auto *rows = new QVBoxLayout;
        rows->setSpacing(12);
        for (const auto &[label, value] : PreviewDetail::colorRows(*color, text)) {
            auto *row = new QVBoxLayout;
            row->setSpacing(2);
            row->addWidget(valueLabel(label, Typography::font(10, QFont::DemiBold), palette.textTertiary(), holder));
            QLabel *shown = valueLabel(Graphemes::prefix(value, 200).toString(),
                                       Typography::font(14, QFont::Normal, Typography::Design::monospaced),
                                       palette.textPrimary(), holder);
            makeSelectable(shown);
            row->addWidget(shown);
            rows->addLayout(row);
        }
        rows->addStretch(1);
        layout->addLayout(rows);
        layout->addStretch(1);
        return holder;
    }
    case ClipKind::Image: return new ImageView(m_context, item.blobPath, this);
    case ClipKind::Files:
        return scrolling(new FileRows(m_context, item.filePaths.value_or(QStringList()), this), snapshot, this);
    }
    return new QWidget(this);
}

void ClipPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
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
    painter.drawRoundedRect(card, 16, 16);
    painter.setBrush(palette.ink(0.08, 0.08));
    painter.drawRect(QRectF(0, kHeaderHeight, width(), 1));
    painter.drawRect(QRectF(0, height() - kFooterHeight - 1, width(), 1));
    painter.setPen(QPen(palette.ink(0.06, 0.07), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    if (m_item) {
        paintHeader(painter);
        paintFooter(painter);
    }
}

void ClipPreview::paintHeader(QPainter &painter)
{
    const Palette palette = m_context.palette();
    const QRectF row(16, 12, width() - 32, kHeaderHeight - 24);
    double x = row.left();
    if (const std::optional<QImage> icon = m_context.icons().appIcon(m_item->sourceAppBundleID)) {
        painter.drawImage(QRectF(x, row.center().y() - 9, 18, 18), *icon);
        x += 18 + 8;
    }
    x += KindBadge::paint(painter, QRectF(x, row.top(), row.width(), row.height()), m_kind, palette) + 8;
    const QFont font = Typography::font(12);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QString date = PreviewDetail::dateText(m_item->createdAt.toDateTime());
    const double dateWidth = metrics.horizontalAdvance(date);
    const double dateLeft = row.right() - 24 - 8 - dateWidth;
    painter.setPen(palette.textTertiary());
    painter.drawText(QRectF(dateLeft, row.top(), dateWidth + 1, row.height()), Qt::AlignLeft | Qt::AlignVCenter, date);
    if (m_item->sourceAppName) {
        painter.setPen(palette.textSecondary());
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
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("↩"), QStringLiteral("Paste"), palette) + 14;
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("⇧↩"), QStringLiteral("Paste as plain text"),
                        palette) +
         14;
    x += KeyHint::paint(painter, QPointF(x, centre), QStringLiteral("space"), QStringLiteral("Close"), palette) + 14;
    painter.setFont(Typography::font(11.5));
    painter.setPen(palette.textTertiary());
    painter.drawText(QRectF(x, height() - kFooterHeight, width() - 16 - x, kFooterHeight),
                     Qt::AlignRight | Qt::AlignVCenter, m_detail);
}

} // namespace ferrow
