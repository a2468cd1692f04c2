#pragma once

namespace ferrow {

// Types keys into whichever window has the keyboard. Main thread only.
class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;

    // Whether synthetic keys can be posted at all (the answer the app shows as its
    // "Accessibility granted" state).
    virtual bool isGranted() const = 0;
    // Posts exactly Shift+Insert (press and release), first releasing modifiers the user
    // still holds so the target sees Shift alone. Ctrl+V is no paste in a terminal, while
    // Shift+Insert pastes in terminals (from PRIMARY, which own writes fill too) and in
    // GTK, Qt, browser and office programs (from CLIPBOARD). False when nothing was posted.
    virtual bool postPaste() = 0;
};

} // namespace ferrow
