#pragma once

#include "backend/SupabaseREST.h"
#include "support/Failure.h"
#include "sync/MasterKey.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace ferrow {

// The account's encryption profile on the backend: the salt every device derives the
// master key from, and the key check that tells whether a key is the account's key
// without the key leaving the device. A plain value over the REST client; every call
// asks the backend afresh.
//
// The check is written only where none is stored, then read back, so a wrong key can
// never replace the account's check; a failed read is an error, never "no check".
//
// Each call works on its own copy of the REST client and of its arguments, so it may
// outlive the service that started it (the controller is destroyed while a call waits).
class ProfileService {
public:
    class Failure : public ferrow::Failure {
    public:
        static Failure missingProfile();

    private:
        using ferrow::Failure::Failure;
    };

    explicit ProfileService(SupabaseREST rest);

    // The stored salt, creating the profile with a fresh one when the account has none.
    // Throws the REST client's failures and Failure::missingProfile.
    QCoro::Task<QByteArray> ensureSalt(QString userID) const;

    // True when the key is the account's key, false when it is proven wrong. Throws when
    // the backend cannot tell. Without a stored check, up to probeRows sealed clips are
    // tried: one that opens proves the key, and only when none opens is it wrong.
    QCoro::Task<bool> verify(const MasterKey &key, QString userID) const;

    static constexpr int probeRows = 5;

private:
    static QCoro::Task<QByteArray> ensureSalt(SupabaseREST rest, QString userID);
    static QCoro::Task<bool> verify(SupabaseREST rest, MasterKey key, QString userID);
    static QCoro::Task<std::optional<QByteArray>> fetchSalt(SupabaseREST rest);
    static QCoro::Task<std::optional<QString>> fetchKeyCheck(SupabaseREST rest);
    static QCoro::Task<std::optional<bool>> probeOpens(SupabaseREST rest, const MasterKey &key);

    SupabaseREST m_rest;
};

} // namespace ferrow
