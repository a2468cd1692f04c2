// The published state every account shares, seen through the meta-object as views bind to it.
#include "app/FakeAccount.h"

#include <QMetaProperty>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace ferrow::test {
namespace {

// Walks every property Account declares through QMetaProperty, as a view binding would. It checks
// that each property is readable and notifies on both of two identical assignments.
TEST(AccountTest, EveryPublishedValueNotifiesOnEachAssignmentAlsoWhenUnchanged)
{
    FakeAccount account;
    const std::pair<const char *, std::function<void()>> assignments[] = {
        {"stage", [&] { account.setStage(Account::Stage::signedOut); }},
        {"email", [&] { account.setEmail(std::nullopt); }},
        {"syncState", [&] { account.setSyncState(SyncState::signedOut()); }},
        {"lastSyncedAt", [&] { account.setLastSyncedAt(std::nullopt); }},
        {"busy", [&] { account.setBusy(false); }},
        {"errorMessage", [&] { account.setErrorMessage(std::nullopt); }},
        {"recoveryKeyToShow", [&] { account.clearRecoveryKeyToShow(); }},
        {"isLive", [&] { account.setLive(false); }},
    };
    const QMetaObject &meta = Account::staticMetaObject;
    // The table must list exactly the properties Account itself declares, not inherited ones, so a
    // new property without a row fails here.
    ASSERT_EQ(meta.propertyCount() - meta.propertyOffset(), int(std::size(assignments)));
    for (const auto &[name, assign] : assignments) {
        SCOPED_TRACE(name);
        const QMetaProperty property = meta.property(meta.indexOfProperty(name));
        ASSERT_TRUE(property.isValid());
        ASSERT_TRUE(property.hasNotifySignal());
        // The getter answers through the meta-object with a usable value.
        EXPECT_TRUE(property.read(&account).isValid());
        QSignalSpy notified(&account, property.notifySignal());
        assign();
        assign();
        // Two signals for two equal assignments, because the setters notify even when the value is
        // unchanged.
        EXPECT_EQ(notified.count(), 2);
    }
    // The enum still round-trips through QVariant after the assignments.
    EXPECT_EQ(account.property("stage").value<Account::Stage>(), Account::Stage::signedOut);
}

} // namespace
} // namespace ferrow::test
