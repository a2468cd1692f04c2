/*
 * Registers up to 32 child process ids, each with the signal to send it if the test process dies
 * of a fatal signal. add installs one handler for every listed signal on first use and then fills
 * a free slot; remove clears that slot. The handler signals every registered target, puts back the
 * action that was there before and raises the signal again, so the process still ends as it would
 * have. adoptOrphans lets this process collect descendants whose parents exit.
 */
#include "CrashCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>

#include <sys/prctl.h>

namespace ferrow::test {

namespace {

struct Entry {
    std::atomic<pid_t> target{0};
    std::atomic<int> signal{0};
};

// A slot with target 0 is free; a fixed array of atomics lets the handler read it without taking a
// lock.
std::array<Entry, 32> entries;
constexpr std::array fatalSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, fatalSignals.size()> previous{};

void onFatalSignal(int signal)
{
    for (Entry &entry : entries) {
        // Exchanging with 0 empties each slot, so a second fatal signal does not signal the same
        // process again.
        const pid_t target = entry.target.exchange(0);
        if (target != 0)
            ::kill(target, entry.signal.load());
    }
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
        // Putting the earlier action back makes the re-raised signal end the process the way it
        // would have without this handler.
        if (fatalSignals[i] == signal)
            ::sigaction(signal, &previous[i], nullptr);
    }
    ::raise(signal);
}

void installHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = &onFatalSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < fatalSignals.size(); ++i)
            ::sigaction(fatalSignals[i], &action, &previous[i]);
    });
}

} // namespace

int CrashCleanup::add(pid_t target, int signal)
{
    installHandlerOnce();
    static std::mutex writers; // the handler only reads; writers take turns
    const std::lock_guard lock(writers);
    for (std::size_t slot = 0; slot < entries.size(); ++slot) {
        if (entries[slot].target.load() == 0) {
            // The signal first: the handler reads an entry only once its target is set.
            entries[slot].signal.store(signal);
            entries[slot].target.store(target);
            return int(slot);
        }
    }
    // -1 when all 32 slots are taken; remove ignores a slot out of range.
    return -1;
}

void CrashCleanup::remove(int slot)
{
    if (slot >= 0 && std::size_t(slot) < entries.size())
        entries[std::size_t(slot)].target.store(0);
}

// Descendants whose parent exits are reparented to this process rather than to init.
void CrashCleanup::adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

} // namespace ferrow::test
