#pragma once

#include "BackendJournal.h"
#include "BackendOptions.h"
#include "RowChange.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

namespace ferrow::service {

class PgConnection;

// auth/v1 and the delete-account function of the local service: accounts with Argon2id
// password hashes, random opaque tokens stored only as digests, refresh tokens that rotate
// and cannot be used twice (but a repeat right after the rotation gets the same session, as
// its answer may have been lost), optional e-mail confirmation, and a mail outbox tests can read.
// Lives on the service thread.
class AuthService {
public:
    AuthService(PgConnection &db, const BackendOptions &options, BackendJournal &journal);

    HttpResponse handle(const HttpRequest &request);
    ServiceResult deleteAccount(const HttpRequest &request);
    // The user of a valid, unexpired access token whose account still exists.
    std::optional<QString> userForAccessToken(const QString &token);
    std::optional<QString> userForBearer(const HttpRequest &request);
    void confirmEmail(const QString &email);
    // Clears the sessions kept for repeats of refresh grants whose window has passed: no repeat
    // may get them any more, and a copy of the database with a spent token would open them.
    // How long until the next kept one's window passes, when one is kept.
    std::optional<std::chrono::milliseconds> clearPassedRepeats();

private:
    HttpResponse routePost(const QByteArray &endpoint, const HttpRequest &request, const QJsonObject &body);
    HttpResponse signUp(const QJsonObject &body);
    HttpResponse passwordGrant(const QJsonObject &body);
    HttpResponse refreshGrant(const QJsonObject &body);
    HttpResponse recover(const HttpRequest &request, const QJsonObject &body);
    HttpResponse verify(const QJsonObject &body);
    HttpResponse currentUser(const HttpRequest &request);
    // A session the service issued: its tokens and when its access token expires.
    struct Issued {
        QString userId;
        QString accessToken;
        QString refreshToken;
        qint64 expiresAt = 0; // seconds since 1970
    };
    Issued issueSession(const QString &userId);
    HttpResponse session(const QString &userId) { return sessionReply(issueSession(userId)); }
    HttpResponse sessionReply(const Issued &issued);
    std::optional<Issued> repeatedGrant(const QString &token);
    QJsonObject userObject(const QString &userId);
    QString issueOneTimeToken(const QString &userId, const QString &purpose);
    bool passwordMatches(const QByteArray &storedHash, const QString &password);

    PgConnection &m_db;
    BackendOptions m_options;
    BackendJournal &m_journal;
    QByteArray m_dummyHash; // verified against for unknown addresses, so timing tells nothing
    QList<OutboxMail> m_pendingMail; // sent once the request's transaction is committed
};

} // namespace ferrow::service
