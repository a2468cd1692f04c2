#pragma once

#include "BackendJournal.h"
#include "BackendOptions.h"
#include "RowChange.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace ferrow::service {

class AuthService;
class PgConnection;
class RestService;

// The stateful half of the service on PostgreSQL: accounts, sessions, rows and the
// delete-account function. Lives on the service thread; its connection is used only there.
class StatefulBackend {
public:
    StatefulBackend(const BackendOptions &options, BackendJournal &journal);
    ~StatefulBackend();

    // Empty optional when the path is not one of the service's endpoints.
    std::optional<ServiceResult> handle(const HttpRequest &request);
    std::optional<QString> userForAccessToken(const QString &token);
    void confirmEmail(const QString &email);

private:
    void createSchema();
    void setSessionDefaults();
    std::optional<ServiceResult> dispatch(const HttpRequest &request);
    // Runs `work`; when it failed because the connection broke, connects again and runs it
    // once more. A statement that failed on a broken connection was rolled back with it.
    template<typename Work>
    auto retryOnNewConnection(Work work) -> decltype(work());
    // Clears the sessions kept for refresh repeats once their window has passed, and waits for
    // the next one's: without requests after a grant, they are gone all the same.
    void clearPassedRepeats();

    BackendOptions m_options;
    BackendJournal &m_journal;
    std::unique_ptr<PgConnection> m_db;
    QByteArray m_schema;
    bool m_dropSchemaOnExit = false;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<RestService> m_rest;
    QTimer m_repeatsPassed;
};

} // namespace ferrow::service
