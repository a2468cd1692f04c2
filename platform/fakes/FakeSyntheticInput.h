/*
 * Stands in for posting a paste keystroke. Each post succeeds and is counted while access is
 * granted, and is refused without being counted otherwise.
 */
#pragma once

#include "platform/SyntheticInput.h"

namespace ferrow {

// Counts posted pastes; granted unless told otherwise.
class FakeSyntheticInput final : public SyntheticInput {
public:
    bool isGranted() const override { return m_granted; }
    bool postPaste() override
    {
        if (!m_granted)
            return false;
        ++m_pasteCount;
        return true;
    }

    void setGranted(bool granted) { m_granted = granted; }
    int pasteCount() const { return m_pasteCount; }

private:
    // Granted by default, so a test revokes it to reach the refused path.
    bool m_granted = true;
    int m_pasteCount = 0;
};

} // namespace ferrow
