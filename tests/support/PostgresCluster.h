#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace ferrow::test {

struct PostgresClusterFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A private PostgreSQL cluster in a temporary folder, reachable only through a Unix socket in
// that folder (no TCP). initdb refuses to run as root, so under root (CI) the server runs as the
// "postgres" account, or "nobody" when that is missing. Throws PostgresClusterFailure when the
// binaries are missing or the server does not come up: tests that need it fail, never skip.
class PostgresCluster {
public:
    static std::unique_ptr<PostgresCluster> start();
    // A cluster started elsewhere (the CTest fixture) in this folder; not stopped by this object.
    static std::unique_ptr<PostgresCluster> attach(const QString &folder);
    ~PostgresCluster();

    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    const QString &folder() const { return m_folder; }
    // libpq connection string for the cluster's superuser.
    QString connectionInfo() const;
    // Leaves the server running when this object dies (the fixture's start step).
    void detach() { m_owned = false; }
    // Stops the server of a folder and removes the folder.
    static void stop(const QString &folder);

    // Stops the server, keeping its data, and starts it again: a database that goes away
    // under a running client.
    void stopServer();
    void startServer();
    // The server's process id as its pid file gives it; 0 when there is no pid file.
    qint64 serverPid() const;

    // For tests: the cluster of the CTest fixture when FERROW_TEST_PG_STATE names its state
    // file, otherwise one cluster started for this test process and stopped at its exit.
    static QString sharedConnectionInfo();

private:
    PostgresCluster(QString folder, bool owned) : m_folder(std::move(folder)), m_owned(owned) {}

    QString m_folder;
    bool m_owned;
};

} // namespace ferrow::test
