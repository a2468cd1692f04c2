// A process that crashes on purpose, for the crash-report end-to-end test.
//   crash_helper crash   start reporting, then dereference null
//   crash_helper throw   start reporting, then leave an exception uncaught
//   crash_helper crash2  start reporting, then two threads dereference null at once
//   crash_helper send    start reporting, wait until the waiting reports are sent
//   crash_helper overflow         start reporting, then overflow the main thread's stack
//   crash_helper overflow-worker  the same on a thread of a QThreadPool
#include "diagnostics/CrashReporter.h"
#include "diagnostics/LocalCrashSdk.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

using namespace ferrow;

namespace {

// Named and kept out of line so a test can check the report's frame resolves to it.
[[gnu::noinline, gnu::noclone]] void dereferenceNull(int value)
{
    volatile int *volatile nowhere = nullptr; // read back at run time: the store stays
    *nowhere = value;
}

// Each call keeps a kilobyte on the stack and uses it after the next call returns, so the
// compiler can neither drop the frame nor turn the recursion into a loop.
[[gnu::noinline, gnu::noclone]] int recurse(int depth)
{
    volatile char frame[1024];
    frame[depth % 1024] = char(depth);
    if (depth == -1)
        return 0;
    return recurse(depth + 1) + frame[depth % 1024];
}

} // namespace

// Under a sanitizer its runtime would answer the fault itself and exit normally; the tests want
// what a process of ours does without one, dying of the signal.
extern "C" const char *__asan_default_options()
{
    return "handle_segv=0";
}
extern "C" const char *__tsan_default_options()
{
    return "handle_segv=0";
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const rlimit noCoreFile{0, 0};
    setrlimit(RLIMIT_CORE, &noCoreFile);
    if (argc < 2)
        return 2;
    const QByteArray mode = argv[1];

    LocalCrashSdk sdk;
    CrashReporter::setSdk(&sdk);
    CrashReporter::start(QStringLiteral("com.kestova.ferrow@9.9.9"));

    if (mode == "send")
        return sdk.waitForUploads(std::chrono::seconds(20)) ? 0 : 3;

    // What a clip looks like in memory when the process dies; it must never reach a report.
    const std::string clip = "clip text that must stay home";
    if (mode == "crash")
        dereferenceNull(int(clip.size()));
    if (mode == "overflow")
        return recurse(0);
    if (mode == "overflow-worker") {
        QThreadPool pool;
        pool.start([] { recurse(0); });
        pool.waitForDone();
    }
    if (mode == "crash2") {
        std::atomic<int> ready{0};
        const auto fault = [&ready] {
            ++ready;
            while (ready < 2) {
            }
            volatile int *nowhere = nullptr;
            *nowhere = 1;
        };
        std::thread other(fault);
        fault();
        other.join();
    }
    if (mode == "throw")
        throw std::runtime_error("cannot paste \"" + clip + "\"");
    return 2;
}
