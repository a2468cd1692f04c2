#pragma once

#include "SyncDevice.h"

#include "LocalBackend.h"
#include "PgConnection.h"
#include "Tokens.h"
#include "support/PostgresCluster.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace ferrow::test {

// Several devices against the real local service on the private PostgreSQL cluster, on one
// manual scheduler. Every text a test registers with secret() (clip texts, pinboard names,
// passphrases, recovery keys) is checked at the end against every request and realtime
// frame the service recorded: neither it nor its unkeyed hash may appear.
class SyncServiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_options.databaseConnection = PostgresCluster::sharedConnectionInfo();
        m_options.schemaName = QStringLiteral("fs_test_")
            + QString::fromLatin1(service::tokens::digest(service::tokens::random()).left(12));
        // The database session runs east of UTC, as a hosted project's may; every timestamp
        // still comes back in UTC.
        m_options.timeZone = QStringLiteral("Asia/Kolkata");
        configure(m_options);
        backend = std::make_unique<service::LocalBackend>(m_options);
        backend->start();
        config.emplace(backend->baseUrl(), backend->anonKey());
        secret(passphrase);
    }

    void TearDown() override
    {
        m_devices.clear();
        if (!backend)
            return; // the cluster never came up; SetUp has already failed the test
        expectNothingLeaked();
        EXPECT_TRUE(backend->violations().isEmpty()) << "a request outside the service's subset";
        backend.reset();
        db().execScript("DROP SCHEMA IF EXISTS " + m_options.schemaName.toUtf8() + " CASCADE");
    }

    virtual void configure(service::BackendOptions &) {}

    // The service process goes away (its sockets close, connections are refused) and comes
    // back on the same port over the same data, as after a crash and a restart.
    void stopService() { backend->stop(); }
    void startService()
    {
        m_options.port = backend->port();
        backend = std::make_unique<service::LocalBackend>(m_options);
        backend->start();
    }

    static RealtimeChannel::Timing fastRealtime()
    {
        RealtimeChannel::Timing timing;
        timing.backoffStart = std::chrono::milliseconds(20);
        timing.backoffCap = std::chrono::milliseconds(200);
        timing.connectTimeout = std::chrono::seconds(5);
        return timing;
    }

    SyncDevice &device()
    {
        m_devices.push_back(std::make_unique<SyncDevice>(*config, scheduler, fastRealtime()));
        return *m_devices.back();
    }

    // A device signed up and unlocked on a new account of its own, its first sync done.
    SyncDevice &signedUpDevice(const QString &passphrase)
    {
        SyncDevice &d = device();
        d.signUpAndUnlock(newEmail(), secret(passphrase));
        d.settle();
        return d;
    }

    QString secret(const QString &text)
    {
        m_secrets << text;
        return text;
    }

    static QString newEmail()
    {
        return QStringLiteral("ann-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral("@example.com");
    }

    // A superuser connection to the service's schema, to look behind the service.
    service::PgConnection &db()
    {
        if (!m_db) {
            m_db = std::make_unique<service::PgConnection>(*m_options.databaseConnection);
            m_db->exec("SELECT set_config('search_path', $1, false)", {m_options.schemaName.toUtf8()});
        }
        return *m_db;
    }

    qint64 serverCount(const QByteArray &sqlWhere, const QByteArray &table = "items")
    {
        return db().exec("SELECT count(*) FROM " + table + " WHERE " + sqlWhere).text(0, 0).toLongLong();
    }

    void expectNothingLeaked()
    {
        QList<QByteArray> needles;
        for (const QString &text : std::as_const(m_secrets)) {
            needles << text.toUtf8() << ContentHasher::hash(text).toUtf8();
            const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            needles << json.mid(2, json.size() - 4); // the text as escaped inside a JSON string
        }
        const auto requests = backend->requests();
        const auto frames = backend->frames();
        for (const QByteArray &needle : std::as_const(needles)) {
            for (const auto &request : requests) {
                QByteArray whole = request.method + ' ' + request.path + '?' + request.rawQuery + '\n' + request.body;
                for (const auto &[name, value] : request.headers)
                    whole += '\n' + name + ": " + value;
                EXPECT_FALSE(whole.contains(needle)) << "request " << request.method.constData() << ' '
                                                     << request.path.constData() << " carries a secret";
            }
            for (const auto &frame : frames)
                EXPECT_FALSE(frame.payload.contains(needle)) << "a realtime frame carries a secret";
        }
        EXPECT_FALSE(requests.isEmpty());
    }

    // --- several devices on one account ---
    // Two devices unlocked on one new account, both live.
    std::pair<SyncDevice *, SyncDevice *> pair()
    {
        SyncDevice &a = device();
        SyncDevice &b = device();
        const QString email = newEmail();
        a.signUpAndUnlock(email, passphrase);
        b.signInAndUnlock(email, passphrase);
        waitUntil([&] { return a.account().isLive() && b.account().isLive(); });
        a.settle();
        b.settle();
        quiesce(a, b);
        return {&a, &b};
    }

    // Lets `span` of virtual time pass in small steps, with both devices' cycles run out at each.
    void letTimePass(std::chrono::milliseconds span, SyncDevice &a, SyncDevice &b)
    {
        for (auto passed = std::chrono::milliseconds(0); passed < span; passed += std::chrono::milliseconds(250)) {
            scheduler->advance(std::chrono::milliseconds(250));
            QCoreApplication::processEvents();
            a.settle();
            b.settle();
        }
    }

    // The ids of the rows a push's body carries.
    static QStringList idsIn(const QByteArray &body)
    {
        QStringList ids;
        for (const QJsonValue row : QJsonDocument::fromJson(body).array())
            ids << row.toObject().value(QStringLiteral("id")).toString();
        return ids;
    }

    // Runs the syncs that earlier writes asked for until none is pending, so that what comes
    // next is caused only by the test's own step. Bounded: the system must come to rest.
    void quiesce(SyncDevice &a, SyncDevice &b)
    {
        for (int round = 0; round < 4 && scheduler->pendingDelays() > 0; ++round) {
            scheduler->advance(std::chrono::milliseconds(300));
            a.settle();
            b.settle();
        }
        EXPECT_EQ(scheduler->pendingDelays(), 0) << "sync keeps asking for more sync";
    }

    // Whether a sync of `d` began since it had run `cycles` cycles: it runs, or is already
    // over, since on a loaded machine the local service can answer every request before the
    // cycle awaits it, and the cycle then ends within the call that starts it.
    static bool syncBegan(SyncDevice &d, qint64 cycles)
    {
        return d.engine().isRunning() || d.engine().cycleCount() > cycles;
    }

    // A sync request, then whatever cycles it or a realtime event started.
    static void syncFully(SyncDevice &d)
    {
        awaitTask(d.account().sync());
        d.settle();
    }

    // Lets the debounce of every device with a local change run out, once the history
    // observations (delivered on a later turn of the event loop) have asked for it.
    void debounce()
    {
        waitUntil([&] { return scheduler->pendingDelays() > 0; });
        scheduler->advance(std::chrono::milliseconds(300));
    }

    // A copy on `d`, once the history has told the account of it, and its debounce run out.
    // Where other delays may be pending (a retry, a reconnection), debounce() could let one
    // of those run instead. Returns the clip's id.
    QString copyAndDebounce(SyncDevice &d, const QString &text)
    {
        const int changes = d.localChanges();
        const QString id = d.copy(text).id;
        waitUntil([&] { return d.localChanges() > changes; });
        scheduler->advance(std::chrono::milliseconds(300));
        return id;
    }

    // The passphrase of pair()'s account.
    const QString passphrase = QStringLiteral("saffron harbour 7");

    service::BackendOptions m_options;
    std::unique_ptr<service::LocalBackend> backend;
    std::optional<SupabaseConfig> config;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();

private:
    std::vector<std::unique_ptr<SyncDevice>> m_devices;
    QStringList m_secrets;
    std::unique_ptr<service::PgConnection> m_db;
};

} // namespace ferrow::test
