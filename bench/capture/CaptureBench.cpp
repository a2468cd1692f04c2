// Copies made by another program at a steady rate, through the X server's clipboard into
// the history database: are they all recorded, and how long from a copy to its row?
// The copying program is this one, started again with "copier": each copy carries the
// wall-clock time it was made, so the row's arrival can be timed against it.
#include "app/ClipboardMonitor.h"

#include "platform/FakePasteboard.h"
#include "platform/FakeSourceAppResolver.h"
#include "platform/QtPasteboard.h"
#include "platform/X11SourceAppResolver.h"
#include "store/AppDatabase.h"

#include "common/Png.h"
#include "common/Samples.h"
#include "common/X11Bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QClipboard>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace ferrow;
using bench::percentile;

namespace {

constexpr int kCopies = 100;

qint64 wallMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The other program: copies "copy <n> <microseconds>" every `periodMs`, then quits.
int copier(int periodMs)
{
    int n = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *content = new QMimeData;
        content->setText(QStringLiteral("copy %1 %2").arg(n).arg(wallMicroseconds()));
        QGuiApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);
        if (++n < kCopies)
            return;
        timer.stop();
        QTimer::singleShot(1000, qApp, &QCoreApplication::quit); // serve the last one a while
    });
    timer.start(periodMs);
    return QCoreApplication::exec();
}

void burst(const char *self, int periodMs)
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::onDisk(dir.filePath(QStringLiteral("data")));
    QtPasteboard pasteboard;
    X11SourceAppResolver sourceApps;
    ItemRepository items(database);
    ClipboardMonitor monitor(pasteboard, sourceApps, items, BlobStore(dir.filePath(QStringLiteral("blobs"))),
                             SensitiveContentFilter{});
    QList<double> latencies;
    QObject::connect(&monitor, &ClipboardMonitor::lastCaptureDateChanged, [&] {
        const qint64 arrived = wallMicroseconds();
        const QList<ClipboardItem> newest = items.recent(1);
        const QStringList parts = newest.isEmpty() ? QStringList() : newest.front().text->split(QLatin1Char(' '));
        if (parts.size() == 3)
            latencies.append(double(arrived - parts[2].toLongLong()) / 1000.0);
    });
    monitor.start(std::chrono::milliseconds(300));

    QProcess copierProcess;
    copierProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    copierProcess.start(QString::fromLocal8Bit(self), {QStringLiteral("copier"), QString::number(periodMs)});
    (void)QTest::qWaitFor([&] { return copierProcess.state() == QProcess::NotRunning; }, kCopies * periodMs + 30000);
    QTest::qWait(100);

    const int recorded = int(items.count());
    char what[96];
    std::snprintf(what, sizeof what, "%d copies %d ms apart: recorded", kCopies, periodMs);
    std::printf("%-52s %6d     (all %d)\n", what, recorded, kCopies);
    std::snprintf(what, sizeof what, "%d copies %d ms apart: copy to row p50", kCopies, periodMs);
    std::printf("%-52s %9.3f ms\n", what, percentile(latencies, 0.50));
    std::snprintf(what, sizeof what, "%d copies %d ms apart: copy to row p95", kCopies, periodMs);
    std::printf("%-52s %9.3f ms  (<= 50 ms)\n", what, percentile(latencies, 0.95));
}

// An image that takes seconds to decode and re-encode: how long the main thread is held
// by the poll that sees it, and how long until its row is stored by the worker.
void imageCapture(const char *what, const QString &type, const QByteArray &bytes)
{
    QTemporaryDir dir;
    AppDatabase database = AppDatabase::onDisk(dir.filePath(QStringLiteral("data")));
    FakePasteboard pasteboard;
    FakeSourceAppResolver sourceApps;
    ClipboardMonitor monitor(pasteboard, sourceApps, ItemRepository(database),
                             BlobStore(dir.filePath(QStringLiteral("blobs"))), SensitiveContentFilter{});
    pasteboard.simulateForeignCopy({{type, bytes}});
    QElapsedTimer timer;
    timer.start();
    monitor.poll();
    const double pollMs = timer.nsecsElapsed() / 1e6;
    (void)QTest::qWaitFor([&] { return !monitor.hasPendingCaptures(); }, 60000);
    const double storedMs = timer.nsecsElapsed() / 1e6;
    char line[96];
    std::snprintf(line, sizeof line, "%s: main thread in poll()", what);
    std::printf("%-52s %9.3f ms  (<= 16 ms)\n", line, pollMs);
    std::snprintf(line, sizeof line, "%s: copy to row (worker)", what);
    std::printf("%-52s %9.3f ms  (%lld clip)\n", line, storedMs, qint64(ItemRepository(database).count()));
}

QByteArray solidPng(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return bench::pngBytes(image);
}

} // namespace

int main(int argc, char **argv)
{
    if (!bench::runUnderXvfbWhenHeadless(argv))
        return 1;
    QApplication app(argc, argv);
    if (!bench::isOnX11("capture_bench"))
        return 1;
    if (argc == 3 && qstrcmp(argv[1], "copier") == 0)
        return copier(QByteArray(argv[2]).toInt());
    burst(argv[0], 100);
    burst(argv[0], 50);
    imageCapture("120-byte SVG declaring 5700 x 5700", QStringLiteral("image/svg+xml"),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5700\" height=\"5700\">"
                 "<rect width=\"5700\" height=\"5700\"/></svg>");
    const QByteArray png = solidPng(5700);
    char what[64];
    std::snprintf(what, sizeof what, "%lld KB PNG of 5700 x 5700", qint64(png.size() / 1024));
    imageCapture(what, QStringLiteral("image/png"), png);
    return 0;
}
