// Pulled pages in the forms the document parser accepts, against the real local service.
#include "SyncServiceFixture.h"

#include "store/SyncStateRepository.h"

using namespace ferrow;
using namespace ferrow::test;

namespace {

using PgSyncPageTest = SyncServiceFixture;

// issue 23: a page with a byte-order mark or an escaped "revision" key gave its rows no
// revision: none of them was taken, and the cursor could never move past the page.
TEST_F(PgSyncPageTest, APageTheParserReadsIsTakenAndMovesTheCursorExactly)
{
    auto [a, b] = pair();
    db().exec("SELECT setval('row_revision', 9007199254740990)"); // past what a double holds
    b->network().onAnswer = [](const NetworkSession::Request &request, NetworkSession::Response &response) {
        if (GatedNetwork::restRequest("GET", QStringLiteral("items"))(request))
            response.body = "\xEF\xBB\xBF" + response.body.replace("\"revision\":", "\"revisio\\u006e\":");
    };
    a->copy(secret(QStringLiteral("first clip on an odd page")));
    a->copy(secret(QStringLiteral("second clip on an odd page")));
    syncFully(*a);
    syncFully(*b);

    EXPECT_TRUE(b->live(QStringLiteral("first clip on an odd page")));
    EXPECT_TRUE(b->live(QStringLiteral("second clip on an odd page")));
    EXPECT_EQ(b->account().syncState(), SyncState::idle());
    EXPECT_EQ(b->database().syncState().lastPulledCursor(),
              QString::fromLatin1(db().exec("SELECT max(revision) FROM items").text(0, 0)));
}

} // namespace
