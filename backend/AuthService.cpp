/*
 * Serves the auth/v1 endpoints and account deletion against PostgreSQL. handle strips the path
 * prefix, answers GET user directly and runs every POST inside one transaction, dispatching
 * through routePost to the sign-up, password, refresh, recovery and verify handlers. Sessions are
 * pairs of random tokens stored only as digests. A refresh grant spends its token and keeps a
 * sealed copy of the new session so a prompt repeat gets it back; clearPassedRepeats later wipes
 * those copies. Mail produced during a request collects in m_pendingMail and reaches the journal
 * only after the commit.
 */
#include "AuthService.h"

#include "PgConnection.h"
#include "ServiceLog.h"
#include "ServiceReplies.h"
#include "Tokens.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

#include <sodium.h>

namespace ferrow::service {

namespace {

// Yields nullopt both for malformed JSON and for valid JSON whose top level is an array or scalar,
// so handlers always receive an object.
std::optional<QJsonObject> bodyObject(const HttpRequest &request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Argon2id with libsodium's interactive limits; a nonzero result is reported as running out of
// memory and thrown as Failure.
QByteArray hashPassword(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str_alg(hash.data(), utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Failure(QStringLiteral("Out of memory while hashing a password."));
    // The buffer is crypto_pwhash_STRBYTES long but the hash string inside is NUL-terminated;
    // building from the char pointer keeps only the text up to that NUL, dropping the zero
    // padding.
    return QByteArray(hash.constData());
}

// A bound timestamptz: UTC with milliseconds and a zone designator, read alike in every session zone.
QByteArray timestampText(const QDateTime &time)
{
    // A time with offset +02:00 is shifted to UTC first, so the text ends in Z.
    return time.toUTC().toString(Qt::ISODateWithMs).toUtf8();
}

// Only the exact, case-sensitive prefix "Bearer " is accepted; anything else, including a missing
// header, gives an empty token, which the lookups treat as no user.
QString bearerToken(const HttpRequest &request)
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return {};
    // 7 is the length of "Bearer "; whitespace around the token is trimmed.
    return QString::fromUtf8(header.mid(7).trimmed());
}

} // namespace

AuthService::AuthService(PgConnection &db, const BackendOptions &options, BackendJournal &journal)
    : m_db(db), m_options(options), m_journal(journal)
{
    // sodium_init must succeed before any hashing or verification in this class; a negative result
    // stops construction.
    if (sodium_init() < 0)
        throw Failure(QStringLiteral("libsodium cannot start."));
}

HttpResponse AuthService::handle(const HttpRequest &request)
{
    // Drops the nine-character "/auth/v1/" prefix, so "/auth/v1/token" becomes "token"; query
    // parameters are read separately through queryValue.
    const QByteArray endpoint = request.path.mid(int(qstrlen("/auth/v1/")));
    // GET user is handled before the POST check and outside the shared transaction; currentUser
    // opens its own.
    if (endpoint == "user" && request.method == "GET")
        return currentUser(request);
    if (request.method != "POST")
        return authError(405, QStringLiteral("Method not allowed"));
    const auto body = bodyObject(request);
    if (!body)
        return authError(400, QStringLiteral("Could not read the request body as a JSON object"));
    // One transaction per request: with the connection lost midway nothing is done, so the
    // retry on a new connection finds the refresh token unspent, the account not yet made and
    // the link not yet used. Its mail goes out only once the work is stored.
    m_pendingMail.clear();
    // If routePost throws, the commit and the mail loop below are skipped, so mail queued by a
    // failed request is never journaled; the clear above discards any such leftovers.
    PgTransaction transaction(m_db);
    // Set inside the transaction so timestamps the handlers read back come out in UTC whatever the
    // session zone.
    serveTimestampsInUtc(m_db);
    // The response is built before the commit but returned only once the commit has gone through.
    const HttpResponse response = routePost(endpoint, request, *body);
    transaction.commit();
    for (const OutboxMail &mail : std::as_const(m_pendingMail))
        m_journal.recordMail(mail);
    m_pendingMail.clear();
    return response;
}

HttpResponse AuthService::routePost(const QByteArray &endpoint, const HttpRequest &request, const QJsonObject &body)
{
    if (endpoint == "signup")
        return signUp(body);
    // The grant type comes from the query string, not the body: "?grant_type=password" or
    // "?grant_type=refresh_token".
    if (endpoint == "token") {
        const QString grant = request.queryValue(u"grant_type");
        if (grant == QLatin1String("password"))
            return passwordGrant(body);
        if (grant == QLatin1String("refresh_token"))
            return refreshGrant(body);
        return grantError(QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant type"));
    }
    if (endpoint == "recover")
        return recover(request, body);
    if (endpoint == "verify")
        return verify(body);
    // Unknown endpoints still run inside the transaction, which commits with nothing written.
    return authError(404, QStringLiteral("Not found"));
}

HttpResponse AuthService::signUp(const QJsonObject &body)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString email = body.value(QLatin1String("email")).toString().toLower();
    const QJsonValue password = body.value(QLatin1String("password"));
    if (!address.match(email).hasMatch())
        return authError(422, QStringLiteral("Unable to validate email address: invalid format"));
    // The length counts UTF-16 code units of the QString; a non-string password gets the same
    // message.
    if (!password.isString() || password.toString().size() < 6)
        return authError(422, QStringLiteral("Password should be at least 6 characters."));
    if (m_db.exec("SELECT 1 FROM auth_users WHERE email = $1", {email.toUtf8()}).rows() > 0)
        return authError(422, QStringLiteral("User already registered"));

    // A random UUID, lowercase and without braces, becomes the account id.
    const QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    const bool confirmed = !m_options.requireEmailConfirmation;
    m_db.exec("INSERT INTO auth_users (id, email, password_hash, confirmed) VALUES ($1, $2, $3, $4)",
              {userId.toUtf8(), email.toUtf8(), hashPassword(password.toString()), confirmed ? "t" : "f"});
    // When confirmation is not required the account is usable at once and the reply is a full
    // session.
    if (confirmed)
        return session(userId);
    // Otherwise a "signup" one-time token is stored and mailed after commit; the reply carries
    // only the user object and no tokens until verify consumes that token.
    const QString token = issueOneTimeToken(userId, QStringLiteral("signup"));
    m_pendingMail.append({OutboxMail::Kind::Confirmation, email, {}, token});
    return jsonReply(200, userObject(userId));
}

HttpResponse AuthService::passwordGrant(const QJsonObject &body)
{
    const QString email = body.value(QLatin1String("email")).toString().toLower();
    const QString password = body.value(QLatin1String("password")).toString();
    const PgResult user = m_db.exec("SELECT id, password_hash, confirmed FROM auth_users WHERE email = $1", {email.toUtf8()});
    const bool known = user.rows() == 1;
    // passwordMatches runs before !known is tested, so an unknown address still pays for a full
    // verification against the dummy hash and gets the same message as a wrong password.
    if (!passwordMatches(known ? user.text(0, 1) : QByteArray(), password) || !known)
        return grantError(QStringLiteral("invalid_grant"), QStringLiteral("Invalid login credentials"));
    // Checked only after the password matched, so only someone holding the right password learns
    // the account is unconfirmed.
    if (user.text(0, 2) != "t")
        return grantError(QStringLiteral("invalid_grant"), QStringLiteral("Email not confirmed"));
    return session(QString::fromUtf8(user.text(0, 0)));
}

bool AuthService::passwordMatches(const QByteArray &storedHash, const QString &password)
{
    // Built on the first check and kept from then on, from a random password nobody is given, so
    // it does not verify any request's password.
    if (m_dummyHash.isEmpty())
        m_dummyHash = hashPassword(tokens::random());
    // An empty stored hash, meaning an unknown address, selects the dummy.
    const QByteArray &hash = storedHash.isEmpty() ? m_dummyHash : storedHash;
    const QByteArray utf8 = password.toUtf8();
    // libsodium reads the algorithm and limits from the stored string itself; zero means a match.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

HttpResponse AuthService::refreshGrant(const QJsonObject &body)
{
    const QString token = body.value(QLatin1String("refresh_token")).toString();
    // Only the digest is looked up; a missing field digests the empty string and finds nothing.
    const QByteArray digest = tokens::digest(token);
    // Rotation: the token is spent by the same statement that finds it, so two grants with one
    // token cannot both take it; the new session is stored in the same transaction.
    const PgResult spent = m_db.exec("UPDATE auth_refresh_tokens SET used = true"
                                     " WHERE token_digest = $1 AND NOT used RETURNING user_id",
                                     {digest});
    // Zero rows means the token is unknown or already spent; both cases go on to the repeat check
    // below.
    if (spent.rows() == 1) {
        // The session kept for a repeat of the token before holds this one: used now, it is no
        // longer anyone's to get again, and a copy of the database must not give it away.
        m_db.exec("UPDATE auth_refresh_tokens SET successor = NULL"
                  " WHERE successor_digest = $1 AND successor IS NOT NULL",
                  {digest});
        const Issued issued = issueSession(QString::fromUtf8(spent.text(0, 0)));
        // The copy kept for a repeat: the statement below seals it with the spent token as the
        // key, so only a holder of that token can open it, and hex-encodes it to bind as text,
        // decoded back to bytes in SQL. It also stores the successor's digest, which repeatedGrant
        // joins on.
        const QJsonObject kept{{"access_token", issued.accessToken},
                               {"refresh_token", issued.refreshToken},
                               {"expires_at", issued.expiresAt}};
        // Stamped last: the window counts from the end of the grant, so a repeat that waited
        // behind a grant slower than the device's time-out still finds it open.
        m_db.exec("UPDATE auth_refresh_tokens SET rotated_at = $4, successor_digest = $2, successor = decode($3, 'hex')"
                  " WHERE token_digest = $1",
                  {digest, tokens::digest(issued.refreshToken),
                   tokens::seal(QJsonDocument(kept).toJson(QJsonDocument::Compact), token).toHex(),
                   timestampText(m_options.clock())});
        // The fresh session answers the grant.
        return sessionReply(issued);
    }
    // Reached only when the UPDATE found no unspent token with this digest.
    if (const auto repeated = repeatedGrant(token))
        return sessionReply(*repeated);
    // Separates a spent token that failed the repeat rules from one never issued, for the error
    // text only.
    const bool exists = m_db.exec("SELECT 1 FROM auth_refresh_tokens WHERE token_digest = $1", {digest}).rows() > 0;
    return grantError(QStringLiteral("invalid_grant"), exists ? QStringLiteral("Invalid Refresh Token: Already Used")
                                                              : QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
}

// A spent token sent again soon after its grant ended, whose answer the device may never have
// received (a time-out, a dropped connection): it gets the session that grant issued, as
// hosted services answer. Never once that session's own refresh token was used, so the
// repeat cannot revive an old token, and never after the window.
std::optional<AuthService::Issued> AuthService::repeatedGrant(const QString &token)
{
    // The join requires the successor's refresh token to be unused, and rotated_at must fall
    // within the window before the clock; the window is in milliseconds, divided by 1000 to
    // seconds, so a 10000 window accepts rotations from the last 10 seconds.
    const PgResult found = m_db.exec(
        "SELECT spent.user_id, encode(spent.successor, 'hex') FROM auth_refresh_tokens spent"
        " JOIN auth_refresh_tokens next ON next.token_digest = spent.successor_digest AND NOT next.used"
        " WHERE spent.token_digest = $1 AND spent.used"
        " AND spent.rotated_at > $3::timestamptz - make_interval(secs => $2::float8 / 1000)",
        {tokens::digest(token), QByteArray::number(qint64(m_options.refreshRepeatWindow.count())),
         timestampText(m_options.clock())});
    if (found.rows() != 1)
        return std::nullopt;
    // Opens with the repeated token itself; a wrong key or damaged copy gives nullopt, and the
    // caller reports the token as already used.
    const auto opened = tokens::open(QByteArray::fromHex(found.text(0, 1)), token);
    if (!opened)
        return std::nullopt;
    const QJsonObject kept = QJsonDocument::fromJson(*opened).object();
    // The same tokens and expiry as the original grant; sessionReply recomputes expires_in from
    // the current time.
    return Issued{QString::fromUtf8(found.text(0, 0)), kept.value(QLatin1String("access_token")).toString(),
                  kept.value(QLatin1String("refresh_token")).toString(),
                  kept.value(QLatin1String("expires_at")).toInteger()};
}

std::optional<std::chrono::milliseconds> AuthService::clearPassedRepeats()
{
    // Both statements share one window start, clock minus window: with the clock at 12:00:10 and a
    // 10000 ms window it is 12:00:00.
    const PgParams windowStart{timestampText(m_options.clock()),
                               QByteArray::number(qint64(m_options.refreshRepeatWindow.count()))};
    // Kept copies rotated at or before that start can no longer be repeated, so only their sealed
    // sessions are dropped; the token rows stay.
    m_db.exec("UPDATE auth_refresh_tokens SET successor = NULL WHERE successor IS NOT NULL"
              " AND rotated_at <= $1::timestamptz - make_interval(secs => $2::float8 / 1000)",
              windowStart);
    // Milliseconds from the window start to the oldest remaining rotation, rounded up: a rotation
    // at 12:00:04.2 with start 12:00:00 gives 4200, the moment that copy's window passes.
    const PgResult next = m_db.exec(
        "SELECT ceil(extract(epoch FROM min(rotated_at) - ($1::timestamptz - make_interval(secs => $2::float8 / 1000)))"
        " * 1000)::bigint FROM auth_refresh_tokens WHERE successor IS NOT NULL",
        windowStart);
    // min over no kept copies is NULL, leaving nothing to wait for.
    if (!next.value(0, 0))
        return std::nullopt;
    return std::chrono::milliseconds(std::max<qint64>(0, next.text(0, 0).toLongLong()));
}

HttpResponse AuthService::recover(const HttpRequest &request, const QJsonObject &body)
{
    const QString email = body.value(QLatin1String("email")).toString().toLower();
    // An empty or missing address is the only input refused.
    if (email.isEmpty())
        return authError(422, QStringLiteral("Password recovery requires an email"));
    const PgResult user = m_db.exec("SELECT id FROM auth_users WHERE email = $1", {email.toUtf8()});
    // Known or not, the answer is the same, so the endpoint does not reveal accounts.
    if (user.rows() == 1) {
        // Each request issues another "recovery" token; earlier ones remain in the table.
        const QString token = issueOneTimeToken(QString::fromUtf8(user.text(0, 0)), QStringLiteral("recovery"));
        // redirect_to is taken from the query string and passed into the mail as it is.
        m_pendingMail.append({OutboxMail::Kind::Recovery, email, request.queryValue(u"redirect_to"), token});
    }
    return jsonReply(200, {});
}

HttpResponse AuthService::verify(const QJsonObject &body)
{
    const QString type = body.value(QLatin1String("type")).toString();
    const QString token = body.value(QLatin1String("token")).toString();
    // Deleting and returning in one statement spends the token at most once; the purpose must
    // equal the requested type, so a "recovery" token does not pass as "signup".
    const PgResult used = m_db.exec(
        "DELETE FROM auth_one_time_tokens WHERE token_digest = $1 AND purpose = $2 RETURNING user_id",
        {tokens::digest(token), type.toUtf8()});
    if (used.rows() != 1)
        return authError(403, QStringLiteral("Token has expired or is invalid"));
    const QByteArray userId = used.text(0, 0);
    // Either purpose marks the account confirmed, after which a session is issued as for a
    // sign-in.
    m_db.exec("UPDATE auth_users SET confirmed = true WHERE id = $1", {userId});
    return session(QString::fromUtf8(userId));
}

HttpResponse AuthService::currentUser(const HttpRequest &request)
{
    // GET user bypasses handle's transaction, so it opens its own and sets UTC output the same
    // way.
    PgTransaction transaction(m_db);
    serveTimestampsInUtc(m_db);
    const auto userId = userForBearer(request);
    if (!userId)
        return authError(401, QStringLiteral("Invalid token"));
    const QJsonObject user = userObject(*userId);
    transaction.commit();
    return jsonReply(200, user);
}

AuthService::Issued AuthService::issueSession(const QString &userId)
{
    // Both tokens are random; expiry uses the wall clock, not m_options.clock, so moving the test
    // clock does not change it: now 1000 with a 3600 s lifetime gives 4600.
    Issued issued{userId, tokens::random(), tokens::random(),
                  QDateTime::currentSecsSinceEpoch() + m_options.accessTokenLifetime.count()};
    // Only digests are stored; the raw tokens exist only in the returned Issued and the reply
    // built from it.
    m_db.exec("INSERT INTO auth_access_tokens (token_digest, user_id, expires_at) VALUES ($1, $2, to_timestamp($3))",
              {tokens::digest(issued.accessToken), userId.toUtf8(), QByteArray::number(issued.expiresAt)});
    m_db.exec("INSERT INTO auth_refresh_tokens (token_digest, user_id) VALUES ($1, $2)",
              {tokens::digest(issued.refreshToken), userId.toUtf8()});
    return issued;
}

HttpResponse AuthService::sessionReply(const Issued &issued)
{
    // Recomputed at reply time and clamped at zero, so a repeated grant reports less time left
    // than the original answer did.
    const qint64 expiresIn = std::max<qint64>(0, issued.expiresAt - QDateTime::currentSecsSinceEpoch());
    return jsonReply(200, {{"access_token", issued.accessToken},
                           {"token_type", "bearer"},
                           {"expires_in", expiresIn},
                           {"expires_at", issued.expiresAt},
                           {"refresh_token", issued.refreshToken},
                           {"user", userObject(issued.userId)}});
}

QJsonObject AuthService::userObject(const QString &userId)
{
    // to_json(...)#>>'{}' renders created_at in its JSON text form without the quotes.
    const PgResult user = m_db.exec(
        "SELECT email, confirmed, to_json(created_at)#>>'{}' FROM auth_users WHERE id = $1", {userId.toUtf8()});
    // A vanished account still yields an object carrying just the id.
    if (user.rows() != 1)
        return {{"id", userId}};
    QJsonObject object{{"id", userId},
                       {"aud", "authenticated"},
                       {"role", "authenticated"},
                       {"email", QString::fromUtf8(user.text(0, 0))},
                       {"created_at", QString::fromUtf8(user.text(0, 2))}};
    // created_at stands in for both the confirmation time and the sent time; exactly one of the
    // two keys is added.
    if (user.text(0, 1) == "t")
        object.insert(QLatin1String("email_confirmed_at"), QString::fromUtf8(user.text(0, 2)));
    else
        object.insert(QLatin1String("confirmation_sent_at"), QString::fromUtf8(user.text(0, 2)));
    return object;
}

QString AuthService::issueOneTimeToken(const QString &userId, const QString &purpose)
{
    // The raw token goes back to the caller for the mail; the table keeps only its digest and
    // purpose.
    const QString token = tokens::random();
    m_db.exec("INSERT INTO auth_one_time_tokens (token_digest, user_id, purpose) VALUES ($1, $2, $3)",
              {tokens::digest(token), userId.toUtf8(), purpose.toUtf8()});
    return token;
}

std::optional<QString> AuthService::userForAccessToken(const QString &token)
{
    // Empty tokens, from a missing or malformed header, end here without a query.
    if (token.isEmpty())
        return std::nullopt;
    // Joining auth_users makes tokens of deleted accounts fail; expiry is compared with the
    // database's now().
    const PgResult found = m_db.exec(
        "SELECT a.user_id FROM auth_access_tokens a JOIN auth_users u ON u.id = a.user_id"
        " WHERE a.token_digest = $1 AND a.expires_at > now()",
        {tokens::digest(token)});
    if (found.rows() != 1)
        return std::nullopt;
    return QString::fromUtf8(found.text(0, 0));
}

std::optional<QString> AuthService::userForBearer(const HttpRequest &request)
{
    return userForAccessToken(bearerToken(request));
}

void AuthService::confirmEmail(const QString &email)
{
    // Lowercased to match how sign-up stores addresses; an unknown address updates no row.
    m_db.exec("UPDATE auth_users SET confirmed = true WHERE email = $1", {email.toLower().toUtf8()});
}

ServiceResult AuthService::deleteAccount(const HttpRequest &request)
{
    if (request.method != "POST")
        return {authError(405, QStringLiteral("Method not allowed")), {}};
    // The token is checked before the transaction opens; a missing bearer digests an empty string
    // and finds nothing.
    const PgResult token = m_db.exec(
        "SELECT user_id FROM auth_access_tokens WHERE token_digest = $1 AND expires_at > now()",
        {tokens::digest(bearerToken(request))});
    if (token.rows() != 1)
        return {authError(401, QStringLiteral("Invalid JWT")), {}};
    const QString userId = QString::fromUtf8(token.text(0, 0));
    // A repeated call after a lost answer finds the account gone: that is still success.
    if (m_db.exec("SELECT 1 FROM auth_users WHERE id = $1", {userId.toUtf8()}).rows() == 0)
        return {jsonReply(200, {}), {}};

    QList<RowChange> changes;
    PgTransaction transaction(m_db);
    serveTimestampsInUtc(m_db);
    // Switches to the user's role; the DELETEs that follow on items, folders and profiles carry no
    // WHERE clause, so which rows they reach rests on that role.
    enterUserRole(m_db, userId);
    // Each deleted items or folders row comes back as JSON and becomes a DELETE RowChange, which
    // the caller publishes to realtime subscribers.
    for (const char *table : {"items", "folders"}) {
        const PgResult removed = m_db.exec(QByteArray("DELETE FROM ") + table + " t RETURNING row_to_json(t)::text");
        for (int row = 0; row < removed.rows(); ++row)
            changes.append({userId, QString::fromLatin1(table), QStringLiteral("DELETE"), "{}", removed.text(row, 0)});
    }
    m_db.exec("DELETE FROM profiles");
    // The role is reset before the auth_users row is deleted, so that delete runs under the
    // connection's own role.
    m_db.execScript("RESET ROLE");
    m_db.exec("DELETE FROM auth_users WHERE id = $1", {userId.toUtf8()});
    transaction.commit();
    qCInfo(log::service) << "account deleted";
    // The changes are returned only after the commit.
    return {jsonReply(200, {}), changes};
}

} // namespace ferrow::service
