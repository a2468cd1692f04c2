/*
 * Tests ItemRepository::pruneInBatches through a prune helper that runs it with a batch limit and
 * a keep-going predicate, and collects each reported batch's pruned count, blob names and text
 * bytes in a Run. The tests check that batches drop the same clips a single prune would, oldest
 * first; that a stop between batches commits the finished batches and leaves the rest; that
 * policies which drop nothing report no batch; and that a byte bound ends a batch early.
 */
#include "ItemRepositoryFixture.h"

#include <QDateTime>

using namespace ferrow;
using namespace ferrow::test;

namespace {

class PruneInBatchesTest : public ItemRepositoryFixture {
protected:
    struct Run {
        qint64 total = 0;
        QList<qint64> batches;
        QStringList blobNames;
        QList<qint64> textBytes;
    };

    // The predicate turns false once batchesAllowed batches have been reported, so with 1 the run
    // stops after its first batch.
    Run prune(const RetentionPolicy &policy, ItemRepository::BatchLimit limit, int batchesAllowed = 1000) const
    {
        Run run;
        run.total = items.pruneInBatches(
            policy, limit, [&] { return run.batches.size() < batchesAllowed; },
            [&](const ItemRepository::PruneBatch &batch) {
                run.batches << batch.pruned;
                run.blobNames << batch.blobNames;
                run.textBytes << batch.textBytes;
            });
        return run;
    }
};

} // namespace

TEST_F(PruneInBatchesTest, BatchesDropWhatOneRunWouldOldestFirst)
{
    const ClipboardItem pinned = capture(u"pinned"_qs);
    items.setPinned(true, pinned.id);
    const ClipboardItem image = capture(u"png"_qs, ContentType::Image);
    QList<ClipboardItem> texts;
    for (int i = 0; i < 6; ++i)
        texts << capture(QString::number(i));

    // Seven unpinned clips with three to keep leaves four to drop: the image and texts 0 to 2, in
    // two batches of two.
    const Run run = prune(RetentionPolicy::itemCount(3), {.clips = 2});

    EXPECT_EQ(run.total, 4);
    EXPECT_EQ(run.batches, (QList<qint64>{2, 2}));
    EXPECT_EQ(run.blobNames, QStringList{*image.blobPath}) << "the oldest clip goes in the first batch";
    EXPECT_TRUE(stored(image.id).isDeleted() && !stored(image.id).blobPath);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stored(texts[i].id).isDeleted()) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(stored(texts[i].id).isDeleted()) << i;
    EXPECT_FALSE(stored(pinned.id).isDeleted());
    // A single prune afterwards finds nothing, so the batches left the same state one run would.
    EXPECT_TRUE(items.prune(RetentionPolicy::itemCount(3)).isEmpty()) << "nothing left for a single run";
}

TEST_F(PruneInBatchesTest, AStopBetweenBatchesLeavesTheRestForTheNextRun)
{
    QList<ClipboardItem> texts;
    for (int i = 0; i < 7; ++i)
        texts << capture(QString::number(i));

    // Seven clips, none to keep, three per batch and one batch allowed: the three oldest go and
    // four stay.
    EXPECT_EQ(prune(RetentionPolicy::itemCount(0), {.clips = 3}, 1).total, 3);
    EXPECT_EQ(items.count(), 4) << "the first batch committed, the rest untouched";
    EXPECT_TRUE(stored(texts[2].id).isDeleted());
    EXPECT_FALSE(stored(texts[3].id).isDeleted());

    // The next run finishes the remaining four as a batch of three and a batch of one.
    EXPECT_EQ(prune(RetentionPolicy::itemCount(0), {.clips = 3}).batches, (QList<qint64>{3, 1}));
    EXPECT_EQ(items.count(), 0);
}

TEST_F(PruneInBatchesTest, DaysAndPoliciesThatDropNothing)
{
    const QDateTime now = QDateTime::currentDateTime();
    ClipboardItem old = clip(u"31 days"_qs);
    old.createdAt = old.updatedAt = Timestamp::fromDateTime(now.addDays(-31));
    old = items.capture(old);
    ClipboardItem young = clip(u"29 days"_qs);
    young.createdAt = young.updatedAt = Timestamp::fromDateTime(now.addDays(-29));
    young = items.capture(young);

    // Unlimited, a negative count, negative days and a count above the two stored clips each drop
    // nothing.
    for (const RetentionPolicy &policy : {RetentionPolicy::unlimited(), RetentionPolicy::itemCount(-1),
                                          RetentionPolicy::days(-1), RetentionPolicy::itemCount(5)}) {
        SCOPED_TRACE(policy.toJson().toStdString());
        const Run run = prune(policy, {.clips = 1});
        EXPECT_EQ(run.total, 0);
        EXPECT_TRUE(run.batches.isEmpty()) << "no empty batch is reported";
    }
    EXPECT_EQ(prune(RetentionPolicy::days(30), {.clips = 1}).total, 1);
    EXPECT_TRUE(stored(old.id).isDeleted());
    EXPECT_FALSE(stored(young.id).isDeleted());
}

// Issue 24: a batch of 256 clips holding 1 MB texts took up to 420 ms, and a quit waited
// for it. Taking a text out of the index costs time by its size, so a batch ends early
// once its text reaches a byte bound; a clip over the bound goes alone, and a clip without
// text (an image keeps its bytes in a file) costs nothing.
TEST_F(PruneInBatchesTest, ABatchOfLargeTextsEndsAtItsByteBound)
{
    // Builds a text of exactly bytes characters: bytes - 2 x's followed by n right-aligned to
    // width two, so each text differs.
    const auto text = [](int bytes, int n) -> QString { return QString(bytes - 2, u'x') + QStringLiteral("%1").arg(n, 2); };
    const QList<int> sizes{300, 300, 300, 900};
    for (qsizetype i = 0; i < sizes.size(); ++i)
        capture(text(sizes[i], int(i)));
    capture(u"png"_qs, ContentType::Image);
    capture(text(100, 10));
    capture(text(100, 11));

    // Trace with a 700-byte bound: 300 + 300 make 600 and a third 300 would pass 700, so the first
    // batch holds two; the next holds one 300, since the 900 would pass too; the 900 text leads
    // the third batch and the textless image joins it at no cost; the two 100s make the last batch
    // of 200.
    const Run run = prune(RetentionPolicy::itemCount(0), {.clips = 10, .textBytes = 700});

    EXPECT_EQ(run.batches, (QList<qint64>{2, 1, 2, 2}));
    EXPECT_EQ(run.textBytes, (QList<qint64>{600, 300, 900, 200}));
    // The run goes on after batches cut short by bytes until nothing is left.
    EXPECT_EQ(items.count(), 0) << "a batch cut short by bytes is not the end";
}
