#pragma once

#include <cstdint>

namespace UI {

/// Sees key events before the frame (phase 0) and after it (phase 1). A host window offers every key to
/// its two handlers; returning true, or setting `handled`, keeps the later stages from seeing the key.
/// Main thread.
class KeyboardMessageHandler {
public:
    virtual ~KeyboardMessageHandler() = default;
    virtual bool handleKeyboardMessage(
        int phase, int keyState, unsigned virtualKey, int character, unsigned flags, bool repeat, bool* handled)
        = 0;
};

} // namespace UI
