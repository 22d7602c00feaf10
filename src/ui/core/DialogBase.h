#pragma once

#include "ui/core/Window.h"

#include <cstdint>

namespace UI::Dialog {

/// What the frame needs of a dialog: its show/hide transition, whether it is modal, and first refusal of
/// keys while it is visible. Dialogs derive from it; showing one makes it the frame's current dialog
/// (`Frame::setDialog`), and the end of its hide transition tells the frame (`Frame::dialogClosed`).
/// Main thread.
class Base : public Window {
public:
    enum class Transition : std::int32_t { Hidden = 0, Showing = 1, Visible = 2, Hiding = 3 };

    Base(Frame* frame, Window* parent, String name)
        : Window(frame, parent, std::move(name))
    {
    }

    Transition getTransition() const { return transition_; }
    bool isModal() const { return modal_; }
    /// Visible with all its ancestors and fading in or out: input waits meanwhile.
    bool isInTransition() const
    {
        return isVisibleWithin(nullptr) && (transition_ == Transition::Showing || transition_ == Transition::Hiding);
    }

    /// Starts the hide transition; the frame calls it when another dialog takes over.
    virtual void hideDialog() = 0;
    /// A key down while the dialog is visible; true when the dialog used it (Escape cancels).
    virtual bool handleKey(std::uint32_t key, std::uint32_t flags, bool repeat) = 0;
    virtual bool handleKeyUp(std::uint32_t key, std::uint32_t flags) = 0;

protected:
    void setTransition(Transition transition) { transition_ = transition; }
    void setModal(bool modal) { modal_ = modal; }

private:
    Transition transition_ = Transition::Hidden;
    bool modal_ = true;
};

} // namespace UI::Dialog
