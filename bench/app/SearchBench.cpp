// A search that matches large clips, through the panel's model: 10,000 ordinary clips and
// 100 texts of 1 MB that all hold the word searched for, none of them among the newest
// 500. Each query is typed into an empty field; the figure runs from setting the text to
// the answer shown with every listed clip's kind read (what the tiles ask). Prints the
// answer time, the CPU time of the whole process per query and the memory the held answer
// adds, against the targets. Headless, on the platform fakes.
#include "app/AppEnvironment.h"
#include "app/FakeBackendServices.h"
#include "app/FakePlatformServices.h"
#include "app/ProcessMemory.h"
#include "common/MainThreadStall.h"
#include "common/OffscreenBench.h"
#include "common/ProcStatus.h"
#include "common/Samples.h"
#include "TextHistory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>


#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ferrow;
using bench::percentile;

namespace {

constexpr int kClips = 10'000;
constexpr int kLargeClips = 100;
constexpr qsizetype kLargeSize = 1024 * 1024;

struct Fakes : FakePlatformServices {
    FakeBackendServices backendFakes;
};

QString largeText(int i)
{
    const QString line = QStringLiteral("ledger entry %1: a line of some fifty bytes of text\n").arg(i);
    QString text;
    text.reserve(kLargeSize);
    while (text.size() + line.size() <= kLargeSize)
        text += line;
    return text;
}

// The large clips sit among the older ones, one every 90 clips.
void fillHistory(const QString &folder)
{
    bench::fillTextHistory(folder, kClips, Timestamp::now() - std::chrono::hours(24 * 30), [](int i) {
        const bool large = i % 90 == 0 && i / 90 <= kLargeClips;
        return large ? largeText(i) : QStringLiteral("clip %1 with a few words of text in it").arg(i);
    });
}

double rssMiB()
{
    return double(bench::procStatusKiB("VmRSS")) / 1024.0;
}

void report(const char *what, double value, const char *unit, const char *target, bool met)
{
    std::printf("%-52s %10.2f %-3s (target %s)%s\n", what, value, unit, target, met ? "" : "  MISSED");
}

// Sets the search text and waits for its answer, then reads every listed clip's kind.
struct Answer {
    double ms = 0;
    double cpuMs = 0;
    int listed = 0;
};

Answer answer(AppEnvironment &env, const QString &text)
{
    bool answered = false;
    QEventLoop wait;
    const auto connection = QObject::connect(&env, &AppEnvironment::searchResultsChanged, &wait, [&] {
        answered = true;
        wait.quit();
    });
    QTimer::singleShot(10'000, &wait, &QEventLoop::quit);
    const double cpuStart = bench::processCpuMs();
    QElapsedTimer timer;
    timer.start();
    env.setSearchText(text);
    if (!answered)
        wait.exec();
    QObject::disconnect(connection);
    for (const ClipboardItem &item : env.visibleItems())
        env.kind(item);
    if (!answered)
        std::printf("unexpected: no answer for \"%s\"\n", qPrintable(text));
    return {double(timer.nsecsElapsed()) / 1e6, bench::processCpuMs() - cpuStart, int(env.visibleItems().size())};
}

} // namespace

int main(int argc, char **argv)
{
    ProcessMemory::keepLargeBuffersReturnable(); // as the application's start does
    bench::useQuietOffscreenPlatform();
    QApplication app(argc, argv);
    bench::BenchHome home;
    const QString folder = home.path(QStringLiteral("Ferrow"));
    fillHistory(folder);

    Fakes fakes;
    AppDatabase database = AppDatabase::onDisk(folder);
    AppEnvironment env(database, BlobStore(QDir(folder).filePath(QStringLiteral("Blobs"))),
                       std::make_unique<SettingsStore>(home.defaults, fakes.loginItem), false, fakes.platform(),
                       fakes.backendFakes.backend());
    QCoreApplication::processEvents();
    const double idleRss = rssMiB();
    std::printf("search bench: %d clips, %d of them 1 MB texts matching every query\n", kClips, kLargeClips);

    // Each query is typed into an empty field: a new search that reads every clip it lists.
    const QStringList queries = {QStringLiteral("ledger"), QStringLiteral("ledge"), QStringLiteral("ledger entry"),
                                 QStringLiteral("led")};
    std::vector<double> answers;
    std::vector<double> cpu;
    double heldRss = 0;
    int listed = 0;
    for (int round = 0; round < 20; ++round) {
        // A blank text first drops the last answer, so none of its rows is lent to this one.
        env.setSearchText(QString());
        const Answer fresh = answer(env, queries[round % queries.size()]);
        answers.push_back(fresh.ms);
        cpu.push_back(fresh.cpuMs);
        listed = fresh.listed;
        heldRss = std::max(heldRss, rssMiB() - idleRss);
    }
    std::printf("clips listed per answer: %d\n", listed);
    report("typed query to answer with kinds, p50", percentile(answers, 0.5), "ms", "-", true);
    report("typed query to answer with kinds, p95", percentile(answers, 0.95), "ms", "<= 50 ms",
           percentile(answers, 0.95) <= 50);
    report("  CPU time of all threads per query, p50", percentile(cpu, 0.5), "ms", "-", true);
    report("memory the held answer adds (RSS, worst)", heldRss, "MiB", "<= 20 MiB", heldRss <= 20);

    // "ledger" typed key by key, each key's answer awaited: the last key's answer.
    std::vector<double> lastKeys;
    for (int round = 0; round < 10; ++round) {
        env.setSearchText(QString());
        for (const QString &typed : {u"l"_qs, u"le"_qs, u"led"_qs, u"ledg"_qs, u"ledge"_qs})
            answer(env, typed);
        lastKeys.push_back(answer(env, u"ledger"_qs).ms);
    }
    report("last key of a query typed key by key to its answer, p95", percentile(lastKeys, 0.95), "ms", "-", true);
    return 0;
}
