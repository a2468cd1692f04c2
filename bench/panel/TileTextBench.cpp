// Cost of a tile's text shaping (the text tile's excerpt and the code tile's preview) on an
// ordinary clip and on clips of 16 MiB whose whole length is one line, indentation or not.
// The peak memory the shaping adds is reported beside each figure.

#include "common/ProcStatus.h"

#include "panel/TileText.h"

#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>

using namespace ferrow;

namespace {

constexpr qsizetype kClip = 8 * 1024 * 1024; // 16 MiB, the capture limit

QString sample(int64_t shape)
{
    switch (shape) {
    case 0:
        return QStringLiteral("fn main() {\n    let answer = 42;\n    println!(\"{answer}\");\n}");
    case 1:
        return QString(kClip, u' ');
    case 2:
        return QString(kClip - 1, u'\t') + u'x';
    default:
        return QString(kClip, u'x');
    }
}

const char *shapeName(int64_t shape)
{
    static const char *names[] = {"ordinary code", "16 MiB of spaces", "16 MiB of tabs, then x", "16 MiB of x"};
    return names[shape];
}

// Starts the kernel's peak resident figure again from what is resident now, with what the
// allocator keeps of earlier runs handed back first.
void resetPeak()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Times `shape` on the sample, and reports how far its first run raised the peak resident set.
template <typename Shape>
void measure(benchmark::State &state, Shape shape)
{
    const QString text = sample(state.range(0));
    state.SetLabel(shapeName(state.range(0)));
    resetPeak();
    const qint64 peakBefore = bench::procStatusKiB("VmHWM");
    benchmark::DoNotOptimize(shape(text));
    const qint64 peakGrowth = std::max<qint64>(0, bench::procStatusKiB("VmHWM") - peakBefore);
    for (auto _ : state)
        benchmark::DoNotOptimize(shape(text));
    state.counters["peak_growth_KiB"] = double(peakGrowth);
}

void textExcerpt(benchmark::State &state)
{
    measure(state, [](const QString &text) { return TileText::textExcerpt(text, 5, 500); });
}
BENCHMARK(textExcerpt)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void codePreview(benchmark::State &state)
{
    measure(state, [](const QString &text) { return TileText::codeLines(text, 4); });
}
BENCHMARK(codePreview)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
