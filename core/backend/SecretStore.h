#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace ferrow {

// The platform's secret store, reduced to what KeyVault needs: one binary secret per
// (service, account). Implementations: LibsecretStore (Secret Service over D-Bus) and
// InMemorySecretStore (tests). Never a plain-text fallback.
class SecretStore {
public:
    // A closed set of outcomes; `code` and `message` carry the backend's own detail.
    // KeptUntilLogout: written, but where the desktop forgets it when the user logs out.
    struct Status {
        enum class Kind { Ok, KeptUntilLogout, NotFound, Locked, NoBackend, Other };
        Kind kind = Kind::Ok;
        int code = 0;
        QString message;

        bool isOk() const { return kind == Kind::Ok || kind == Kind::KeptUntilLogout; }
        static Status ok() { return {}; }
    };

    // Bytes of the item, or the status that kept them from us (NotFound when absent).
    using ReadResult = std::variant<QByteArray, Status>;

    virtual ~SecretStore() = default;

    virtual ReadResult read(const QString &service, const QString &account) = 0;
    // Creates the item or replaces its bytes.
    virtual Status write(const QString &service, const QString &account, const QByteArray &bytes) = 0;
    // Removes the item; NotFound when there was none.
    virtual Status remove(const QString &service, const QString &account) = 0;
};

} // namespace ferrow
