#pragma once

#include "platform/AccessibilityBus.h"
#include "ui/draw/Geometry.h"

#include <cstddef>
#include <string>
#include <vector>

namespace UI::Native {

/// What a modal piece drawn by ourselves (a message box, the inline editor) shows a screen reader. A box is
/// a window of its own on the bus with its parts below it; a field is one text object that stands in the
/// window it edits, as a toolkit's in-place editor does. The piece tells the bridge when it opens, changes
/// and closes (`AccessibleBusBridge::panelOpened` and the rest); the bridge asks it for the rest. Main thread.
class AccessiblePanel {
public:
    enum class Kind { Box, Field };

    /// One thing within a box: its message, a button.
    struct Part {
        Platform::AccessibleBusRole role = Platform::AccessibleBusRole::Label;
        std::string name;
        Rect screenRect;
        bool focused = false;
    };

    virtual ~AccessiblePanel() = default;
    virtual Kind panelKind() const = 0;
    /// A box's role (alert, dialog); a field's is text.
    virtual Platform::AccessibleBusRole panelRole() const = 0;
    /// What a reader calls it: a box's title, a field's purpose ("Rename Talkbox").
    virtual std::string panelName() const = 0;
    virtual Rect panelScreenRect() const = 0;
    virtual std::vector<Part> panelParts() const { return {}; }
    /// Does what a click on part `index` does.
    virtual void activatePart(std::size_t) { }
    /// A field's text and its selection, the caret at `end`.
    virtual std::string panelText() const { return {}; }
    virtual Platform::AccessibleBusTextRange panelSelection() const { return {}; }
    /// The frame view a field edits in (a frame's native view); null for a box.
    virtual void* panelHostView() const { return nullptr; }
};

} // namespace UI::Native
