#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrow::service::tokens {

// 32 random bytes as unpadded base64url: opaque, unguessable, safe in URLs and JSON.
QString random();
// What the database keeps instead of a token: BLAKE2b-256 in hex.
QByteArray digest(const QString &token);
// Bytes only the holder of `token` can open: the database keeps what it must hand back to
// that holder (a session answered for it) without keeping a usable token in clear.
QByteArray seal(const QByteArray &plain, const QString &token);
// No value when `sealed` was not sealed under `token` or was altered.
std::optional<QByteArray> open(const QByteArray &sealed, const QString &token);

} // namespace ferrow::service::tokens
