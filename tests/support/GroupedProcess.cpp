#include "GroupedProcess.h"

#include "CrashCleanup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace ferrow::test {

namespace {

struct ProcessState {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    char state = '?';
};

// Every process of a group, from /proc/<pid>/stat: "pid (comm) state ppid pgrp ...", where
// comm may itself hold spaces and parentheses.
QList<ProcessState> processesOf(pid_t group)
{
    QList<ProcessState> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields[0].isEmpty())
            continue;
        ProcessState process{pid, pid_t(fields[1].toInt()), pid_t(fields[2].toInt()), fields[0].at(0)};
        if (process.group == group)
            found.append(process);
    }
    return found;
}

bool isRunning(const ProcessState &process)
{
    return process.state != 'Z' && process.state != 'X';
}

} // namespace

GroupedProcess::GroupedProcess()
{
    // The child leaves the test's group before it runs the program, so everything it
    // starts belongs to a group that only this object signals.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

GroupedProcess::~GroupedProcess()
{
    end();
}

bool GroupedProcess::start(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10'000))
        return false;
    m_group = pid_t(m_process.processId());
    m_crashSlot = CrashCleanup::add(-m_group, SIGKILL);
    return true;
}

void GroupedProcess::end(std::chrono::milliseconds grace)
{
    if (m_group == 0)
        return;
    // A group with no member left may have had its id given to someone else's process.
    for (int signal : {SIGTERM, SIGKILL}) {
        if (runningMembers(m_group).isEmpty())
            break;
        ::kill(-m_group, signal);
        if (waitUntilEmpty(signal == SIGTERM ? grace : std::chrono::milliseconds(5'000)))
            break;
    }
    m_process.waitForFinished(2'000);
    reapOrphans();
    CrashCleanup::remove(m_crashSlot);
    m_crashSlot = -1;
    m_group = 0;
}

QList<pid_t> GroupedProcess::runningMembers(pid_t group)
{
    QList<pid_t> running;
    for (const ProcessState &process : processesOf(group)) {
        if (isRunning(process))
            running.append(process.pid);
    }
    return running;
}

bool GroupedProcess::waitUntilEmpty(std::chrono::milliseconds deadline) const
{
    const QDeadlineTimer timer(deadline);
    while (!runningMembers(m_group).isEmpty()) {
        if (timer.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

void GroupedProcess::reapOrphans() const
{
    // Members whose parent ended were handed to this process when it adopts orphans
    // (CrashCleanup::adoptOrphans); collect their exit so they do not linger as zombies.
    // The leader is QProcess's to collect.
    for (const ProcessState &process : processesOf(m_group)) {
        if (process.parent == ::getpid() && process.pid != m_group)
            ::waitpid(process.pid, nullptr, WNOHANG);
    }
}

} // namespace ferrow::test
