#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace ferrow {

// How a clip is shown and filtered. Worked out by ClipClassifier when needed and never stored;
// the order of allCases is the order of the panel's filter chips.
enum class ClipKind {
    Text,
    Link,
    Email,
    Color,
    Code,
    Number,
    Image,
    Files,
};

namespace ClipKinds {

inline constexpr std::array<ClipKind, 8> allCases{ClipKind::Text,  ClipKind::Link,   ClipKind::Email,
                                                  ClipKind::Color, ClipKind::Code,   ClipKind::Number,
                                                  ClipKind::Image, ClipKind::Files};

// The case name: "text", "link", "email", "color", "code", "number", "image", "files".
QString rawValue(ClipKind kind);

// Exact, case-sensitive match of one of the eight raw texts.
std::optional<ClipKind> fromRawValue(QStringView raw);

} // namespace ClipKinds

} // namespace ferrow
