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
#include "common/LargestSize.h"
#include "common/OffscreenBench.h"
#include "common/RunFor.h"
#include "common/Samples.h"
#include "common/Stopwatch.h"
#include "store/CorpusGenerator.h"
#include "CorpusText.h"

#include "store/ItemRepository.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

using namespace ferrow;
using bench::millisecondsOf;
using bench::percentile;
using bench::runFor;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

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
    bench::fillCorpusHistory(AppDatabase::onDisk(folder), 3000, 50);
    QSettings defaults(dir.filePath(u"ferrow.ini"_qs), QSettings::IniFormat);
    Fakes fakes;
    auto settings = std::make_unique<SettingsStore>(defaults, fakes.loginItem);
    settings->setRetention(RetentionPolicy::itemCount(keep));

    const auto logSize = [path = QFile::encodeName(QDir(folder).filePath(AppDatabase::fileName + u"-wal"_qs))] {
        struct stat info {};
        return ::stat(path.constData(), &info) == 0 ? qint64(info.st_size) : qint64(0);
    };
    const bench::LargestSize log(logSize, std::chrono::milliseconds(2));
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
    const double atEnd = double(logSize()) / kMiB;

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
