// Throughput of sealing, opening and keyed hashing, and the cost of one key derivation.
// The derivation runs first so that its peak-memory growth is measured on a fresh process.

#include "sync/ItemCrypto.h"
#include "sync/KeyDerivation.h"
#include "sync/MasterKey.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace ferrow;

namespace {

// ru_maxrss is a high-water mark that never falls, so keyDerivation sees growth only if its work
// lifts the peak above what earlier work reached; that is why it is registered first.
double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

MasterKey benchKey()
{
    return *MasterKey::fromBytes(QByteArray(MasterKey::length, '\x42'));
}

QByteArray text(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // Cycles through the alphabet: byte i is 'a' + i % 26, so byte 27 is 'b'.
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

void keyDerivation(benchmark::State &state)
{
    const QByteArray salt = KeyDerivation::makeSalt();
    // Read before the timed loop, so the growth counter covers only what the derivation iterations
    // add.
    const double before = peakResidentMiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyDerivation::masterKey(u"correct horse battery staple", salt));
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["peak_rss_growth_MiB"] = peakResidentMiB() - before;
}

void seal(benchmark::State &state)
{
    const MasterKey key = benchKey();
    const QByteArray plaintext = text(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ItemCrypto::seal(plaintext, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void open(benchmark::State &state)
{
    const MasterKey key = benchKey();
    // Sealed once, outside the loop, so only open is timed; the bytes processed count plaintext
    // bytes, not the sealed size.
    const QByteArray sealed = ItemCrypto::seal(text(state.range(0)), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(ItemCrypto::open(sealed, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void contentHash(benchmark::State &state)
{
    const MasterKey key = benchKey();
    const QByteArray input = text(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ItemCrypto::contentHash(QByteArrayView(input), key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

// Fixed at 20 iterations because each derivation is costly.
BENCHMARK(keyDerivation)->Unit(benchmark::kMillisecond)->Iterations(20);
// 1 << 10 and 1 << 20 give 1 KiB and 1 MiB inputs, separating fixed overhead from throughput.
BENCHMARK(seal)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(open)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(contentHash)->Arg(1 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
