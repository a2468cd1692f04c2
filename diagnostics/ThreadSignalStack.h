#pragma once

// The crash handler runs on an alternate signal stack, so that a thread that overflowed its
// own stack can still write a report. Such a stack is per thread: every thread the process
// starts (our pools, QThreads, std::threads and library threads alike, also those started
// before reporting was turned on) gets one by a wrapper around thread creation, and frees
// it when it ends; builds with a sanitizer leave the wrapper out, since its runtime must see
// every thread start. The stack is only mapped memory until a handler runs on it.
namespace ferrow::ThreadSignalStack {

// Resolves the system's thread creation now rather than inside a thread start. The crash
// handler calls it when installed, which also keeps the wrapper in every program that can
// report crashes.
void prepare();

// Gives the calling thread an alternate stack of its own when it has none; freed when the
// thread ends.
void installOnThisThread();

} // namespace ferrow::ThreadSignalStack
