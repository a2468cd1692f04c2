// Opening and closing the preview card of very large clips, with the card's transition
// running: a 10,000,000-character single line, 10,000,000 characters of short lines, a list
// of 5,000 files and a link of the longest kind. Prints, per clip, the longest main-thread
// stall of each opening and closing (its own CPU time beside wall time), p95 and median over
// the rounds. Headless, on the platform fakes.
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/Samples.h"

#include "panel/HistoryPanelView.h"

#include "store/ContentHasher.h"
#include "store/ItemRepository.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ferrow;
using bench::percentile;

namespace {

// PREVIEW_BENCH_ROUNDS shortens runs over slow code; PREVIEW_BENCH_ONLY picks the clips
// whose names start with it.
const int kRounds =
    qEnvironmentVariableIsSet("PREVIEW_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("PREVIEW_BENCH_ROUNDS") : 20;
constexpr qsizetype kLargeText = 10'000'000;
// Time for the card's transition and any work it hands to workers to come back.
constexpr int kSettleMs = 700;

QString singleLine()
{
    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing elit sed do ");
    QString text;
    text.reserve(kLargeText);
    while (text.size() < kLargeText)
        text += words;
    text.truncate(kLargeText);
    return text;
}

QString shortLines()
{
    QString text;
    text.reserve(kLargeText);
    for (int i = 0; text.size() < kLargeText; ++i)
        text += QStringLiteral("line %1 of a long log, short enough\n").arg(i);
    text.truncate(kLargeText);
    return text;
}

QStringList manyFiles()
{
    QStringList paths;
    for (int i = 0; i < 5000; ++i)
        paths << QStringLiteral("/home/ada/Projects/archive/%1/report-%2.pdf").arg(i % 37).arg(i);
    return paths;
}

QString longLink()
{
    QString link = QStringLiteral("https://www.example.com/search?q=");
    while (link.size() < 4096)
        link += QStringLiteral("abcdefghij");
    link.truncate(4096);
    return link;
}

ClipboardItem clip(ContentType type, const QString &text)
{
    const Timestamp created = Timestamp::now();
    return ClipboardItem(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, type, text, std::nullopt,
                         std::nullopt, ContentHasher::hash(QStringView(text)), text.toUtf8().size(), false,
                         std::nullopt, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"), created,
                         created, std::nullopt, false);
}

struct Measured {
    bench::Stall stall;
    double actionCpuMs = 0; // the key press's own handling, within the stall
};

// Runs `action` from the event loop and measures the longest stall until the panel has
// settled: the action itself counts, as a user's key press would.
Measured measure(const std::function<void()> &action, const std::function<bool()> &done)
{
    bool acted = false;
    double actionCpu = 0;
    QElapsedTimer since;
    QTimer::singleShot(0, [&] {
        const double start = bench::threadCpuMs();
        action();
        actionCpu = bench::threadCpuMs() - start;
        acted = true;
        since.start();
    });
    const bench::Stall stall = bench::longestStallUntil([&] { return acted && since.elapsed() >= kSettleMs && done(); });
    return {stall, actionCpu};
}

void report(const char *what, const std::vector<Measured> &runs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> action;
    for (const Measured &run : runs) {
        wall.push_back(run.stall.wallMs);
        cpu.push_back(run.stall.busyMs);
        action.push_back(run.actionCpuMs);
    }
    std::printf("%-34s longest stall p95: CPU %8.2f ms, wall %8.2f ms; median CPU %8.2f ms, wall %8.2f ms "
                "(target CPU <= 16 ms)\n",
                what, percentile(cpu, 0.95), percentile(wall, 0.95), percentile(cpu, 0.5), percentile(wall, 0.5));
    std::printf("%-34s   the key press's own handling: CPU median %.2f ms, p95 %.2f ms\n", "", percentile(action, 0.5),
                percentile(action, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("ferrow.ini")), QSettings::IniFormat);
    FakePlatformServices fakes;
    FakeBackendServices backendFakes;
    AppDatabase database = AppDatabase::inMemory();
    AppEnvironment env(database, BlobStore(QDir(dir.path()).filePath(QStringLiteral("Blobs"))),
                       std::make_unique<SettingsStore>(defaults, fakes.loginItem), false, fakes.platform(),
                       backendFakes.backend());
    env.setAccessibilityGranted(true);

    struct Case {
        const char *name;
        ClipboardItem item;
    };
    ClipboardItem files = clip(ContentType::FileList, manyFiles().join(u'\n'));
    files.filePaths = manyFiles();
    // Newest last: the grid lists them in the opposite order.
    std::vector<Case> cases{{"link of 4,096 characters", clip(ContentType::Text, longLink())},
                            {"5,000 files", files},
                            {"10 MB of short lines", clip(ContentType::Text, shortLines())},
                            {"10 MB single line", clip(ContentType::Text, singleLine())}};
    ItemRepository items(database);
    for (Case &c : cases)
        c.item = items.capture(c.item);
    if (!QTest::qWaitFor([&] { return env.recentItems().size() == qsizetype(cases.size()); }, 30000))
        std::printf("unexpected: %lld recent clips\n", qlonglong(env.recentItems().size()));

    HistoryPanelView view(env, true, /*reduceMotion=*/false);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QTest::qWait(200);
    std::printf("preview bench: %d rounds per clip, the card's transition on\n", kRounds);
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case &c = cases[cases.size() - 1 - index];
        if (!std::string(c.name).starts_with(qgetenv("PREVIEW_BENCH_ONLY").toStdString()))
            continue;
        env.setSelectedIndex(int(index));
        if (!env.selectedItem() || env.selectedItem()->id != c.item.id)
            std::printf("unexpected: %s is not at index %zu\n", c.name, index);
        std::vector<Measured> opens;
        std::vector<Measured> closes;
        for (int round = 0; round < kRounds; ++round) {
            opens.push_back(measure([&] { env.setPreviewing(true); }, [&] { return view.isPreviewShown(); }));
            closes.push_back(
                measure([&] { env.setPreviewing(false); }, [&] { return !view.previewLayer()->isVisible(); }));
        }
        report((std::string(c.name) + ", open").c_str(), opens);
        report((std::string(c.name) + ", close").c_str(), closes);
    }
    return 0;
}
