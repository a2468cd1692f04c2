#pragma once

#include "backend/SupabaseREST.h"
#include "support/Failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace ferrow {

class MasterKey;

// The account's encryption profile on the backend: the salt every device derives the
// master key from, and the key check that tells whether a key is the account's key
// without the key leaving the device. A plain value over the REST client; every call
// asks the backend afresh.
//
// The check is written only where none is stored, then read back, so a wrong key can
// never replace the account's check; a failed read is an error, never "no check".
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
    // the backend cannot tell.
    QCoro::Task<bool> verify(const MasterKey &key, QString userID) const;

private:
    QCoro::Task<std::optional<QByteArray>> fetchSalt() const;
    QCoro::Task<std::optional<QString>> fetchKeyCheck() const;

    SupabaseREST m_rest;
};

} // namespace ferrow
