#include "BackendClientFixture.h"

#include "backend/RealtimeChannel.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QTest>

#include <algorithm>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;
using service::RealtimeBehaviour;

namespace {

struct LogLine {
    QtMsgType type;
    QString text;
};

constexpr const char *realtimeCategory = "com.kestova.ferrow.realtime";

// Collects the lines of the client's "realtime" category, with their levels, while it
// lives; every level of the category is switched on meanwhile, whatever logging rules the
// environment sets. The local service logs other categories from its own thread, so the
// handler takes a lock and passes those on.
class RealtimeLog {
public:
    RealtimeLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&RealtimeLog::handle);
        m_previousFilter = QLoggingCategory::installFilter(&RealtimeLog::filter);
    }
    ~RealtimeLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::installFilter(m_previousFilter);
        s_current = nullptr;
    }

    QList<LogLine> lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    bool contains(QtMsgType type, const QString &prefix) const
    {
        const auto all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const LogLine &line) { return line.type == type && line.text.startsWith(prefix); });
    }

private:
    static void filter(QLoggingCategory *category)
    {
        if (s_current && s_current->m_previousFilter)
            s_current->m_previousFilter(category);
        if (qstrcmp(category->categoryName(), realtimeCategory) == 0) {
            for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
                category->setEnabled(type, true);
        }
    }

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        RealtimeLog *self = s_current;
        if (!self)
            return;
        if (qstrcmp(context.category, realtimeCategory) != 0) {
            if (self->m_previous)
                self->m_previous(type, context, text);
            return;
        }
        QMutexLocker lock(&self->m_mutex);
        self->m_lines.append({type, text});
    }

    static inline RealtimeLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    mutable QMutex m_mutex;
    QList<LogLine> m_lines;
};

class RealtimeChannelLogTest : public BackendClientFixture {
protected:
    void SetUp() override
    {
        BackendClientFixture::SetUp();
        channel = std::make_unique<RealtimeChannel>(*config, auth.get(), &network);
        channel->setTiming({25s, 1ms, 10ms, 5s});
    }

    std::unique_ptr<RealtimeChannel> channel;
};

} // namespace

// Every line the channel writes, with its level, and none of them carries a token.
TEST_F(RealtimeChannelLogTest, WritesItsFourLinesAtTheirLevelsAndNoToken)
{
    RealtimeLog log;
    awaitTask(channel->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QtCriticalMsg, QStringLiteral("Realtime could not get")); }));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Realtime could not get a token: Not signed in.")));
    channel->stop();

    storeSession(1h, QStringLiteral("secret-access"));
    auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
    auth->setClock([this] { return clock; });
    channel = std::make_unique<RealtimeChannel>(*config, auth.get(), &network);
    channel->setTiming({25s, 1ms, 10ms, 5s});
    RealtimeBehaviour refuse;
    // A rejection that quotes the token it was sent logs without it.
    refuse.refuseJoinReason = QStringLiteral("Too many channels for secret-access");
    backend.setRealtimeBehaviour(refuse);
    awaitTask(channel->start());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return log.contains(QtCriticalMsg, QStringLiteral("Realtime subscription failed: Too many channels for [hidden]"));
    }));

    backend.setRealtimeBehaviour({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->isConnected(); }));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Realtime subscribed")));

    // A clean close by the server counts as a drop like a broken connection: logged, retried.
    backend.closeWebSockets(1011);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QtWarningMsg, QStringLiteral("Realtime connection dropped: ")); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->isConnected(); }));
    channel->stop();

    for (const auto &line : log.lines()) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("secret-access"))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QStringLiteral("stored-refresh"))) << line.text.toStdString();
    }
}

// Frames are read off the main thread, the close is seen on it: an error the server sends
// just before it closes must still be read first, as the failure it is, not as a drop.
TEST_F(RealtimeChannelLogTest, AnErrorSentJustBeforeTheCloseIsTheFailureNotADrop)
{
    storeSession(1h);
    auth = std::make_unique<SupabaseAuth>(*config, &network, vault());
    auth->setClock([this] { return clock; });
    channel = std::make_unique<RealtimeChannel>(*config, auth.get(), &network);
    channel->setTiming({25s, 1ms, 10ms, 5s});
    RealtimeLog log;
    awaitTask(channel->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->isConnected(); }));

    const QByteArray largeChange = R"({"event":"postgres_changes","payload":{"data":{"record":{"ciphertext":"\\x)"
        + QByteArray(400'000, 'a') + R"("},"type":"INSERT"}},"ref":null,"topic":"realtime:ferrow-items"})";
    backend.sendFrame(largeChange);
    backend.sendFrame(R"({"event":"phx_error","payload":{},"ref":null,"topic":"realtime:ferrow-items"})");
    backend.closeWebSockets(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QtCriticalMsg, QStringLiteral("Realtime subscription failed: phx_error")); }));
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Realtime connection dropped")));
    channel->stop();
}
