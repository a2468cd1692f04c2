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

    // What the account says of a key: it is the account's key; it is not; or the account
    // holds no check and none of the sealed clips tried opens under it (wrong, or damaged).
    enum class Verdict { accepted, wrong, unopened };

    // The key's verdict; throws when the backend cannot tell. Without a stored check, up to
    // probeRows sealed clips are tried: one that opens proves the key and writes its check;
    // no clip at all does too. Nothing is written for an unopened key.
    QCoro::Task<Verdict> verify(const MasterKey &key, QString userID) const;

    // Writes the key's check where the account holds none, then reads back which check
    // the account holds: accepted or wrong. For a key already proven on this device.
    QCoro::Task<Verdict> adopt(const MasterKey &key, QString userID) const;

    static constexpr int probeRows = 5;

private:
    static QCoro::Task<QByteArray> ensureSalt(SupabaseREST rest, QString userID);
    static QCoro::Task<Verdict> verify(SupabaseREST rest, MasterKey key, QString userID);
    static QCoro::Task<Verdict> adopt(SupabaseREST rest, MasterKey key, QString userID);
    static QCoro::Task<std::optional<QByteArray>> fetchSalt(SupabaseREST rest);
    static QCoro::Task<std::optional<QString>> fetchKeyCheck(SupabaseREST rest);
    static QCoro::Task<std::optional<bool>> probeOpens(SupabaseREST rest, const MasterKey &key);

    SupabaseREST m_rest;
};

} // namespace ferrow
