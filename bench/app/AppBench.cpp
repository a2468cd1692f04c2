// Whole-program timings of the application core at 100,000 clips, printed against the
// targets. Runs headless on the platform fakes: the X11 services themselves are not timed.
#include "app/AppEnvironment.h"
#include "app/Housekeeping.h"
#include "app/FakeAppViews.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "app/HistoryPanel.h"
#include "app/HistoryPanelController.h"
#include "app/PasteboardReader.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/Png.h"
#include "common/ProcStatus.h"
#include "common/Samples.h"
#include "TextHistory.h"
#include "TurnLog.h"

#include "store/ContentHasher.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

using namespace ferrow;
using bench::median;

namespace {

constexpr int kClips = 100'000;

// Every service the environment takes, faked: no display, keyring or network.
struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

QString sampleText(QRandomGenerator &random, int i)
{
    static const QStringList words = {"alpha", "report", "meeting", "https://example.org/x", "const int", "#ff8800",
                                      "invoice", "draft", "hello", "world", "numbers", "42", "list", "todo"};
    QString text = QStringLiteral("clip %1 ").arg(i);
    const int count = 3 + int(random.bounded(40));
    for (int w = 0; w < count; ++w)
        text += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
    return text;
}

void fillHistory(const QString &folder)
{
    QRandomGenerator random(7);
    bench::fillTextHistory(folder, kClips, Timestamp::now() - std::chrono::hours(24 * 365),
                           [&](int i) { return sampleText(random, i); });
}

// Two 16 MiB texts and one of 64 KiB as the newest clips, as the full run leaves them.
void addLargeTexts(const QString &folder)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    database.writer().write([&](Connection &db) {
        const qsizetype sizes[] = {64 * 1024, 16 * 1024 * 1024, 16 * 1024 * 1024};
        for (int i = 0; i < 3; ++i) {
            QString text;
            text.reserve(sizes[i]);
            while (text.size() + 51 <= sizes[i])
                text += QStringLiteral("a line of some fifty bytes of text, copied in bulk\n");
            ClipboardItem item;
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item.sequence = kClips + 1 + i;
            item.text = text;
            item.contentHash = ContentHasher::hash(QStringView(*item.text));
            item.byteSize = item.text->toUtf8().size();
            item.createdAt = item.updatedAt = Timestamp::now();
            ItemRows::insert(db, item, kClips + 1 + i);
        }
    });
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-52s %10.2f %-3s (target %s)\n", what, value, unit, target);
}

std::unique_ptr<AppEnvironment> launch(const QString &folder, QSettings &defaults, Fakes &fakes)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    BlobStore blobs(QDir(folder).filePath(QStringLiteral("Blobs")));
    auto env = std::make_unique<AppEnvironment>(database, blobs,
                                                std::make_unique<SettingsStore>(defaults, fakes.loginItem), false,
                                                fakes.platform(), fakes.backendFakes.backend());
    env->applyRetention();
    env->start();
    return env;
}

// Launch with the default retention (10,000 clips) over a history that has grown past it:
// the prune runs on the worker while a 1 ms timer measures the longest gap between turns
// of the main thread's event loop.
void pruneAtLaunch(const QString &folder, QSettings &defaults)
{
    const qint64 live = ItemRepository(AppDatabase::onDisk(folder)).count();
    defaults.setValue(QStringLiteral("ferrow.retention.v1"), RetentionPolicy::itemCount(10'000).toJson());
    Fakes fakes;
    QElapsedTimer timer;
    timer.start();
    const double launchCpuStart = bench::threadCpuMs();
    auto env = launch(folder, defaults, fakes);
    const double launched = double(timer.nsecsElapsed()) / 1e6;
    const double launchCpu = bench::threadCpuMs() - launchCpuStart;
    env->monitor().stop();

    qint64 pruned = 0;
    int runs = 0;
    QEventLoop loop;
    QObject::connect(&env->housekeeping(), &Housekeeping::retentionFinished, [&](qint64 n) {
        pruned += n;
        if (++runs == 2) // the launch asks twice: at creation and once more at start
            loop.quit();
    });
    const bench::MainThreadStallMeter stalls;
    // Only when asked for: its own 1 ms timer and log would add to the turns measured.
    std::optional<bench::TurnLog> turns;
    if (qEnvironmentVariableIsSet("FERROW_BENCH_TURNS"))
        turns.emplace();
    loop.exec();
    const double total = double(timer.nsecsElapsed()) / 1e6;
    std::printf("prune at launch: %lld live clips, %lld pruned\n", qlonglong(live), qlonglong(pruned));
    report("launch to ready with a 90,000-clip prune due", launched, "ms", "<= 150 ms");
    report("  of which the main thread's own CPU time", launchCpu, "ms", "-");
    report("longest main-thread stall during that prune (wall)", stalls.longestWallMs(), "ms", "<= 16 ms");
    report("  of which the main thread's own CPU time, at most", stalls.longestCpuMs(), "ms", "-");
    report("prune on the worker, launch to done", total, "ms", "-");
    if (turns)
        turns->print("during the prune", 5);
}

QByteArray screenshotPng()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 100; y < 2000; y += 24) // text-like rows, as a screenshot has
        for (int x = 80; x < 3600; x += 7)
            image.setPixel(x, y + (x % 11), qRgb(20, 20, 20));
    return bench::pngBytes(image);
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    bench::BenchHome home;
    const QString folder = home.path(QStringLiteral("Ferrow"));
    QSettings &defaults = home.defaults;

    QElapsedTimer timer;
    timer.start();
    fillHistory(folder);
    // FERROW_BENCH_PRUNE_ONLY: only the prune at launch, for quick runs while tuning it.
    if (qEnvironmentVariableIsSet("FERROW_BENCH_PRUNE_ONLY")) {
        // "large": the newest clips include the large texts the full run captures before its prune.
        if (qEnvironmentVariable("FERROW_BENCH_PRUNE_ONLY") == QLatin1String("large"))
            addLargeTexts(folder);
        pruneAtLaunch(folder, defaults);
        return 0;
    }
    std::printf("app bench: %d clips written in %.1f s\n", kClips, double(timer.elapsed()) / 1000.0);

    // Launch to ready: database open, first 500 delivered, retention, capture and shortcut on.
    std::vector<double> launches;
    for (int run = 0; run < 5; ++run) {
        Fakes fakes;
        timer.restart();
        auto env = launch(folder, defaults, fakes);
        launches.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (env->recentItems().size() != AppEnvironment::kRecentLimit)
            std::printf("unexpected: %lld recent clips\n", qlonglong(env->recentItems().size()));
        env->monitor().stop();
    }
    report("launch to ready (median of 5)", median(launches), "ms", "<= 200 ms");

    Fakes fakes;
    auto env = launch(folder, defaults, fakes);
    env->monitor().stop();
    QCoreApplication::processEvents();
    report("idle memory, panel never shown (RSS)", double(bench::procStatusKiB("VmRSS")) / 1024.0, "MiB", "<= 40 MB");

    // One text capture on the main thread: read, hash, database write.
    // The refresh of the recent list that each capture triggers runs on the main thread too.
    std::vector<double> captures;
    std::vector<double> refreshes;
    for (int i = 0; i < 200; ++i) {
        const QString text = QStringLiteral("captured text %1 with a few words").arg(i);
        fakes.pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
        timer.restart();
        env->monitor().poll();
        captures.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        while (env->recentItems().value(0).text != text)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        refreshes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report("main-thread time of one text capture (median)", median(captures), "ms", "<= 2 ms");
    report("main-thread time of one text capture (max of 200)", *std::max_element(captures.begin(), captures.end()),
           "ms", "-");
    report("recent-list refresh after a capture (median)", median(refreshes), "ms", "-");

    const QByteArray png = screenshotPng();
    fakes.pasteboard.simulateForeignCopy({{QStringLiteral("image/png"), png}});
    timer.restart();
    env->monitor().poll();
    report("main-thread time of one 4K screenshot capture", double(timer.nsecsElapsed()) / 1e6, "ms", "-");

    // Copy to row: the poll runs on its timer at the product's interval.
    env->monitor().start(env->timings().capturePoll);
    std::vector<double> copyToRow;
    ItemRepository items(env->database());
    for (int i = 0; i < 8; ++i) {
        const QString text = QStringLiteral("timed copy %1").arg(i);
        fakes.pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
        timer.restart();
        while (items.recent(1).value(0).text != text)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        copyToRow.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    env->monitor().stop();
    report("copy to row in the database (median of 8)", median(copyToRow), "ms", "-");
    report("copy to row in the database (worst of 8)", *std::max_element(copyToRow.begin(), copyToRow.end()), "ms",
           "<= poll 300 ms + 10 ms");

    // Large input: the largest text stored on the main thread, the largest text and rich
    // text still captured, and a 50 MB text, which is skipped. The poll reads and hands over; decoding, hashing and the writes run on the
    // capture worker while a 1 ms timer measures the main thread's longest stall.
    const auto hugeText = [](qsizetype size) {
        QByteArray huge;
        huge.reserve(size);
        while (huge.size() + 51 <= size)
            huge += "a line of some fifty bytes of text, copied in bulk\n";
        return huge;
    };
    const QByteArray rtfHead = "{\\rtf1\\ansi ";
    const struct {
        const char *label;
        QList<FakePasteboard::Representation> content;
        bool stored;
    } hugeCopies[] = {
        {"64 KiB text, stored at once",
         {{QStringLiteral("text/plain"), hugeText(ClipboardMonitor::kMainThreadTextBytes)}},
         true},
        {"16 MiB text", {{QStringLiteral("text/plain"), hugeText(PasteboardReader::kMaxTextBytes)}}, true},
        {"16 MiB rich text",
         {{QStringLiteral("text/rtf"), rtfHead + hugeText(PasteboardReader::kMaxTextBytes - rtfHead.size() - 1) + "}"}},
         true},
        {"50 MiB text", {{QStringLiteral("text/plain"), hugeText(50 * 1024 * 1024)}}, false},
    };
    for (const auto &copy : hugeCopies) {
        fakes.pasteboard.simulateForeignCopy(copy.content);
        timer.restart();
        env->monitor().poll();
        const double handedOver = double(timer.nsecsElapsed()) / 1e6;
        const bench::Stall stall = bench::longestStallUntil([&] {
            return !env->monitor().hasPendingCaptures() &&
                   (!copy.stored || env->recentItems().value(0).byteSize == copy.content[0].second.size());
        });
        const double stored = double(timer.nsecsElapsed()) / 1e6;
        report(QByteArray(QByteArray(copy.label) + ": capture (main thread)").constData(), handedOver, "ms", "<= 16 ms");
        report("  longest main-thread stall until stored (wall)", stall.wallMs, "ms", "<= 16 ms");
        report("  of which the main thread's own CPU time, at most", stall.busyMs, "ms", "-");
        report("  copy to stored, recent list refreshed", stored, "ms", "-");
    }

    // Shortcut to panel shown (offscreen: window creation and layout, no compositor).
    FakeAppViews views;
    HistoryPanelController controller(*env, fakes.focus, views);
    env->showPanel = [&] { controller.show(); };
    env->hidePanel = [&] { controller.hide(true); };
    std::vector<double> shows;
    for (int i = 0; i < 6; ++i) {
        timer.restart();
        fakes.shortcuts.press(HotkeyManager::toggleHistoryPanel);
        QCoreApplication::processEvents();
        shows.push_back(double(timer.nsecsElapsed()) / 1e6);
        controller.hide(false);
    }
    report("shortcut to panel shown, first time", shows.front(), "ms", "<= 30 ms");
    shows.erase(shows.begin());
    report("shortcut to panel shown, later (median)", median(shows), "ms", "<= 30 ms");
    env.reset();
    pruneAtLaunch(folder, defaults);
    return 0;
}
