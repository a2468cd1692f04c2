/*
 * Builds a link preview: a large label with the link's host (or the whole text when the URL has no
 * host), a monospaced text view of the full text under it, and a button that hands the URL to the
 * desktop's URL handler. The constructor creates and styles the three children. resizeEvent stacks
 * them from the top and gives the text view its measured height when that fits, otherwise the
 * space left above the button.
 */
#include "PreviewLinkView.h"

#include "PanelContext.h"
#include "PreviewLabel.h"
#include "PreviewTextView.h"
#include "SymbolIcon.h"
#include "TileContent.h"
#include "Typography.h"

#include "store/Graphemes.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

namespace ferrow {

namespace {

constexpr int kSpacing = 12;
constexpr int kAboveButton = 4;

} // namespace

PreviewLinkView::PreviewLinkView(PanelContext &context, const QUrl &url, const QString &text, QWidget *parent)
    : QWidget(parent)
{
    const Palette palette = context.palette();
    const QString host = url.host().isEmpty() ? text : displayHost(url);
    m_host = PreviewLabel::make(Graphemes::prefix(host, 300).toString(), Typography::font(24, QFont::DemiBold),
                                palette.textPrimary(), this);
    // The third argument is whether the view scrolls: a snapshot gets a fixed view, which then
    // indexes only the first part of a long text.
    m_text = new PreviewTextView(text,
                                 {Typography::font(13, QFont::Normal, Typography::Design::monospaced), 0,
                                  palette.textSecondary(), palette.accent()},
                                 !context.isSnapshot(), this);
    m_open = new QPushButton(QStringLiteral("Open in Browser"), this);
    m_open->setIcon(QIcon(QPixmap::fromImage(SymbolIcon::image(QStringLiteral("arrow.up.right.square"), 14,
                                                                SymbolIcon::Weight::regular, palette.textPrimary(),
                                                                2))));
    // The button's height never drops below 32, even when its size hint is smaller.
    m_open->setMinimumHeight(32);
    QPalette buttonColours = m_open->palette();
    buttonColours.setColor(QPalette::Button, palette.pick(QColor(44, 48, 58), QColor(246, 247, 249)));
    buttonColours.setColor(QPalette::ButtonText, palette.textPrimary());
    m_open->setPalette(buttonColours);
    // With no focus policy, clicking the button leaves keyboard focus where it was.
    m_open->setFocusPolicy(Qt::NoFocus);
    // Only http and https links come out of the classifier; the result is ignored.
    connect(m_open, &QPushButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
}

void PreviewLinkView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Host, text and button from the top; the text takes its own height when the rest fits.
    const int hostHeight = m_host->heightForWidth(width()) > 0 ? m_host->heightForWidth(width())
                                                                : m_host->sizeHint().height();
    // The host's height comes from heightForWidth when the label reports a positive one (wrapped
    // text), otherwise from its size hint.
    m_host->setGeometry(0, 0, width(), hostHeight);
    const QSize button = m_open->sizeHint().expandedTo(QSize(0, m_open->minimumHeight()));
    const int textTop = hostHeight + kSpacing;
    // For example, height 400 and host 30 give textTop 42; with a 32-pixel button the room is 400
    // - 42 - 12 - 4 - 32 = 310, and never below 0.
    const int room = std::max(0, height() - textTop - kSpacing - kAboveButton - button.height());
    const int wanted = m_text->contentHeight(width());
    // contentHeight is -1 when the text cannot be measured yet, and then the text takes all the
    // room. Otherwise it takes its measured height up to the room: with 120 wanted, the button
    // moves up to 42 + 120 + 16 = 178.
    const int textHeight = wanted < 0 ? room : std::min(wanted, room);
    m_text->setGeometry(0, textTop, width(), textHeight);
    m_open->setGeometry(0, textTop + textHeight + kSpacing + kAboveButton, button.width(), button.height());
}

} // namespace ferrow
