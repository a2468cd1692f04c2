#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ferrow {

// How the history recognises content it already holds: SHA-256 as 64 lower-case hex digits.
// Capture, migrations, sync and sample data all hash through here, so equal content always
// gives equal text. Pure; safe from any thread.
namespace ContentHasher {

QString hash(QByteArrayView bytes);
// The text's UTF-8 bytes, without normalisation or terminator.
QString hash(QStringView text);

} // namespace ContentHasher

} // namespace ferrow
