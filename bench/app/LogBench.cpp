// The write-ahead log through a busy day at a fixed limit, on the whole application core
// (captures, the live lists' observations, retention and the history file's upkeep), with
// the log's size sampled every 2 ms by a thread of its own:
//   "Keep 500", 3,000 clips to start (every 50th a 1 MB text), the launch's prune, then
//   600 copies 50 ms apart (every 30th a 1 MB text) and 90 s with nothing copied.
// Prints the log's largest size, its size at the end, how long each capture held the main
// thread, and whether every copy was recorded, against the targets.
//
//   log_bench [copies] [idle seconds] [keep] [ms between copies] [a 1 MB text every]
// The whole busy day: log_bench 15000 90 5000 100 50
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "common/OffscreenBench.h"
#include "common/Samples.h"
#include "common/Stopwatch.h"
#include "store/CorpusGenerator.h"
#include "CorpusText.h"

#include "db/Connection.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace ferrow;
using bench::millisecondsOf;
using bench::percentile;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

// The log file's size, sampled on a thread of its own: its largest, and when it was seen.
class LogSizeWatch {
public:
    explicit LogSizeWatch(QString path) : m_path(QFile::encodeName(path + u"-wal"_qs)), m_thread([this] { run(); }) {}
    ~LogSizeWatch()
    {
        m_stopping = true;
        m_thread.join();
    }

    qint64 largest() const { return m_largest.load(); }
    qint64 current() const { return sizeNow(); }
    void resetLargest() { m_largest = sizeNow(); }

private:
    qint64 sizeNow() const
    {
        struct stat info {};
        return ::stat(m_path.constData(), &info) == 0 ? qint64(info.st_size) : 0;
    }

    void run()
    {
        while (!m_stopping) {
            const qint64 size = sizeNow();
            if (size > m_largest)
                m_largest = size;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const QByteArray m_path;
    std::atomic<bool> m_stopping = false;
    std::atomic<qint64> m_largest = 0;
    std::thread m_thread;
};

void seed(const QString &folder, int clips, int largeEvery)
{
    const AppDatabase database = AppDatabase::onDisk(folder);
    bench::CorpusGenerator corpus(42);
    std::mt19937_64 random(42);
    const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 30);
    database.writer().write([&](Connection &db) {
        for (int i = 1; i <= clips; ++i) {
            ClipboardItem item = i % largeEvery == 0 ? bench::textClip(bench::megabyteText(corpus, random))
                                                     : corpus.next({});
            item.sequence = i;
            item.createdAt = item.updatedAt = start + std::chrono::minutes(i);
            item.blobPath.reset(); // no files to sweep
            ItemRows::insert(db, item);
        }
    });
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("  %-52s %9.1f %-3s %s\n", what, value, unit, target);
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.kestova.ferrow.*=false"_qs);
    const auto argument = [&](int i, int otherwise) { return argc > i ? QByteArray(argv[i]).toInt() : otherwise; };
    const int copies = argument(1, 600);
    const int idleSeconds = argument(2, 90);
    const int keep = argument(3, 500);
    const int interval = argument(4, 50);
    const int largeEvery = argument(5, 30);
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Ferrow"_qs);
    seed(folder, 3000, 50);
    QSettings defaults(dir.filePath(u"ferrow.ini"_qs), QSettings::IniFormat);
    Fakes fakes;
    auto settings = std::make_unique<SettingsStore>(defaults, fakes.loginItem);
    settings->setRetention(RetentionPolicy::itemCount(keep));

    const LogSizeWatch log(QDir(folder).filePath(AppDatabase::fileName));
    auto env = std::make_unique<AppEnvironment>(AppDatabase::onDisk(folder), BlobStore(QDir(folder).filePath(u"Blobs"_qs)),
                                                std::move(settings), false, fakes.platform(),
                                                fakes.backendFakes.backend());
    const ItemRepository items = env->database().items();
    env->start(); // the launch's prune, then retention and upkeep kept applied
    env->monitor().stop(); // polled below, right after each copy
    std::printf("== the write-ahead log through a busy day at \"Keep %d\": %d copies %d ms apart (every %dth of 1 MB),"
                " then %d s idle\n",
                keep, copies, interval, largeEvery, idleSeconds);

    bench::CorpusGenerator corpus(7);
    std::mt19937_64 random(7);
    std::vector<double> small;
    std::vector<double> large; // handed to the capture worker
    QStringList unchecked; // copies not yet looked for in the history, newest first
    int recorded = 0;
    // Large texts, and the copies behind them, are stored on the capture worker: looked
    // for once it is idle, among the newest clips, which retention keeps.
    const auto countRecorded = [&] {
        while (env->monitor().hasPendingCaptures())
            runFor(5);
        const QList<ClipboardItem> newest = items.recent(int(unchecked.size()));
        for (int i = 0; i < unchecked.size(); ++i)
            recorded += i < newest.size() && newest.at(i).text.value_or(QString()).startsWith(unchecked.at(i));
        unchecked.clear();
    };
    for (int made = 1; made <= copies; ++made) {
        const bool isLarge = made % largeEvery == 0;
        const QString text = isLarge ? bench::megabyteText(corpus, random)
                                     : u"busy day copy %1: "_qs.arg(made) + corpus.next({}).text.value_or(QString());
        fakes.pasteboard.simulateForeignCopy({{u"text/plain"_qs, text.toUtf8()}});
        (isLarge ? large : small).push_back(millisecondsOf([&] { env->monitor().poll(); }));
        unchecked.prepend(text.left(64));
        runFor(interval);
        if (made % 10 == 0)
            countRecorded();
    }
    countRecorded();
    const double duringCopies = double(log.largest()) / kMiB;
    runFor(idleSeconds * 1000);
    const double atEnd = double(log.current()) / kMiB;

    report("log, largest while copying", duringCopies, "MiB", "(target <= 32 MiB)");
    report("log, largest over the whole run", double(log.largest()) / kMiB, "MiB", "(target <= 32 MiB)");
    report("log at the end, after the idle time", atEnd, "MiB", "(target: small)");
    report("poll handing a 1 MB copy to the worker, worst", *std::max_element(large.begin(), large.end()), "ms", "");
    report("capture of a small copy, p99", percentile(small, 0.99), "ms", "");
    report("capture of a small copy, worst", *std::max_element(small.begin(), small.end()), "ms", "(target <= 16 ms)");
    std::printf("  copies recorded: %d of %d (target: all)\n", recorded, copies);
    env.reset();
    return 0;
}
