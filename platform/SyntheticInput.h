#pragma once

namespace ferrow {

// Types keys into whichever window has the keyboard. Main thread only.
class SyntheticInput {
public:
    virtual ~SyntheticInput() = default;

    // Whether synthetic keys can be posted at all (the answer the app shows as its
    // "Accessibility granted" state).
    virtual bool isGranted() const = 0;
    // Posts exactly Ctrl+V (press and release), first releasing modifiers the user still
    // holds so the target does not see Ctrl+Shift+V. False when nothing was posted.
    virtual bool postPaste() = 0;
};

} // namespace ferrow
