#pragma once

#include "support/Timestamp.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace ferrow {

// The signed-in session: tokens, their expiry, the account's user id and its address.
// Read from the service's answers and from the session item; written only to that item.
struct SupabaseSession {
    QString accessToken;
    QString refreshToken;
    Timestamp expiresAt;
    QString userID;
    // The account's address as the service knows it, so a restored session can show it;
    // absent from items stored by earlier versions.
    std::optional<QString> email = std::nullopt;

    // "access_token", "refresh_token" and "user"/"id" are required strings; "user"/"email" is
    // read when it is a non-empty string. The expiry is now + "expires_in", else
    // "expires_at" (seconds since 1970), else now + 1 h.
    static std::optional<SupabaseSession> decode(const QByteArray &json, Timestamp now);
    static std::optional<SupabaseSession> fromJson(const QJsonObject &object, Timestamp now);

    // "access_token", "refresh_token", "expires_at" (seconds, with fraction) and "user"
    // {"id", "email" when known}; never "expires_in", so a stored session keeps its
    // absolute expiry.
    QByteArray encode() const;

    friend bool operator==(const SupabaseSession &, const SupabaseSession &) = default;
};

} // namespace ferrow
