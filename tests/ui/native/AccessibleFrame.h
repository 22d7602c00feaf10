#pragma once

#include "HeadlessEditor.h"

#include "ui/core/Frame.h"
#include "ui/core/Window.h"

#include <memory>

namespace NativeTest {

/// A window that a client sees as one element, like any control. Given a token, it notes whether the
/// tree asked about it from outside the UI code.
class AccessibleLeaf : public UI::Window {
public:
    AccessibleLeaf(UI::Frame* frame, UI::Window* parent, const char* name, UI::CanvasUICodeToken* token = nullptr)
        : UI::Window(frame, parent, String(name))
        , token_(token)
    {
    }
    bool hasAccessibleChildren() override
    {
        if (token_)
            askedOutsideUICode = askedOutsideUICode || token_->getNestingCount() == 0;
        return false;
    }
    void setFocus() override
    {
        ++focusRequests;
        UI::Window::setFocus();
    }
    bool askedOutsideUICode = false;
    int focusRequests = 0;

private:
    UI::CanvasUICodeToken* token_;
};

/// A headless editor with a 400 x 300 frame "Panel" for the windows an accessibility test builds.
class AccessibleFrame : public HeadlessEditor {
protected:
    std::unique_ptr<UI::Frame> frame = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("Panel"), UI::Rect(0, 399, 0, 299));
};

} // namespace NativeTest
