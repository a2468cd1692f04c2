// The history file and the writer under housekeeping, on the real database and the real
// housekeeping worker:
//   1. a busy day replayed at "Keep 5,000": the file's size as it runs and at the end,
//      against a VACUUMed copy, and how long captures wait for the writer meanwhile;
//   2. retention prune batches over 1 MB clips, and a quit during that prune;
//   3. Clear History of 98,000 short clips, and of 18,000 of 7.5 KB, while the main thread
//      pins clips;
//   4. the one-time rebuild of a file made before the history file's upkeep.
//
//   storage_bench [copies] [busy|prune|clear|rebuild]...
//     copies of the busy day, 15,000 by default (25 minutes at 600 a minute); the parts
//     named, or all of them

#include "app/Housekeeping.h"
#include "app/StoreWrites.h"
#include "common/MainThreadStall.h"
#include "common/LargestSize.h"
#include "common/RunFor.h"
#include "common/Samples.h"
#include "common/Stopwatch.h"
#include "store/CorpusGenerator.h"
#include "CorpusText.h"

#include "db/Connection.h"
#include "db/DatabasePool.h"
#include "db/Statement.h"
#include "store/AppDatabase.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace ferrow;
using bench::millisecondsOf;
using bench::millisecondsSince;
using bench::megabyteText;
using bench::percentile;
using bench::runFor;
using bench::textClip;
using Clock = bench::SteadyClock;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Waits until every job queued on the housekeeping worker so far has run: the sweep goes
// last on the one worker.
void waitForHousekeeping(Housekeeping &housekeeping)
{
    QEventLoop loop;
    const auto connection = QObject::connect(&housekeeping, &Housekeeping::blobGarbageCollected, &loop, &QEventLoop::quit);
    housekeeping.collectBlobGarbage();
    loop.exec();
    QObject::disconnect(connection);
}

struct FileFigures {
    double fileMiB = 0;
    double walMiB = 0;
    double freeMiB = 0;
    double indexMiB = 0;
};

FileFigures fileFigures(const AppDatabase &database, const QString &path)
{
    FileFigures figures;
    figures.fileMiB = double(QFileInfo(path).size()) / kMiB;
    figures.walMiB = double(QFileInfo(path + u"-wal").size()) / kMiB;
    database.writer().read([&](Connection &db) {
        Statement free(db, u"SELECT freelist_count * page_size FROM pragma_freelist_count, pragma_page_size"_qs);
        free.step();
        figures.freeMiB = double(free.integer(0)) / kMiB;
        Statement index(db, u"SELECT coalesce(sum(pgsize), 0) FROM dbstat WHERE name LIKE 'item_fts%'"_qs);
        index.step();
        figures.indexMiB = double(index.integer(0)) / kMiB;
    });
    return figures;
}

// The smallest file of what the history holds: a VACUUMed copy (which copies the full-text
// index as it is), and that copy with its index merged and VACUUMed again.
std::pair<double, double> vacuumedCopyMiB(const QString &path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"vacuumed.sqlite"_qs);
    Connection(path, Connection::Access::ReadOnly, {}).execute(u"VACUUM INTO ?"_qs, copy);
    const double vacuumed = double(QFileInfo(copy).size()) / kMiB;
    Connection(copy, Connection::Access::ReadWrite, {})
        .executeScript(u"INSERT INTO item_fts(item_fts) VALUES ('optimize'); VACUUM"_qs);
    return {vacuumed, double(QFileInfo(copy).size()) / kMiB};
}

// Pins one of the newest 5,000 clips every `intervalMs` while it lives, as the panel does
// (on StoreWrites' worker), timing each call on the main thread.
class PinProbe {
public:
    PinProbe(const ItemRepository &items, int intervalMs) : m_items(items), m_targets(items.recent(5000))
    {
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const QString id = m_targets.at(qsizetype(m_waits.size()) % m_targets.size()).id;
            m_waits.push_back(millisecondsOf(
                [&] { m_writes.run("Pinning a clip", [this, id] { m_items.setPinned(true, id); }); }));
        });
        m_timer.start();
    }

    void stop() { m_timer.stop(); }

    void report(const char *cost) const
    {
        std::printf("  %zu pins meanwhile: p50 %.2f ms, p99 %.1f ms, worst %.1f ms on the main thread (%s)\n",
                    m_waits.size(), percentile(m_waits, 0.5), percentile(m_waits, 0.99),
                    *std::max_element(m_waits.begin(), m_waits.end()), cost);
    }

private:
    const ItemRepository &m_items;
    const QList<ClipboardItem> m_targets;
    std::vector<double> m_waits;
    QTimer m_timer;
    StoreWrites m_writes;
};

// 1. A busy day at a fixed limit, replayed ten times faster than 600 copies a minute, with
// the retention check after a change ten times sooner too: ten copies per check, as in
// the application. Every 50th copy is a 1 MB text.
void busyDay(int copies)
{
    std::printf("== busy day at \"Keep 5,000\": %d copies, a 1 MB text every 50th\n", copies);
    QTemporaryDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    const ItemRepository items = database.items();
    Housekeeping housekeeping(database, BlobStore(dir.filePath(u"Blobs"_qs)),
                              [] { return RetentionPolicy::itemCount(5000); });
    housekeeping.applyRetention();
    housekeeping.keepApplying(std::chrono::milliseconds(100), std::chrono::hours(1));

    bench::CorpusGenerator corpus(20240601);
    std::mt19937_64 random(7);
    std::vector<double> smallCaptures;
    std::vector<double> sizes;
    std::printf("  %8s %10s %8s %8s %10s\n", "copies", "file MiB", "WAL MiB", "free MiB", "index MiB");
    const auto started = Clock::now();
    for (int made = 1; made <= copies; ++made) {
        const bool large = made % 50 == 0;
        const ClipboardItem clip = large ? textClip(megabyteText(corpus, random)) : corpus.next(Timestamp::now());
        const double ms = millisecondsOf([&] { items.capture(clip); });
        if (!large)
            smallCaptures.push_back(ms);
        housekeeping.historyChanged();
        runFor(10);
        if (made % (copies / 10) == 0) {
            const FileFigures figures = fileFigures(database, path);
            sizes.push_back(figures.fileMiB + figures.walMiB);
            std::printf("  %8d %10.1f %8.1f %8.1f %10.1f\n", made, figures.fileMiB, figures.walMiB, figures.freeMiB,
                        figures.indexMiB);
        }
    }
    waitForHousekeeping(housekeeping);
    const FileFigures end = fileFigures(database, path);
    const auto [vacuumed, held] = vacuumedCopyMiB(path);
    std::printf("  replayed in %.0f s; %lld live clips\n", millisecondsSince(started) / 1000, static_cast<long long>(items.count()));
    std::printf("  at the end: file %.1f MiB + WAL %.1f MiB, free %.1f MiB, index %.1f MiB\n", end.fileMiB, end.walMiB,
                end.freeMiB, end.indexMiB);
    std::printf("  a VACUUMed copy %.1f MiB; with its index merged too (what the history holds) %.1f MiB\n", vacuumed,
                held);
    const double ratio = (end.fileMiB + end.walMiB) / held;
    std::printf("  file and WAL over what the history holds: %.2fx (target <= 2x)%s\n", ratio,
                ratio <= 2 ? "" : "  MISSED");
    const auto secondHalf = std::minmax_element(sizes.begin() + qsizetype(sizes.size() / 2), sizes.end());
    std::printf("  over the second half of the day the file and WAL stayed between %.1f and %.1f MiB,"
                " ending at %.1f (target: stops growing)\n",
                *secondHalf.first, *secondHalf.second, sizes.back());
    std::printf("  capture of a small clip, waiting for the writer included: p50 %.2f ms, p99 %.2f ms, worst %.1f ms\n",
                percentile(smallCaptures, 0.5), percentile(smallCaptures, 0.99),
                *std::max_element(smallCaptures.begin(), smallCaptures.end()));
}

// 2. Retention prunes 4,000 of 5,000 clips, every 50th of them a 1 MB text.
void pruneBatches()
{
    std::printf("== prune of 4,000 clips, every 50th a 1 MB text\n");
    QTemporaryDir source;
    bench::fillCorpusHistory(AppDatabase::onDisk(source.path()), 5000, 50);
    const auto copyOf = [&](QTemporaryDir &dir) {
        QFile::copy(source.filePath(AppDatabase::fileName), dir.filePath(AppDatabase::fileName));
        return AppDatabase::onDisk(dir.path());
    };
    const auto policy = [] { return RetentionPolicy::itemCount(1000); };

    std::vector<double> batches;
    {
        QTemporaryDir dir;
        Housekeeping housekeeping(copyOf(dir), BlobStore(dir.filePath(u"Blobs"_qs)), policy);
        Clock::time_point last = Clock::now();
        QObject::connect(
            &housekeeping, &Housekeeping::pruneProgress, &housekeeping,
            [&](qint64) {
                batches.push_back(millisecondsSince(last));
                last = Clock::now();
            },
            Qt::DirectConnection);
        QEventLoop loop;
        QObject::connect(&housekeeping, &Housekeeping::retentionFinished, &loop, &QEventLoop::quit);
        last = Clock::now();
        housekeeping.applyRetention();
        loop.exec();
    }
    std::printf("  %zu batches: p50 %.1f ms, worst %.1f ms (target: about 50 ms at most)\n", batches.size(),
                percentile(batches, 0.5), *std::max_element(batches.begin(), batches.end()));

    std::vector<double> quits;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir dir;
        Housekeeping housekeeping(copyOf(dir), BlobStore(dir.filePath(u"Blobs"_qs)), policy);
        std::atomic<bool> started = false;
        QObject::connect(&housekeeping, &Housekeeping::pruneProgress, &housekeeping, [&] { started = true; },
                         Qt::DirectConnection);
        housekeeping.applyRetention();
        while (!started)
            std::this_thread::yield();
        quits.push_back(millisecondsOf([&] { housekeeping.finish(); }));
    }
    std::printf("  quit during that prune: p50 %.1f ms, worst %.1f ms\n", percentile(quits, 0.5),
                *std::max_element(quits.begin(), quits.end()));
}

// 3. Clear History while the main thread pins one clip every 2 ms: of 98,000 short clips,
// and of 18,000 clips of 7.5 KB, whose texts make taking them out of the full-text index
// one by one slow. Every 100th clip is pinned and stays.
void clearHistory(int clips, int textBytes)
{
    std::printf("== Clear History of %d clips of %d bytes while the main thread pins clips\n", clips, textBytes);
    QTemporaryDir dir;
    const AppDatabase database = AppDatabase::onDisk(dir.path());
    if (textBytes > 0) {
        bench::CorpusGenerator corpus(11);
        std::mt19937_64 random(11);
        database.writer().write([&](Connection &db) {
            for (int i = 1; i <= clips; ++i) {
                ClipboardItem item = textClip(bench::textOfBytes(corpus, random, textBytes));
                item.sequence = i;
                item.pinned = i % 100 == 0;
                ItemRows::insert(db, item);
            }
        });
    } else {
        bench::fillCorpusHistory(database, clips, 0);
    }
    const QString path = dir.filePath(AppDatabase::fileName);
    database.writer().cutBackLog(0); // the filling's log is not the clear's
    std::printf("  file %.1f MiB\n", double(QFileInfo(path).size()) / kMiB);
    const ItemRepository items = database.items();
    Housekeeping housekeeping(database, BlobStore(dir.filePath(u"Blobs"_qs)), [] { return RetentionPolicy::unlimited(); });

    QEventLoop loop;
    QObject::connect(&housekeeping, &Housekeeping::blobGarbageCollected, &loop, &QEventLoop::quit);
    const bench::LargestSize log([&] { return QFileInfo(path + u"-wal"_qs).size(); }, std::chrono::milliseconds(5));
    const PinProbe pins(items, 2); // its first pin comes once the loop runs
    const bench::MainThreadStallMeter stalls;
    const auto started = Clock::now();
    housekeeping.clearHistory();
    loop.exec();
    const double clearMs = millisecondsSince(started);
    std::printf("  cleared in %.0f ms; %lld clips left (the pinned ones); largest log meanwhile %.1f MiB\n", clearMs,
                static_cast<long long>(items.count()), double(log.largest()) / kMiB);
    pins.report("target: worst <= 16 ms");
    std::printf("  longest turn of the main thread's event loop: %.1f ms (%.1f ms of it on the CPU)\n", stalls.longestWallMs(),
                stalls.longestCpuMs());
}

// 4. The one-time rebuild of a history file made before it could give back free pages:
// 100,000 clips (every 1,000th a 1 MB text) of which retention then dropped 30,000, at
// the first launch that opens it, before anything else runs. The largest of the logs and
// journals beside the file is watched as it goes.
void oneTimeRebuild()
{
    std::printf("== one-time rebuild of an older 100,000-clip history file, at launch\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(AppDatabase::fileName);
    // Switched to write-ahead logging before any table, as files of earlier versions were.
    Connection(path, Connection::Access::ReadWrite, {}).executeScript(u"PRAGMA journal_mode = WAL"_qs);
    {
        const AppDatabase old(DatabasePool::open(path));
        bench::fillCorpusHistory(old, 100000, 1000);
        old.items().prune(RetentionPolicy::itemCount(70000));
    }
    const double before = double(QFileInfo(path).size()) / kMiB;
    const auto largestLogOrJournal = [folder = QDir(dir.path())] {
        qint64 largest = 0;
        for (const QFileInfo &file : folder.entryInfoList(QDir::Files))
            if (file.fileName() != AppDatabase::fileName && !file.fileName().endsWith(u".rebuild"_qs))
                largest = std::max(largest, file.size());
        return largest;
    };
    double ms = 0;
    qint64 largestBeside = 0;
    {
        const bench::LargestSize beside(largestLogOrJournal, std::chrono::milliseconds(5));
        const auto started = Clock::now();
        { const AppDatabase database = AppDatabase::onDisk(dir.path()); }
        ms = millisecondsSince(started);
        largestBeside = beside.largest();
    }
    std::printf("  file %.1f MiB before, %.1f MiB after; opened in %.1f s, the rebuild included (the launch's delay);"
                " largest log or journal meanwhile %.1f MiB\n",
                before, double(QFileInfo(path).size()) / kMiB, ms / 1000, double(largestBeside) / kMiB);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.kestova.ferrow.*=false"_qs);
    const QStringList arguments = app.arguments().mid(1);
    const auto wanted = [&](const QString &part) {
        return std::none_of(arguments.begin(), arguments.end(), [](const QString &a) { return a.toInt() == 0; })
            || arguments.contains(part);
    };
    int copies = 15000;
    for (const QString &argument : arguments)
        copies = argument.toInt() > 0 ? argument.toInt() : copies;
    if (wanted(u"busy"_qs))
        busyDay(std::max(copies, 100));
    if (wanted(u"prune"_qs))
        pruneBatches();
    if (wanted(u"clear"_qs)) {
        clearHistory(98000, 0);
        clearHistory(18000, 7500);
    }
    if (wanted(u"rebuild"_qs))
        oneTimeRebuild();
    return 0;
}
