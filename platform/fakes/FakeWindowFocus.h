/*
 * Scripts which window is in front and records every activation attempt and every window brought
 * forward. A successful activate() makes its window the front one, and a failed one leaves the
 * front unchanged.
 */
#pragma once

#include "platform/WindowFocus.h"

#include <QList>

namespace ferrow {

// Scripted front window; records activations and windows brought forward.
class FakeWindowFocus final : public WindowFocus {
public:
    std::optional<WindowRef> frontWindow() const override { return m_front; }
    bool activate(const WindowRef &window) override
    {
        // Recorded before the outcome is known, so failed attempts appear in activated() too.
        m_activated.append(window);
        if (!m_activationSucceeds)
            return false;
        m_front = window;
        return true;
    }
    // Only the pointer is recorded; the window is neither shown nor owned here.
    void bringForward(QWindow *window) override { m_broughtForward.append(window); }
    bool hasCompositor() const override { return m_compositor; }

    void setFrontWindow(std::optional<WindowRef> window) { m_front = window; }
    void setActivationSucceeds(bool succeeds) { m_activationSucceeds = succeeds; }
    void setCompositor(bool running) { m_compositor = running; }
    const QList<WindowRef> &activated() const { return m_activated; }
    const QList<QWindow *> &broughtForward() const { return m_broughtForward; }

private:
    std::optional<WindowRef> m_front;
    // Activation succeeds unless a test turns it off.
    bool m_activationSucceeds = true;
    bool m_compositor = false;
    QList<WindowRef> m_activated;
    QList<QWindow *> m_broughtForward;
};

} // namespace ferrow
