// Edits travelling between devices through the real local service.
#include "SyncServiceFixture.h"

#include "store/SyncStateRepository.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncPropagationTest = SyncServiceFixture;

// Steps run in order and share alphaID and boardID: pin, unpin and the moves act on the clip the
// copy step made, and the last step files the clip kept by the clear into the pinboard made
// earlier. Each step edits on A, then debounce and waitUntil give B time to receive it, and both
// devices settle before the next step so no cycle runs over into it.
TEST_F(PgSyncPropagationTest, EveryEditKindReachesTheOtherDevice)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    QString alphaID;
    QString boardID;
    // The name labels failures through SCOPED_TRACE, edit runs on A, and arrived is polled on B
    // until it holds.
    struct Step {
        const char *name;
        std::function<void()> edit;
        std::function<bool()> arrived;
    };
    // The later predicates dereference this optional with ->, so they rely on the clip still being
    // live on B at that step.
    const auto liveOnB = [&](const QString &text) { return b->live(text); };
    const Step steps[] = {
        {"copy", [&] { alphaID = a->copy(secret(QStringLiteral("alpha note about lunch"))).id; },
         [&] { return liveOnB(QStringLiteral("alpha note about lunch")).has_value()
                      && b->items().search(QStringLiteral("lunch"), 10).size() == 1; }},
        {"pin", [&] { a->items().setPinned(true, alphaID); },
         [&] { return liveOnB(QStringLiteral("alpha note about lunch"))->pinned; }},
        {"unpin", [&] { a->items().setPinned(false, alphaID); },
         [&] { return !liveOnB(QStringLiteral("alpha note about lunch"))->pinned; }},
        {"move into a new pinboard",
         [&] {
             // The pinboard is created and the clip filed into it before one debounce, so both
             // edits go out in the same push.
             boardID = a->folders().create(secret(QStringLiteral("Recipes board"))).id;
             a->items().move(alphaID, boardID);
         },
         [&] { return liveOnB(QStringLiteral("alpha note about lunch"))->folderID == boardID
                      && b->folderNames() == QStringList{QStringLiteral("Recipes board")}; }},
        {"move out", [&] { a->items().move(alphaID, std::nullopt); },
         [&] { return !liveOnB(QStringLiteral("alpha note about lunch"))->folderID; }},
        {"rich text", [&] { a->copy(secret(QStringLiteral("bold words")), std::nullopt, ContentType::RichText); },
         [&] {
             // A rich-text copy must arrive as inline text with its type kept and no blob file.
             const auto rich = liveOnB(QStringLiteral("bold words"));
             return rich && rich->contentType == ContentType::RichText && !rich->blobPath;
         }},
        {"delete", [&] { a->items().remove(alphaID); },
         [&] { return !liveOnB(QStringLiteral("alpha note about lunch")); }},
        {"clear history, keeping pinned",
         [&] {
             // The clip is pinned here so that the clear keeps it; every other live clip, the rich
             // text included, must go.
             const ClipboardItem keep = a->copy(secret(QStringLiteral("keep me pinned")));
             a->items().setPinned(true, keep.id);
             a->copy(secret(QStringLiteral("soon cleared")));
             // B must hold "soon cleared" before the clear, or B would end equal without ever
             // applying the clear.
             debounce();
             waitUntil([&] { return liveOnB(QStringLiteral("soon cleared")).has_value(); });
             a->items().clearAll(true);
         },
         [&] { return b->liveTexts() == QStringList{QStringLiteral("keep me pinned")}; }},
        {"pinboard deleted with a clip in it",
         [&] {
             // The kept clip is filed into the pinboard and B waits to see it there, so deleting
             // the pinboard must also empty the clip's folderID on B.
             const ClipboardItem kept = *a->live(QStringLiteral("keep me pinned"));
             a->items().move(kept.id, boardID);
             debounce();
             waitUntil([&] { return liveOnB(QStringLiteral("keep me pinned"))->folderID == boardID; });
             a->folders().remove(boardID);
         },
         [&] { return b->folderNames().isEmpty() && !liveOnB(QStringLiteral("keep me pinned"))->folderID; }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        debounce();
        EXPECT_TRUE(waitUntil(step.arrived));
        a->settle();
        b->settle();
    }
    // After every step both devices hold the same live texts.
    EXPECT_EQ(a->liveTexts(), b->liveTexts());
}

// A pinboard pushed after B's pinboard pull but before B's clip pull: the clip still arrives
// in its pinboard.
TEST_F(PgSyncPropagationTest, AClipArrivingBeforeItsPinboardKeepsIt)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    // The clip reaches B and both quiesce first, so no cycle is running when B's clip pull is held
    // below.
    const ClipboardItem note = a->copy(secret(QStringLiteral("filed a moment later")));
    debounce();
    waitUntil([&] { return b->live(QStringLiteral("filed a moment later")).has_value(); });
    a->settle();
    b->settle();
    quiesce(*a, *b);

    // Holding B's clip pull splits its cycle: the pinboard pull has finished, the clip pull has
    // not been answered yet.
    b->network().close(GatedNetwork::restRequest("GET", QStringLiteral("items")));
    auto held = b->account().sync();
    waitUntil([&] { return b->network().heldCount() == 1; }); // its pinboard pull is done
    // A makes the pinboard and files the clip while B is held, so B's resumed clip page names a
    // pinboard B did not pull in this cycle.
    const Folder board = a->folders().create(secret(QStringLiteral("Late board")));
    a->items().move(note.id, board.id);
    syncFully(*a);
    b->network().open();
    awaitTask(std::move(held));
    b->settle();
    // B keeps that folderID instead of dropping it for an unknown pinboard.
    EXPECT_EQ(b->live(QStringLiteral("filed a moment later"))->folderID, board.id);
}

// Three phases: realtime delivers a copy with no timer, then with realtime refused only B's
// periodic sync does, then waking the app pulls at once and reconnects.
TEST_F(PgSyncPropagationTest, RealtimeCarriesACopyAtOnceTheTimerWithoutItAndWakeReconnects)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    a->copy(secret(QStringLiteral("sent while live")));
    debounce(); // A's own debounce; B has nothing pending, so only realtime can tell it
    EXPECT_TRUE(waitUntil([&] { return b->live(QStringLiteral("sent while live")).has_value(); }));
    a->settle();
    b->settle();
    quiesce(*a, *b);

    // Without realtime, B learns of the next copy only from its periodic sync.
    service::RealtimeBehaviour refused;
    // Refusing the upgrade and dropping open sockets takes both accounts off realtime; the wait
    // confirms neither is live.
    refused.refuseUpgrade = true;
    backend->setRealtimeBehaviour(refused);
    backend->dropWebSockets();
    waitUntil([&] { return !a->account().isLive() && !b->account().isLive(); });
    copyAndDebounce(*a, secret(QStringLiteral("sent while offline from realtime"))); // reconnections wait too
    // Two live rows on the server and A idle mean A's push is done, so anything B lacks has not
    // been pushed to it.
    waitUntil([&] { return serverCount("deleted_at IS NULL") == 2 && !a->engine().isRunning(); });
    b->settle();
    EXPECT_FALSE(b->live(QStringLiteral("sent while offline from realtime")));
    // Advancing 60 s of virtual time brings B's periodic sync, the only way left for it to learn
    // of the copy.
    scheduler->advance(60s);
    EXPECT_TRUE(waitUntil([&] { return b->live(QStringLiteral("sent while offline from realtime")).has_value(); }));

    // Wake: the channel reconnects at once (no back-off wait) and one sync runs.
    backend->setRealtimeBehaviour({});
    copyAndDebounce(*a, secret(QStringLiteral("sent before wake")));
    waitUntil([&] { return serverCount("deleted_at IS NULL") == 3 && !a->engine().isRunning(); });
    b->settle();
    // With realtime allowed again, appBecameActive alone must bring the row, before the channel is
    // back.
    awaitTask(b->account().appBecameActive());
    EXPECT_TRUE(b->live(QStringLiteral("sent before wake")));
    EXPECT_TRUE(waitUntil([&] { return b->account().isLive(); }));
}

// Both devices copy the same text offline and edit their own copy differently. The survivor is the
// smaller id by QString ordering; it must carry A's pinboard and B's pin, and the other id stays
// on each device as a tombstone.
TEST_F(PgSyncPropagationTest, SameTextCopiedOnBothDevicesConvergesToOneSurvivor)
{
    auto [a, b] = pair();
    a->network().setOffline(true);
    b->network().setOffline(true);
    const QString shared = secret(QStringLiteral("copied on both machines"));
    const ClipboardItem onA = a->copy(shared);
    const ClipboardItem onB = b->copy(shared);
    const Folder board = a->folders().create(secret(QStringLiteral("Shared board")));
    a->items().move(onA.id, board.id);
    b->items().setPinned(true, onB.id);
    a->network().setOffline(false);
    b->network().setOffline(false);

    syncFully(*a);
    // A's push comes first, so B's sync is the one that meets both copies.
    syncFully(*b); // pulls A's copy, merges, pushes the tombstone
    syncFully(*a);
    const QString survivor = std::min(onA.id, onB.id);
    for (SyncDevice *d : {a, b}) {
        const auto live = d->live(shared);
        ASSERT_TRUE(live);
        EXPECT_EQ(live->id, survivor);
        EXPECT_TRUE(live->pinned);
        EXPECT_EQ(live->folderID, board.id);
        const QString loser = survivor == onA.id ? onB.id : onA.id;
        const auto tombstone = d->items().item(loser);
        ASSERT_TRUE(tombstone);
        EXPECT_TRUE(tombstone->isDeleted());
    }
}

// A deletes offline, B pins afterwards and syncs first; when A comes back its older tombstone must
// lose to B's pin everywhere.
TEST_F(PgSyncPropagationTest, NewerEditWinsOnBothDevicesAndOnTheServer)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    const ClipboardItem note = a->copy(secret(QStringLiteral("contested note")));
    debounce();
    waitUntil([&] { return b->live(QStringLiteral("contested note")).has_value(); });
    a->settle();
    b->settle();

    // A deletes offline first; B pins later and syncs before A is back.
    a->network().setOffline(true);
    a->items().remove(note.id);
    // Waiting until the clock passes A's tombstone stamp makes B's pin strictly later, not a tie.
    waitUntil([&] { return Timestamp::now() > a->items().item(note.id)->updatedAt; });
    b->items().setPinned(true, note.id);
    syncFully(*b);
    a->network().setOffline(false);
    syncFully(*a);
    syncFully(*b);

    for (SyncDevice *d : {a, b}) {
        const auto live = d->live(QStringLiteral("contested note"));
        ASSERT_TRUE(live) << "the older tombstone must not win";
        EXPECT_TRUE(live->pinned);
        EXPECT_FALSE(live->dirty);
    }
    EXPECT_EQ(serverCount("deleted_at IS NULL AND pinned"), 1);
}

// A's rows are written offline, one stamped five minutes in the past, while B pushes and pulls
// past its own later row; A's rows reach the server after that and must still reach B.
TEST_F(PgSyncPropagationTest, OfflineAndSlowClockEditsReachADeviceWhoseCursorPassedThem)
{
    auto [a, b] = pair();
    a->network().setOffline(true);
    const Timestamp fiveMinutesAgo = Timestamp::now() - 5min;
    a->copy(secret(QStringLiteral("written on a slow clock")), fiveMinutesAgo);
    a->copy(secret(QStringLiteral("written offline")));
    b->copy(secret(QStringLiteral("written later on B")));
    syncFully(*b);
    syncFully(*b); // B's cursor is now past its own later row
    a->settle(); // a cycle B's push started here has failed offline

    a->network().setOffline(false);
    syncFully(*a);
    syncFully(*b);
    EXPECT_TRUE(b->live(QStringLiteral("written on a slow clock")));
    EXPECT_TRUE(b->live(QStringLiteral("written offline")));
    EXPECT_TRUE(a->live(QStringLiteral("written later on B")));
}

// The 1250 clips exist before sign-up, so the first sync uploads all of them: 7 POSTs fit batches
// of 200, six full ones and one of 50.
TEST_F(PgSyncPropagationTest, BacklogTravelsInBatchesAndPages)
{
    SyncDevice &a = device();
    for (int i = 0; i < 1250; ++i)
        a.copy(QStringLiteral("backlog clip %1").arg(i));
    const QString email = newEmail();
    a.signUpAndUnlock(email, passphrase, 60s);
    a.settle();
    EXPECT_EQ(a.network().sent().count(QStringLiteral("POST items")), 7);
    EXPECT_EQ(serverCount("true"), 1250);
    EXPECT_TRUE(a.items().dirtyItems(10).isEmpty());

    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase, 60s);
    b.settle();
    EXPECT_EQ(b.items().count(), 1250);
    // A fresh device pulls the 1250 rows over several pages, at least three requests.
    EXPECT_GE(b.network().sent().count(QStringLiteral("GET items")), 3);
}

// Clearing 700 clips stamps them with one time; B pulls between A's push batches and must
// still receive every tombstone.
TEST_F(PgSyncPropagationTest, ClearOfSevenHundredPulledBetweenPushBatches)
{
    // Clearing stamps all 700 tombstones alike, so B's pull between A's push batches must not lose
    // the ones that share that stamp.
    SyncDevice &a = device();
    for (int i = 0; i < 700; ++i)
        a.copy(QStringLiteral("to be cleared %1").arg(i));
    const QString email = newEmail();
    a.signUpAndUnlock(email, passphrase, 60s);
    SyncDevice &b = device();
    b.signInAndUnlock(email, passphrase, 60s);
    ASSERT_EQ(b.items().count(), 700);
    a.settle();

    // With the gate taking effect after one POST, the first batch of 200 tombstones reaches the
    // server and the next is held: 700 − 200 leaves 500 live on B.
    a.network().close(GatedNetwork::restRequest("POST", QStringLiteral("items")), 1);
    a.items().clearAll(false);
    debounce();
    waitUntil([&] { return a.network().heldCount() == 1; });
    syncFully(b);
    EXPECT_EQ(b.items().count(), 500); // the first batch of 200 arrived
    // Opening the gate lets A push the remaining 500, and B's next full sync must then remove
    // every clip.
    a.network().open();
    a.settle();
    syncFully(b);
    EXPECT_EQ(b.items().count(), 0);
}

// Sign-out while a cycle waits on the network: the cycle's late results are dropped, the
// history is detached after it, and the next account receives the whole local history.
TEST_F(PgSyncPropagationTest, SignOutInsideARunningCycleDetachesAfterItAndUploadsToTheNextAccount)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    a->network().close(GatedNetwork::restRequest("GET", QStringLiteral("items")));
    a->copy(secret(QStringLiteral("from A")));
    b->copy(secret(QStringLiteral("from B on the first account")));
    syncFully(*b);
    auto cycle = a->account().sync(); // or realtime already started it: then it only asks for a rerun
    waitUntil([&] { return a->network().heldCount() == 1; });
    // signOut is started while the cycle is held; the stage is signedOut at once, before either
    // task finishes.
    auto signOut = a->account().signOut();
    EXPECT_EQ(a->account().stage(), AccountController::Stage::signedOut);
    // Opening the network releases the held page into a cycle whose account has already gone.
    a->network().open();
    awaitTask(std::move(signOut));
    awaitTask(std::move(cycle));

    // Both cursors are cleared and every local item is dirty again, so the next account receives
    // the whole history; the late page from the first account is not applied.
    const SyncStateRepository state = a->database().syncState();
    EXPECT_EQ(state.lastPulledCursor(), std::nullopt);
    EXPECT_EQ(state.lastFolderCursor(), std::nullopt);
    EXPECT_EQ(a->items().dirtyItems(100).size(), a->items().count());
    EXPECT_FALSE(a->live(QStringLiteral("from B on the first account"))) << "the held page was applied after sign-out";

    // A second account on a new device C, then A signs into it: A must upload its history there
    // and pull C's clip.
    SyncDevice &c = device();
    const QString second = newEmail();
    const QString otherPassphrase = secret(QStringLiteral("second account words"));
    c.signUpAndUnlock(second, otherPassphrase);
    c.copy(secret(QStringLiteral("from C")));
    syncFully(c);
    a->signInAndUnlock(second, otherPassphrase);
    // C syncs again after A has signed in, so it pulls what A uploaded.
    syncFully(c);
    EXPECT_TRUE(c.live(QStringLiteral("from A")));
    EXPECT_TRUE(a->live(QStringLiteral("from C")));
}

} // namespace
