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
    };

    Run prune(const RetentionPolicy &policy, qint64 batchSize, int batchesAllowed = 1000) const
    {
        Run run;
        run.total = items.pruneInBatches(
            policy, batchSize, [&] { return run.batches.size() < batchesAllowed; },
            [&](const ItemRepository::PruneBatch &batch) {
                run.batches << batch.pruned;
                run.blobNames << batch.blobNames;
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

    const Run run = prune(RetentionPolicy::itemCount(3), 2);

    EXPECT_EQ(run.total, 4);
    EXPECT_EQ(run.batches, (QList<qint64>{2, 2}));
    EXPECT_EQ(run.blobNames, QStringList{*image.blobPath}) << "the oldest clip goes in the first batch";
    EXPECT_TRUE(stored(image.id).isDeleted() && !stored(image.id).blobPath);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stored(texts[i].id).isDeleted()) << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(stored(texts[i].id).isDeleted()) << i;
    EXPECT_FALSE(stored(pinned.id).isDeleted());
    EXPECT_TRUE(items.prune(RetentionPolicy::itemCount(3)).isEmpty()) << "nothing left for a single run";
}

TEST_F(PruneInBatchesTest, AStopBetweenBatchesLeavesTheRestForTheNextRun)
{
    QList<ClipboardItem> texts;
    for (int i = 0; i < 7; ++i)
        texts << capture(QString::number(i));

    EXPECT_EQ(prune(RetentionPolicy::itemCount(0), 3, 1).total, 3);
    EXPECT_EQ(items.count(), 4) << "the first batch committed, the rest untouched";
    EXPECT_TRUE(stored(texts[2].id).isDeleted());
    EXPECT_FALSE(stored(texts[3].id).isDeleted());

    EXPECT_EQ(prune(RetentionPolicy::itemCount(0), 3).batches, (QList<qint64>{3, 1}));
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

    for (const RetentionPolicy &policy : {RetentionPolicy::unlimited(), RetentionPolicy::itemCount(-1),
                                          RetentionPolicy::days(-1), RetentionPolicy::itemCount(5)}) {
        SCOPED_TRACE(policy.toJson().toStdString());
        const Run run = prune(policy, 1);
        EXPECT_EQ(run.total, 0);
        EXPECT_TRUE(run.batches.isEmpty()) << "no empty batch is reported";
    }
    EXPECT_EQ(prune(RetentionPolicy::days(30), 1).total, 1);
    EXPECT_TRUE(stored(old.id).isDeleted());
    EXPECT_FALSE(stored(young.id).isDeleted());
}
