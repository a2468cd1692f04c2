// When the account controller syncs and what it publishes, on virtual time against the
// real local service; and what the engine refuses to apply or to send.
#include "SyncServiceFixture.h"

#include "backend/SupabaseREST.h"
#include "sync/KeyDerivation.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncTriggersTest = SyncServiceFixture;

void localChange(SyncDevice &d)
{
    auto task = d.account().syncAfterLocalChange();
    Q_UNUSED(task);
}

// What an unlock starts besides its own sync: the channel's catch-up sync once it is
// subscribed, which a loaded machine may deliver well after the unlock, and the debounce of
// the unlock's own writes. Both must have run before a test counts cycles.
void settleAfterUnlock(SyncDevice &d, ManualScheduler &scheduler)
{
    EXPECT_TRUE(waitUntil([&] { return d.account().isLive(); }));
    d.settle();
    scheduler.advance(300ms);
    d.settle();
}

TEST_F(PgSyncTriggersTest, LocalChangesAreDebouncedOnlyWhileReady)
{
    auto [a, b] = pair();
    Q_UNUSED(b);
    const qint64 cycles = a->engine().cycleCount();
    for (int i = 0; i < 3; ++i) {
        localChange(*a);
        scheduler->advance(100ms);
    }
    scheduler->advance(199ms); // 299 ms after the third change
    EXPECT_FALSE(a->engine().isRunning());
    EXPECT_EQ(a->engine().cycleCount(), cycles);
    scheduler->advance(1ms);
    EXPECT_TRUE(syncBegan(*a, cycles));
    a->settle();
    EXPECT_EQ(a->engine().cycleCount(), cycles + 1);

    // A change followed by sign-out: "signed out" stays shown when the delay ends.
    localChange(*a);
    awaitTask(a->account().signOut());
    scheduler->advance(300ms);
    a->settle();
    EXPECT_EQ(a->account().syncState(), SyncState::signedOut());

    // Not ready: nothing is scheduled.
    localChange(*a);
    EXPECT_EQ(scheduler->pendingDelays(), 0);
}

TEST_F(PgSyncTriggersTest, ASecondRequestDuringACyclePublishesSyncingAndOnlyTheFirstSetsTheTime)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    Q_UNUSED(b);
    const auto before = a->account().lastSyncedAt();
    a->network().close(GatedNetwork::restRequest("GET", QStringLiteral("items")));
    auto first = a->account().sync();
    waitUntil([&] { return a->network().heldCount() == 1; });
    awaitTask(a->account().sync());
    EXPECT_EQ(a->account().syncState(), SyncState::syncing());
    EXPECT_EQ(a->account().lastSyncedAt(), before);
    const qint64 cycles = a->engine().cycleCount();
    a->network().open();
    awaitTask(std::move(first));
    EXPECT_EQ(a->account().syncState(), SyncState::idle());
    EXPECT_NE(a->account().lastSyncedAt(), before);
    EXPECT_EQ(a->engine().cycleCount(), cycles + 2) << "exactly one more cycle";

    // A failing cycle: published, while the time and the account error stay.
    const auto synced = a->account().lastSyncedAt();
    a->network().setOffline(true);
    awaitTask(a->account().sync());
    EXPECT_EQ(a->account().syncState().kind(), SyncState::Kind::failed);
    EXPECT_EQ(a->account().lastSyncedAt(), synced);
    EXPECT_EQ(a->account().errorMessage(), std::nullopt);
}

TEST_F(PgSyncTriggersTest, OnePeriodicTimerPerUnlockAndNoneAfterSignOut)
{
    SyncDevice &a = device();
    const QString email = newEmail();
    a.signUpAndUnlock(email, passphrase);
    const qint64 armedAt = scheduler->now();
    settleAfterUnlock(a, *scheduler);
    const qint64 cycles = a.engine().cycleCount();
    scheduler->advance(std::chrono::milliseconds(armedAt + 59'999 - scheduler->now()));
    a.settle();
    EXPECT_EQ(a.engine().cycleCount(), cycles);
    scheduler->advance(1ms);
    a.settle();
    EXPECT_EQ(a.engine().cycleCount(), cycles + 1);

    // A second unlock in the same run keeps the one timer.
    awaitTask(a.account().usePassphrase(passphrase, false));
    settleAfterUnlock(a, *scheduler);
    const qint64 afterUnlock = a.engine().cycleCount();
    scheduler->advance(60s);
    a.settle();
    EXPECT_EQ(a.engine().cycleCount(), afterUnlock + 1);

    awaitTask(a.account().signOut());
    EXPECT_FALSE(a.account().isLive());
    const qint64 signedOut = a.engine().cycleCount();
    scheduler->advance(180s);
    EXPECT_EQ(a.engine().cycleCount(), signedOut);
    EXPECT_EQ(scheduler->pendingDelays(), 0);

    a.signInAndUnlock(email, passphrase);
    settleAfterUnlock(a, *scheduler); // on a new channel
    const qint64 relocked = a.engine().cycleCount();
    scheduler->advance(60s);
    a.settle();
    EXPECT_EQ(a.engine().cycleCount(), relocked + 1);
}

// Rows sealed under another key: a page with nothing decodable fails the cycle and is
// fetched again; tombstones still decode.
TEST_F(PgSyncTriggersTest, RowsUnderAnotherKeyFailThePageUntilTheyCanBeOpened)
{
    auto [a, b] = pair();
    b->engine().setMasterKey(KeyDerivation::masterKey(QStringLiteral("not the account's"), KeyDerivation::makeSalt()));
    for (int i = 0; i < 3; ++i)
        b->copy(secret(QStringLiteral("under a stray key %1").arg(i)));
    awaitTask(b->engine().syncNow());

    for (int attempt = 0; attempt < 2; ++attempt) {
        awaitTask(a->account().sync());
        a->settle();
        EXPECT_EQ(a->account().syncState().message(),
                  SyncEngine::Failure::cannotDecrypt(3).description());
    }
}

TEST_F(PgSyncTriggersTest, ServerRowsOfImagesAreNotAppliedAndAnOversizedClipStaysLocal)
{
    auto [a, b] = pair();
    const Timestamp now = Timestamp::now();
    ClipboardItem image(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, ContentType::Image, std::nullopt,
                        QStringLiteral("X.png"), std::nullopt, QString(), 10, false, std::nullopt, std::nullopt,
                        std::nullopt, now, now, std::nullopt, false);
    const MasterKey key = *MasterKey::fromBytes(*a->storedKey());
    SupabaseREST rest(*config, &a->auth(), &a->network());
    awaitTask(rest.upsert(QStringLiteral("items"), {SyncEngine::itemRow(image, key, *a->auth().userID())}));
    syncFully(*b);
    EXPECT_FALSE(b->items().item(image.id));

    SyncEngine::Limits limits;
    limits.requestBytes = 4000;
    a->engine().setLimits(limits);
    a->copy(secret(QString(3000, QLatin1Char('x'))));
    a->copy(secret(QStringLiteral("small enough")));
    syncFully(*a);
    EXPECT_EQ(a->account().syncState(), SyncState::idle());
    EXPECT_EQ(serverCount("content_type = 'text'"), 1);
    EXPECT_TRUE(a->items().dirtyItems(10).isEmpty()) << "the oversized clip is not retried every cycle";
}

} // namespace

namespace {

// Sign-out while a cycle with nothing left to write waits on the network: its late outcome
// is not published as a successful sync of the account just left.
TEST_F(PgSyncTriggersTest, ACycleOvertakenBySignOutNeverReportsIdle)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    Q_UNUSED(b);
    const auto before = a->account().lastSyncedAt();
    a->network().close(GatedNetwork::restRequest("GET", QStringLiteral("items")));
    auto cycle = a->account().sync();
    waitUntil([&] { return a->network().heldCount() == 1; });
    auto signOut = a->account().signOut();
    a->network().open();
    awaitTask(std::move(signOut));
    awaitTask(std::move(cycle));
    EXPECT_EQ(a->account().stage(), AccountController::Stage::signedOut);
    EXPECT_EQ(a->account().syncState(), SyncState::signedOut());
    EXPECT_EQ(a->account().lastSyncedAt(), before);
}

} // namespace

// A sync asked for after a sign-out, while a cycle of the account left was still running,
// published that cycle's state ("syncing", or the failure that had signed the device out) in
// place of "signed out", and kept it: a change's delayed sync (found under load, issue 29),
// and the user's sync command and a wake whose reconnection waited for a token across the
// sign-out (issue 33).
TEST_F(PgSyncTriggersTest, NoSyncAskedForAfterSignOutShowsTheLeftAccountsCycle)
{
    using Request = NetworkSession::Request;
    const auto refresh = [](const Request &r) {
        return r.method == "POST" && r.url.path().endsWith(u"/auth/v1/token");
    };
    const auto pull = GatedNetwork::restRequest("GET", QStringLiteral("items"));
    struct Path {
        const char *name;
        std::function<void(SyncDevice &)> beforeSignOut;
        std::function<void(SyncDevice &)> afterSignOut;
    };
    std::optional<QCoro::Task<>> wake;
    const Path paths[] = {
        {"a change's delayed sync", [](SyncDevice &d) { localChange(d); },
         [&](SyncDevice &) { scheduler->advance(300ms); }},
        {"the user's sync command", [](SyncDevice &) {}, [](SyncDevice &d) { awaitTask(d.account().sync()); }},
        {"a wake whose reconnection waits for a token",
         [&](SyncDevice &d) {
             d.auth().setClock([] { return Timestamp::now() + std::chrono::hours(1); }); // the token expired
             wake.emplace(d.account().appBecameActive());
             waitUntil([&] { return d.network().heldCount() == 2; }); // and its refresh is held
         },
         [&](SyncDevice &d) {
             d.network().openFor(refresh);
             awaitTask(std::move(*wake));
         }},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.name);
        SyncDevice *a, *b;
        std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
        Q_UNUSED(b);
        a->network().close([&](const Request &r) { return refresh(r) || pull(r); });
        auto cycle = a->account().sync();
        waitUntil([&] { return a->network().heldCount() == 1; });
        path.beforeSignOut(*a);
        auto signOut = a->account().signOut(); // waits for the held cycle
        path.afterSignOut(*a);
        EXPECT_EQ(a->account().syncState(), SyncState::signedOut());
        a->network().open();
        awaitTask(std::move(signOut));
        awaitTask(std::move(cycle));
        a->settle();
        EXPECT_EQ(a->account().stage(), AccountController::Stage::signedOut);
        EXPECT_EQ(a->account().syncState(), SyncState::signedOut());
    }
}
