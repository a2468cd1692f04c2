/*
 * Stands in for the updater with settable flags. It starts unable to check, with automatic checks
 * on and no release feed, and checkForUpdates() only counts calls.
 */
#pragma once

#include "platform/Updater.h"

namespace ferrow {

// Scripted updater: flip canCheckForUpdates, count checks. Names no release feed unless
// told to.
class FakeUpdater final : public Updater {
    Q_OBJECT
public:
    using Updater::Updater;

    bool namesReleaseFeed() const override { return m_namesFeed; }
    void setNamesReleaseFeed(bool namesFeed) { m_namesFeed = namesFeed; }
    bool canCheckForUpdates() const override { return m_canCheck; }
    bool automaticallyChecks() const override { return m_automatic; }
    void setAutomaticallyChecks(bool enabled) override { m_automatic = enabled; }
    // Counted even while canCheckForUpdates() is false.
    void checkForUpdates() override { ++m_checkCount; }

    void setCanCheckForUpdates(bool canCheck)
    {
        m_canCheck = canCheck;
        // Emitted on every call, even when the value is unchanged.
        Q_EMIT canCheckForUpdatesChanged();
    }
    int checkCount() const { return m_checkCount; }

private:
    bool m_namesFeed = false;
    bool m_canCheck = false;
    bool m_automatic = true;
    int m_checkCount = 0;
};

} // namespace ferrow
