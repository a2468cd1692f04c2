#include "SupabaseAuth.h"

#include "RefreshFlight.h"
#include "SecretText.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace ferrow {

namespace {

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

QByteArray jsonBody(const QMap<QString, QString> &members)
{
    QJsonObject object;
    for (auto it = members.cbegin(); it != members.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds back the session until the address is confirmed: a user object and no token.
bool isPendingConfirmation(const QJsonObject &object)
{
    return !object.isEmpty() && !object.contains(QLatin1StringView("access_token"))
           && (object.contains(QLatin1StringView("id")) || object.contains(QLatin1StringView("user")));
}

// E-mail and password go out unchanged: no trimming, no case folding.
QMap<QString, QString> credentials(const QString &email, const QString &password)
{
    return {{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
}

// The first of `keys` that an error answer's JSON object holds as a non-empty text.
std::optional<QString> errorText(const QByteArray &body, std::initializer_list<const char *> keys)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

} // namespace

SupabaseAuth::SupabaseAuth(SupabaseConfig config, NetworkSession *network, KeyVault store, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_network(network)
    , m_store(std::move(store))
{
}

SupabaseAuth::~SupabaseAuth()
{
    storeRefusedRefresh();
}

QString SupabaseAuth::readableError(const QByteArray &body, int status, const QStringList &sent)
{
    if (const auto text = errorText(body, {"error_description", "msg", "message", "error"}))
        return SecretText::withoutSecrets(*text, sent);
    return QStringLiteral("Request failed (HTTP ") + QString::number(status) + QStringLiteral(").");
}

bool SupabaseAuth::isServiceError(const QByteArray &body)
{
    return errorText(body, {"msg", "error_description", "error_code"}).has_value();
}

const std::optional<SupabaseAuth::Session> &SupabaseAuth::current()
{
    if (!m_loaded) {
        std::optional<Session> session;
        try {
            if (const auto bytes = m_store.loadRaw())
                session = Session::decode(*bytes, now());
        } catch (const KeyVault::Failure &) {
            // An unreadable item counts as no stored session for the rest of the process.
        }
        m_loaded = std::move(session);
    }
    return *m_loaded;
}

std::optional<QString> SupabaseAuth::userID()
{
    const auto &session = current();
    return session ? std::optional<QString>(session->userID) : std::nullopt;
}

std::optional<QString> SupabaseAuth::email()
{
    const auto &session = current();
    return session ? session->email : std::nullopt;
}

bool SupabaseAuth::isSignedIn()
{
    return current().has_value();
}

void SupabaseAuth::persist(const Session &session)
{
    // Held in memory first: a failed write still leaves this process signed in.
    m_loaded = std::optional<Session>(session);
    m_store.storeRaw(session.encode());
}

void SupabaseAuth::storeRefusedRefresh() noexcept
{
    if (!m_refreshUnstored || !m_loaded || !*m_loaded)
        return;
    try {
        m_store.storeRaw((*m_loaded)->encode());
        m_refreshUnstored = false;
    } catch (const std::exception &) {
        // Refused again (a KeyVault::Failure): tried again with the next token.
    }
}

NetworkSession::Request SupabaseAuth::jsonRequest(const QUrl &url, const QMap<QString, QString> &body,
                                                  std::chrono::milliseconds timeout) const
{
    NetworkSession::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"apikey", m_config.anonKey().toUtf8()}, {"Content-Type", "application/json"}};
    request.body = jsonBody(body);
    request.timeout = timeout;
    return request;
}

QCoro::Task<NetworkSession::Response> SupabaseAuth::sendWithRetry(NetworkSession::Request request)
{
    using TransportError = NetworkSession::TransportError;
    QPointer<NetworkSession> network = m_network;
    bool repeat = false;
    try {
        if (!network)
            throw TransportError(TransportError::Kind::Other, QStringLiteral("The network session is gone."));
        co_return co_await network->send(request);
    } catch (const TransportError &error) {
        if (error.kind() == TransportError::Kind::Other)
            throw Failure::transport(error.description());
        repeat = true;
    }
    Q_ASSERT(repeat);
    // Once more at once after a lost connection or a time-out; an HTTP status never repeats.
    try {
        if (!network)
            throw TransportError(TransportError::Kind::Other, QStringLiteral("The network session is gone."));
        co_return co_await network->send(request);
    } catch (const TransportError &error) {
        throw Failure::transport(error.description());
    }
}

QCoro::Task<SupabaseAuth::Session> SupabaseAuth::post(QString path, QMap<QString, QString> body,
                                                     std::chrono::milliseconds timeout)
{
    // "token?grant_type=password": the part after "?" goes on the URL exactly as written.
    const qsizetype mark = path.indexOf(u'?');
    QUrl url = m_config.appending(QStringLiteral("auth/v1/") + path.left(mark < 0 ? path.size() : mark));
    if (mark >= 0)
        url.setQuery(path.mid(mark + 1), QUrl::StrictMode);
    const auto response = co_await sendWithRetry(jsonRequest(url, body, timeout));

    if (isSuccess(response.status)) {
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        if (document.isObject()) {
            if (auto session = Session::fromJson(document.object(), now()))
                co_return *session;
            if (isPendingConfirmation(document.object()))
                throw Failure::needsEmailConfirmation();
        }
    }
    const QStringList sent{body.value(QStringLiteral("password")), body.value(QStringLiteral("refresh_token"))};
    throw Failure::server(response.status, readableError(response.body, response.status, sent),
                          isServiceError(response.body));
}

QCoro::Task<SupabaseAuth::Session> SupabaseAuth::signUp(QString email, QString password)
{
    return startSession(QStringLiteral("signup"), credentials(email, password));
}

QCoro::Task<SupabaseAuth::Session> SupabaseAuth::signIn(QString email, QString password)
{
    return startSession(QStringLiteral("token?grant_type=password"), credentials(email, password));
}

// A new session replaces whatever was held; the generation bump makes any refresh still
// in flight for the old session discard its answer.
QCoro::Task<SupabaseAuth::Session> SupabaseAuth::startSession(QString path, QMap<QString, QString> body)
{
    QPointer self(this);
    const Session session = co_await post(std::move(path), std::move(body), m_timing.requestTimeout);
    if (self) {
        ++m_generation;
        m_refreshUnstored = false;
        persist(session);
    }
    co_return session;
}

void SupabaseAuth::signOut()
{
    ++m_generation;
    m_refreshUnstored = false;
    m_refresh.reset();
    m_loaded = std::optional<Session>();
    m_store.clear();
}

QCoro::Task<QString> SupabaseAuth::validToken()
{
    return accessToken(false);
}

QCoro::Task<QString> SupabaseAuth::accessToken(bool forceRefresh)
{
    QPointer self(this);
    storeRefusedRefresh();
    for (;;) {
        const auto &session = current();
        if (!session)
            throw Failure::notSignedIn();
        if (!forceRefresh && now() < session->expiresAt - m_timing.refreshMargin)
            co_return session->accessToken;
        forceRefresh = false;
        const Session held = *session;
        const auto flight = m_refresh ? m_refresh : std::make_shared<RefreshFlight>();
        if (!m_refresh) {
            m_refresh = flight;
            runRefresh(held, flight);
        }
        if (!flight->isDone())
            co_await qCoro(flight.get(), &RefreshFlight::finished);
        if (flight->error())
            std::rethrow_exception(flight->error());
        if (flight->session())
            co_return flight->session()->accessToken;
        // The answer was dropped (signed out or in meanwhile): decide again on what is held now.
        if (!self)
            throw Failure::notSignedIn();
    }
}

QCoro::Task<SupabaseAuth::Session> SupabaseAuth::runRefresh(Session held, std::shared_ptr<RefreshFlight> flight)
{
    QPointer self(this);
    const quint64 generation = m_generation;
    std::optional<Session> fresh;
    std::exception_ptr error;
    try {
        const QString path = QStringLiteral("token?grant_type=refresh_token");
        const QMap<QString, QString> body{{QStringLiteral("refresh_token"), held.refreshToken}};
        const Session answer = co_await post(path, body, m_timing.refreshTimeout);
        if (self && generation == m_generation) {
            fresh = answer;
            m_refreshUnstored = true;
            persist(answer);
            m_refreshUnstored = false;
        }
    } catch (...) {
        // A failure that arrives after sign-out or a new sign-in is as stale as an answer.
        if (self && generation == m_generation)
            error = std::current_exception();
    }
    if (self && m_refresh == flight)
        m_refresh.reset();
    flight->finish(fresh, error);
    co_return fresh.value_or(held);
}

QCoro::Task<SupabaseAuth::SessionCheck> SupabaseAuth::checkSession()
{
    QPointer self(this);
    const quint64 generation = m_generation;
    if (!current())
        co_return SessionCheck::gone;
    // A 401 for the user may only mean the token expired early (a clock behind the
    // service's): the second round asks again with a refreshed token.
    for (int round = 0; round < 2; ++round) {
        NetworkSession::Response answer;
        try {
            const QString token = co_await checkToken(round > 0);
            if (!self || generation != m_generation)
                co_return SessionCheck::unknown;
            answer = co_await userAnswer(token);
        } catch (const Failure &failure) {
            // The service refusing the refresh token (400 "invalid_grant", 401, 403) means
            // the session is over.
            const bool refused = failure.kind() == Failure::Kind::Server && failure.isFromService()
                && (failure.status() == 400 || failure.status() == 401 || failure.status() == 403);
            if (!self || generation != m_generation || !refused)
                co_return SessionCheck::unknown;
            co_return SessionCheck::gone;
        }
        if (!self || generation != m_generation)
            co_return SessionCheck::unknown;
        if (isSuccess(answer.status))
            co_return SessionCheck::valid;
        if (!isServiceError(answer.body))
            co_return SessionCheck::unknown;
        if (answer.status == 403 || answer.status == 404)
            co_return SessionCheck::gone; // the token is sound but its user no longer exists
        if (answer.status != 401)
            co_return SessionCheck::unknown;
    }
    co_return SessionCheck::gone;
}

// A token for the session check. A refresh whose session the keyring could not keep still
// holds it in memory, as every later call does: the check goes on with it.
QCoro::Task<QString> SupabaseAuth::checkToken(bool forceRefresh)
{
    QPointer self(this);
    try {
        co_return co_await accessToken(forceRefresh);
    } catch (const KeyVault::Failure &) {
        if (!self)
            throw Failure::notSignedIn();
    }
    co_return co_await accessToken(false);
}

// The service's answer about the token's user.
QCoro::Task<NetworkSession::Response> SupabaseAuth::userAnswer(QString token)
{
    NetworkSession::Request request;
    request.method = "GET";
    request.url = m_config.appending(QStringLiteral("auth/v1/user"));
    request.headers = {{"apikey", m_config.anonKey().toUtf8()}, {"Authorization", "Bearer " + token.toUtf8()}};
    request.timeout = m_timing.requestTimeout;
    co_return co_await sendWithRetry(request);
}

QCoro::Task<void> SupabaseAuth::sendPasswordReset(QString email, QUrl redirectTo)
{
    QUrl url = m_config.appending(QStringLiteral("auth/v1/recover"));
    // Query-encoded: the redirect's colon and slashes stay, "?", "&", "=", "+" and "#" do not.
    const QByteArray redirect = QUrl::toPercentEncoding(redirectTo.toString(QUrl::FullyEncoded), ":/");
    url.setQuery(QStringLiteral("redirect_to=") + QString::fromLatin1(redirect), QUrl::StrictMode);
    const QMap<QString, QString> body{{QStringLiteral("email"), email}};
    const auto response = co_await sendWithRetry(jsonRequest(url, body, m_timing.requestTimeout));
    if (!isSuccess(response.status))
        throw Failure::server(response.status, readableError(response.body, response.status));
}

QCoro::Task<QByteArray> SupabaseAuth::invokeFunction(QString name, QMap<QString, QString> body)
{
    QPointer self(this);
    const QString token = co_await validToken();
    if (!self)
        throw Failure::notSignedIn();
    auto request = jsonRequest(m_config.appending(QStringLiteral("functions/v1/") + name), body,
                               m_timing.functionTimeout);
    request.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    const auto response = co_await sendWithRetry(request);
    if (!isSuccess(response.status))
        throw Failure::server(response.status, readableError(response.body, response.status, {token}));
    co_return response.body;
}

} // namespace ferrow
