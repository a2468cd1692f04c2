// The wait after local changes, on virtual time against the real local service.
#include "SyncServiceFixture.h"

using namespace ferrow;
using namespace ferrow::test;
using namespace std::chrono_literals;

namespace {

using PgSyncDebounceTest = SyncServiceFixture;

// issue 15: every change restarted the 0.3 s wait, so copies less than 0.3 s apart never synced.
TEST_F(PgSyncDebounceTest, AStreamOfChangesSyncsAtLeastOnceASecond)
{
    SyncDevice *a, *b;
    std::tie(a, b) = pair(); // not a structured binding: clang 14 lambdas cannot capture one
    Q_UNUSED(b);
    const qint64 cycles = a->engine().cycleCount();
    const auto change = [&] {
        auto task = a->account().syncAfterLocalChange();
        Q_UNUSED(task);
    };

    // A change every 0.2 s: the first waits no more than a second.
    for (int i = 0; i < 5; ++i) {
        change();
        scheduler->advance(i < 4 ? 200ms : 199ms);
    }
    EXPECT_FALSE(a->engine().isRunning());
    EXPECT_EQ(a->engine().cycleCount(), cycles);
    scheduler->advance(1ms);
    EXPECT_TRUE(syncBegan(*a, cycles)) << "1 s after the first change of the stream";
    a->settle();

    // The stream goes on for two more seconds: one sync per second.
    for (int i = 0; i < 10; ++i) {
        change();
        scheduler->advance(200ms);
        a->settle();
    }
    EXPECT_EQ(a->engine().cycleCount(), cycles + 3);

    // Once the stream stops, the last changes sync 0.3 s later and nothing stays pending.
    change();
    scheduler->advance(300ms);
    a->settle();
    EXPECT_EQ(a->engine().cycleCount(), cycles + 4);
    quiesce(*a, *b);
}

} // namespace
