/*
 * Exercises AppEnvironment as the model behind the history panel: selection moves in its
 * three-column grid, filters by kind, pin and pinboard, searches answered on a worker, and the
 * paste, copy, delete, clear and retention actions. Clips are captured through the fixture's fake
 * pasteboard and polled monitor. Writes go through the database writer, which WriterHold can block
 * to show that main-thread calls return without waiting. Answers arrive through queued signals, so
 * tests settle with processEvents(), settleCaptures(), settleEdits(), qWaitFor or a signal spy
 * before checking. The last test covers makeShared(), which yields no environment in the snapshot
 * mode or after a failed start.
 */
#include "AppFixture.h"
#include "support/LogCapture.h"
#include "support/TestImages.h"

#include "store/ListedClips.h"

#include "db/Connection.h"
#include "store/ClipClassifier.h"
#include "store/FolderRepository.h"
#include "support/WriterHold.h"

#include <QSignalSpy>
#include <QDeadlineTimer>
#include <QTest>

#include <thread>

using namespace ferrow;

namespace {

// Adds helpers for a seven-clip history and for reading the visible list as text.
class PanelModelTest : public test::AppFixture {
protected:
    // Seven clips: "c0" is the oldest, "c6" the newest (index 0).
    void sevenClips()
    {
        QStringList texts;
        for (int i = 0; i < 7; ++i)
            texts << QStringLiteral("c%1").arg(i);
        // Captured oldest first, so the list shows c6 at index 0 down to c0 at index 6.
        captureTexts(texts);
        // An ASSERT here returns only from this helper; the calling test carries on.
        ASSERT_EQ(environment().visibleItems().size(), 7);
    }

    QStringList visibleTexts()
    {
        QStringList out;
        for (const ClipboardItem &item : environment().visibleItems())
            out << item.text.value_or(QString());
        return out;
    }
};

} // namespace

TEST_F(PanelModelTest, MovesTheSelectionThroughAThreeColumnGrid)
{
    AppEnvironment &env = environment();
    // With no clips the index stays 0.
    env.moveSelection(1, 1);
    EXPECT_EQ(env.selectedIndex(), 0) << "an empty list does nothing";
    // On the empty list, preview, paste and delete all do nothing, and nothing is written to the
    // pasteboard.
    env.togglePreview();
    env.pasteSelected();
    env.deleteSelected();
    EXPECT_FALSE(env.isPreviewing());
    EXPECT_EQ(pasteboard.writeCount(), 0);

    sevenClips();
    // from is the starting index, columns and rows the step, to the expected index.
    struct Row {
        int from, columns, rows, to;
        const char *name;
    };
    // With three columns the seven clips lie in rows 0-2, 3-5 and 6. From 5, one row down is 8,
    // past the end, so the selection lands on 6. From 1, down is 4 in the same column. From 3,
    // left crosses to 2, the end of the row above.
    const Row rows[] = {
        {5, 0, 1, 6, "down where no tile lies below goes to the last clip"},
        {6, 1, 0, 6, "right from the last clip stays"},
        {2, 0, -1, 0, "up from the first row goes to the first clip"},
        {3, -1, 0, 2, "left from a row's first tile goes to the row above's last"},
        {2, 1, 0, 3, "right from a row's last tile goes to the next row's first"},
        {1, 0, 1, 4, "down keeps the column"},
        {0, -1, 0, 0, "left from the first clip stays"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        env.setSelectedIndex(row.from);
        env.moveSelection(row.columns, row.rows);
        EXPECT_EQ(env.selectedIndex(), row.to);
    }
}

TEST_F(PanelModelTest, CyclesThroughBuiltInFiltersThenPinboards)
{
    AppEnvironment &env = environment();
    // Files is the last built-in filter, so one step back reaches Image.
    env.setFilter(PanelFilter::kind(ClipKind::Files));
    env.cycleFilter(false);
    EXPECT_EQ(env.filter(), PanelFilter::kind(ClipKind::Image));
    env.setFilter(PanelFilter::all());
    // While no pinboards exist, backward from all wraps to Files.
    env.cycleFilter(false);
    EXPECT_EQ(env.filter(), PanelFilter::kind(ClipKind::Files)) << "without pinboards the cycle ends at files";

    const Folder work = FolderRepository(database).create(QStringLiteral("Work"));
    const Folder home = FolderRepository(database).create(QStringLiteral("Home"));
    // Lets the folder list reach the environment before the cycle reads it.
    QCoreApplication::processEvents();
    env.setFilter(PanelFilter::kind(ClipKind::Files));
    // Forward from Files enters the pinboards in creation order, Work first.
    env.cycleFilter(true);
    EXPECT_EQ(env.filter(), PanelFilter::folder(work.id));
    env.setFilter(PanelFilter::folder(home.id));
    env.cycleFilter(true);
    // Forward from the last pinboard wraps to all, and backward from all returns to it.
    EXPECT_EQ(env.filter(), PanelFilter::all());
    env.cycleFilter(false);
    EXPECT_EQ(env.filter(), PanelFilter::folder(home.id));

    env.setFilter(PanelFilter::kind(ClipKind::Email)); // no chip of its own: counts as all
    env.setSelectedIndex(3);
    env.cycleFilter(true);
    // Email has no chip, so the cycle starts from all and moves on to pinned; changing the filter
    // also resets the selection.
    EXPECT_EQ(env.filter(), PanelFilter::pinned());
    EXPECT_EQ(env.selectedIndex(), 0);
}

TEST_F(PanelModelTest, FiltersByKindPinAndPinboard)
{
    // Captured oldest first, so the newest-first list is the link, 42, the address, then the plain
    // words.
    captureTexts({QStringLiteral("plain words"), QStringLiteral("someone@example.org"), QStringLiteral("42"),
                  QStringLiteral("https://example.org/page")});
    AppEnvironment &env = environment();
    env.setFilter(PanelFilter::kind(ClipKind::Text));
    EXPECT_EQ(visibleTexts(), (QStringList{"42", "someone@example.org", "plain words"}))
        << "text lists e-mail addresses and numbers too";
    env.setFilter(PanelFilter::kind(ClipKind::Link));
    EXPECT_EQ(visibleTexts(), QStringList{"https://example.org/page"});

    const Folder board = FolderRepository(database).create(QStringLiteral("Board"));
    // recent[1] is 42 and recent[2] the address.
    const auto recent = items().recent(10);
    items().move(recent[1].id, board.id);
    items().setPinned(true, recent[2].id);
    // The move and the pin reach the environment's lists through queued delivery.
    QCoreApplication::processEvents();
    env.setFilter(PanelFilter::folder(board.id));
    EXPECT_EQ(visibleTexts(), QStringList{"42"});
    env.setFilter(PanelFilter::pinned());
    EXPECT_EQ(visibleTexts(), QStringList{"someone@example.org"});
    // recent[1] is a copy taken before the move, so it names no pinboard; the row delivered
    // afterwards does.
    EXPECT_EQ(env.folderName(recent[1]), std::nullopt) << "the delivered row before the move had no pinboard";
    EXPECT_EQ(env.folderName(env.recentItems()[1]), "Board");

    EXPECT_EQ(env.title(PanelFilter::folder(board.id)), "Board");
    // The deleted pinboard is not the current filter, pinned, so the filter stays.
    env.deleteFolder(board);
    settleEdits();
    EXPECT_EQ(env.filter(), PanelFilter::pinned()) << "deleting another pinboard leaves the filter";
    env.setFilter(PanelFilter::folder(board.id));
    QCoreApplication::processEvents();
    // A pinboard id that no longer exists falls back to the generic title.
    EXPECT_EQ(env.title(PanelFilter::folder(board.id)), "Pinboard");
}

TEST_F(PanelModelTest, AVanishedPinboardResetsTheFilter)
{
    AppEnvironment &env = environment();
    // Creating a pinboard through the environment switches the filter to it.
    env.createFolder(QStringLiteral("Temp"));
    settleEdits();
    ASSERT_EQ(env.folderList().size(), 1);
    EXPECT_EQ(env.filter(), PanelFilter::folder(env.folderList()[0].id)) << "a new pinboard is shown at once";
    // Removed straight through the repository, without the environment taking part.
    FolderRepository(database).remove(env.folderList()[0].id); // deleted elsewhere, e.g. by sync
    QCoreApplication::processEvents();
    // A filter pointing at a missing pinboard is reset to all, selecting the first clip.
    EXPECT_EQ(env.filter(), PanelFilter::all());
    EXPECT_EQ(env.selectedIndex(), 0);
}

TEST_F(PanelModelTest, PublishesTheStoredListsBeforeConstructionReturns)
{
    captureTexts({QStringLiteral("from the last run")});
    FolderRepository(database).create(QStringLiteral("Board"));
    // Drops the environment; the next environment() call builds a new one on the same database.
    env.reset(); // the next launch
    AppEnvironment &next = environment();
    // Read right after construction, with no event processed in between.
    ASSERT_EQ(next.recentItems().size(), 1) << "no event-loop turn needed";
    EXPECT_EQ(next.recentItems().front().text, "from the last run");
    EXPECT_EQ(next.folderList().size(), 1);
}

TEST_F(PanelModelTest, SearchesOnlyForMoreThanHorizontalSpace)
{
    captureTexts({QStringLiteral("alpha one"), QStringLiteral("beta two"), QStringLiteral("alphabet")});
    AppEnvironment &env = environment();
    env.setSelectedIndex(2);
    // Spaces and a tab only count as no search.
    env.setSearchText(QStringLiteral("  \t"));
    EXPECT_FALSE(env.isSearching());
    EXPECT_EQ(visibleTexts().size(), 3) << "spaces only list the recent clips, at once";
    EXPECT_EQ(env.selectedIndex(), 2) << "the same list, so the same clip";

    // Results come newest first, since alphabet was captured after alpha one.
    searchFor(QStringLiteral("alph"));
    EXPECT_EQ(visibleTexts(), (QStringList{"alphabet", "alpha one"}));
    env.setSelectedIndex(1);
    // Refining the query resets the selection to the first result.
    searchFor(QStringLiteral("alpha"));
    EXPECT_EQ(env.selectedIndex(), 0) << "every keystroke selects the first result";

    env.setSearchText(QStringLiteral("beta\n"));
    // Only horizontal space is trimmed, so a newline keeps the search on.
    EXPECT_TRUE(env.isSearching()) << "a line break is not trimmed";
}

// main thread                                 search worker            writer thread
// ----------------------------------------------------------------------------------------
//                                                                      holds a write open
// "alpha" typed; then "alph", "alpha o" ->    waits for the database
// the panel still lists the recent clips
// let the write go  -------------------------------------------------> commits
//                                             only "alpha o" answers
TEST_F(PanelModelTest, TheListShownStaysUntilTheNewestQueryAnswers)
{
    captureTexts({QStringLiteral("alpha one"), QStringLiteral("beta two"), QStringLiteral("alphabet")});
    AppEnvironment &env = environment();
    env.setSelectedIndex(2);
    QSignalSpy answered(&env, &AppEnvironment::searchResultsChanged);
    // Holds the database so none of the searches can be answered yet.
    test::WriterHold hold(database);
    for (const char *typed : {"alpha", "alph", "alpha o"})
        env.setSearchText(QString::fromUtf8(typed));
    EXPECT_TRUE(env.isSearching());
    EXPECT_EQ(visibleTexts().size(), 3) << "the recent clips, until the results replace them";
    EXPECT_EQ(env.selectedIndex(), 2) << "the selection stays with the list shown";
    // Releasing the hold lets the queued searches run, and only the newest one is delivered.
    hold.release();

    ASSERT_TRUE(answered.wait(5000));
    // alpha o matches only alpha one.
    EXPECT_EQ(visibleTexts(), QStringList{"alpha one"});
    EXPECT_EQ(env.selectedIndex(), 0);
    // A later search's answer comes after any the earlier queries could still send.
    searchFor(QStringLiteral("beta"));
    // One answer for the three held queries and one for beta, so the older two were dropped.
    EXPECT_EQ(answered.size(), 2) << "overtaken queries never answer";
    EXPECT_EQ(visibleTexts(), QStringList{"beta two"});
}

TEST_F(PanelModelTest, ClearingTheSearchShowsTheRecentClipsAndDropsItsLateAnswer)
{
    captureTexts({QStringLiteral("alpha one"), QStringLiteral("beta two")});
    AppEnvironment &env = environment();
    searchFor(QStringLiteral("beta"));
    ASSERT_EQ(visibleTexts(), QStringList{"beta two"});
    QSignalSpy answered(&env, &AppEnvironment::searchResultsChanged);
    // Sent and then at once superseded by the empty text.
    env.setSearchText(QStringLiteral("alpha"));
    env.setSearchText(QString());
    EXPECT_EQ(answered.size(), 1) << "a blank text answers at once";
    // An empty text clears the results and shows the recent list again, newest first.
    EXPECT_TRUE(env.searchResults().isEmpty());
    EXPECT_EQ(visibleTexts(), (QStringList{"beta two", "alpha one"}));
    searchFor(QStringLiteral("two"));
    // Two answers in all, for the clear and for two; the alpha search never delivered.
    EXPECT_EQ(answered.size(), 2) << "the answer to \"alpha\" never came";
    EXPECT_EQ(visibleTexts(), QStringList{"beta two"});
}

TEST_F(PanelModelTest, AFailedSearchIsLoggedAndShowsNoResults)
{
    captureTexts({QStringLiteral("alpha one"), QStringLiteral("alpha two")});
    AppEnvironment &env = environment();
    searchFor(QStringLiteral("alpha"));
    env.setSelectedIndex(1);
    // Without its full-text index every search fails.
    database.writer().write([](Connection &db) { db.execute(QStringLiteral("DROP TABLE item_fts")); });
    test::LogCapture log("com.kestova.ferrow.app");
    searchFor(QStringLiteral("alpha o"));
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString &line : log.lines())
        EXPECT_TRUE(line.startsWith(QStringLiteral("Search failed: "))) << line.toStdString();
    // A failed search still counts as searching; it shows an empty list and selects index 0.
    EXPECT_TRUE(env.isSearching());
    EXPECT_TRUE(env.visibleItems().isEmpty());
    EXPECT_EQ(env.selectedIndex(), 0);
}

// issue 22: a delivery moved the selection to another clip than the one chosen.
TEST_F(PanelModelTest, DeliveriesRerunTheSearchAndKeepTheChosenClip)
{
    captureTexts({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    AppEnvironment &env = environment();
    // The list is three, two, one, so index 1 is two.
    env.setSelectedIndex(1);
    captureTexts({QStringLiteral("four")});
    // After four arrives, two sits at index 2.
    EXPECT_EQ(env.selectedIndex(), 2) << "the chosen clip, one place further down";
    env.setSelectedIndex(3);
    // Index 3 is one. Removing it leaves three clips, so the selection clamps to the last place,
    // 2.
    items().remove(env.visibleItems()[3].id);
    QCoreApplication::processEvents();
    EXPECT_EQ(env.selectedIndex(), 2) << "gone: the nearest place in the shorter list";

    // t matches three and two, newest first, and index 1 is two.
    searchFor(QStringLiteral("t"));
    env.setSelectedIndex(1);
    QSignalSpy answered(&env, &AppEnvironment::searchResultsChanged);
    // ten also matches, so the rerun lists it first and pushes two to index 2.
    captureTexts({QStringLiteral("ten")});
    ASSERT_TRUE(!answered.isEmpty() || answered.wait(5000)) << "a copy during a search reruns it";
    EXPECT_EQ(visibleTexts(), (QStringList{"ten", "three", "two"}));
    EXPECT_EQ(env.selectedIndex(), 2) << "the same query answered again keeps the chosen clip";
    searchFor(QStringLiteral("th"));
    EXPECT_EQ(env.selectedIndex(), 0) << "a new query starts at its first result";
}

// A search also lists clips older than the newest ones the recent list holds. Pinning or
// deleting such a clip changes no recent list, and the answer kept showing it as it was:
// a second Ctrl+P pinned it again instead of unpinning it, and a deleted clip stayed.
TEST_F(PanelModelTest, AnAnswerFollowsEditsOfClipsOlderThanTheRecentList)
{
    QStringList texts{QStringLiteral("needle in the oldest clip")};
    // kRecentLimit newer clips push the needle clip past the recent list, so only the search
    // answer holds it.
    for (qint64 i = 0; i < AppEnvironment::kRecentLimit; ++i)
        texts << QStringLiteral("clip %1").arg(i);
    captureTexts(texts);
    AppEnvironment &env = environment();
    searchFor(QStringLiteral("needle"));
    ASSERT_EQ(visibleTexts(), QStringList{"needle in the oldest clip"});
    const QString id = env.visibleItems().first().id;
    // Waits until the pin state of the selected clip in the shown answer matches.
    const auto shownPinned = [&](bool pinned) {
        return QTest::qWaitFor([&] { return env.selectedItem() && env.selectedItem()->pinned == pinned; }, 5000);
    };

    env.toggleSelectedPin();
    ASSERT_TRUE(shownPinned(true)) << "the answer shows the pin";
    env.toggleSelectedPin();
    ASSERT_TRUE(shownPinned(false));
    // Checked against the store, not only against the shown answer.
    EXPECT_FALSE(items().item(id)->pinned) << "the second Ctrl+P unpinned";
    // The deletion must drop the clip from the answer too.
    env.deleteSelected();
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.visibleItems().isEmpty(); }, 5000)) << "the deleted clip left";
}

TEST_F(PanelModelTest, TheVisibleListIsComputedOncePerChangeAndFollowsEveryInput)
{
    captureTexts({QStringLiteral("https://example.org/a"), QStringLiteral("words")});
    AppEnvironment &env = environment();
    env.setFilter(PanelFilter::kind(ClipKind::Link));
    // Pointer to the list's storage; an equal pointer on a second read means the list was not
    // rebuilt.
    const ClipboardItem *first = env.visibleItems().constData();
    EXPECT_EQ(env.visibleItems().constData(), first) << "a second read reuses the list";
    EXPECT_EQ(visibleTexts(), QStringList{"https://example.org/a"});

    // b is a link, so it passes the filter.
    captureTexts({QStringLiteral("https://example.org/b")});
    EXPECT_EQ(visibleTexts(), (QStringList{"https://example.org/b", "https://example.org/a"}))
        << "a delivery under a filter";
    // words is not a link, so the link filter hides it.
    searchFor(QStringLiteral("words"));
    EXPECT_TRUE(env.visibleItems().isEmpty()) << "the search's results, through the filter";
    env.setFilter(PanelFilter::all());
    EXPECT_EQ(visibleTexts(), QStringList{"words"});
    env.setSearchText(QString());
    // Clearing the search lists all three recent clips.
    EXPECT_EQ(env.visibleItems().size(), 3);
}

TEST_F(PanelModelTest, PasteWritesHidesAndTypesWithoutRecordingItself)
{
    captureTexts({QStringLiteral("older"), QStringLiteral("newer")});
    AppEnvironment &env = environment();
    int hides = 0;
    // Replaces the panel's hide closure to count calls.
    env.hidePanel = [&] { ++hides; };
    // Index 1 is older.
    env.setSelectedIndex(1);
    env.setPreviewing(true);
    // Paste writes the clip, ends the preview and hides the panel; the keystroke is posted later.
    env.pasteSelected();
    EXPECT_EQ(pasteboard.writtenContent()->text(), "older");
    EXPECT_FALSE(env.isPreviewing());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return input.pasteCount() == 1; }, 2000));

    // Polling after the paste must not record the pasteboard's own write as a new clip.
    env.monitor().poll();
    QCoreApplication::processEvents();
    EXPECT_EQ(env.recentItems().front().text, "newer") << "the paste is not captured as a new copy";

    // With automatic paste off, paste still hides and writes but posts no keystroke.
    env.settings().setPasteAutomatically(false);
    env.pasteSelected();
    env.copySelectedWithoutPasting();
    QCoreApplication::processEvents();
    EXPECT_EQ(hides, 2) << "copying does not hide the panel";
    // Three writes: the first paste, the second paste and the copy.
    EXPECT_EQ(pasteboard.writeCount(), 3);
    EXPECT_EQ(input.pasteCount(), 1) << "no keystroke without automatic paste";
    env.monitor().poll();
    // Neither the writes nor the poll added clips.
    EXPECT_EQ(items().count(), 2);
}

// Issue 16: the recent list held every long text whole, megabytes per clip. It now holds
// the start of a long text; paste and copy still give the whole. Issue 24: search results
// held their whole texts too; they hold the same start now.
TEST_F(PanelModelTest, ALongTextIsListedAndFoundAsAnExcerptButPastedAndCopiedWhole)
{
    // Recent and search rows hold at most this many UTF-16 units of a text.
    const qsizetype cut = ListedClips::kExcerptLength;
    // The 26-character line is repeated past the cut and trimmed to cut - 1 characters, so the
    // next character falls in the last place that fits.
    const QString filler = QStringLiteral("some words to fill a line\n").repeated(cut / 26 + 1).left(cut - 1);
    const QString emoji = QStringLiteral("\U0001F600"); // two code units across the cut
    // In the first case x is the last character that fits. In the second the emoji's high
    // surrogate takes that place and its low one falls past the cut, so keeping the high half
    // would split the pair.
    const std::pair<const char *, QString> cases[] = {
        {"plain", filler + QStringLiteral("x and far past the cut a tailword")},
        {"a pair across the cut", filler + emoji + QStringLiteral(" then the tailword")},
    };
    AppEnvironment &env = environment();
    for (const auto &[name, whole] : cases) {
        SCOPED_TRACE(name);
        // Each case starts from an empty history.
        items().clearAll(false);
        copyText(whole);
        ASSERT_TRUE(settleCaptures());
        ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().size() == 1; }, 5000));
        const ClipboardItem listed = env.recentItems().front();
        ASSERT_TRUE(listed.text.has_value());
        // At most the cut long, and a prefix of the whole text.
        EXPECT_LE(listed.text->size(), cut);
        EXPECT_TRUE(whole.startsWith(*listed.text));
        EXPECT_FALSE(listed.text->back().isHighSurrogate()) << "half a character";
        EXPECT_TRUE(env.holdsExcerpt(listed));

        env.setSelectedIndex(0);
        env.pasteSelected(true);
        // The paste writes the whole text, not the excerpt, so the check waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&, &whole = whole] { return pasteboard.writtenContent() && pasteboard.writtenContent()->text() == whole; }, 5000));
        // A newer copy moves the long clip to index 1 before it is copied back.
        copyText(QStringLiteral("elsewhere"));
        QCoreApplication::processEvents();
        env.setSelectedIndex(1);
        env.copySelectedWithoutPasting();
        ASSERT_TRUE(QTest::qWaitFor([&, &whole = whole] { return pasteboard.writtenContent()->text() == whole; }, 5000));

        copyText(QStringLiteral("elsewhere again"));
        // tailword lies only past the cut, so finding it shows that the search reads the whole
        // text.
        searchFor(QStringLiteral("tailword"));
        ASSERT_EQ(env.searchResults().size(), 1);
        // The result holds the same excerpt as the recent list.
        EXPECT_EQ(env.searchResults().front().text, listed.text);
        EXPECT_TRUE(env.holdsExcerpt(env.searchResults().front()));
        // The kind is classified from the whole text, not the excerpt.
        EXPECT_EQ(env.kind(env.searchResults().front()), ClipClassifier::kind(QStringView(whole)));
        env.setSelectedIndex(0);
        env.pasteSelected(true);
        ASSERT_TRUE(QTest::qWaitFor([&, &whole = whole] { return pasteboard.writtenContent()->text() == whole; }, 5000));
        // Clears the search before the next case.
        env.setSearchText(QString());
    }
}

TEST_F(PanelModelTest, DeleteAndClearRemoveBlobsButKeepPinnedClips)
{
    environment();
    // Three distinct PNGs, each polled in so that each is captured.
    pasteboard.simulateForeignCopy({{"image/png", test::pngOf(Qt::red)}});
    environment().monitor().poll();
    pasteboard.simulateForeignCopy({{"image/png", test::pngOf(Qt::blue)}});
    environment().monitor().poll();
    pasteboard.simulateForeignCopy({{"image/png", test::pngOf(Qt::green)}});
    environment().monitor().poll();
    ASSERT_TRUE(settleCaptures());
    QCoreApplication::processEvents();
    AppEnvironment &env = environment();
    // Each image has its own blob file.
    ASSERT_EQ(blobFiles().size(), 3);

    env.setSelectedIndex(0); // the selection followed the first image down
    env.deleteSelected();
    settleEdits();
    // Deleting a clip removes its file.
    EXPECT_EQ(blobFiles().size(), 2);
    // Pins the clip now at index 0.
    env.toggleSelectedPin();
    settleEdits();
    ASSERT_TRUE(env.recentItems().front().pinned);

    QSignalSpy swept(&env.housekeeping(), &Housekeeping::blobGarbageCollected);
    env.clearHistory();
    ASSERT_TRUE(swept.wait(5000)) << "the sweep runs on the worker";
    ASSERT_EQ(env.recentItems().size(), 1);
    // The clear spares the pinned clip, and the sweep leaves only its file.
    EXPECT_EQ(blobFiles(), QStringList{*env.recentItems().front().blobPath});
}

// Issue 16: Clear History ran on the main thread and waited there for the writer, behind
// a prune batch or a sync page. The menu's call returns at once; the clear follows.
TEST_F(PanelModelTest, ClearHistoryReturnsWhileTheWriterIsBusy)
{
    captureTexts({"one", "two"});
    AppEnvironment &env = environment();
    // Holds the writer so the clear cannot commit while the call runs.
    test::WriterHold hold(database);
    QSignalSpy swept(&env.housekeeping(), &Housekeeping::blobGarbageCollected);
    env.clearHistory();
    EXPECT_FALSE(hold.gaveUp()) << "the call waited for the writer";
    hold.release();
    ASSERT_TRUE(swept.wait(5000));
    // Once the writer is free, the clear commits and the list empties.
    EXPECT_TRUE(QTest::qWaitFor([&] { return env.recentItems().isEmpty(); }, 5000));
}

// Issue 32: a copy and a pin from the panel waited on the main thread while a prune of
// large clips held the writer, and copies made meanwhile were lost. Both return at once
// and are written once the writer is free.
TEST_F(PanelModelTest, CapturesAndEditsNeverWaitForTheWriter)
{
    captureTexts({"one", "two"});
    AppEnvironment &env = environment();
    // one is the older clip at index 1, two the newer one at index 0.
    const QString one = env.recentItems().at(1).id;
    const QString two = env.recentItems().at(0).id;
    {
        test::WriterHold hold(database);
        // The copy, pin and delete are all issued while the writer is held.
        copyTextWithoutWaiting(QStringLiteral("three"));
        env.setClipPinned(one, true);
        env.deleteClip(two);
        EXPECT_FALSE(hold.gaveUp()) << "the main thread waited for the writer";
    }
    ASSERT_TRUE(settleCaptures());
    settleEdits();
    const QList<ClipboardItem> clips = items().recent(10);
    // two was deleted; three, newly captured, and the pinned one remain, newest first.
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[0].text, "three");
    EXPECT_EQ(clips[1].id, one);
    EXPECT_TRUE(clips[1].pinned);
}

// Issue 32: the panel went on listing the clips a clear was taking for as long as it ran
// (minutes on a large history). They leave the list the moment the clear is asked for,
// pinned clips stay, and once it has ended they never come back.
TEST_F(PanelModelTest, TheClipsAClearTakesLeaveTheListAtOnce)
{
    captureTexts({"one", "two", "three"});
    AppEnvironment &env = environment();
    // Pins two, the middle clip of three, two, one.
    env.setClipPinned(env.recentItems().at(1).id, true);
    settleEdits();
    QList<QStringList> shown;
    // Records every list shown, so any list that briefly brings back a cleared clip is caught.
    QObject::connect(&env, &AppEnvironment::recentItemsChanged, [&] { shown << visibleTexts(); });
    QSignalSpy swept(&env.housekeeping(), &Housekeeping::blobGarbageCollected);
    {
        test::WriterHold hold(database); // the clear cannot begin its write yet
        env.clearHistory();
        // Before the clear can write, the unpinned clips have already left the list.
        EXPECT_EQ(visibleTexts(), QStringList{"two"});
    }
    ASSERT_TRUE(swept.wait(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().size() == 1; }, 5000));
    copyText(QStringLiteral("four"));
    QCoreApplication::processEvents();
    // A new copy after the clear is listed above the pinned clip, and no cleared clip returns.
    EXPECT_EQ(visibleTexts(), (QStringList{"four", "two"}));
    for (const QStringList &list : shown)
        EXPECT_FALSE(list.contains("one") || list.contains("three")) << list.join(u',').toStdString();
}

// A clip that sync brings back right after a clear (edited later on another device) is
// listed, though the list that shows it is the first after the clear: only what the clear
// took stays out.
TEST_F(PanelModelTest, AClipBroughtBackRightAfterAClearIsListed)
{
    captureTexts({"one", "two"});
    AppEnvironment &env = environment();
    // one is the older of the two clips.
    ClipboardItem one = items().recent(10).at(1);
    env.clearHistory();
    // The clear commits on its worker while this thread handles no event, so the lists
    // hear of the clear and of the pull together.
    QDeadlineTimer deadline(std::chrono::seconds(10));
    // Spins without handling events until the clear has marked one deleted, for up to ten seconds.
    while (!items().item(one.id)->isDeleted() && !deadline.hasExpired())
        std::this_thread::yield();
    // An update a minute in the future, as from another device, wins over the deletion.
    one.updatedAt = Timestamp::now() + std::chrono::minutes(1);
    ASSERT_TRUE(items().applyFromServer(one));
    // The pulled clip shows even in the first list after the clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleTexts() == QStringList{"one"}; }, 5000))
        << visibleTexts().join(u',').toStdString();
}

TEST_F(PanelModelTest, RetentionPrunesSurplusClipsAndTheirFiles)
{
    environment();
    // Three images, each polled in, so there are three blob files.
    for (QColor color : {Qt::red, Qt::green, Qt::blue}) {
        pasteboard.simulateForeignCopy({{"image/png", test::pngOf(color)}});
        environment().monitor().poll();
    }
    ASSERT_TRUE(settleCaptures());
    AppEnvironment &env = environment();
    // Keep 1, so two clips and their files are surplus.
    env.settings().setRetention(RetentionPolicy::itemCount(1));
    test::LogCapture log("com.kestova.ferrow.app");
    QSignalSpy finished(&env.housekeeping(), &Housekeeping::retentionFinished);
    env.applyRetention();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(items().count(), 1);
    EXPECT_EQ(blobFiles().size(), 1);
    env.applyRetention(); // nothing left to prune: no change
    ASSERT_TRUE(finished.wait(5000));
    // The second pass's signal reports 0 pruned.
    EXPECT_EQ(finished.at(1).at(0).toLongLong(), 0);
    EXPECT_EQ(items().count(), 1);
    // Only the first pass logs, naming the 2 pruned blobs.
    EXPECT_EQ(log.lines(), QStringList{"Retention pruned 2 blobs"}) << "the second pass logs nothing";
}

// Issue 17: "Keep 50 items" let one session's history grow to 1,090 clips.
TEST_F(PanelModelTest, OnceStartedTheRetentionLimitHoldsAsClipsAreCaptured)
{
    // Retention follows each change with no delay.
    timings.retentionAfterChange = std::chrono::milliseconds(0);
    AppEnvironment &env = environment();
    env.settings().setRetention(RetentionPolicy::itemCount(2));
    QSignalSpy launchPrune(&env.housekeeping(), &Housekeeping::retentionFinished);
    env.start();
    ASSERT_TRUE(launchPrune.wait(5000)) << "the launch's own prune is over before the copies";
    // Five copies under a limit of 2 leave the newest two.
    captureTexts({"a", "b", "c", "d", "e"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return items().count() == 2; }, 5000)) << items().count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.recentItems().size() == 2; }, 5000));
    EXPECT_EQ(env.recentItems().front().text, "e");
}

TEST_F(PanelModelTest, TogglePanelAsksWhetherThePanelHoldsTheKeyboard)
{
    AppEnvironment &env = environment();
    QStringList calls;
    // No show or hide closure is set yet, so toggling does nothing.
    env.togglePanel(); // no closures yet: nothing happens
    env.showPanel = [&] { calls << "show"; };
    env.hidePanel = [&] { calls << "hide"; };
    // The panel does not hold the keyboard, so toggling shows it.
    env.togglePanel();
    // Now the panel holds the keyboard, so toggling hides it.
    panelIsKey = true;
    env.togglePanel();
    EXPECT_EQ(calls, (QStringList{"show", "hide"}));
}

TEST_F(PanelModelTest, PublishesOnEveryAssignment)
{
    AppEnvironment &env = environment();
    QSignalSpy filter(&env, &AppEnvironment::filterChanged);
    QSignalSpy selection(&env, &AppEnvironment::selectedIndexChanged);
    // Each assignment publishes, whether or not the value changes.
    env.setFilter(PanelFilter::all());
    env.setFilter(PanelFilter::all());
    EXPECT_EQ(filter.count(), 2);
    EXPECT_EQ(selection.count(), 2) << "assigning the filter selects the first item";
}

TEST_F(PanelModelTest, StartRegistersTheShortcutAndMigratesOnce)
{
    // A stored Ctrl+Shift+V, as an earlier launch would leave it.
    shortcuts.setStored(HotkeyManager::toggleHistoryPanel,
                        QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V));
    AppEnvironment &env = environment();
    int shows = 0;
    env.showPanel = [&] { ++shows; };
    env.start();
    // start() replaces the stored choice with the default.
    EXPECT_EQ(shortcuts.shortcut(HotkeyManager::toggleHistoryPanel), HotkeyManager::defaultShortcut);
    // Pressing the shortcut calls the show closure once.
    shortcuts.press(HotkeyManager::toggleHistoryPanel);
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(env.monitor().isRunning());
    QCoreApplication::processEvents();
    // The first delivery of clips asks the account for a sync.
    EXPECT_GE(backendFakes.account->callCount(u"syncAfterLocalChange"), 1) << "the first delivery asks for a sync";
    env.monitor().stop();
}

TEST_F(PanelModelTest, AnEditNoListShowsStillAsksForASync)
{
    QStringList texts;
    // kRecentLimit + 1 clips, so the oldest lies outside the recent list.
    for (qint64 i = 0; i <= AppEnvironment::kRecentLimit; ++i)
        texts << QStringLiteral("clip %1").arg(i);
    captureTexts(texts);
    const ClipboardItem oldest = items().recent(AppEnvironment::kRecentLimit + 1).last();
    QSignalSpy recent(&environment(), &AppEnvironment::recentItemsChanged);
    const int before = backendFakes.account->callCount(u"syncAfterLocalChange");

    items().setPinned(true, oldest.id); // outside the newest clips the panel holds
    // The sync request still comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backendFakes.account->callCount(u"syncAfterLocalChange") > before; }, 5000));
    EXPECT_EQ(recent.count(), 0) << "the recent list did not change";
}

TEST(AppEnvironmentShared, IsAbsentForScreenshotsAndFailedStarts)
{
    int built = 0;
    // Counts builds and returns no environment.
    const AppEnvironment::Factory counting = [&]() -> std::unique_ptr<AppEnvironment> {
        ++built;
        return nullptr;
    };
    // The snapshot flag returns null before the factory is ever called.
    EXPECT_EQ(AppEnvironment::makeShared({"tavrin", "-ferrowSnapshot"}, counting), nullptr);
    EXPECT_EQ(built, 0) << "nothing is opened in the screenshot mode";
    const AppEnvironment::Factory failing = []() -> std::unique_ptr<AppEnvironment> {
        // A database failure thrown by the factory also yields null.
        throw AppDatabase::Failure(QStringLiteral("cannot create the data folder"));
    };
    EXPECT_EQ(AppEnvironment::makeShared({"tavrin"}, failing), nullptr);
}
