#pragma once

#include "app/PlatformServices.h"

#include "platform/FakeLoginItem.h"
#include "platform/FakePasteboard.h"
#include "platform/FakeShortcutRegistry.h"
#include "platform/FakeSourceAppResolver.h"
#include "platform/FakeSyntheticInput.h"
#include "platform/FakeWindowFocus.h"

namespace ferrow {

// One controllable fake of every desktop service, for tests and benchmarks that build
// an environment without a display. Must outlive the environment built on it.
struct FakePlatformServices {
    FakePasteboard pasteboard;
    FakeSourceAppResolver sourceApps;
    FakeSyntheticInput input;
    FakeWindowFocus focus;
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;

    PlatformServices platform() { return {&pasteboard, &sourceApps, &input, &focus, &shortcuts, &loginItem}; }
};

} // namespace ferrow
