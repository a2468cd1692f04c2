// Copies made by another program at a steady rate, through the X server's clipboard into
// the history database: are they all recorded, and how long from a copy to its row?
// The copying program is this one, started again with "copier": each copy carries the
// wall-clock time it was made, so the row's arrival can be timed against it.
#include "app/ClipboardMonitor.h"

#include "platform/QtPasteboard.h"
#include "platform/X11SourceAppResolver.h"
#include "store/AppDatabase.h"

#include <QApplication>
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

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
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

} // namespace

int main(int argc, char **argv)
{
    // Without a display, run again inside a private X server.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("FERROW_BENCH_XVFB")) {
        qputenv("FERROW_BENCH_XVFB", "1");
        qputenv("QT_QPA_PLATFORM", "xcb");
        execlp("xvfb-run", "xvfb-run", "-a", argv[0], static_cast<char *>(nullptr));
        std::perror("xvfb-run");
        return 1;
    }
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fputs("capture_bench needs X11\n", stderr);
        return 1;
    }
    if (argc == 3 && qstrcmp(argv[1], "copier") == 0)
        return copier(QByteArray(argv[2]).toInt());
    burst(argv[0], 100);
    burst(argv[0], 50);
    return 0;
}
