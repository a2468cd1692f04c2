// What the engine does when the server, the clock or the history is not as expected: large
// revisions, rows a server altered or turned down, a clock running ahead, upper-case ids,
// and a sign-out while a cycle is stuck on the network.
#include "SyncServiceFixture.h"

#include "support/LogCapture.h"
#include "store/SyncStateRepository.h"

#include <QRegularExpression>

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncIntegrityTest = SyncServiceFixture;

// A service answering in UTC, so the latest storable date comes back with a four-digit year.
class PgSyncLatestDateTest : public SyncServiceFixture {
    void configure(service::BackendOptions &options) override { options.timeZone = QStringLiteral("UTC"); }
};

bool isItemsRead(const NetworkSession::Request &request)
{
    return GatedNetwork::restRequest("GET", QStringLiteral("items"))(request);
}

ClipboardItem textClip(const QString &id, const QString &text, qint64 byteSize)
{
    const Timestamp now = Timestamp::now();
    return ClipboardItem(id, 0, ContentType::Text, text, std::nullopt, std::nullopt, ContentHasher::hash(text), byteSize,
                         false, std::nullopt, std::nullopt, std::nullopt, now, now, std::nullopt, true);
}

// issue 15: revisions past 2^53 read as doubles collapsed into one another and the pull spun.
TEST_F(PgSyncIntegrityTest, RevisionsBeyondTwoToTheFiftyThreePageExactly)
{
    auto [a, b] = pair();
    db().exec("SELECT setval('row_revision', 9007199254740990)");
    SyncEngine::Limits limits;
    limits.pageSize = 5;
    b->engine().setLimits(limits);
    for (int i = 0; i < 12; ++i)
        a->copy(secret(QStringLiteral("clip %1").arg(i)));
    syncFully(*a);
    b->network().clearSent();
    syncFully(*b);

    EXPECT_EQ(b->liveTexts().size(), 12);
    EXPECT_EQ(b->account().syncState(), SyncState::idle());
    EXPECT_LE(b->network().sent().count(QStringLiteral("GET items")), 8) << "the pull must not spin";
    const auto cursor = b->database().syncState().lastPulledCursor();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(*cursor, QString::fromLatin1(db().exec("SELECT max(revision) FROM items").text(0, 0)));
}

// A server answering revisions out of the 64-bit range (the fuzzed 1e19): those rows are
// undecodable, nothing converts the number, and the cursor stays.
TEST_F(PgSyncIntegrityTest, ARevisionOutOfRangeMakesItsRowUndecodable)
{
    auto [a, b] = pair();
    const auto cursor = b->database().syncState().lastPulledCursor();
    b->network().onAnswer = [](const NetworkSession::Request &request, NetworkSession::Response &response) {
        static const QRegularExpression revision(QStringLiteral("\"revision\":[0-9]+"));
        if (isItemsRead(request))
            response.body = QString::fromUtf8(response.body).replace(revision, QStringLiteral("\"revision\":1e19")).toUtf8();
    };
    a->copy(secret(QStringLiteral("revision out of range")));
    syncFully(*a);
    syncFully(*b);

    EXPECT_FALSE(b->live(QStringLiteral("revision out of range")));
    EXPECT_EQ(b->account().syncState().message(), SyncEngine::Failure::cannotDecrypt(1).description());
    EXPECT_EQ(b->database().syncState().lastPulledCursor(), cursor);
}

// A server that keeps answering a full page behind the cursor gets no second request at once.
TEST_F(PgSyncIntegrityTest, APageThatDoesNotMoveTheCursorAsksForNoOtherCycle)
{
    auto [a, b] = pair();
    SyncEngine::Limits limits;
    limits.pageSize = 1;
    b->engine().setLimits(limits);
    a->copy(secret(QStringLiteral("older clip")));
    a->copy(secret(QStringLiteral("newer clip")));
    syncFully(*a);
    syncFully(*b);
    ASSERT_EQ(b->liveTexts().size(), 2);
    // Always the first row, whatever "revision=gt." asks for.
    const QByteArray stale =
        db().exec("SELECT json_agg(i)::text FROM (SELECT * FROM items ORDER BY revision LIMIT 1) i").text(0, 0);
    b->network().onAnswer = [stale](const NetworkSession::Request &request, NetworkSession::Response &response) {
        if (isItemsRead(request))
            response.body = stale;
    };
    b->network().clearSent();
    awaitTask(b->engine().syncNow());

    EXPECT_EQ(b->network().sent().count(QStringLiteral("GET items")), 1);
}

// issue 15: after a row stamped by a device whose clock runs an hour ahead, a pin on another
// device was turned down by the server and still reported pushed; it stayed on that device.
TEST_F(PgSyncIntegrityTest, AnEditOfARowStampedAheadWinsOnEveryDevice)
{
    auto [a, b] = pair();
    const Timestamp ahead = Timestamp::now() + 1h;
    const ClipboardItem clip = a->copy(secret(QStringLiteral("stamped ahead")), ahead);
    syncFully(*a);
    syncFully(*b);
    ASSERT_TRUE(b->live(QStringLiteral("stamped ahead")));

    b->items().setPinned(true, clip.id);
    EXPECT_GT(b->items().item(clip.id)->updatedAt, ahead);
    syncFully(*b);
    syncFully(*a);

    for (SyncDevice *d : {a, b}) {
        const auto live = d->live(QStringLiteral("stamped ahead"));
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->pinned);
        EXPECT_FALSE(live->dirty);
    }
    EXPECT_EQ(serverCount("pinned"), 1);
}

// issue 23: two devices edited a clip and a pinboard stamped ahead of both clocks between
// syncs. Both stamped them 1 ms later, the server took the later write, and the device that
// pushed first kept its own edit for good: A pinned and live, B and the server deleted.
// Whichever edit the server takes last, every device must end with it.
TEST_F(PgSyncIntegrityTest, TwoDevicesEditingRowsStampedAheadEndAlike)
{
    auto [a, b] = pair();
    const QString text = secret(QStringLiteral("edited on both"));
    const ClipboardItem clip = a->copy(text);
    const Folder board = a->folders().create(secret(QStringLiteral("Board")));
    syncFully(*a);
    db().exec("UPDATE items SET updated_at = now() + interval '1 hour'");
    db().exec("UPDATE folders SET updated_at = now() + interval '1 hour'");
    syncFully(*a);
    syncFully(*b);
    ASSERT_TRUE(b->live(text));

    a->items().setPinned(true, clip.id);
    a->folders().rename(board.id, secret(QStringLiteral("Renamed on A")));
    b->items().remove(clip.id);
    b->folders().rename(board.id, secret(QStringLiteral("Renamed on B")));
    ASSERT_EQ(a->items().item(clip.id)->updatedAt, b->items().item(clip.id)->updatedAt) << "a tie";
    syncFully(*a);
    syncFully(*b);
    syncFully(*a);

    // Which edit is written last depends on when B's realtime cycle runs; every device and
    // the server must end with that one.
    const bool live = a->live(text).has_value();
    EXPECT_EQ(b->live(text).has_value(), live) << "A and B differ";
    EXPECT_EQ(serverCount("deleted_at IS NOT NULL"), live ? 0 : 1);
    const QStringList names = a->folderNames();
    EXPECT_TRUE(names == QStringList{QStringLiteral("Renamed on A")} || names == QStringList{QStringLiteral("Renamed on B")})
        << names.join(u',').toStdString();
    EXPECT_EQ(b->folderNames(), names);
    for (SyncDevice *d : {a, b}) {
        EXPECT_TRUE(d->items().dirtyItems(100).isEmpty());
        EXPECT_TRUE(d->folders().dirtyFolders().isEmpty());
    }
}

// issue 23: after a row stamped 9999-12-31T23:59:59.999Z, a pin was stamped now and turned
// down on every cycle, and a copy of the same text wrote year 10000, after which the list
// could not be read and every sync failed.
TEST_F(PgSyncLatestDateTest, EditsOfARowStampedAtTheLatestDateStayReadableAndTravel)
{
    auto [a, b] = pair();
    const QString text = secret(QStringLiteral("stamped at the latest date"));
    const ClipboardItem clip = a->copy(text);
    syncFully(*a);
    db().exec("UPDATE items SET updated_at = '9999-12-31 23:59:59.999+00'");
    syncFully(*a);
    syncFully(*b);
    ASSERT_EQ(b->items().item(clip.id)->updatedAt, Timestamp::latest());

    b->items().setPinned(true, clip.id);
    syncFully(*b);
    syncFully(*a);
    a->copy(text);
    syncFully(*a);
    syncFully(*b);

    for (SyncDevice *d : {a, b}) {
        EXPECT_EQ(d->account().syncState(), SyncState::idle());
        const auto live = d->live(text);
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->pinned);
        EXPECT_FALSE(live->dirty);
        EXPECT_EQ(live->updatedAt, Timestamp::latest());
        EXPECT_EQ(live->createdAt, a->items().item(clip.id)->createdAt) << "the copy travelled";
    }
    EXPECT_EQ(serverCount("pinned"), 1);
}

// A write the server turns down (another device's version is stamped later) is not reported
// pushed; the device takes the server's version and both end equal.
TEST_F(PgSyncIntegrityTest, AnEditTheServerTurnsDownIsNotReportedPushedAndConverges)
{
    auto [a, b] = pair();
    const ClipboardItem clip = a->copy(secret(QStringLiteral("edited twice")));
    syncFully(*a);
    syncFully(*b);
    // Another device, its clock ahead, pinned it after B's last pull.
    db().exec("UPDATE items SET pinned = true, updated_at = now() + interval '1 hour' WHERE id = $1",
              {clip.id.toUtf8()});
    b->items().remove(clip.id);

    LogCapture log("com.kestova.ferrow.sync");
    syncFully(*b);
    syncFully(*a);

    EXPECT_FALSE(log.lines().contains(QStringLiteral("Pushed 1 items")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("The server kept a newer version of 1 items")));
    for (SyncDevice *d : {a, b}) {
        const auto live = d->live(QStringLiteral("edited twice"));
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->pinned);
        EXPECT_FALSE(live->dirty);
    }
    EXPECT_EQ(b->account().syncState(), SyncState::idle());
}

// issue 15: a server without the key copied one clip's sealed text over another's; devices
// took it, and the duplicate merge then deleted the other clip everywhere.
TEST_F(PgSyncIntegrityTest, SealedTextMovedIntoAnotherRowIsRefusedAndMergesNothing)
{
    auto [a, b] = pair();
    const ClipboardItem alpha = a->copy(secret(QStringLiteral("alpha text")));
    const ClipboardItem beta = a->copy(secret(QStringLiteral("beta text")));
    syncFully(*a);
    syncFully(*b);
    db().exec("UPDATE items SET ciphertext = (SELECT ciphertext FROM items WHERE id = $1),"
              " updated_at = updated_at + interval '1 second' WHERE id = $2",
              {alpha.id.toUtf8(), beta.id.toUtf8()});
    syncFully(*a);
    syncFully(*b);
    syncFully(*a);

    for (SyncDevice *d : {a, b}) {
        EXPECT_EQ(d->liveTexts(), (QStringList{QStringLiteral("alpha text"), QStringLiteral("beta text")}));
        EXPECT_EQ(d->items().count(), 2);
    }
    EXPECT_EQ(serverCount("deleted_at IS NOT NULL"), 0);
}

// issue 15: a history with upper-case ids pushed them, pulled them back lower-cased and kept both.
TEST_F(PgSyncIntegrityTest, UpperCaseIdsMeetTheirLowerCaseRowsAsOneClip)
{
    auto [a, b] = pair();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ClipboardItem clip = textClip(id, secret(QStringLiteral("upper-case id")), 13);
    clip.id = id; // assigned after construction, as rows written by an older build carry it
    a->items().capture(clip);
    ASSERT_TRUE(a->items().item(id));
    syncFully(*a);
    syncFully(*b);
    b->items().setPinned(true, id.toLower());
    syncFully(*b);
    syncFully(*a);
    syncFully(*a);

    for (SyncDevice *d : {a, b}) {
        EXPECT_EQ(d->items().count(), 1);
        const auto live = d->live(QStringLiteral("upper-case id"));
        ASSERT_TRUE(live);
        EXPECT_TRUE(live->pinned);
    }
    EXPECT_EQ(serverCount("true"), 1);
    EXPECT_EQ(serverCount("id = '" + id.toLower().toUtf8() + "'"), 1);
}

// A clip too large for a request stays local, and the log gives its real size, not a
// figure a server sent along with it.
TEST_F(PgSyncIntegrityTest, ASkippedClipIsLoggedWithItsOwnSize)
{
    auto [a, b] = pair();
    Q_UNUSED(b);
    SyncEngine::Limits limits;
    limits.requestBytes = 4000;
    a->engine().setLimits(limits);
    a->items().capture(textClip(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                secret(QString(3000, QLatin1Char('y'))), 1));
    LogCapture log("com.kestova.ferrow.sync");
    syncFully(*a);

    EXPECT_TRUE(log.lines().contains(QStringLiteral("Skipped a clip of 3000 bytes: too large to sync")));
    EXPECT_EQ(serverCount("true"), 0);
}

// issue 15: a sign-out waited without end for a cycle held up by the network. It now detaches
// after a bounded wait, and the cycle that comes back later writes nothing.
TEST_F(PgSyncIntegrityTest, SignOutDetachesWithoutWaitingForAStuckCycle)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    SyncEngine::Limits limits;
    limits.detachWait = 0ms;
    a->engine().setLimits(limits);
    a->network().close(GatedNetwork::restRequest("GET", QStringLiteral("items")));
    b->copy(secret(QStringLiteral("from B, held back")));
    syncFully(*b);
    auto cycle = a->account().sync(); // or realtime already started it: then it only asks for a rerun
    waitUntil([&] { return a->network().heldCount() == 1; });

    awaitTask(a->account().signOut());
    const SyncStateRepository state = a->database().syncState();
    EXPECT_EQ(state.lastPulledCursor(), std::nullopt);
    EXPECT_EQ(state.lastFolderCursor(), std::nullopt);

    a->network().open();
    awaitTask(std::move(cycle));
    a->settle();
    EXPECT_EQ(state.lastPulledCursor(), std::nullopt) << "the late page moved the detached cursor";
    EXPECT_FALSE(a->live(QStringLiteral("from B, held back")));
    EXPECT_EQ(a->items().dirtyItems(100).size(), a->items().count());
}

} // namespace
