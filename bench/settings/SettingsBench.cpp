// The History pane at 100,000 clips and 5,000 image files: what the main thread spends on
// its storage figures, on 100 captures while it is open, on Clear History and on a
// retention change, whose prune runs on the worker; and how long the tile menu's pin, move
// and delete wait for the writer while a 90,000-clip prune runs. Headless, on the fakes.
// Every stall is printed as wall time and as the main thread's own CPU time.
#include "settings/HistoryPane.h"

#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "app/Housekeeping.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/Samples.h"
#include "store/ContentHasher.h"
#include "store/FolderRepository.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ferrow;
using bench::percentile;

namespace {

constexpr int kClips = 100'000;
// Clip i is an image when i % (100,000 / 5,000), that is i % 20, is 0; this gives clips 20, 40, …,
// 100,000, exactly 5,000 images.
constexpr int kImages = 5'000; // every 20th clip is an image with a file

// Puts the platform and backend fakes in one member, so Scenario can construct both before the
// environment that uses them.
struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

void fillHistory(const QString &folder)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    BlobStore blobs(QDir(folder).filePath(QStringLiteral("Blobs")));
    // The fixed seed gives every run the same image sizes and bytes, so the storage figures match
    // between runs.
    QRandomGenerator random(11);
    // All 100,000 rows go in through a single writer call.
    database.writer().write([&](Connection &db) {
        const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 365);
        for (int i = 1; i <= kClips; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item.sequence = i;
            if (i % (kClips / kImages) == 0) {
                // Image sizes range from 2,048 to 32,047 bytes.
                QByteArray bytes(2048 + int(random.bounded(30'000)), Qt::Uninitialized);
                random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                item.contentType = ContentType::Image;
                item.blobPath = blobs.write(bytes, QStringLiteral("png"));
                item.contentHash = ContentHasher::hash(bytes);
                item.byteSize = bytes.size();
            } else {
                item.text = QStringLiteral("clip %1 with a few words of text in it").arg(i);
                item.contentHash = ContentHasher::hash(QStringView(*item.text));
                item.byteSize = item.text->toUtf8().size();
            }
            // Clips start a year back and are one minute apart, so clip 100,000 is the newest,
            // about 69 days after the first.
            item.createdAt = item.updatedAt = start + std::chrono::minutes(i);
            ItemRows::insert(db, item, i);
        }
    });
}

// A fresh copy of the filled history, so each scenario starts from the same 100,000 clips.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Keeps the path relative to the source: with from "/h/Template", the file
        // "/h/Template/Blobs/x.png" goes to to + "/Blobs/x.png".
        const QString target = to + path.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite an existing file, so every Scenario is given a folder
        // name of its own.
        QFile::copy(path, target);
    }
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-62s %10.2f %-3s (target %s)\n", what, value, unit, target);
}

void reportStall(const char *what, const bench::Stall &stall)
{
    // The 16 ms target applies to the wall figure; the CPU line that follows has no target.
    report(what, stall.wallMs, "ms", "<= 16 ms");
    report("    of which the main thread's own CPU time, at most", stall.busyMs, "ms", "-");
}

// Milliseconds since construction, on the steady clock.
struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double ms() const { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); }
};

double milliseconds(const std::function<void()> &work)
{
    const Stopwatch timer;
    work();
    return timer.ms();
}

// The environment and the shown History pane over one copy of the history.
struct Scenario {
    Scenario(const QString &templateFolder, const QString &folder, QSettings &defaults)
        : database((copyFolder(templateFolder, folder), AppDatabase::onDisk(folder))),
          env(database, BlobStore(QDir(folder).filePath(QStringLiteral("Blobs"))),
              std::make_unique<SettingsStore>(defaults, fakes.loginItem), false, fakes.platform(),
              fakes.backendFakes.backend()),
          pane(env.settings(), env.historyStorage())
    {
        pane.show();
        // Returns only after the first figures have arrived, so each scenario starts with the pane
        // already filled.
        waitForFigures();
    }

    QString figure() const { return pane.findChild<QLabel *>(QStringLiteral("itemCount"))->text(); }
    void waitForFigures(const QString &items = {})
    {
        // Polls the event loop, waiting at most 5 ms per pass, until the label is non-empty and,
        // when `items` is given, equals it.
        while (figure().isEmpty() || (!items.isEmpty() && figure() != items))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }

    // Members are built in this order: the fakes come before env, which uses them, and env comes
    // before pane, which reads its settings and storage.
    Fakes fakes;
    AppDatabase database;
    AppEnvironment env;
    HistoryPane pane;
};

// What a retention change cost: the call itself (wall and the main thread's CPU), the
// longest main-thread stall while its prune ran, and the time from the call to the prune's end.
struct TimedChange {
    double callMs = 0;
    double callCpuMs = 0;
    bench::Stall stall;
    double doneMs = 0;
};

// Runs `change` and the event loop until the prune it asks for ends, measuring the
// longest main-thread stall meanwhile.
TimedChange timedChange(AppEnvironment &env, const std::function<void()> &change)
{
    QEventLoop loop;
    // Connected before the change runs; if retentionFinished is never emitted, loop.exec() below
    // does not return.
    const auto finished = QObject::connect(&env.housekeeping(), &Housekeeping::retentionFinished, &loop, &QEventLoop::quit);
    const Stopwatch total;
    const double cpuBefore = bench::threadCpuMs();
    const double call = milliseconds(change);
    const double callCpu = bench::threadCpuMs() - cpuBefore;
    // The meter starts after the call, so the stall covers only the loop's run while the prune
    // works; the call itself is reported on its own.
    const bench::MainThreadStallMeter stalls;
    loop.exec();
    QObject::disconnect(finished);
    // doneMs runs from before the call until the loop quits, so it includes the call.
    return {call, callCpu, {stalls.longestWallMs(), stalls.longestCpuMs()}, total.ms()};
}

void figuresAndCaptures(Scenario &s)
{
    // The label is blanked first so the answer's arrival shows.
    QLabel *count = s.pane.findChild<QLabel *>(QStringLiteral("itemCount"));
    std::vector<double> calls, answers;
    for (int i = 0; i < 20; ++i) {
        count->setText(QString());
        const Stopwatch timer;
        s.pane.refreshStorage();
        // calls holds the time until refreshStorage() returns; answers holds the time until the
        // label shows a figure again.
        calls.push_back(timer.ms());
        s.waitForFigures();
        answers.push_back(timer.ms());
    }
    report("storage figures asked for (counted on a worker), median", percentile(calls, 0.5), "ms", "<= 16 ms");
    report("  asked to shown (count and 5,000 file sizes), median", percentile(answers, 0.5), "ms", "-");

    // 100 captures while the pane is open: each one refreshes the recent list and the figures.
    int captured = 0;
    QString expected;
    // Each pass first checks that the previous capture is now the newest recent item, then issues
    // the next one; on the first pass `expected` is empty, so copy 1 is made and false is
    // returned; it returns true only once capture 100 has been seen.
    const bench::Stall stall = bench::longestStallUntil([&] {
        if (!expected.isEmpty() && s.env.recentItems().value(0).text != expected)
            return false;
        if (captured == 100)
            return true;
        expected = QStringLiteral("captured with the pane open %1").arg(++captured);
        s.fakes.pasteboard.simulateForeignCopy({{QStringLiteral("text/plain"), expected.toUtf8()}});
        // poll() is called right after the fake copy, so each capture is picked up in the same
        // pass instead of waiting for the monitor.
        s.env.monitor().poll();
        return false;
    });
    reportStall("100 captures with the History pane open: longest stall (wall)", stall);
}

void retentionChanges(Scenario &s)
{
    const auto toCount = timedChange(s.env, [&] {
        // Switching from keeping every clip to 10,000 items leaves about 90,000 clips to prune.
        s.pane.findChild<QRadioButton *>(QStringLiteral("mode0"))->click(); // keep 10,000 items
    });
    report("choose \"Keep a number of items\" (10,000): the click (wall)", toCount.callMs, "ms", "<= 16 ms");
    report("    its own CPU time", toCount.callCpuMs, "ms", "-");
    reportStall("  longest main-thread stall while ~90,000 are pruned (wall)", toCount.stall);
    report("  prune on the worker, click to done", toCount.doneMs, "ms", "-");

    const auto toFifty = timedChange(s.env, [&] {
        // Lowering the limit from 10,000 to kCountMin, shown as 50, prunes the 9,950 clips above
        // it.
        s.pane.findChild<QSpinBox *>(QStringLiteral("countLimit"))->setValue(HistoryPane::kCountMin);
    });
    report("set the item limit to 50: the change (wall)", toFifty.callMs, "ms", "<= 16 ms");
    report("    its own CPU time", toFifty.callCpuMs, "ms", "-");
    reportStall("  longest main-thread stall while 9,950 are pruned (wall)", toFifty.stall);
}

void clearHistory(Scenario &s)
{
    ItemRepository items(s.database);
    const QList<ClipboardItem> recent = items.recent(3);
    for (const ClipboardItem &item : recent)
        items.setPinned(true, item.id);
    // Lets the pin updates reach the environment before Clear History is timed.
    QCoreApplication::processEvents();
    bool swept = false;
    QObject::connect(&s.env.housekeeping(), &Housekeeping::blobGarbageCollected, [&] { swept = true; });
    const Stopwatch timer;
    const double cpuBefore = bench::threadCpuMs();
    const double call = milliseconds([&] { s.pane.clearHistory(); });
    const double callCpu = bench::threadCpuMs() - cpuBefore;
    const bench::Stall stall = bench::longestStallUntil(
        [&] { return swept && s.env.recentItems().size() == 3 && s.figure() == QStringLiteral("3"); });
    report("Clear History at 100,000 clips: the call (wall)", call, "ms", "<= 16 ms");
    report("    its own CPU time", callCpu, "ms", "-");
    reportStall("  longest main-thread stall until cleared and swept (wall)", stall);
    report("  click to list, files and figures done", timer.ms(), "ms", "-");
}

// The tile menu's pin, move and delete write on the main thread; while a prune runs they
// wait for the batch that holds the writer.
void tileMenuDuringPrune(Scenario &s)
{
    const Folder board = FolderRepository(s.database).create(QStringLiteral("Board"));
    ItemRepository items(s.database);
    QList<ClipboardItem> targets = items.recent(600);
    bool done = false;
    QObject::connect(&s.env.housekeeping(), &Housekeeping::retentionFinished, [&] { done = true; });
    s.env.settings().setRetention(RetentionPolicy::itemCount(10'000));
    // applyRetention() starts the prune of about 90,000 clips; `done` becomes true when it reports
    // that it has finished.
    s.env.applyRetention();
    std::vector<double> waits[3];
    std::vector<double> cpu;
    QTimer next;
    next.setInterval(2);
    QObject::connect(&next, &QTimer::timeout, [&] {
        if (targets.isEmpty())
            return;
        const ClipboardItem item = targets.takeFirst();
        // The kind is chosen from the count left after takeFirst(): the first target leaves 599,
        // and 599 % 3 = 2, so it is deleted.
        const int op = int(targets.size() % 3);
        const double cpuBefore = bench::threadCpuMs();
        // The wall time of one write, including any wait for the writer that the prune holds.
        waits[op].push_back(milliseconds([&] {
            if (op == 0)
                items.setPinned(true, item.id);
            else if (op == 1)
                items.move(item.id, board.id);
            else
                items.remove(item.id, s.env.blobs());
        }));
        cpu.push_back(bench::threadCpuMs() - cpuBefore);
    });
    next.start();
    // Measures until the prune ends; at one operation every 2 ms, the 600 targets may run out
    // sooner, and the timer then does nothing.
    const bench::Stall stall = bench::longestStallUntil([&] { return done; });
    next.stop();
    const char *names[] = {"pin", "move to a pinboard", "delete"};
    std::printf("tile menu during the prune of ~90,000 clips: %zu, %zu, %zu operations\n", waits[0].size(),
                waits[1].size(), waits[2].size());
    for (int op = 0; op < 3; ++op) {
        // Skips any operation kind that had no turn, because max_element and percentile need at
        // least one value.
        if (waits[op].empty())
            continue;
        const std::string label = std::string("  ") + names[op];
        report((label + ": worst wait (wall)").c_str(), *std::max_element(waits[op].begin(), waits[op].end()),
               "ms", "measured");
        report((label + ": p95 wait (wall)").c_str(), percentile(waits[op], 0.95), "ms", "-");
    }
    if (!cpu.empty())
        report("  main-thread CPU of one operation, worst", *std::max_element(cpu.begin(), cpu.end()), "ms", "-");
    reportStall("  longest main-thread stall during the prune (wall)", stall);
}

// Quitting with ~90,000 clips due: with the prune under way, and with none started.
void quitWithAPruneDue(Scenario &s, bool underWay)
{
    s.env.settings().setRetention(RetentionPolicy::itemCount(10'000));
    if (underWay) {
        bool started = false;
        QObject::connect(&s.env.housekeeping(), &Housekeeping::pruneProgress, [&] { started = true; });
        s.env.applyRetention();
        // Waits for the first pruneProgress, so that finish() is called while the prune is under
        // way.
        while (!started)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double cpuBefore = bench::threadCpuMs();
    const double wall = milliseconds([&] { s.env.housekeeping().finish(); });
    report(underWay ? "quit during a prune of ~90,000: finish (wall)" : "quit with ~90,000 due, no prune started (wall)",
           wall, "ms", "one batch and the sweep");
    report("    its own CPU time", bench::threadCpuMs() - cpuBefore, "ms", "-");
    // Counts the clips left after finish(), showing how much of the prune was done before
    // quitting.
    std::printf("    live clips left for the next launch: %lld\n", qlonglong(ItemRepository(s.database).count()));
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    // Holds the bench folders and the `defaults` settings that every Scenario shares.
    bench::BenchHome home;
    const QString templateFolder = home.path(QStringLiteral("Template"));
    QSettings &defaults = home.defaults;
    // The history is filled once; each Scenario then works on its own copy of this template.
    fillHistory(templateFolder);
    std::printf("settings bench: History pane over %d clips, %d of them images with files\n", kClips, kImages);

    // FERROW_BENCH_QUIT_ONLY: only the quit scenarios, for quick runs while tuning them.
    const bool quitOnly = qEnvironmentVariableIsSet("FERROW_BENCH_QUIT_ONLY");
    if (!quitOnly) {
        // Each Scenario lives in its own block, so its pane, environment and database are
        // destroyed before the next copy is opened.
        Scenario s(templateFolder, home.path(QStringLiteral("Figures")), defaults);
        figuresAndCaptures(s);
        retentionChanges(s);
    }
    if (!quitOnly) {
        // Runs before each later Scenario, since they all share `defaults` and earlier scenarios
        // set a count limit in it.
        home.keepEveryClip();
        Scenario s(templateFolder, home.path(QStringLiteral("Clear")), defaults);
        clearHistory(s);
    }
    if (!quitOnly) {
        home.keepEveryClip();
        Scenario s(templateFolder, home.path(QStringLiteral("Tiles")), defaults);
        tileMenuDuringPrune(s);
    }
    // The quit with a prune under way runs first, then the quit with none started, each on a fresh
    // copy.
    for (const bool underWay : {true, false}) {
        home.keepEveryClip();
        Scenario s(templateFolder, home.path(underWay ? QStringLiteral("QuitA") : QStringLiteral("QuitB")), defaults);
        quitWithAPruneDue(s, underWay);
    }
    return 0;
}
