/*
 * Runs a private PostgreSQL cluster for tests through the server's own command-line tools. start()
 * makes a short /tmp folder, runs initdb into its data subfolder and starts the server with
 * pg_ctl, listening only on a Unix socket in that folder. Every tool goes through run(), which
 * under root switches to the server account with setpriv and turns a failure or a two-minute
 * overrun into PostgresClusterFailure carrying the tool's output. The postmaster.pid file stands
 * for a running server: attach(), stop() and serverPid() all read it. An owned cluster is stopped
 * and its folder removed on destruction, and sharedConnectionInfo() either attaches to a fixture's
 * cluster or keeps one owned cluster per process.
 */
#include "PostgresCluster.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace ferrow::test {

namespace {

constexpr auto kSuperuser = "ferrow";

QString binDir()
{
    const QString configured = qEnvironmentVariable("FERROW_PG_BINDIR");
    if (!configured.isEmpty())
        return configured;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Sorted newest first in numeric mode, so a folder "16" comes before "9"; the first folder
    // that holds initdb wins.
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFile::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    throw PostgresClusterFailure("PostgreSQL server binaries not found (install postgresql or set FERROW_PG_BINDIR)");
}

// The account the server runs as when we are root; empty when we run it as ourselves.
const passwd *serverAccount()
{
    // Looked up anew on each call from run() and makeFolder(); a non-root user gets null and runs
    // every tool as itself.
    if (::geteuid() != 0)
        return nullptr;
    if (const passwd *account = ::getpwnam("postgres"))
        return account;
    if (const passwd *account = ::getpwnam("nobody"))
        return account;
    throw PostgresClusterFailure("running as root and neither a postgres nor a nobody account exists");
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv runs the tool under the server account's uid and gid with no supplementary groups;
    // everything after "--" is the tool and its arguments.
    if (const passwd *account = serverAccount()) {
        process.setProgram(QStringLiteral("setpriv"));
        process.setArguments(QStringList{QStringLiteral("--reuid=%1").arg(account->pw_uid),
                                         QStringLiteral("--regid=%1").arg(account->pw_gid),
                                         QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                             + arguments);
    } else {
        process.setProgram(program);
        process.setArguments(arguments);
    }
    process.start();
    // Not finishing within 120 s, a crash or a nonzero exit all throw, with the merged output
    // after the tool's file name, such as "initdb failed: ...".
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw PostgresClusterFailure(QStringLiteral("%1 failed: %2")
                                         .arg(QFileInfo(program).fileName(),
                                              QString::fromLocal8Bit(process.readAll()).trimmed())
                                         .toStdString());
    }
}

// Written by the server while it runs; its first line is the postmaster's process id.
QString pidFile(const QString &folder)
{
    return folder + QStringLiteral("/data/postmaster.pid");
}

// Stops the server of a folder, waiting until it is down; its data stays.
void stopServerIn(const QString &folder)
{
    // -w waits until the server is down, -m fast disconnects clients instead of waiting for them,
    // and -s keeps pg_ctl quiet.
    run(binDir() + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), folder + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-s"),
         QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
}

QString makeFolder()
{
    // Unix socket paths are limited to about 100 bytes, so stay short.
    QByteArray pattern = "/tmp/ferrow-pg-XXXXXX";
    // mkdtemp fills in the X's in place, so afterwards pattern holds the created path.
    if (!::mkdtemp(pattern.data()))
        throw PostgresClusterFailure("cannot create a temporary folder for PostgreSQL");
    if (const passwd *account = serverAccount()) {
        // The server account must own the folder, since initdb creates data inside it and the
        // server puts its socket there.
        if (::chown(pattern.constData(), account->pw_uid, account->pw_gid) != 0)
            throw PostgresClusterFailure("cannot hand the temporary folder to the server account");
    }
    return QString::fromLocal8Bit(pattern);
}

} // namespace

std::unique_ptr<PostgresCluster> PostgresCluster::start()
{
    const QString bin = binDir();
    const QString folder = makeFolder();
    // Owned from the start, so if initdb or the server start throws, the unique_ptr's destructor
    // stops whatever runs and removes the folder.
    std::unique_ptr<PostgresCluster> cluster(new PostgresCluster(folder, true));
    const QString data = folder + QStringLiteral("/data");
    run(bin + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
         QString::fromLatin1(kSuperuser), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync"),
         QStringLiteral("--no-instructions")});
    cluster->startServer();
    return cluster;
}

void PostgresCluster::startServer()
{
    // -k puts the socket in the folder and an empty listen_addresses turns TCP off; the fsync,
    // synchronous_commit and full_page_writes settings trade crash durability for speed.
    run(binDir() + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-s"),
         QStringLiteral("-l"), m_folder + QStringLiteral("/server.log"), QStringLiteral("-o"),
         QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c synchronous_commit=off -c full_page_writes=off")
             .arg(m_folder),
         QStringLiteral("start")});
}

void PostgresCluster::stopServer()
{
    stopServerIn(m_folder);
}

qint64 PostgresCluster::serverPid() const
{
    QFile file(pidFile(m_folder));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Only the first line is read; one that is not a number gives 0, the same as a missing file.
    return file.readLine().trimmed().toLongLong();
}

std::unique_ptr<PostgresCluster> PostgresCluster::attach(const QString &folder)
{
    // Only the pid file's presence is checked, not that the process it names still runs.
    if (!QFile::exists(pidFile(folder)))
        throw PostgresClusterFailure("no running PostgreSQL cluster in " + folder.toStdString());
    return std::unique_ptr<PostgresCluster>(new PostgresCluster(folder, false));
}

PostgresCluster::~PostgresCluster()
{
    // An attached or detached cluster belongs to someone else, so its server and folder are left
    // alone.
    if (!m_owned)
        return;
    try {
        stop(m_folder);
    } catch (const std::exception &) {
        // Teardown must not throw; the folder under /tmp is all that may be left.
    }
}

void PostgresCluster::stop(const QString &folder)
{
    // Without a pid file there is no server to stop, so only the folder is removed.
    if (QFile::exists(pidFile(folder)))
        stopServerIn(folder);
    QDir(folder).removeRecursively();
}

QString PostgresCluster::connectionInfo() const
{
    // libpq reads a host starting with a slash as a socket directory, and the port picks the
    // socket's file name in it.
    return QStringLiteral("host=%1 port=5432 user=%2 dbname=postgres").arg(m_folder, QString::fromLatin1(kSuperuser));
}

QString PostgresCluster::sharedConnectionInfo()
{
    // The state file holds the folder of the fixture's cluster.
    const QString stateFile = qEnvironmentVariable("FERROW_TEST_PG_STATE");
    if (!stateFile.isEmpty()) {
        QFile state(stateFile);
        if (!state.open(QIODevice::ReadOnly))
            throw PostgresClusterFailure("the PostgreSQL fixture did not start (no state file " + stateFile.toStdString() + ")");
        return attach(QString::fromUtf8(state.readAll()).trimmed())->connectionInfo();
    }
    // Stopped from QCoreApplication's destructor, while QProcess still works.
    static PostgresCluster *own = [] {
        // Initialized once per process, on the first call without a state file; release() leaves
        // the cluster to the post routine's delete.
        PostgresCluster *cluster = start().release();
        qAddPostRoutine([] { delete own; });
        return cluster;
    }();
    return own->connectionInfo();
}

} // namespace ferrow::test
