// Whole-program timings of the history panel at 100,000 clips (the panel holding its 500,
// 100 of them 4-megapixel images), printed against the targets: showing to the first
// painted frame, a search keystroke to the repainted panel, paint time per scroll frame,
// and the memory the panel's pictures take and give back. Headless, on the platform fakes.
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/Png.h"
#include "common/Samples.h"
#include "MemoryMaps.h"

#include "panel/ClipGridView.h"
#include "panel/HistoryPanelView.h"
#include "panel/PanelContext.h"
#include "panel/PanelWarmUp.h"
#include "panel/ThumbnailCache.h"
#include "panel/TextFit.h"

#include "store/ContentHasher.h"
#include "store/ItemRows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QUuid>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ferrow;
using bench::monotonicSeconds;
using bench::percentile;

namespace {

// PANEL_BENCH_CLIPS overrides the history size for quick profiling runs.
const int kClips = qEnvironmentVariableIsSet("PANEL_BENCH_CLIPS") ? qEnvironmentVariableIntValue("PANEL_BENCH_CLIPS") : 100'000;
constexpr int kImages = 100;

QByteArray photoPng()
{
    // 4 megapixels with some structure, so decoding does real work.
    QImage image(2400, 1700, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 7) % 256, (y / 5) % 256, ((x + y) / 11) % 256);
    }
    return bench::pngBytes(image);
}

QString sampleText(QRandomGenerator &random, int i)
{
    static const QStringList samples = {
        QStringLiteral("Meeting notes\nBring the slides\nAsk about the budget"),
        QStringLiteral("https://example.org/docs/guide?lang=en"),
        QStringLiteral("ada@example.com"),
        QStringLiteral("#FF8800"),
        QStringLiteral("fn main() {\n    let answer = 42;\n    println!(\"{answer}\");\n}"),
        QStringLiteral("1234.5"),
        QStringLiteral("A longer paragraph of prose that wraps over several lines of the tile and is cut "
                       "at the end because it does not fit in the four lines a text tile shows."),
    };
    return samples[random.bounded(int(samples.size()))] + QStringLiteral(" %1").arg(i);
}

void fillHistory(const QString &folder)
{
    AppDatabase database = AppDatabase::onDisk(folder);
    BlobStore blobs(QDir(folder).filePath(QStringLiteral("Blobs")));
    const QByteArray png = photoPng();
    QRandomGenerator random(7);
    database.writer().write([&](Connection &db) {
        const Timestamp start = Timestamp::now() - std::chrono::hours(24 * 365);
        for (int i = 1; i <= kClips; ++i) {
            ClipboardItem item;
            item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            item.sequence = i;
            // Every fifth of the newest 500 is an image.
            if (i > kClips - 500 && i % 5 == 0) {
                item.contentType = ContentType::Image;
                item.blobPath = blobs.write(png, QStringLiteral("png"));
                item.contentHash = ContentHasher::hash(item.id);
                item.byteSize = png.size();
            } else {
                item.text = sampleText(random, i);
                item.contentHash = ContentHasher::hash(QStringView(*item.text));
                item.byteSize = item.text->toUtf8().size();
            }
            item.sourceAppBundleID = QStringLiteral("org.gnome.TextEditor");
            item.sourceAppName = QStringLiteral("Text Editor");
            item.createdAt = item.updatedAt = start + std::chrono::minutes(i);
            ItemRows::insert(db, item, i);
        }
    });
}

qint64 rollupKiB(const QByteArray &field)
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 pssKiB()
{
    return rollupKiB("Pss");
}

// Where the growth sits: anonymous memory (the heap, pictures) or pages of mapped files
// (the libraries' code and data first touched by painting).
void reportSplit(const char *when, qint64 anonBase, qint64 fileBase)
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  %s: anonymous %+.1f MiB, mapped files %+.1f MiB (heap in use %.1f MiB, mapped chunks %.1f MiB)\n",
                when, double(rollupKiB("Pss_Anon") - anonBase) / 1024.0,
                double(rollupKiB("Pss_File") - fileBase) / 1024.0, double(heap.uordblks) / 1048576.0,
                double(heap.hblkhd) / 1048576.0);
}

void report(const char *what, double value, const char *unit, const char *target)
{
    std::printf("%-58s %9.2f %-4s (target %s)\n", what, value, unit, target);
}

double elapsedMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Until the hidden panel's own work after its release (drawing its first screen again,
// the pictures that asks for) is done, as it is when the panel stays hidden a minute.
void settleHidden(HistoryPanelView &view)
{
    if (!QTest::qWaitFor([&] { return !view.findChild<PanelWarmUp *>(); }, 2000))
        std::printf("unexpected: the hidden panel still prepares its first screen\n");
    view.context().thumbnails().waitForLoads();
    QApplication::processEvents();
}

// Counts the paints a widget receives, to know a frame was really drawn.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Shows from the shortcut to the first painted frame: the model's reset on show, then the
// event loop's first pass, which lays out and paints the window into its backing store.
struct Shows {
    std::vector<double> wallMs;
    std::vector<double> cpuMs; // the main thread's own

    // One show, timed; returns the main thread's CPU clock at its start.
    double timeOne(AppEnvironment &env, HistoryPanelView &view, const PaintCounter &paints)
    {
        const int before = paints.count;
        const double cpuStart = bench::threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        env.setSearchText(QString());
        env.setFilter(PanelFilter::all());
        env.setPreviewing(false);
        env.raisePanelGeneration();
        view.show();
        QApplication::sendPostedEvents();
        wallMs.push_back(elapsedMs(timer));
        cpuMs.push_back(bench::threadCpuMs() - cpuStart);
        if (paints.count == before)
            std::printf("unexpected: the show painted nothing\n");
        return cpuStart;
    }

    void report(const char *what) const
    {
        ::report(what, percentile(wallMs, 0.95), "ms", "<= 16 ms");
        std::printf("  median %.2f ms; main thread's CPU time median %.2f ms, p95 %.2f ms\n", percentile(wallMs, 0.5),
                    percentile(cpuMs, 0.5), percentile(cpuMs, 0.95));
    }
};

// A frame: everything the panel shows, painted into a backing image.
void paintFrame(QWidget &widget, QImage &frame)
{
    QPainter painter(&frame);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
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
    std::printf("panel bench: %d clips (%d images of 4 MP among the newest 500) written in %.1f s\n", kClips, kImages,
                double(timer.elapsed()) / 1000.0);

    FakePlatformServices fakes;
    FakeBackendServices backendFakes;
    AppDatabase database = AppDatabase::onDisk(folder);
    AppEnvironment env(database, BlobStore(QDir(folder).filePath(QStringLiteral("Blobs"))),
                       std::make_unique<SettingsStore>(defaults, fakes.loginItem), false, fakes.platform(),
                       backendFakes.backend());
    env.setAccessibilityGranted(true);
    if (!QTest::qWaitFor([&] { return env.recentItems().size() == AppEnvironment::kRecentLimit; }, 30000))
        std::printf("unexpected: %lld recent clips\n", qlonglong(env.recentItems().size()));
    const qint64 idlePss = pssKiB();
    const qint64 idleAnon = rollupKiB("Pss_Anon");
    const qint64 idleFile = rollupKiB("Pss_File");
    const qint64 idleAnonymous = rollupKiB("Anonymous");
    const qint64 idlePrivateDirty = rollupKiB("Private_Dirty");
    const size_t idleHeap = mallinfo2().uordblks;
    const bench::MemoryMaps idleMaps = bench::readMemoryMaps();

    // The window keeps its content for the life of the process, as the panel controller does.
    HistoryPanelView view(env, true, false);
    view.setAttribute(Qt::WA_DontShowOnScreen);

    PaintCounter paints;
    view.installEventFilter(&paints);
    Shows shows;
    const double showsFrom = monotonicSeconds();
    for (int run = 0; run < 40; ++run) {
        shows.timeOne(env, view, paints);
        view.hide();
        QApplication::processEvents();
    }
    if (qEnvironmentVariableIsSet("PANEL_BENCH_MARKS"))
        std::printf("shows ran from %.6f to %.6f\n", showsFrom, monotonicSeconds());
    shows.report("show to first painted frame, p95");
    reportSplit("after showing", idleAnon, idleFile);
    if (qEnvironmentVariable("PANEL_BENCH_PROFILE") == QLatin1String("paint")) {
        QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.show();
        QApplication::processEvents();
        const QList<QWidget *> parts{&view, reinterpret_cast<QWidget *>(view.header()),
                                     reinterpret_cast<QWidget *>(view.filterBar()), view.grid()->viewport(),
                                     reinterpret_cast<QWidget *>(view.footer())};
        const char *names[] = {"whole", "header", "filters", "grid", "footer"};
        for (int p = 0; p < parts.size(); ++p) {
            std::vector<double> times;
            const int rounds = qEnvironmentVariableIsSet("PANEL_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("PANEL_BENCH_ROUNDS") : 100;
            for (int i = 0; i < rounds; ++i) {
                timer.restart();
                paintFrame(*parts[p], frame);
                times.push_back(elapsedMs(timer));
            }
            std::printf("paint %-8s median %.2f ms\n", names[p], percentile(times, 0.5));
        }
        return 0;
    }
    if (qEnvironmentVariable("PANEL_BENCH_PROFILE") == QLatin1String("reset")) {
        std::vector<double> steps[6];
        for (int i = 0; i < 100; ++i) {
            timer.restart();
            env.setSearchText(QString());
            steps[0].push_back(elapsedMs(timer));
            timer.restart();
            env.setFilter(PanelFilter::all());
            steps[1].push_back(elapsedMs(timer));
            timer.restart();
            env.setPreviewing(false);
            steps[2].push_back(elapsedMs(timer));
            timer.restart();
            env.raisePanelGeneration();
            steps[3].push_back(elapsedMs(timer));
            timer.restart();
            view.show();
            steps[4].push_back(elapsedMs(timer));
            timer.restart();
            QApplication::sendPostedEvents();
            steps[5].push_back(elapsedMs(timer));
            view.hide();
            QApplication::processEvents();
        }
        const char *names[] = {"search reset", "filter", "preview", "generation", "show", "posted events"};
        for (int i = 0; i < 6; ++i)
            std::printf("reset %-14s median %.2f ms p95 %.2f ms\n", names[i], percentile(steps[i], 0.5),
                        percentile(steps[i], 0.95));
        return 0;
    }

    view.show();
    QApplication::processEvents();
    // A search keystroke: the model hands the query to the search worker and returns; the
    // results come back through the event loop, and the panel repaints.
    std::vector<double> keystrokes;
    std::vector<double> handOffs;
    std::vector<double> deliveries;
    const QStringList typed = {QStringLiteral("m"),      QStringLiteral("me"),      QStringLiteral("mee"),
                               QStringLiteral("meet"),   QStringLiteral("meeti"),   QStringLiteral("meeting"),
                               QStringLiteral("meeting n"), QStringLiteral("a"),    QStringLiteral("al"),
                               QStringLiteral("ada"),    QStringLiteral("h"),       QStringLiteral("ht"),
                               QStringLiteral("https"),  QStringLiteral("1"),       QStringLiteral("12"),
                               QStringLiteral("lon"),    QStringLiteral("longer"),  QStringLiteral("zzz")};
    for (int round = 0; round < 3; ++round) {
        for (const QString &text : typed) {
            const int before = paints.count;
            bool delivered = false;
            QEventLoop waitForResults;
            const auto connection = QObject::connect(&env, &AppEnvironment::searchResultsChanged, &waitForResults,
                                                     [&] {
                                                         delivered = true;
                                                         waitForResults.quit();
                                                     });
            QTimer::singleShot(5000, &waitForResults, &QEventLoop::quit);
            timer.restart();
            env.setSearchText(text);
            handOffs.push_back(elapsedMs(timer));
            if (!delivered)
                waitForResults.exec();
            deliveries.push_back(elapsedMs(timer));
            QApplication::sendPostedEvents();
            keystrokes.push_back(elapsedMs(timer));
            QObject::disconnect(connection);
            if (!delivered)
                std::printf("unexpected: no results for \"%s\"\n", qPrintable(text));
            if (paints.count == before)
                std::printf("unexpected: the keystroke repainted nothing\n");
        }
    }
    report("search keystroke to repainted panel, p95", percentile(keystrokes, 0.95), "ms", "<= 16 ms");
    std::printf("  of which to the results' arrival p95 %.2f ms; main thread's share of the keystroke p95 %.2f ms\n",
                percentile(deliveries, 0.95), percentile(handOffs, 0.95));
    env.setSearchText(QString());
    QApplication::processEvents();
    reportSplit("after searching", idleAnon, idleFile);

    // Scrolling through all 500 tiles, 40 points a frame; the events of each frame (decoded
    // thumbnails arriving) are handled between frames, as the event loop would.
    ClipGridView &grid = *view.grid();
    std::vector<double> frames;
    std::vector<double> framesCpu;
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y <= grid.verticalScrollBar()->maximum(); y += 40) {
            const double cpuStart = bench::threadCpuMs();
            timer.restart();
            grid.verticalScrollBar()->setValue(y);
            QApplication::sendPostedEvents();
            frames.push_back(elapsedMs(timer));
            framesCpu.push_back(bench::threadCpuMs() - cpuStart);
            // Far less CPU time than wall time: the thread waited for the machine, not for us.
            if (frames.back() > 20)
                std::printf("  slow frame at %d (pass %d): %.1f ms, of which CPU %.1f ms\n", y, pass, frames.back(),
                            framesCpu.back());
            QApplication::processEvents();
        }
        view.context().thumbnails().waitForLoads();
        QApplication::processEvents();
        grid.verticalScrollBar()->setValue(0);
        reportSplit("after a scroll pass", idleAnon, idleFile);
    }
    report("scroll frame paint (500 tiles, 100 images), p95", percentile(frames, 0.95), "ms", "<= 8 ms");
    report("scroll frame paint, worst", percentile(frames, 1.0), "ms", "(no frame decodes)");
    std::printf("  median %.2f ms; main thread's CPU time median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                percentile(frames, 0.5), percentile(framesCpu, 0.5), percentile(framesCpu, 0.95),
                percentile(framesCpu, 1.0));

    const qint64 shownPss = pssKiB();
    std::printf("thumbnails held: %d\n", view.context().thumbnails().count());
    report("memory: shown and scrolled through, PSS growth", double(shownPss - idlePss) / 1024.0, "MiB", "<= 25 MiB");
    reportSplit("shown", idleAnon, idleFile);
    if (qEnvironmentVariableIsSet("PANEL_BENCH_SPLIT")) {
        view.context().thumbnails().clear();
        reportSplit("thumbnails dropped", idleAnon, idleFile);
        TextFit::releaseCache();
        reportSplit("text layouts dropped", idleAnon, idleFile);
    }
    view.setReleaseDelay(std::chrono::milliseconds(200));
    view.hide();
    QTest::qWait(400);
    // Hidden a while: whatever the panel does after the release has finished by then.
    settleHidden(view);
    // PANEL_BENCH_HIDDEN_S: stay hidden that many seconds more before measuring, long
    // enough for idle worker threads to end (a minute's hide, as the application has it).
    if (const int seconds = qEnvironmentVariableIntValue("PANEL_BENCH_HIDDEN_S"); seconds > 0)
        QTest::qWait(seconds * 1000);
    const qint64 hiddenPss = pssKiB();
    std::printf("thumbnails held after the release: %d\n", view.context().thumbnails().count());
    reportSplit("hidden", idleAnon, idleFile);
    report("memory: hidden past the release delay, PSS growth", double(hiddenPss - idlePss) / 1024.0, "MiB",
           "<= 5 MiB");
    std::printf("  of which private: anonymous %+.1f MiB, private dirty %+.1f MiB\n",
                double(rollupKiB("Anonymous") - idleAnonymous) / 1024.0,
                double(rollupKiB("Private_Dirty") - idlePrivateDirty) / 1024.0);
    if (qEnvironmentVariableIsSet("PANEL_BENCH_MAPS"))
        bench::printGrowth("hidden", idleMaps, bench::readMemoryMaps(), 12);
    if (qEnvironmentVariableIsSet("PANEL_BENCH_EXIT_HIDDEN")) { // what a heap profiler finds still held
        std::exit(0);
    }
    // The first frame after the release: the window's pixels, fitted texts and pictures are
    // all made again.
    Shows coldShows;
    std::vector<double> completeCpu; // until the first screen's pictures are drawn too
    const double coldFrom = monotonicSeconds();
    for (int run = 0; run < 20; ++run) {
        const double cpuStart = coldShows.timeOne(env, view, paints);
        view.context().thumbnails().waitForLoads();
        QApplication::processEvents();
        completeCpu.push_back(bench::threadCpuMs() - cpuStart);
        view.setReleaseDelay(std::chrono::milliseconds(1));
        view.hide();
        QTest::qWait(20);
        settleHidden(view);
    }
    if (qEnvironmentVariableIsSet("PANEL_BENCH_MARKS")) // slices a profile taken with -k CLOCK_MONOTONIC
        std::printf("shows after the release ran from %.6f to %.6f\n", coldFrom, monotonicSeconds());
    coldShows.report("show after the release to first painted frame, p95");
    std::printf("  until its pictures are drawn as well: main thread's CPU time median %.2f ms, p95 %.2f ms\n",
                percentile(completeCpu, 0.5), percentile(completeCpu, 0.95));
    std::printf("idle PSS with the history open: %.1f MiB (heap in use %.1f MiB)\n", double(idlePss) / 1024.0,
                double(idleHeap) / 1048576.0);
    return 0;
}
