#pragma once

#include <QString>

#include <optional>

namespace ferrow {

// One running copy per history. The first copy holds an exclusive flock on a file in the
// runtime folder for its whole life; a second start finds the lock taken and steps aside.
// The kernel drops the lock when its holder exits or is killed, so a stale file never
// blocks a later start. Not thread-safe; the entry uses one object for the process.
class SingleInstance {
public:
    enum class Claim {
        Acquired,  // this process is the one copy
        HeldElsewhere, // another live process holds the lock
        Unavailable, // no lock could be made (no private runtime folder, I/O error)
    };

    explicit SingleInstance(QString lockPath);
    ~SingleInstance(); // releases the lock
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    Claim claim();
    // The holder's process id as it wrote it, when another copy holds the lock.
    std::optional<qint64> holder() const;
    const QString &lockPath() const { return m_lockPath; }
    // The errno of the last failed claim.
    int error() const { return m_error; }

    // $XDG_RUNTIME_DIR when it is a private folder of this user, else Qt's per-user fallback
    // under the temporary folder; empty when neither is usable.
    static QString runtimeDirectory();
    // The lock for the history in dataDirectory: two copies clash only when they share one.
    static QString lockPathFor(const QString &runtimeDirectory, const QString &dataDirectory);

    // For the entry: claims the lock of the default history for the rest of the process.
    // True when another copy runs; it has said so on standard error and the caller exits 0.
    static bool anotherCopyIsRunning(int argc, char **argv);

private:
    QString m_lockPath;
    int m_fd = -1;
    int m_error = 0;
};

} // namespace ferrow
