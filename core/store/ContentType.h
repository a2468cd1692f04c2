#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace ferrow {

// What a clip holds. The raw text is what the database stores and what sync sends,
// so the enumerator order and raw texts are part of the stored format.
enum class ContentType {
    Text,
    RichText,
    Image,
    FileList,
};

namespace ContentTypes {

inline constexpr std::array<ContentType, 4> allCases{
    ContentType::Text, ContentType::RichText, ContentType::Image, ContentType::FileList};

QString rawValue(ContentType type);

// Exact, case-sensitive match of a raw text; anything else (backend rows included) gives nothing.
std::optional<ContentType> fromRawValue(QStringView raw);

// Name of the symbol shown for the type; the panel maps it to its icon set.
QString symbolName(ContentType type);

} // namespace ContentTypes

} // namespace ferrow
