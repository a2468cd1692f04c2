// Sync figures on loopback with real timers: a copy on device A reaching device B's recent
// list with realtime live (capture, 0.3 s debounce, push, realtime, pull), and 10,000 text
// clips of A arriving on a fresh B with the longest main-thread stall meanwhile.
#include "SyncDevice.h"

#include "LocalBackend.h"
#include "common/MainThreadStall.h"
#include "common/Samples.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace ferrow;
using namespace ferrow::test;
using bench::percentile;
using namespace std::chrono_literals;

namespace {

constexpr int copyRounds = 30;
constexpr int backlog = 10'000;

QString newEmail() { return QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.com"); }

void copyLatency(const SupabaseConfig &config)
{
    auto timers = SyncScheduler::qtTimers();
    SyncDevice a(config, timers, {});
    SyncDevice b(config, timers, {});
    const QString email = newEmail();
    a.signUpAndUnlock(email, QStringLiteral("bench passphrase"));
    b.signInAndUnlock(email, QStringLiteral("bench passphrase"));
    waitUntil([&] { return a.account().isLive() && b.account().isLive(); });

    QString awaited;
    QElapsedTimer clock;
    std::vector<double> latencies;
    bool arrived = false;
    b.recentObserver = [&](const QList<ClipboardItem> &recent) {
        if (!awaited.isEmpty() && !recent.isEmpty() && recent.first().text == awaited && !arrived) {
            arrived = true;
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    };
    for (int round = 0; round < copyRounds; ++round) {
        awaited = QStringLiteral("bench copy %1 %2").arg(round).arg(QUuid::createUuid().toString());
        arrived = false;
        clock.start();
        a.copy(awaited);
        waitUntil([&] { return arrived; }, 10s);
        a.settle();
        b.settle();
    }
    std::printf("copy on A to B's recent list (realtime live, %d copies): p50 %.0f ms, p95 %.0f ms (target p95 <= 1000 ms)\n",
                copyRounds, percentile(latencies, 0.5), percentile(latencies, 0.95));
}

// With observeHistory the devices run the application's history observations (their
// fetches count as main-thread time); without, the figures are the sync engine's alone.
void backlogArrival(const SupabaseConfig &config, bool observeHistory)
{
    std::printf("-- backlog %s the history observations\n", observeHistory ? "with" : "without");
    auto timers = SyncScheduler::qtTimers();
    SyncDevice a(config, timers, {}, observeHistory);
    for (int i = 0; i < backlog; ++i)
        a.copy(QStringLiteral("backlog clip %1: some words a person might copy, and a few more").arg(i));
    const QString email = newEmail();
    QElapsedTimer clock;
    clock.start();
    a.signUpAndUnlock(email, QStringLiteral("bench passphrase"));
    a.settle();
    const double pushSeconds = double(clock.elapsed()) / 1000.0;
    const qint64 pushCycles = a.engine().cycleCount();

    SyncDevice b(config, timers, {}, observeHistory);
    awaitTask(b.account().signIn(email, SyncDevice::password()));
    const bench::MainThreadStallMeter stalls;
    clock.start();
    awaitTask(b.account().usePassphrase(QStringLiteral("bench passphrase"), false), 120s);
    waitUntil([&] { return b.items().count() == backlog; }, 120s);
    const double pullSeconds = double(clock.elapsed()) / 1000.0;
    std::printf("%d clips pushed by A: %.1f s in %lld cycles\n", backlog, pushSeconds, static_cast<long long>(pushCycles));
    std::printf("%d clips present on a fresh B: %.1f s in %lld cycles (target <= 30 s)\n", backlog, pullSeconds,
                static_cast<long long>(b.engine().cycleCount()));
    std::printf("longest main-thread stall meanwhile: %.1f ms wall, %.1f ms of main-thread CPU (target <= 16 ms)\n",
                stalls.longestWallMs(), stalls.longestCpuMs());
}

// Large clips fill each push request up to its byte budget, and a pull page holds hundreds
// of them; sealing, hex, the JSON bodies of those megabytes, sending, receiving and freeing
// them must all stay off the main thread.
void largeClipPush(const SupabaseConfig &config)
{
    constexpr int clips = 400;
    auto timers = SyncScheduler::qtTimers();
    SyncDevice a(config, timers, {}, false);
    for (int i = 0; i < clips; ++i)
        a.copy(QStringLiteral("large clip %1 ").arg(i) + QString(40'000, QLatin1Char('w')));
    const QString email = newEmail();
    {
        const bench::MainThreadStallMeter stalls;
        QElapsedTimer clock;
        clock.start();
        a.signUpAndUnlock(email, QStringLiteral("bench passphrase"), 120s);
        a.settle();
        std::printf("%d clips of 40 KB pushed: %.1f s in %lld cycles; longest main-thread stall %.1f ms wall, %.1f ms CPU "
                    "(target <= 16 ms)\n",
                    clips, double(clock.elapsed()) / 1000.0, static_cast<long long>(a.engine().cycleCount()),
                    stalls.longestWallMs(), stalls.longestCpuMs());
    }
    // The other way: one page of those rows, about 33 MB of JSON, pulled by a fresh device.
    SyncDevice b(config, timers, {}, false);
    awaitTask(b.account().signIn(email, SyncDevice::password()));
    const bench::MainThreadStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    awaitTask(b.account().usePassphrase(QStringLiteral("bench passphrase"), false), 120s);
    waitUntil([&] { return b.items().count() == clips; }, 120s);
    std::printf("%d clips of 40 KB pulled: %.1f s in %lld cycles; longest main-thread stall %.1f ms wall, %.1f ms CPU "
                "(target <= 16 ms)\n",
                clips, double(clock.elapsed()) / 1000.0, static_cast<long long>(b.engine().cycleCount()),
                stalls.longestWallMs(), stalls.longestCpuMs());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.kestova.ferrow.*.info=false"));
    service::BackendOptions options;
    options.databaseConnection = test::PostgresCluster::sharedConnectionInfo();
    service::LocalBackend backend(options);
    backend.start();
    const SupabaseConfig config(backend.baseUrl(), backend.anonKey());
    copyLatency(config);
    backlogArrival(config, true);
    backlogArrival(config, false);
    largeClipPush(config);
    return 0;
}
