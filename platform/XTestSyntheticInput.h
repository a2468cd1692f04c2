#pragma once

#include "platform/SyntheticInput.h"

namespace ferrow {

// Synthetic keys through the XTest extension on the application's X11 connection.
// "Granted" means the display is X11 and offers XTest; elsewhere nothing is posted.
class XTestSyntheticInput final : public SyntheticInput {
public:
    bool isGranted() const override;
    bool postPaste() override;
};

} // namespace ferrow
