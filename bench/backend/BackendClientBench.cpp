// End-to-end figures of the backend client on loopback: upsert of 200 item rows, a pull
// page of 500 rows, and realtime delivery of a change to a second device. Prints p50/p90.
// First, what a large change message costs: its parse on the worker, and the main thread's
// share of reading a burst of them.
#include "backend/InMemorySecretStore.h"
#include "backend/KeyVault.h"
#include "backend/NetworkSession.h"
#include "backend/PostgresBytea.h"
#include "backend/PostgresDate.h"
#include "backend/RealtimeChannel.h"
#include "backend/RealtimeFrameReader.h"
#include "backend/RealtimeProtocol.h"
#include "backend/SupabaseAuth.h"
#include "backend/SupabaseREST.h"

#include "LocalBackend.h"
#include "common/MainThreadStall.h"
#include "common/Samples.h"
#include "support/AwaitTask.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>

using namespace ferrow;
using namespace std::chrono_literals;
using bench::median;

namespace {

constexpr int rounds = 40;

struct Device {
    Device(const SupabaseConfig &config, NetworkSession *network)
        : auth(config, network, KeyVault(QStringLiteral("s"), QStringLiteral("a"), std::make_shared<InMemorySecretStore>()))
        , rest(config, &auth, network)
    {
    }
    SupabaseAuth auth;
    SupabaseREST rest;
};

QList<SupabaseREST::Row> itemRows(const QString &userID, int count)
{
    QList<SupabaseREST::Row> rows;
    const Timestamp now = Timestamp::now();
    for (int i = 0; i < count; ++i) {
        QByteArray sealed(12 + 180 + 16, Qt::Uninitialized); // nonce, a short clip, tag
        for (auto &b : sealed)
            b = char(QRandomGenerator::global()->bounded(256));
        rows.append({
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("user_id"), userID},
            {QStringLiteral("content_type"), QStringLiteral("text")},
            {QStringLiteral("ciphertext"), PostgresBytea::encode(sealed)},
            {QStringLiteral("content_hash"), QString(64, u'c')},
            {QStringLiteral("byte_size"), 180},
            {QStringLiteral("pinned"), false},
            {QStringLiteral("folder_id"), QJsonValue::Null},
            {QStringLiteral("created_at"), PostgresDate::format(now)},
            {QStringLiteral("updated_at"), PostgresDate::format(now + std::chrono::milliseconds(i))},
            {QStringLiteral("deleted_at"), QJsonValue::Null},
        });
    }
    return rows;
}

void report(const char *name, QList<double> ms, double target)
{
    std::sort(ms.begin(), ms.end());
    const double p50 = ms[ms.size() / 2];
    const double p90 = ms[ms.size() * 9 / 10];
    std::printf("%-34s p50 %7.2f ms   p90 %7.2f ms   max %7.2f ms   (target p50 <= %.0f ms, %lld rounds)\n", name, p50,
                p90, ms.last(), target, qlonglong(ms.size()));
}

// Runs the event loop until the channel signals a change; QTest::qWaitFor would sleep in
// 10 ms steps and put its own granularity into the figures.
bool waitForChange(RealtimeChannel &channel, std::chrono::milliseconds deadline)
{
    QEventLoop loop;
    bool arrived = false;
    const auto connection = QObject::connect(&channel, &RealtimeChannel::changed, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(deadline, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return arrived;
}

template<typename F>
QList<double> timeRounds(F &&work)
{
    QList<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work(i);
        ms.append(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Every pushed row comes back to each device as a change message carrying the whole sealed
// row, so a 40 KB clip makes a message of about 80 KB.
QString largeChangeMessage()
{
    QByteArray sealed(12 + 40'000 + 16, Qt::Uninitialized);
    for (auto &b : sealed)
        b = char(QRandomGenerator::global()->bounded(256));
    const QJsonObject record{{QStringLiteral("ciphertext"), PostgresBytea::encode(sealed)},
                             {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                             {QStringLiteral("byte_size"), 40'000}};
    const QJsonObject data{{QStringLiteral("record"), record},
                           {QStringLiteral("old_record"), QJsonObject()},
                           {QStringLiteral("table"), QStringLiteral("items")},
                           {QStringLiteral("type"), QStringLiteral("INSERT")}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("postgres_changes")},
                                  {QStringLiteral("payload"), QJsonObject{{QStringLiteral("data"), data}}},
                                  {QStringLiteral("ref"), QJsonValue::Null},
                                  {QStringLiteral("topic"), RealtimeProtocol::itemsTopic.toString()}})
            .toJson(QJsonDocument::Compact));
}

constexpr int framesPerRound = 200;

// The parse itself, as the frame reader's worker thread runs it.
void classifyLargeChange(const QString &message)
{
    int changes = 0;
    QList<double> us = timeRounds([&](int) {
        for (int i = 0; i < framesPerRound; ++i)
            changes += RealtimeProtocol::classify(message, RealtimeProtocol::itemsTopic, std::nullopt).kind
                == RealtimeProtocol::Inbound::Kind::Change;
    });
    if (changes != rounds * framesPerRound)
        std::fprintf(stderr, "change message misread\n");
    for (double &value : us)
        value = value * 1000.0 / framesPerRound;
    std::sort(us.begin(), us.end());
    std::printf("classify change message, 40 KB clip (%lld chars), on the worker: p50 %.1f us, p90 %.1f us per message\n",
                qlonglong(message.size()), us[us.size() / 2], us[us.size() * 9 / 10]);
}

// What the main thread pays per change frame: posting it to the reader's worker and taking
// the answer. Bursts of 200 frames, as a large push of another device sends them.
void readLargeChanges(const QString &message)
{
    int delivered = 0;
    RealtimeFrameReader reader(RealtimeProtocol::itemsTopic.toString(),
                               [&](quint64, const RealtimeProtocol::Inbound &inbound) {
                                   delivered += inbound.kind == RealtimeProtocol::Inbound::Kind::Change;
                               });
    const auto burst = [&] {
        const int target = delivered + framesPerRound;
        for (int i = 0; i < framesPerRound; ++i)
            reader.read(quint64(i), message, std::nullopt);
        // Blocks between events: a polling wait would count as main-thread CPU.
        while (delivered < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    QList<double> cpuUs;
    QList<double> wallMs;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = bench::threadCpuMs();
        burst();
        cpuUs.append((bench::threadCpuMs() - cpuBefore) * 1000.0 / framesPerRound);
        wallMs.append(double(wall.nsecsElapsed()) / 1e6);
    }
    // Separately: the meter's own 1 ms timer would count in the figures above.
    QList<double> stallCpu;
    QList<double> stallWall;
    for (int i = 0; i < 5; ++i) {
        const bench::MainThreadStallMeter meter;
        burst();
        stallCpu.append(meter.longestCpuMs());
        stallWall.append(meter.longestWallMs());
    }
    std::printf("read 200 change messages, 40 KB clip: main-thread CPU p50 %.1f us per message, burst wall p50 %.1f ms; "
                "longest main-thread stall p50 %.2f ms CPU, %.2f ms wall\n",
                median(cpuUs), median(wallMs), median(stallCpu), median(stallWall));
}

int run()
{
    const QString message = largeChangeMessage();
    classifyLargeChange(message);
    readLargeChanges(message);

    const auto cluster = test::PostgresCluster::start();
    service::BackendOptions options;
    options.databaseConnection = cluster->connectionInfo();
    service::LocalBackend backend(options);
    backend.start();
    const SupabaseConfig config(backend.baseUrl(), backend.anonKey());
    NetworkSession network;

    Device writer(config, &network);
    test::awaitTask(writer.auth.signUp(QStringLiteral("bench@example.com"), QStringLiteral("bench password")));
    const QString userID = *writer.auth.userID();

    // Upserts of 200 new rows each, as one push of the sync engine.
    QList<QList<SupabaseREST::Row>> batches;
    for (int i = 0; i < rounds; ++i)
        batches.append(itemRows(userID, 200));
    report("upsert 200 item rows", timeRounds([&](int i) {
               test::awaitTask(writer.rest.upsert(QStringLiteral("items"), batches[i]));
           }),
           30);

    // The same push against a canned answer: what the client and HTTP cost without the database.
    // Qt writes a large request body in chunks with Nagle on; a receiver that delays its ACKs
    // stalls each upload by about 40 ms on loopback. The service acknowledges promptly, and a
    // regression there shows on this line on its own.
    {
        service::LocalBackend scripted;
        scripted.start();
        scripted.script("POST", "/rest/v1/items", service::ScriptedAnswer{service::ScriptedAnswer::Action::Respond, 201, {}, {}, {}});
        const SupabaseConfig scriptedConfig(scripted.baseUrl(), scripted.anonKey());
        SupabaseREST client(scriptedConfig, &writer.auth, &network);
        report("upsert 200 rows, canned answer", timeRounds([&](int i) {
                   test::awaitTask(client.upsert(QStringLiteral("items"), batches[i]));
               }),
               30);
    }

    const SupabaseREST::Query page{{QStringLiteral("select"), QStringLiteral("*")},
                                   {QStringLiteral("order"), QStringLiteral("updated_at.asc")},
                                   {QStringLiteral("limit"), QStringLiteral("500")}};
    report("pull page of 500 rows", timeRounds([&](int) {
               if (test::awaitTask(writer.rest.get(QStringLiteral("items"), page)).size() != 500)
                   std::fprintf(stderr, "short page\n");
           }),
           30);

    Device reader(config, &network);
    test::awaitTask(reader.auth.signIn(QStringLiteral("bench@example.com"), QStringLiteral("bench password")));
    RealtimeChannel channel(config, &reader.auth, &network);
    int changes = 0;
    QObject::connect(&channel, &RealtimeChannel::changed, [&] { ++changes; });
    test::awaitTask(channel.start());
    if (!QTest::qWaitFor([&] { return channel.isConnected() && changes == 1; }, 10000))
        std::fprintf(stderr, "the channel did not go live\n");
    // From the moment the writer's answer arrives (the row is committed) to the reader's signal;
    // a delivery that beats the answer counts as zero.
    QList<double> afterCommit;
    QList<double> fromWrite;
    for (int i = 0; i < rounds; ++i) {
        const int before = changes;
        QElapsedTimer sinceWrite;
        sinceWrite.start();
        test::awaitTask(writer.rest.upsert(QStringLiteral("items"), itemRows(userID, 1)));
        const qint64 committedAt = sinceWrite.nsecsElapsed();
        const bool early = changes > before;
        if (!early && !waitForChange(channel, 10s))
            std::fprintf(stderr, "change not delivered\n");
        const qint64 deliveredAt = sinceWrite.nsecsElapsed();
        afterCommit.append(early ? 0.0 : double(deliveredAt - committedAt) / 1e6);
        fromWrite.append(double(deliveredAt) / 1e6);
    }
    // After commit: from the writer's answer (the row is committed) to the reader's signal, a
    // delivery that beats the answer counting as zero. From write: the whole round, an upper bound.
    report("realtime delivery after commit", afterCommit, 50);
    report("realtime delivery from write", fromWrite, 50);
    channel.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "backend bench failed: %s\n", error.what());
        return 1;
    }
}
