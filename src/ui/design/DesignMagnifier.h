#pragma once

#include "ui/core/Window.h"

#include <vector>

namespace UI {

class Frame;

/// What the design aid asks of the magnifier at the top of its frame.
class DesignMagnifier : public Window {
public:
    using Window::Window;
    /// Stops or resumes following the source frame.
    virtual void toggleFreeze() = 0;
    /// The frame whose pixels are shown; null lets go of it.
    virtual void setSourceFrame(Frame* frame) = 0;
    virtual Frame* getSourceFrame() const = 0;
    /// Appends the magnifier's own controls to the aid's keyboard order.
    virtual void appendTabOrder(std::vector<Window*>& order) = 0;
};

} // namespace UI
