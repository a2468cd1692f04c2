/*
 * Test double for FatalAlert: each present() call is appended in order, so tests can read back
 * every message and informative text instead of showing a dialog.
 */
#pragma once

#include "platform/FatalAlert.h"

#include <QList>

namespace ferrow {

// Records presented alerts instead of showing them.
class FakeFatalAlert final : public FatalAlert {
public:
    struct Presented {
        QString message;
        QString informativeText;
    };

    void present(const QString &message, const QString &informativeText) override
    {
        m_presented.append({message, informativeText});
    }

    const QList<Presented> &presented() const { return m_presented; }

private:
    QList<Presented> m_presented;
};

} // namespace ferrow
