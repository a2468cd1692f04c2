#pragma once

#include <sys/types.h>

namespace ferrow::test {

// Signals to send if the test process dies of a signal (a crash, an abort, or a SIGTERM
// or SIGINT from whoever runs it), so that what the test started does not outlive it. The
// handler sends them, then lets the signal take its course. The table is a fixed array of
// atomics, which a signal handler may read.
class CrashCleanup {
public:
    // `target` as for kill(2): negative for a process group. Returns the slot for remove(),
    // or -1 when the table is full.
    static int add(pid_t target, int signal);
    static void remove(int slot);

    // Makes this process the parent of its orphaned descendants (PR_SET_CHILD_SUBREAPER):
    // a daemon whose starter exits, such as PostgreSQL's server after pg_ctl, stays in this
    // process's tree, where a CTest timeout, which kills the whole tree, still finds it.
    static void adoptOrphans();
};

} // namespace ferrow::test
