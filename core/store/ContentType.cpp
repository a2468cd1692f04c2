/*
 * Maps each ContentType to the raw text the database stores and to a symbol name, and maps raw
 * text back by trying every case in allCases against rawValue, so the two directions cannot drift
 * apart.
 */
#include "ContentType.h"

namespace ferrow::ContentTypes {

QString rawValue(ContentType type)
{
    switch (type) {
    case ContentType::Text:
        return QStringLiteral("text");
    case ContentType::RichText:
        return QStringLiteral("richText");
    case ContentType::Image:
        return QStringLiteral("image");
    case ContentType::FileList:
        return QStringLiteral("fileList");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<ContentType> fromRawValue(QStringView raw)
{
    // A linear search over the four cases; since the comparison is exact, "Text" or "TEXT" matches
    // nothing and gives std::nullopt.
    for (const ContentType type : allCases) {
        if (raw == rawValue(type))
            return type;
    }
    return std::nullopt;
}

QString symbolName(ContentType type)
{
    switch (type) {
    case ContentType::Text:
        return QStringLiteral("text.alignleft");
    case ContentType::RichText:
        return QStringLiteral("textformat");
    case ContentType::Image:
        return QStringLiteral("photo");
    case ContentType::FileList:
        return QStringLiteral("doc.on.doc");
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace ferrow::ContentTypes
