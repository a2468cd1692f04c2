#pragma once

// The crash handler runs on an alternate signal stack, so that a thread that overflowed its
// own stack can still write a report. Such a stack is per thread: this gives one to every
// thread the process starts while enabled (our pools, QThreads, std::threads and the
// library threads alike), by wrapping thread creation, and frees it when the thread ends.
// Threads started before enabling keep what they had.
namespace ferrow::ThreadSignalStack {

void enableForNewThreads(bool enabled);

// Gives the calling thread an alternate stack of its own when it has none; freed when the
// thread ends. Not for the main thread, whose stack the handler installs.
void installOnThisThread();

} // namespace ferrow::ThreadSignalStack
