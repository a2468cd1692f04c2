#pragma once

#include "platform/FatalAlert.h"

namespace ferrow {

// The fatal alert as a modal critical QMessageBox with one "Quit" button; texts shown
// as plain text.
class MessageBoxFatalAlert final : public FatalAlert {
public:
    void present(const QString &message, const QString &informativeText) override;
};

} // namespace ferrow
