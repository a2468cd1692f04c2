#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QPair>

namespace ferrow {

// A controllable stand-in for the platform store: keeps items in memory, counts
// calls, and fails the next calls of a kind on command. Main thread only.
class InMemorySecretStore final : public SecretStore {
public:
    struct Calls {
        int reads = 0;
        int writes = 0;
        int removes = 0;
    };

    ReadResult read(const QString &service, const QString &account) override;
    Status write(const QString &service, const QString &account, const QByteArray &bytes) override;
    Status remove(const QString &service, const QString &account) override;

    // Every later call of that kind returns `status` until cleared with Status::ok().
    void failReads(Status status) { m_readFailure = std::move(status); }
    void failWrites(Status status) { m_writeFailure = std::move(status); }
    void failRemoves(Status status) { m_removeFailure = std::move(status); }
    // Later writes succeed as in a keyring that forgets its items when the user logs out.
    void keepUntilLogout(bool untilLogout) { m_untilLogout = untilLogout; }

    std::optional<QByteArray> item(const QString &service, const QString &account) const;
    const Calls &calls() const { return m_calls; }

private:
    QHash<QPair<QString, QString>, QByteArray> m_items;
    Status m_readFailure;
    Status m_writeFailure;
    Status m_removeFailure;
    bool m_untilLogout = false;
    Calls m_calls;
};

} // namespace ferrow
