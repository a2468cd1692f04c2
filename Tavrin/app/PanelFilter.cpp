/*
 * Lists the filter bar's chips in a fixed order and names each kind's symbol.
 */
#include "PanelFilter.h"

namespace ferrow {

const QList<PanelFilter> &PanelFilter::builtIn()
{
    // Email and Number get no chip of their own: the Text chip admits them. Built once, on first
    // call.
    static const QList<PanelFilter> filters = {
        all(),
        pinned(),
        kind(ClipKind::Link),
        kind(ClipKind::Text),
        kind(ClipKind::Code),
        kind(ClipKind::Color),
        kind(ClipKind::Image),
        kind(ClipKind::Files),
    };
    return filters;
}

QString PanelFilter::kindSymbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text: return QStringLiteral("text.alignleft");
    case ClipKind::Link: return QStringLiteral("link");
    case ClipKind::Email: return QStringLiteral("envelope");
    case ClipKind::Color: return QStringLiteral("paintpalette");
    case ClipKind::Code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case ClipKind::Number: return QStringLiteral("number");
    case ClipKind::Image: return QStringLiteral("photo");
    case ClipKind::Files: return QStringLiteral("doc.on.doc");
    }
    // Reached only for a value outside the enum; the caller gets an empty name.
    return {};
}

} // namespace ferrow
