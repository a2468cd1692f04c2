// The History pane at 100,000 clips: what the main thread spends on its storage figures
// and on a retention change, whose prune runs on the worker. Headless, on the fakes.
#include "settings/HistoryPane.h"

#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "app/Housekeeping.h"
#include "common/MainThreadStall.h"
#include "store/ContentHasher.h"
#include "store/ItemRepository.h"
#include "store/ItemRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <array>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ferrow;

namespace {

constexpr int kClips = 100'000;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

void fillHistory(const QString &folder)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    database.writer().write([&](Connection &db) {
        const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 365);
        for (int i = 1; i <= kClips; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item.sequence = i;
            item.text = QStringLiteral("clip %1 with a few words of text in it").arg(i);
            item.contentHash = ContentHasher::hash(QStringView(*item.text));
            item.byteSize = item.text->toUtf8().size();
            item.createdAt = item.updatedAt = start + std::chrono::minutes(i);
            ItemRows::insert(db, item, i);
        }
    });
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-58s %10.2f %-3s (target %s)\n", what, value, unit, target);
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs `change` and the event loop until the prune it asks for ends, while a 1 ms timer
// records the longest gap between turns of the main thread: wall clock (which includes
// time a busy machine gives other processes) and the main thread's own CPU time.
// Returns {call, wall stall, busy stall, done}.
std::array<double, 4> timedChange(AppEnvironment &env, const std::function<void()> &change)
{
    QElapsedTimer total;
    QEventLoop loop;
    const auto finished = QObject::connect(&env.housekeeping(), &Housekeeping::retentionFinished, &loop, &QEventLoop::quit);
    total.start();
    const double call = milliseconds(change);
    const bench::MainThreadStallMeter stalls;
    loop.exec();
    QObject::disconnect(finished);
    return {call, stalls.longestWallMs(), stalls.longestCpuMs(), double(total.nsecsElapsed()) / 1e6};
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("com.kestova.ferrow.*=false"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ferrow"));
    QSettings defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat);
    defaults.setValue(QStringLiteral("ferrow.retention.v1"), RetentionPolicy::unlimited().toJson());
    fillHistory(folder);

    Fakes fakes;
    AppDatabase database = AppDatabase::onDisk(folder);
    AppEnvironment env(database, BlobStore(QDir(folder).filePath(QStringLiteral("Blobs"))),
                       std::make_unique<SettingsStore>(defaults, fakes.loginItem), false, fakes.platform(),
                       fakes.backendFakes.backend());
    HistoryPane pane(env);
    pane.show();
    QCoreApplication::processEvents();
    std::printf("settings bench: History pane over %d clips\n", kClips);

    std::vector<double> refreshes;
    for (int i = 0; i < 20; ++i)
        refreshes.push_back(milliseconds([&] { pane.refreshStorage(); }));
    std::sort(refreshes.begin(), refreshes.end());
    report("storage figures (count + blob total), median", refreshes[refreshes.size() / 2], "ms", "<= 16 ms");

    const auto toCount = timedChange(env, [&] {
        pane.findChild<QRadioButton *>(QStringLiteral("mode0"))->click(); // keep 10,000 items
    });
    report("choose \"Keep a number of items\" (10,000): the click", toCount[0], "ms", "<= 16 ms");
    report("  longest main-thread stall while 90,000 are pruned (wall)", toCount[1], "ms", "<= 16 ms");
    report("    of which the main thread's own CPU time, at most", toCount[2], "ms", "-");
    report("  prune on the worker, click to done", toCount[3], "ms", "-");

    const auto toFifty = timedChange(env, [&] {
        QSpinBox *limit = pane.findChild<QSpinBox *>(QStringLiteral("countLimit"));
        limit->setValue(HistoryPane::kCountMin); // as if stepped down to the floor
    });
    report("set the item limit to 50: the change", toFifty[0], "ms", "<= 16 ms");
    report("  longest main-thread stall while 9,950 are pruned (wall)", toFifty[1], "ms", "<= 16 ms");
    report("    of which the main thread's own CPU time, at most", toFifty[2], "ms", "-");
    std::printf("live clips afterwards: %lld\n", qlonglong(ItemRepository(database).count()));
    return 0;
}
