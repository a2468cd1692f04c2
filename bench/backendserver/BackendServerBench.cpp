// The service's own share of the sync round trips, measured over loopback on a private cluster:
// a 200-row upsert, a 500-row page, and a change reaching a subscribed socket. Prints p50/p95.
#include "RealtimeClient.h"

#include "LocalBackend.h"
#include "support/PostgresCluster.h"

#include "common/Samples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ferrow::service;

namespace {

// One keep-alive connection with blocking waits; the service runs on its own thread.
class Connection {
public:
    // Blocks until the loopback socket connects; every later exchange reuses this one socket, so
    // each reply must be read exactly to its end.
    explicit Connection(quint16 port) { m_socket.connectToHost(QStringLiteral("127.0.0.1"), port); m_socket.waitForConnected(); }

    // Sends one request and returns only the reply's body: it reads until the header block ends,
    // takes Content-Length from it, then reads until that many body bytes are buffered. Each wait
    // gives up after 10 s without data, and whatever has arrived is returned.
    QByteArray exchange(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                        const QByteArray &extraHeaders = {})
    {
        // Each line in extraHeaders must end in "\r\n", since the text goes straight in before
        // Content-Length.
        m_socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: ferrow-local-anon-key\r\n"
                       "Content-Type: application/json\r\n" + extraHeaders + "Content-Length: "
                       + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray buffer;
        qsizetype end = -1;
        // `end` is the offset of the blank line between headers and body; the body starts 4 bytes
        // later.
        while ((end = buffer.indexOf("\r\n\r\n")) < 0 && m_socket.waitForReadyRead(10000))
            buffer += m_socket.readAll();
        // Lowercasing keeps every offset, so the header is found whatever its case; 16 is the
        // length of "content-length: ", so "Content-Length: 42\r\n" yields 42.
        const qsizetype lengthAt = buffer.toLower().indexOf("content-length: ");
        const qsizetype length = buffer.mid(lengthAt + 16, buffer.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
        // With the blank line at offset 120 and a length of 42, the loop runs until the buffer
        // holds 166 bytes.
        while (buffer.size() < end + 4 + length && m_socket.waitForReadyRead(10000))
            buffer += m_socket.readAll();
        return buffer.mid(end + 4);
    }

private:
    QTcpSocket m_socket;
};

// The ciphertext is "\x" followed by the hex of 600 bytes, the bytea text form, and byte_size
// matches those 600 bytes; the id depends only on `index`.
QJsonObject itemRow(const QString &userId, int index, const QString &updatedAt)
{
    return {{"id", QStringLiteral("item-%1").arg(index)},
            {"user_id", userId},
            {"content_type", "text"},
            {"ciphertext", QString::fromLatin1("\\x" + QByteArray(600, 'a').toHex())},
            {"content_hash", QString(64, QLatin1Char('b'))},
            {"byte_size", 600},
            {"pinned", false},
            {"folder_id", QJsonValue::Null},
            {"created_at", "2024-05-01T12:00:00.000Z"},
            {"updated_at", updatedAt},
            {"deleted_at", QJsonValue::Null}};
}

void report(const char *name, const std::vector<double> &samples)
{
    std::printf("%-44s p50 %7.2f ms   p95 %7.2f ms   (n=%zu)\n", name, ferrow::bench::percentile(samples, 0.5),
                ferrow::bench::percentile(samples, 0.95), samples.size());
}

QByteArray upsertBody(const QString &userId, int rows, int round)
{
    QJsonArray array;
    // The minute comes from the round, zero-padded to two digits, so round 7 gives
    // "2024-05-01T12:07:00.000Z" and round 67 gives the same minute.
    const QString updatedAt = QStringLiteral("2024-05-01T12:%1:00.000Z").arg(round % 60, 2, 10, QLatin1Char('0'));
    for (int i = 0; i < rows; ++i)
        array.append(itemRow(userId, i, updatedAt));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto cluster = ferrow::test::PostgresCluster::start();
    BackendOptions options;
    options.databaseConnection = cluster->connectionInfo();
    LocalBackend backend(options);
    const quint16 port = backend.start();

    Connection http(port);
    const QJsonObject session = QJsonDocument::fromJson(
        http.exchange("POST", "/auth/v1/signup", R"({"email":"bench@example.org","password":"correct horse"})")).object();
    const QString userId = session["user"].toObject()["id"].toString();
    const QByteArray bearer = "Authorization: Bearer " + session["access_token"].toString().toUtf8() + "\r\n";
    // merge-duplicates turns a POST whose ids already exist into an update, and return=minimal
    // asks for no rows back, which keeps response serialization out of the timing.
    const QByteArray merge = bearer + "Prefer: resolution=merge-duplicates,return=minimal\r\n";

    std::vector<double> upserts;
    for (int round = 0; round < 40; ++round) {
        const QByteArray body = upsertBody(userId, 200, round);
        QElapsedTimer timer;
        timer.start();
        http.exchange("POST", "/rest/v1/items", body, merge);
        upserts.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Ids item-0 to item-599 cover the 200 rows already written and add 400 more, so the GET can
    // fill its limit of 500.
    http.exchange("POST", "/rest/v1/items", upsertBody(userId, 600, 0), merge); // enough rows for a full page
    std::vector<double> pages;
    for (int round = 0; round < 40; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray page = http.exchange("GET", "/rest/v1/items?select=*&order=updated_at.asc&limit=500", {}, bearer);
        pages.push_back(timer.nsecsElapsed() / 1e6);
        if (round == 0 && QJsonDocument::fromJson(page).array().size() != 500)
            std::fprintf(stderr, "unexpected page size\n");
    }

    ferrow::test::RealtimeClient subscriber;
    subscriber.open(port);
    subscriber.sendJoin(session["access_token"].toString());
    subscriber.waitForFrames(2);
    std::vector<double> deliveries;
    for (int round = 0; round < 40; ++round) {
        // The count taken before the write makes the wait below end at the first frame that
        // arrives after it.
        const qsizetype before = subscriber.texts.size();
        // An index of 1000 + round gives a new id each round, so every timed write inserts a row.
        QJsonArray one{itemRow(userId, 1000 + round, QStringLiteral("2024-06-01T00:00:00.000Z"))};
        QElapsedTimer timer;
        timer.start();
        // The timer started before the POST, so each sample includes the HTTP round trip as well
        // as the delivery.
        http.exchange("POST", "/rest/v1/items", QJsonDocument(one).toJson(QJsonDocument::Compact), merge);
        subscriber.waitForFrames(before + 1);
        deliveries.push_back(timer.nsecsElapsed() / 1e6);
    }

    report("upsert of 200 item rows (service side)", upserts);
    report("page of 500 item rows (service side)", pages);
    report("write until the change frame arrives", deliveries);
    return 0;
}
