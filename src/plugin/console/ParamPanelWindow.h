#pragma once

#include "base/String.h"

namespace ConsoleCommand {

/// The developer parameter panel's own host window, as the console drives it: built once, then shown and
/// hidden in turn.
class ParamPanelWindow {
public:
    /// How the panel's host window opens the first time when no saved geometry says otherwise.
    struct OpenRequest {
        String title;
        // Inclusive bounds, in screen pixels.
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        bool maximised = false;
        bool showNow = true;
        /// Restore the saved geometry, kept on the screen that contains it.
        bool restoreGeometry = true;
    };

    virtual ~ParamPanelWindow() = default;
    virtual bool isOpen() const = 0;
    virtual void open(const OpenRequest& request) = 0;
    virtual void close() = 0;
};

/// The window style of the parameter panel's host window: style flags by number (1, 2, 4 and 5 make a titled
/// tool window that can be resized, minimised and closed).
struct ParamPanelStyle {
    static constexpr int kFlagCount = 11;
    bool flags[kFlagCount] = {};
    /// The smallest size the panel can be made, in pixels.
    int minimumWidth = 0;
    int minimumHeight = 0;
};

} // namespace ConsoleCommand
