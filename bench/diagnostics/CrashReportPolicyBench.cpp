// Cost of CrashReportPolicy::redact on a typical report text and on 64 KB texts built to
// make a backtracking engine slow (a long local part before "@", unpaired quotes, many
// links, a long line that is cut), and on a 16M-unit text, of which only a prefix is read.

#include "diagnostics/CrashReportPolicy.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace ferrow;

namespace {

constexpr int size = 64 * 1024;

QString sample(int64_t shape)
{
    switch (shape) {
    case 0:
        return QStringLiteral("Cannot open \"/home/al/.local/share/Ferrow/ferrow.sqlite\": disk I/O error (al@example.com)");
    case 1:
        return QString(size, u'a') + QStringLiteral("@b");
    case 2:
        return QStringLiteral("a.b").repeated(size / 3) + u'@';
    case 3:
        return QStringLiteral("\"'").repeated(size / 2 - 1) + u'"';
    case 4:
        return QStringLiteral("http://x ").repeated(size / 9);
    case 6:
        return QString(16 * 1024 * 1024, u'"');
    default:
        return QStringLiteral("word /Users/bob/x ").repeated(size / 18);
    }
}

const char *shapeName(int64_t shape)
{
    static const char *names[] = {"report line", "64K local part before @", "64K dotted run before @",
                                  "64K quotes", "64K links", "64K user paths", "16M quote marks"};
    return names[shape];
}

void redact(benchmark::State &state)
{
    const QString text = sample(state.range(0));
    state.SetLabel(shapeName(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CrashReportPolicy::redact(text, QStringLiteral("/home/al")));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

} // namespace

BENCHMARK(redact)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
