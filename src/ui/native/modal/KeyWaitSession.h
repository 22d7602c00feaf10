#pragma once

#include "ui/native/modal/ModalPanelWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace UI::Native {

/// Waits for one key over a frame's view: a grabbed panel laid over the view shows what the view showed
/// with a "Press a key" card on it. A key whose character has a virtual key ends the wait; other keys are
/// swallowed and the wait goes on. A click ends it without a key and is handed on to the window under it,
/// as if nothing had been in the way. Main thread.
class KeyWaitSession {
public:
    struct Key {
        bool control = false;
        bool shift = false;
        bool alt = false;
        bool command = false;
        unsigned virtualKey = 0;
    };

    KeyWaitSession(Platform::WindowSystem& system, void* view);
    ~KeyWaitSession();
    KeyWaitSession(const KeyWaitSession&) = delete;
    KeyWaitSession& operator=(const KeyWaitSession&) = delete;

    /// True with `key` filled when a key ended the wait; false after a click, or when the view went.
    bool run(Key& key);
    ModalPanelWindow* window() const { return window_.get(); }

private:
    void paint(DrawContext& context, Size size);
    void handle(const Platform::WindowEvent& event);

    Platform::WindowSystem& system_;
    void* view_ = nullptr;
    std::vector<std::uint32_t> behind_;
    int behindWidth_ = 0;
    int behindHeight_ = 0;
    std::unique_ptr<ModalPanelWindow> window_;
    Key key_;
    bool gotKey_ = false;
    bool done_ = false;
};

/// Hands a click that a modal panel took to whatever of ours lies under its screen point, on a later turn.
void handClickOn(Platform::WindowSystem& system, const Platform::WindowEvent& event, Point screenPoint);

} // namespace UI::Native
