// Views test against a fake controller built on the backend-free constructor.
#include "sync/AccountController.h"

#include "support/AwaitTask.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ferrow;
using namespace ferrow::test;

namespace {

// The using declarations lift the protected setters to public, so the test can set stage and sync
// state directly; only signIn is overridden.
class FakeAccount : public AccountController {
public:
    using AccountController::setStage;
    using AccountController::setSyncState;
    int signIns = 0;

    QCoro::Task<> signIn(QString, QString) override
    {
        // Counts its calls and moves straight to needsPassphrase without any backend, so the test
        // can tell the override ran instead of the base operation.
        ++signIns;
        setStage(Stage::needsPassphrase);
        co_return;
    }
};

TEST(AccountControllerFakeTest, AFakeStartsSignedOutPublishesEveryAssignmentAndOverridesOperations)
{
    FakeAccount fake;
    EXPECT_EQ(fake.stage(), AccountController::Stage::signedOut);
    EXPECT_EQ(fake.syncState(), SyncState::signedOut());
    EXPECT_EQ(fake.engine(), nullptr);

    QSignalSpy stage(&fake, &AccountController::stageChanged);
    fake.setStage(AccountController::Stage::signedOut);
    fake.setStage(AccountController::Stage::signedOut);
    EXPECT_EQ(stage.count(), 2) << "notified on every assignment, changed or not";

    awaitTask(fake.signIn(QStringLiteral("a@b.c"), QStringLiteral("pw")));
    EXPECT_EQ(fake.signIns, 1);
    EXPECT_EQ(fake.stage(), AccountController::Stage::needsPassphrase);
    // What is not overridden does nothing and never throws.
    awaitTask(fake.sync());
    awaitTask(fake.signOut());
    EXPECT_FALSE(awaitTask(fake.sendPasswordReset(QStringLiteral("a@b.c"))));
    // Read through the Qt property system, so the stage property reports the value the override
    // set.
    EXPECT_EQ(fake.property("stage").value<AccountController::Stage>(), AccountController::Stage::needsPassphrase);
}

} // namespace
