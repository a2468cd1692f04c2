// Cost of ClipClassifier::kind on the shapes a history holds and on hostile megabyte texts,
// and, for comparison, the import/#include declaration pattern in its backtracking form.

#include "store/ClipClassifier.h"

#include <QRegularExpression>
#include <QString>

#include <benchmark/benchmark.h>

using namespace ferrow;

namespace {

QString sample(int64_t shape)
{
    switch (shape) {
    case 0:
        return QStringLiteral("Meet at the station at 9, bring the tickets");
    case 1:
        return QStringLiteral("https://example.com/articles/2024/clipboard?ref=home");
    case 2:
        return QStringLiteral("struct Point {\n    let x: Double\n    let y: Double\n}\n").repeated(500);
    case 3:
        return QStringLiteral("select ").repeated(150'000) + u';';
    case 4:
        return QStringLiteral("#include <") + QStringLiteral("> ").repeated(500'000) + u'x';
    case 5:
        return QStringLiteral("import a") + QString(1'000'000, u' ') + u'x';
    case 6:
        return QStringLiteral("e\u0301").repeated(500'000);
    case 7: // one cluster of 2 MiB
        return u'a' + QString(1'000'000, QChar(0x0301));
    case 8: // one cluster of 16 MiB, the capture limit
        return u'a' + QString(8 * 1024 * 1024 - 1, QChar(0x0301));
    case 9: // one cluster of 16 MiB of spacing marks
        return QChar(0x0915) + QString(8 * 1024 * 1024 - 1, QChar(0x093E));
    case 10: // one cluster of 16 MiB of leading Hangul jamo
        return QString(8 * 1024 * 1024, QChar(0x1100));
    case 11: // one cluster of 16 MiB of prepended characters
        return QString(8 * 1024 * 1024 - 1, QChar(0x0600)) + u'x';
    case 13: // a long text a search lists: lines of prose
        return QStringLiteral("ledger entry 42: a line of some fifty bytes of text\n").repeated(20'000);
    case 12: // one cluster of 16 MiB: emoji joined by zero-width joiners
        return QStringLiteral("\U0001F468\u200D").repeated(8 * 1024 * 1024 / 3) + QStringLiteral("\U0001F468");
    }
    return {};
}

const char *shapeName(int64_t shape)
{
    static const char *names[] = {"short sentence",        "link",
                                  "20k of code",           "1 MB of \"select \"",
                                  "1 MB #include of \"> \"", "1 MB import + spaces",
                                  "1 MB combining marks",  "a + 1M combining marks (2 MiB)",
                                  "a + 8M combining marks (16 MiB)", "16 MiB of spacing marks",
                                  "16 MiB of Hangul jamo",   "16 MiB of prepended characters",
                                  "16 MiB of joined emoji",  "1 MB of prose lines"};
    return names[shape];
}

void kindOfText(benchmark::State &state)
{
    const QString text = sample(state.range(0));
    state.SetLabel(shapeName(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ClipClassifier::kind(text));
}
BENCHMARK(kindOfText)->DenseRange(0, 13)->Unit(benchmark::kMicrosecond);

// The declaration pattern with "\s*;?\s*$" as its tail, on one 20,000-character line.
void backtrackingDeclaration(benchmark::State &state)
{
    const QRegularExpression re(QStringLiteral("^\\s*(import\\s+[\\w.]+|#include\\s*[<\"].+[>\"]|"
                                               "package\\s+[\\w.]+|using\\s+[\\w.]+;)\\s*;?\\s*$"),
                                QRegularExpression::UseUnicodePropertiesOption);
    const QString line = QStringLiteral("import a") + QString(19'990, u' ') + u'x';
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(line).hasMatch());
}
BENCHMARK(backtrackingDeclaration)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
