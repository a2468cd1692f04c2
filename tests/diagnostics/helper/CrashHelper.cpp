// A process that crashes on purpose, for the crash-report end-to-end test.
//   crash_helper crash   start reporting, then dereference null
//   crash_helper throw   start reporting, then leave an exception uncaught
//   crash_helper crash2  start reporting, then two threads dereference null at once
//   crash_helper send    start reporting, wait until the waiting reports are sent
#include "diagnostics/CrashReporter.h"
#include "diagnostics/LocalCrashSdk.h"

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>

using namespace ferrow;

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
    if (mode == "crash") {
        volatile int *nowhere = nullptr;
        *nowhere = int(clip.size());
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
