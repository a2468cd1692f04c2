/*
 * Draws the header's sync capsule and maps the account's state to a label and dot colour. status()
 * is a pure function that decides first on the account stage, then on the sync kind.
 * currentStatus() feeds it the account's live values and a Palette built from the referenced dark
 * flag, so every paint and size hint computes it again. The account's three signals all lead to
 * refresh, which updates the accessible name, the geometry and the drawing.
 */
#include "SyncBadge.h"

#include "Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ferrow {

SyncBadge::Status SyncBadge::status(Account::Stage stage, SyncState::Kind syncState,
                                    bool isLive, const Palette &palette)
{
    using Stage = Account::Stage;
    using State = SyncState::Kind;
    const Status localOnly{QStringLiteral("Local only"), palette.textTertiary()};
    // Stage decides first: signed out and locked return before the sync state is read, and only
    // ready reaches the second switch. An idle state shows green "Live" when live, otherwise
    // "Synced" in the accent colour.
    switch (stage) {
    case Stage::signedOut: return localOnly;
    case Stage::needsPassphrase: return {QStringLiteral("Locked"), StatusColors::amber()};
    case Stage::ready: break;
    }
    switch (syncState) {
    case State::idle:
        return isLive ? Status{QStringLiteral("Live"), StatusColors::green()}
                      : Status{QStringLiteral("Synced"), palette.accent()};
    case State::syncing: return {QStringLiteral("Syncing"), StatusColors::amber()};
    case State::signedOut: return localOnly;
    case State::failed: return {QStringLiteral("Sync error"), StatusColors::red()};
    }
    return localOnly;
}

// The dark flag is held by reference, so the referenced bool must outlive the badge. A change to
// it is shown at the next paint, because no signal for it is connected here.
SyncBadge::SyncBadge(Account &account, const bool &isDark, QWidget *parent)
    : QWidget(parent), m_account(account), m_isDark(isDark)
{
    connect(&account, &Account::stageChanged, this, &SyncBadge::refresh);
    connect(&account, &Account::syncStateChanged, this, &SyncBadge::refresh);
    connect(&account, &Account::isLiveChanged, this, &SyncBadge::refresh);
    refresh();
}

SyncBadge::Status SyncBadge::currentStatus() const
{
    return status(m_account.stage(), m_account.syncState().kind(), m_account.isLive(), Palette{m_isDark});
}

void SyncBadge::refresh()
{
    setAccessibleName(QStringLiteral("Sync: ") + currentStatus().label);
    // The label's width changes, for example from "Live" to "Sync error", so the layout must ask
    // for a new size hint.
    updateGeometry();
    update();
}

QSize SyncBadge::sizeHint() const
{
    const QFontMetricsF metrics(Typography::font(11.5, QFont::Medium));
    // Width is 10 px padding, a 7 px dot, a 6 px gap, the label's advance and 10 px padding,
    // rounded up. Height is the capsule's fixed 26.
    return QSize(qCeil(10 + 7 + 6 + metrics.horizontalAdvance(currentStatus().label) + 10), 26);
}

void SyncBadge::paintEvent(QPaintEvent *)
{
    const Palette palette{m_isDark};
    const Status shown = currentStatus();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 26 px capsule is centred vertically, and a radius of 13 makes its ends semicircles. The
    // dot and text offsets match sizeHint's sum, so the label starts 23 px in.
    const QRectF capsule(0, (height() - 26) / 2.0, width(), 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.ink(0.06, 0.05));
    painter.drawRoundedRect(capsule, 13, 13);
    painter.setBrush(shown.dot);
    painter.drawEllipse(QRectF(capsule.left() + 10, capsule.center().y() - 3.5, 7, 7));
    painter.setPen(palette.textSecondary());
    painter.setFont(Typography::font(11.5, QFont::Medium));
    painter.drawText(capsule.adjusted(10 + 7 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown.label);
}

} // namespace ferrow
