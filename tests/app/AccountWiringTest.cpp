// The real account controller inside the environment, on the injected backend services
// (an in-memory secret store and a closed loopback project): never the keyring or network.
#include "AppFixture.h"

#include "support/AwaitTask.h"
#include "sync/AccountController.h"

namespace ferrow::test {
namespace {

class AccountWiringTest : public AppFixture {
protected:
    AccountWiringTest() { backendFakes.realAccount = true; }
};

TEST_F(AccountWiringTest, TheRealControllerStartsSignedOutAndTalksOnlyToTheInjectedProject)
{
    AppEnvironment &env = environment();
    ASSERT_NE(qobject_cast<AccountController *>(&env.account()), nullptr) << "the real controller, not a fake";
    Account &account = env.account();
    awaitTask(account.restore());
    EXPECT_EQ(account.stage(), Account::Stage::signedOut);

    copyText(QStringLiteral("copied while signed out"));
    awaitTask(account.syncAfterLocalChange());
    EXPECT_EQ(account.syncState(), SyncState::signedOut());

    awaitTask(account.signIn(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(account.errorMessage());
    EXPECT_TRUE(account.errorMessage()->startsWith(QStringLiteral("Could not reach the server: ")));
    EXPECT_FALSE(account.busy());
    EXPECT_EQ(account.stage(), Account::Stage::signedOut);
    env.monitor().stop();
}

} // namespace
} // namespace ferrow::test
