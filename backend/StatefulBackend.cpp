#include "StatefulBackend.h"
#include "PgConnection.h"
namespace ferrow::service {
class AuthService {};
class RestService {};
StatefulBackend::StatefulBackend(const BackendOptions &options, BackendJournal &journal)
    : m_options(options), m_journal(journal)
{
    throw Failure(QStringLiteral("not yet"));
}
StatefulBackend::~StatefulBackend() = default;
std::optional<ServiceResult> StatefulBackend::handle(const HttpRequest &) { return std::nullopt; }
std::optional<QString> StatefulBackend::userForAccessToken(const QString &) { return std::nullopt; }
void StatefulBackend::confirmEmail(const QString &) {}
} // namespace ferrow::service
