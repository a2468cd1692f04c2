#pragma once

#include <QByteArray>
#include <QString>

namespace ferrow::service::tokens {

// 32 random bytes as unpadded base64url: opaque, unguessable, safe in URLs and JSON.
QString random();
// What the database keeps instead of a token: BLAKE2b-256 in hex.
QByteArray digest(const QString &token);

} // namespace ferrow::service::tokens
