#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

#include <sys/types.h>

namespace ferrow::test {

// A program started as the leader of a process group of its own, for tests that start
// programs which start others: dbus-run-session leaves its bus daemon running when it is
// terminated, and a daemon started in the background outlives the shell that started it.
// They all stay in the group, so ending the group ends them, also after the leader is gone.
//
// Ended on destruction (so a failed assertion, which skips the rest of a test, still ends
// it). While it runs, a crash or a termination signal of the test process ends the group
// too (see CrashCleanup). Only this group is ever signalled, never a process by name.
class GroupedProcess {
public:
    GroupedProcess();
    ~GroupedProcess();

    GroupedProcess(const GroupedProcess &) = delete;
    GroupedProcess &operator=(const GroupedProcess &) = delete;

    // Set the environment and channels on it before start().
    QProcess &process() { return m_process; }

    // Starts the program and waits until it runs; false if it could not start.
    bool start(const QString &program, const QStringList &arguments);

    // SIGTERM to the group, SIGKILL to whatever still runs after `grace`; returns once no
    // member runs any more. Safe to call twice.
    void end(std::chrono::milliseconds grace = std::chrono::seconds(3));

    // The group's id (the leader's pid), 0 before start() and after end().
    pid_t group() const { return m_group; }

    // Pids of the processes of a group that still run (zombies do not count).
    static QList<pid_t> runningMembers(pid_t group);

private:
    bool waitUntilEmpty(std::chrono::milliseconds deadline) const;
    void reapOrphans() const;

    QProcess m_process;
    pid_t m_group = 0;
    int m_crashSlot = -1;
};

} // namespace ferrow::test
