// Figures of the clip store at a realistic history size: search, recent list, capture,
// clearing, pruning, opening and the main thread during a sync pull. Prints one line per
// figure with its target.
//
//   store_bench            100,000 clips (what `make bench` runs)
//   store_bench --million  1,000,000 clips as well (a few minutes, mostly filling)

#include "CorpusGenerator.h"
#include "common/Stopwatch.h"

#include "db/Connection.h"
#include "store/AppDatabase.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace ferrow;
using bench::millisecondsOf;
using Clock = bench::SteadyClock;

namespace {

double percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const auto index = size_t(p * double(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

void report(const char *name, const std::vector<double> &samples, double targetP95)
{
    const double p95 = percentile(samples, 0.95);
    std::printf("  %-34s p50 %8.3f ms  p95 %8.3f ms  max %8.3f ms  (target p95 <= %g ms)%s\n", name,
                percentile(samples, 0.5), p95, percentile(samples, 1.0), targetP95, p95 <= targetP95 ? "" : "  MISSED");
}

// Loads clips straight into the table, oldest first, as years of capture would have.
void fill(const AppDatabase &database, qint64 count, quint64 seed)
{
    bench::CorpusGenerator corpus(seed);
    const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 365);
    constexpr qint64 batch = 5000;
    for (qint64 done = 0; done < count; done += batch) {
        database.writer().write([&](Connection &db) {
            for (qint64 i = done; i < std::min(count, done + batch); ++i) {
                ClipboardItem item = corpus.next(start + std::chrono::seconds(i * 30));
                item.sequence = i + 1;
                item.dirty = false;
                ItemRows::insert(db, item);
            }
        });
    }
}

std::vector<double> repeat(int times, const std::function<void(int)> &run)
{
    std::vector<double> samples;
    for (int i = 0; i < times; ++i)
        samples.push_back(millisecondsOf([&] { run(i); }));
    return samples;
}

void searchFigures(const ItemRepository &items, const bench::CorpusGenerator &corpus)
{
    const std::vector<std::pair<const char *, QStringList>> classes{
        {"search: one letter", QString::fromLatin1("abcdefghijklmnopqrstuvwxyz").split(QString(), Qt::SkipEmptyParts)},
        {"search: common prefix", {u"th"_qs, u"the"_qs, u"wor"_qs, u"pro"_qs, u"hel"_qs, u"ka"_qs, u"con"_qs}},
        {"search: two words", {u"hello wor"_qs, u"the meeting"_qs, u"project rel"_qs, u"for the"_qs}},
        {"search: rare word",
         {corpus.word(15000), corpus.word(18000), corpus.word(19990).left(5), corpus.word(12345)}},
        {"search: no match", {u"zzzzqx"_qs, u"hello zzzzqx"_qs}},
    };
    double worstP95 = 0;
    for (const auto &[name, queries] : classes) {
        std::vector<double> samples;
        for (const QString &query : queries)
            for (double ms : repeat(20, [&](int) { items.search(query, 200); }))
                samples.push_back(ms);
        report(name, samples, 10);
        worstP95 = std::max(worstP95, percentile(samples, 0.95));
    }
    std::printf("  search stays on the main thread while every p95 <= 2 ms: worst p95 %.3f ms, %s\n", worstP95,
                worstP95 <= 2 ? "synchronous" : "MISSED");
}

// A bump of a clip among the newest rows stays in place; an older clip is indexed again
// as the newest row (see ItemRepository), so the two are measured apart.
void captureFigures(const ItemRepository &items, quint64 seed)
{
    bench::CorpusGenerator corpus(seed);
    std::vector<double> inserts, bumps, olderBumps;
    const QList<ClipboardItem> held = items.recent(500);
    const QList<ClipboardItem> older = items.recent(4000).mid(2000);
    for (int i = 0; i < 400; ++i) {
        ClipboardItem copy = corpus.next(Timestamp::now());
        inserts.push_back(millisecondsOf([&] { items.capture(copy); }));
        ClipboardItem again = held.at(i % held.size());
        again.createdAt = again.updatedAt = Timestamp::now();
        bumps.push_back(millisecondsOf([&] { items.capture(again); }));
        ClipboardItem old = older.at(i % older.size());
        old.createdAt = old.updatedAt = Timestamp::now();
        olderBumps.push_back(millisecondsOf([&] { items.capture(old); }));
    }
    report("capture: new clip", inserts, 1);
    report("capture: held content (bump)", bumps, 1);
    report("capture: bump, 2,000+ clips back", olderBumps, 1);
}

// The sync engine applies a pull on its own thread, one transaction per row, then merges
// duplicates, while the main thread observes the recent list as the application does. The
// figure is the main thread's longest gap between two turns of its event loop.
void pullStallFigure(const AppDatabase &database, quint64 seed)
{
    bench::CorpusGenerator corpus(seed);
    QList<ClipboardItem> pulled;
    for (int i = 0; i < 500; ++i) {
        ClipboardItem item = corpus.next(Timestamp::now());
        item.contentHash = u"keyed-%1"_qs.arg(i); // as the backend sends it
        item.dirty = false;
        pulled.append(item);
    }
    const ItemRepository items = database.items();
    QObject context;
    int deliveries = 0;
    QString newestDelivered;
    const ObservationToken token = items.observeRecent(500).start(
        database.writer(), &context, [](const Failure &) {},
        [&](const QList<ClipboardItem> &list) {
            ++deliveries;
            newestDelivered = list.isEmpty() ? QString() : list.first().id;
        });

    QEventLoop loop;
    std::atomic<bool> applied = false;
    double applyMs = 0;
    std::thread engine([&] {
        applyMs = millisecondsOf([&] {
            QSet<QString> hashes;
            for (const ClipboardItem &item : pulled) {
                items.applyFromServer(item);
                hashes.insert(ItemRepository::localContentHash(item));
            }
            items.collapseDuplicates(hashes);
        });
        applied = true;
    });
    double longestGap = 0;
    auto lastTurn = Clock::now();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double, std::milli>(now - lastTurn).count());
        lastTurn = now;
        if (applied && newestDelivered == pulled.last().id)
            loop.quit();
    });
    turn.start(0);
    loop.exec();
    engine.join();
    std::printf("  %-34s longest %6.3f ms  (target <= 16 ms)%s; %d deliveries for 501 commits, applied in %.0f ms\n",
                "main-thread stall, 500-row pull", longestGap, longestGap <= 16 ? "" : "  MISSED", deliveries, applyMs);
}

void run(qint64 clips, QString path)
{
    std::printf("== %lld clips\n", static_cast<long long>(clips));
    QTemporaryDir temporary;
    const quint64 seed = 20261212;
    if (path.isEmpty()) {
        path = temporary.path();
        const AppDatabase database = AppDatabase::onDisk(path);
        const double filled = millisecondsOf([&] { fill(database, clips, seed); });
        std::printf("  (filled in %.1f s)\n", filled / 1000);
    }
    std::vector<double> opens = repeat(5, [&](int) { AppDatabase::onDisk(path); });
    report("open and migrate existing", opens, 30);

    const AppDatabase database = AppDatabase::onDisk(path);
    const ItemRepository items = database.items();
    report("recent(500)", repeat(50, [&](int) { items.recent(500); }), 3);
    searchFigures(items, bench::CorpusGenerator(seed));
    captureFigures(items, seed + 1);
    pullStallFigure(database, seed + 2);
}

// clearAll and prune on histories of the sizes the targets name. Each run starts from a
// copy of a closed database, as at launch, so one run's WAL and checkpoints do not land
// in the next one's figure.
void bulkFigure(const char *name, qint64 clips, double target, const std::function<void(const ItemRepository &)> &edit)
{
    QTemporaryDir source;
    fill(AppDatabase::onDisk(source.path()), clips, quint64(clips));
    std::vector<double> samples;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir copy;
        QFile::copy(source.filePath(AppDatabase::fileName), copy.filePath(AppDatabase::fileName));
        const AppDatabase database = AppDatabase::onDisk(copy.path());
        const ItemRepository items = database.items();
        samples.push_back(millisecondsOf([&] { edit(items); }));
    }
    report(name, samples, target);
}

void bulkFigures()
{
    std::printf("== bulk edits\n");
    bulkFigure("clearAll of 10,000", 10000, 300, [](const ItemRepository &items) { items.clearAll(false); });
    bulkFigure("prune 1,000 of 20,000", 20000, 100,
               [](const ItemRepository &items) { items.prune(RetentionPolicy::itemCount(19000)); });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // --fill-only PATH COUNT builds a database to look at; --existing PATH measures one.
    if (arguments.size() == 4 && arguments[1] == u"--fill-only") {
        fill(AppDatabase::onDisk(arguments[2]), arguments[3].toLongLong(), 20261212);
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == u"--existing") {
        run(AppDatabase::onDisk(arguments[2]).items().count(), arguments[2]);
        return 0;
    }
    bulkFigures();
    run(100000, {});
    if (arguments.contains(u"--million"_qs))
        run(1000000, {});
    return 0;
}
