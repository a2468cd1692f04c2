#include "PanelFilter.h"

namespace ferrow {

const QList<PanelFilter> &PanelFilter::builtIn()
{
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

} // namespace ferrow
