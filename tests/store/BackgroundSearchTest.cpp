#include "ItemRepositoryFixture.h"

#include "store/BackgroundSearch.h"
#include "support/WriterHold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

using namespace ferrow;
using ferrow::test::ItemRepositoryFixture;

namespace {

class BackgroundSearchTest : public ItemRepositoryFixture {
protected:
    void SetUp() override
    {
        for (const QString &text : {u"apple pie"_qs, u"banana split"_qs, u"cherry tart"_qs})
            capture(text);
    }

    void search(const QString &query)
    {
        searcher.search(query, 10, ClipScope::all(), [this, query](const ListedClips &found) {
            delivered.append({query, ids(found.items)});
            if (loop)
                loop->quit();
        });
    }

    // Runs the event loop until a delivery arrives, then once more for anything queued behind it.
    void waitForADelivery()
    {
        QEventLoop wait;
        loop = &wait;
        QTimer::singleShot(std::chrono::seconds(10), &wait, &QEventLoop::quit);
        if (delivered.isEmpty())
            wait.exec();
        loop = nullptr;
        QCoreApplication::processEvents();
    }

    QObject context;
    BackgroundSearch searcher{items, &context};
    QList<std::pair<QString, QStringList>> delivered;
    QEventLoop *loop = nullptr;
};

// main thread                      worker                   writer thread
// ---------------------------------------------------------------------------------------
//                                                            holds a write open
// search "apple" ------------->    waits for the database
// search "banana", "cherry"        (each supersedes the last)
// let the write go  -------------------------------------->  commits
//                                  "apple" done: overtaken, dropped
//                                  "banana" skipped; "cherry" delivered
TEST_F(BackgroundSearchTest, OnlyTheNewestQueryIsDelivered)
{
    test::WriterHold hold(database);
    search(u"apple"_qs);
    search(u"banana"_qs);
    search(u"cherry"_qs);
    hold.release();

    waitForADelivery();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].first, u"cherry"_qs);
    EXPECT_EQ(delivered[0].second, ids(items.search(u"cherry"_qs, 10)));
}

TEST_F(BackgroundSearchTest, CancelDropsWhatIsUnderWay)
{
    search(u"apple"_qs);
    searcher.cancel();
    search(u"banana"_qs);
    waitForADelivery();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].first, u"banana"_qs);
    EXPECT_EQ(delivered[0].second.size(), 1);
}

} // namespace
