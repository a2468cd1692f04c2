#include "app/AppFixture.h"
#include "app/HistoryStorage.h"

#include "support/WriterHold.h"

#include <QTest>
#include <QThread>

#include <optional>

namespace ferrow::test {
namespace {

class DatabaseHistoryStorageTest : public AppFixture {
protected:
    HistoryStorage &storage() { return environment().historyStorage(); }
};

// Issue 16: the figures were counted on the main thread after every change, waiting for
// the database behind any write. Now the count waits on a worker and the answer comes
// back on the main thread.
TEST_F(DatabaseHistoryStorageTest, TheFiguresAreCountedOffTheMainThread)
{
    captureTexts({QStringLiteral("a"), QStringLiteral("b")});
    QObject receiver;
    std::optional<HistoryStorage::Figures> answer;
    test::WriterHold hold(database);
    storage().countFigures(&receiver, [&](const HistoryStorage::Figures &figures) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        answer = figures;
    });
    EXPECT_FALSE(hold.gaveUp()) << "the count waited for the writer on the main thread";
    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer->items, 2);
    EXPECT_EQ(answer->blobBytes, 0);
}

// Asked again while counting (the answer comes through the event loop): one more count
// after the one under way, whose figures go to everyone who asked meanwhile, once each,
// and to nobody who is gone.
TEST_F(DatabaseHistoryStorageTest, RequestsDuringACountShareOneMoreCount)
{
    captureTexts({QStringLiteral("a")});
    QObject first, later;
    QList<qint64> toFirst, toLater;
    bool toGone = false;
    {
        storage().countFigures(&first, [&](const HistoryStorage::Figures &figures) {
            toFirst.append(figures.items);
            captureTexts({QStringLiteral("b")}); // between the two counts
        });
        storage().countFigures(&later, [&](const HistoryStorage::Figures &) { toLater.append(-1); });
        storage().countFigures(&later, [&](const HistoryStorage::Figures &figures) { toLater.append(figures.items); });
        auto gone = std::make_unique<QObject>();
        storage().countFigures(gone.get(), [&](const HistoryStorage::Figures &) { toGone = true; });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toLater.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(toFirst, QList<qint64>{1});
    EXPECT_EQ(toLater, QList<qint64>{2}) << "the count after the first one answers the later requests once";
    EXPECT_FALSE(toGone);
}

} // namespace
} // namespace ferrow::test
