/*
 * Maps each ClipKind to its lower-case raw text and back; fromRawValue reuses rawValue rather than
 * a second table, so both directions always agree.
 */
#include "ClipKind.h"

namespace ferrow::ClipKinds {

QString rawValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Text:
        return QStringLiteral("text");
    case ClipKind::Link:
        return QStringLiteral("link");
    case ClipKind::Email:
        return QStringLiteral("email");
    case ClipKind::Color:
        return QStringLiteral("color");
    case ClipKind::Code:
        return QStringLiteral("code");
    case ClipKind::Number:
        return QStringLiteral("number");
    case ClipKind::Image:
        return QStringLiteral("image");
    case ClipKind::Files:
        return QStringLiteral("files");
    }
    // Reached only with a value outside the eight listed cases.
    Q_UNREACHABLE();
    return {};
}

std::optional<ClipKind> fromRawValue(QStringView raw)
{
    // Rebuilds each raw text per case; an empty or unknown text returns nullopt.
    for (const ClipKind kind : allCases) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace ferrow::ClipKinds
