#pragma once

namespace ferrow {

class LoginItem;
class Pasteboard;
class ShortcutRegistry;
class SourceAppResolver;
class SyntheticInput;
class WindowFocus;

// The desktop services the application core uses, owned by whoever builds the
// environment (the real X11 ones at launch, fakes in tests) and outliving it.
struct PlatformServices {
    Pasteboard *pasteboard = nullptr;
    SourceAppResolver *sourceApps = nullptr;
    SyntheticInput *input = nullptr;
    WindowFocus *focus = nullptr;
    ShortcutRegistry *shortcuts = nullptr;
    LoginItem *loginItem = nullptr;
};

} // namespace ferrow
