// Copies while large clips age out of a full history, on the whole application core: does
// the main thread ever wait for the database, and is every copy recorded?
//   5,000 clips to start, the oldest 600 of them a 1 MB text every 10th, "Keep 5,000",
//   then 400 small copies 100 ms apart (each pushes the oldest clip out, so a 1 MB clip
//   goes every tenth copy), and a pin and an unpin from the panel every 20 copies.
// Copies are made by a thread of their own, as another program makes them: the newest
// replaces the one before whether or not the main thread has read it, as the X selection
// does. A copy the main thread reads too late is lost.
// Prints how long the main thread spent in each capture and each panel edit, the longest
// turn of its event loop, and how many copies were recorded, against the targets.
//
//   ageout_bench [copies] [ms between copies]
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/RunFor.h"
#include "common/Samples.h"
#include "common/Stopwatch.h"
#include "CorpusText.h"

#include "store/ItemRepository.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace ferrow;
using bench::millisecondsOf;
using bench::percentile;

namespace {

constexpr int kHistory = 5000;
constexpr int kOldestWithLarge = 600;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

QString copyText(int n)
{
    return u"age-out copy %1 with a few words of text"_qs.arg(n);
}

// The selection as other programs set it: the newest copy wins. Its thread tells the main
// thread of each copy through a queued call, as the X server's event does.
class Copier {
public:
    Copier(QObject *receiver, int copies, int intervalMs, std::function<void()> onCopy)
    {
        m_thread = std::thread([=, this] {
            auto next = std::chrono::steady_clock::now();
            for (int n = 1; n <= copies && !m_stop; ++n) {
                next += std::chrono::milliseconds(intervalMs);
                std::this_thread::sleep_until(next);
                {
                    std::lock_guard lock(m_mutex);
                    m_latest = n;
                }
                QMetaObject::invokeMethod(receiver, onCopy, Qt::QueuedConnection);
            }
            m_done = true;
        });
    }
    ~Copier()
    {
        m_stop = true;
        m_thread.join();
    }

    int latest() const
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    bool isDone() const { return m_done; }

private:
    mutable std::mutex m_mutex;
    int m_latest = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

void report(const char *what, const std::vector<double> &ms)
{
    if (ms.empty())
        return;
    const auto over = [&](double limit) {
        return std::count_if(ms.begin(), ms.end(), [&](double v) { return v > limit; });
    };
    std::printf("  %-28s %4zu: p50 %6.2f ms, p99 %7.2f ms, worst %7.1f ms; over 16 ms: %ld, over 50 ms: %ld\n", what,
                ms.size(), percentile(ms, 0.5), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
                long(over(16)), long(over(50)));
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(u"com.kestova.ferrow.*=false"_qs);
    const int copies = argc > 1 ? QByteArray(argv[1]).toInt() : 400;
    const int interval = argc > 2 ? QByteArray(argv[2]).toInt() : 100;
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Ferrow"_qs);
    bench::fillCorpusHistory(AppDatabase::onDisk(folder), kHistory,
                             [](int i) { return i <= kOldestWithLarge && i % 10 == 0; });
    QSettings defaults(dir.filePath(u"ferrow.ini"_qs), QSettings::IniFormat);
    Fakes fakes;
    auto settings = std::make_unique<SettingsStore>(defaults, fakes.loginItem);
    settings->setRetention(RetentionPolicy::itemCount(kHistory));
    auto env = std::make_unique<AppEnvironment>(AppDatabase::onDisk(folder), BlobStore(QDir(folder).filePath(u"Blobs"_qs)),
                                                std::move(settings), false, fakes.platform(),
                                                fakes.backendFakes.backend());
    env->start();
    env->monitor().stop(); // polled below, at each copy's event
    bench::runFor(500);
    std::printf("== %d copies %d ms apart while 1 MB clips age out of a full history at \"Keep %d\"\n", copies,
                interval, kHistory);

    std::vector<double> captures;
    std::vector<double> edits;
    int handed = 0;
    const bench::MainThreadStallMeter stalls;
    const Copier copier(&app, copies, interval, [&] {
        const int latest = copier.latest();
        if (latest == handed)
            return; // an earlier event already read this copy
        handed = latest;
        fakes.pasteboard.simulateForeignCopy({{u"text/plain"_qs, copyText(latest).toUtf8()}});
        captures.push_back(millisecondsOf([&] { env->monitor().poll(); }));
        if (latest % 20 == 0 && !env->recentItems().isEmpty()) {
            const QString id = env->recentItems().constLast().id;
            edits.push_back(millisecondsOf([&] { env->setClipPinned(id, true); }));
            edits.push_back(millisecondsOf([&] { env->setClipPinned(id, false); }));
        }
    });
    while (!copier.isDone())
        bench::runFor(50);
    while (env->monitor().hasPendingCaptures())
        bench::runFor(20);
    const double longestTurn = stalls.longestWallMs();
    const double longestTurnCpu = stalls.longestCpuMs();

    const ItemRepository items = env->database().items();
    int recorded = 0;
    for (const ClipboardItem &clip : items.recent(copies + 100))
        recorded += clip.text.value_or(QString()).startsWith(u"age-out copy "_qs);
    report("capture (poll)", captures);
    report("panel edit (pin, unpin)", edits);
    std::printf("  longest turn of the main thread's event loop: %.1f ms (%.1f ms of it on the CPU)\n", longestTurn,
                longestTurnCpu);
    std::printf("  copies recorded: %d of %d (target: all; no main-thread wait over 16 ms)\n", recorded, copies);
    env.reset();
    return 0;
}
