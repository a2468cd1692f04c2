#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace ferrow {

// What the sync engine reports after a request: a failure with its user-facing
// message, idle, a cycle still running, or no session. A new engine is signedOut.
class SyncState {
    Q_GADGET
public:
    enum class Kind { failed, idle, syncing, signedOut };
    Q_ENUM(Kind)

    SyncState() = default;

    static SyncState failed(QString message) { return SyncState(Kind::failed, std::move(message)); }
    static SyncState idle() { return SyncState(Kind::idle, {}); }
    static SyncState syncing() { return SyncState(Kind::syncing, {}); }
    static SyncState signedOut() { return SyncState(Kind::signedOut, {}); }

    Kind kind() const noexcept { return m_kind; }
    // The user-facing text of a failure; empty for every other kind.
    const QString &message() const noexcept { return m_message; }

    friend bool operator==(const SyncState &, const SyncState &) = default;

private:
    SyncState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::signedOut;
    QString m_message;
};

} // namespace ferrow

Q_DECLARE_METATYPE(ferrow::SyncState)
