// A busy day replayed: 10,000 clips to start, 600 copies a minute (one every 100 ms) with
// a 1 MB text every 50th, the application running with its default retention and no
// panel shown. Prints CPU per copy (all threads, and the main thread's own), anonymous
// memory over idle and copy-to-row times (from the poll that reads the copy to the row in
// the recent list), against the targets. Headless, on the platform fakes.
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "app/ProcessMemory.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/ProcStatus.h"
#include "common/Samples.h"
#include "TextHistory.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>


#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <vector>

using namespace ferrow;
using bench::percentile;

namespace {

constexpr int kClips = 10'000;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

void fillHistory(const QString &folder)
{
    bench::fillTextHistory(folder, kClips, Timestamp::now() - std::chrono::hours(24 * 30),
                           [](int i) { return QStringLiteral("clip %1 with a few words of text in it").arg(i); });
}

qint64 anonymousKiB()
{
    return bench::procStatusKiB("RssAnon");
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-56s %10.2f %-3s (target %s)\n", what, value, unit, target);
}

QByteArray megabyteText(int n)
{
    QByteArray text = "large copy " + QByteArray::number(n) + "\n";
    while (text.size() < 1'000'000)
        text += "a line of some fifty bytes of text, copied in bulk\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    ProcessMemory::keepLargeBuffersReturnable(); // as the application's start does
    QApplication app(argc, argv);
    const int copies = argc > 1 ? QByteArray(argv[1]).toInt() : 600;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ferrow"));
    QSettings defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat);
    fillHistory(folder);

    Fakes fakes;
    auto env = std::make_unique<AppEnvironment>(AppDatabase::onDisk(folder), BlobStore(QDir(folder).filePath(QStringLiteral("Blobs"))),
                                                std::make_unique<SettingsStore>(defaults, fakes.loginItem), false,
                                                fakes.platform(), fakes.backendFakes.backend());
    env->start();
    env->monitor().stop(); // polled below, right after each copy
    // A real event loop: processEvents with a time limit does not sleep between events,
    // and its spinning would be counted as the application's CPU. No polling timer either
    // (its wake-ups were counted too): whoever ends the wait quits `loop`.
    QEventLoop *loop = nullptr;
    const auto runFor = [&loop](int ms) {
        QEventLoop waiting;
        loop = &waiting;
        QTimer::singleShot(ms, &waiting, &QEventLoop::quit);
        waiting.exec();
        loop = nullptr;
    };
    runFor(2000);
    const qint64 idleKiB = anonymousKiB();

    std::vector<double> copyToRow;
    qint64 peakKiB = idleKiB;
    QByteArray pending;
    using Clock = std::chrono::steady_clock;
    const auto msSince = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    Clock::time_point polled;
    int made = 0;
    QObject::connect(env.get(), &AppEnvironment::recentItemsChanged, [&] {
        if (!pending.isEmpty() && env->recentItems().value(0).byteSize == pending.size()
            && env->recentItems().value(0).text.value_or(QString()).startsWith(QString::fromUtf8(pending.left(32)))) {
            copyToRow.push_back(msSince(polled));
            pending.clear();
            if (made >= copies && loop)
                loop->quit();
        }
    });
    QTimer copier;
    copier.setTimerType(Qt::PreciseTimer);
    copier.setInterval(100);
    QObject::connect(&copier, &QTimer::timeout, [&] {
        if (made >= copies) {
            copier.stop();
            if (loop && pending.isEmpty())
                loop->quit();
            return;
        }
        ++made;
        const QByteArray text = made % 50 == 0 ? megabyteText(made)
                                               : "busy day copy " + QByteArray::number(made) + " with some words";
        fakes.pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), text}});
        pending = text;
        polled = Clock::now();
        env->monitor().poll();
        peakKiB = std::max(peakKiB, anonymousKiB());
    });

    const double cpuBefore = bench::processCpuMs();
    const double mainBefore = bench::threadCpuMs();
    const Clock::time_point started = Clock::now();
    copier.start();
    runFor(copies * 100 + 60'000); // ends when the last copy has reached the list
    copier.stop();
    if (!pending.isEmpty())
        runFor(5000);
    const double cpu = bench::processCpuMs() - cpuBefore;
    const double mainCpu = bench::threadCpuMs() - mainBefore;
    const qint64 endKiB = anonymousKiB();

    std::printf("busy day: %d copies in %.1f s over %d clips (%zu reached the list in time)\n", made,
                msSince(started) / 1000.0, kClips, copyToRow.size());
    report("CPU per copy, every thread, average", cpu / made, "ms", "<= 2 ms");
    report("  main thread's own CPU per copy, average", mainCpu / made, "ms", "-");
    report("anonymous memory over idle, peak", double(peakKiB - idleKiB) / 1024.0, "MiB", "<= +30 MiB");
    report("anonymous memory over idle, at the end", double(endKiB - idleKiB) / 1024.0, "MiB", "-");
    report("  idle anonymous memory", double(idleKiB) / 1024.0, "MiB", "-");
    if (!copyToRow.empty()) {
        report("copy to row, p95", percentile(copyToRow, 0.95), "ms", "<= 20 ms");
        report("copy to row, median", percentile(copyToRow, 0.5), "ms", "-");
        report("copy to row, worst", *std::max_element(copyToRow.begin(), copyToRow.end()), "ms", "-");
    }
    env.reset();
    return 0;
}
