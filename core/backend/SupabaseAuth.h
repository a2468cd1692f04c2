#pragma once

#include "BackendFailure.h"
#include "KeyVault.h"
#include "NetworkSession.h"
#include "SupabaseConfig.h"
#include "SupabaseSession.h"
#include "support/Timestamp.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ferrow {

class RefreshFlight;

// The process's one authentication client: sign-up and sign-in with e-mail and
// password, the session held in memory and in its secret item, an access token
// refreshed when it expires within 60 s, password-reset mail and server functions.
//
// A main-thread QObject whose operations are coroutines: code between two awaits runs
// alone, and a call waiting on the network lets the next call in. Refreshes are shared:
// callers that need a fresh token while one runs wait for it. Sign-in, sign-up and
// sign-out start a new generation; a refresh answer from an older generation is
// dropped, so an answer that arrives after sign-out never reaches the secret store.
// A refreshed session that the secret store refused is held in memory and written again
// before the next token is handed out, and when the client ends.
// Reports only through its Failures; writes no log lines.
class SupabaseAuth : public QObject {
    Q_OBJECT
public:
    using Session = SupabaseSession;

    // Shared with SupabaseREST: a caller of both catches one type.
    using Failure = BackendFailure;

    struct Timing {
        std::chrono::milliseconds requestTimeout{60'000};
        std::chrono::milliseconds functionTimeout{30'000};
        std::chrono::milliseconds refreshMargin{60'000};
        // A refresh spends its token as the service answers, and the service gives a repeat the
        // same session for 10 s only: the one small request and its one repeat both end well
        // within that, and so does the session check's try after them.
        std::chrono::milliseconds refreshTimeout{4'000};
    };

    using Clock = std::function<Timestamp()>;

    // What the service says of the held session: valid; gone when it refuses the refresh
    // token, or answers for the user that it does not exist or that even a fresh token is
    // invalid; unknown when it cannot tell (offline, a server error, signed in or out
    // meanwhile, or a page that a proxy or captive portal answered in the service's place).
    enum class SessionCheck { valid, gone, unknown };

    SupabaseAuth(SupabaseConfig config, NetworkSession *network, KeyVault store, QObject *parent = nullptr);
    // Writes a refreshed session the store refused, if it takes it now.
    ~SupabaseAuth() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    std::optional<QString> userID();
    // The held session's address, when the service named it.
    std::optional<QString> email();
    bool isSignedIn();

    QCoro::Task<Session> signUp(QString email, QString password);
    QCoro::Task<Session> signIn(QString email, QString password);
    void signOut();
    QCoro::Task<QString> validToken();
    QCoro::Task<SessionCheck> checkSession();
    QCoro::Task<void> sendPasswordReset(QString email, QUrl redirectTo);
    QCoro::Task<QByteArray> invokeFunction(QString name, QMap<QString, QString> body);

    // The message of an error answer: the first non-empty string among
    // "error_description", "msg", "message", "error" of a JSON object body, else
    // "Request failed (HTTP <status>).". Shared with the REST client. The secrets the
    // request carried (`sent`) never come back through it: an echo is "[hidden]".
    static QString readableError(const QByteArray &body, int status, const QStringList &sent = {});

    // Whether an error answer is the authentication service's own: a JSON object with its
    // "msg", "error_description" or "error_code" text. A proxy's, firewall's or captive
    // portal's page is not, whatever its status, so it never tells that a session is gone.
    static bool isServiceError(const QByteArray &body);

    const SupabaseConfig &config() const { return m_config; }
    NetworkSession *network() const { return m_network; }

private:
    const std::optional<Session> &current();
    QCoro::Task<Session> post(QString path, QMap<QString, QString> body, std::chrono::milliseconds timeout);
    QCoro::Task<Session> startSession(QString path, QMap<QString, QString> body);
    QCoro::Task<NetworkSession::Response> sendWithRetry(NetworkSession::Request request);
    QCoro::Task<QString> accessToken(bool forceRefresh);
    QCoro::Task<QString> checkToken(bool forceRefresh);
    QCoro::Task<NetworkSession::Response> userAnswer(QString token);
    QCoro::Task<Session> runRefresh(Session held, std::shared_ptr<RefreshFlight> flight);
    void persist(const Session &session);
    void storeRefusedRefresh() noexcept;
    NetworkSession::Request jsonRequest(const QUrl &url, const QMap<QString, QString> &body,
                                        std::chrono::milliseconds timeout) const;
    Timestamp now() const { return m_clock ? m_clock() : Timestamp::now(); }

    SupabaseConfig m_config;
    QPointer<NetworkSession> m_network;
    KeyVault m_store;
    Timing m_timing;
    Clock m_clock;
    // Not loaded until the first read of current(); then loaded with or without a session.
    std::optional<std::optional<Session>> m_loaded;
    // The held session came from a refresh the store refused: the stored one's refresh token
    // is spent, and the service stops answering it soon.
    bool m_refreshUnstored = false;
    quint64 m_generation = 0;
    std::shared_ptr<RefreshFlight> m_refresh;
};

} // namespace ferrow
