#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/DialogBase.h"
#include "ui/core/VirtualKey.h"

#include <functional>
#include <vector>

namespace UI {
class AnimationHandler;
class Box;
class Line;
class Text;
} // namespace UI

namespace UI::Dialog {

/// The modal dialogs drawn inside a frame: a framed panel with an optional caption that becomes the
/// frame's dialog while shown, gives the frame its tab order, animates in and out and closes on Escape.
/// Showing slides, unrolls or zooms the panel into place (by frame mode), then types the caption in while
/// the line under it grows, then fades the controls in; hiding runs the steps backwards. Derived dialogs
/// list their tab order, may place the first focus and may add animations of their own through the
/// content hooks, which get the same timing. Main thread only, inside the UI code token.
class PanelDialog : public Base {
public:
    /// Every animation of a dialog carries this tag, so an interruption can drop them all.
    static constexpr unsigned kAnimationTag = 1;
    static constexpr unsigned kDefaultDurationMs = 155;
    static constexpr std::uint32_t kEscapeKey = VirtualKey::Escape;
    /// Frame mode 3 zooms from the mouse only inside this area of the frame, else from the centre.
    static constexpr int kZoomMouseMaxX = 482;
    static constexpr int kZoomMouseMaxY = 345;

    /// frameMode: 0 bar on top, slides up; 1 bar at the bottom, slides down; 2 unrolls; 3 zooms; 4 appears.
    PanelDialog(Frame* frame, Window* parent, const String& name, const String& caption, int frameMode, bool reserved,
        bool noCaption);
    ~PanelDialog() override;

    Signal<>& shownSignal() { return shown_; }
    Signal<>& hiddenSignal() { return hidden_; }
    /// For derived dialogs; the base never emits it.
    Signal<int>& indexSignal() { return index_; }

    void show();
    void hide(bool animate);
    /// Another root whose subtree fades with the dialog.
    void addControl(Window* window) { controls_.push_back(window); }

    /// Windows of any class that fade with the dialog.
    std::vector<Window*> fadedWindows;
    /// While set the caption types itself in and the fades leave it alone.
    bool captionAnimated = true;
    /// What the dialog's own mouse handlers answer: true keeps clicks on the panel from going further.
    bool swallowMouse = true;
    unsigned boxDurationMs = kDefaultDurationMs;
    unsigned captionDurationMs = kDefaultDurationMs;
    unsigned controlsDurationMs = kDefaultDurationMs;

    int getFrameMode() const { return frameMode_; }
    const checked_value<Point>& getZoomOrigin() const { return zoomOrigin_; }
    Box* getBorderBox() const { return borderBox_; }
    Box* getTopBox() const { return topBox_; }
    Box* getInteriorBox() const { return interiorBox_; }
    Text* getCaptionText() const { return captionText_; }
    Line* getCaptionLine() const { return captionLine_; }

    /// Classes whose windows fade with every dialog, beyond the toolkit's own; for higher layers (file
    /// browsers) that the toolkit cannot name.
    static void addFadedClass(std::function<bool(const Window*)> isFaded);
    /// Whether the fades change this window's alpha.
    bool isFaded(const Window* window) const;

    // ---- hooks ----------------------------------------------------------------------------------
    /// After the dialog became the frame's dialog, before the tab order is read.
    virtual void aboutToShow() { }
    virtual void getTabOrder(std::vector<Window*>& order) = 0;
    virtual void accept() { hide(true); }
    virtual void cancel() { hide(true); }
    virtual void didShow() { }
    virtual void didHide() { }
    /// True when it placed the focus; otherwise the first window of the tab order takes it.
    virtual bool setInitialFocus() { return false; }
    virtual void animateContentIn(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }
    virtual void animateContentOut(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }
    virtual void resetContent(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) { }

    // ---- core dialog interface and window -------------------------------------------------------
    void hideDialog() override { hide(false); }
    bool handleKey(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    bool handleKeyUp(std::uint32_t key, std::uint32_t flags) override { return false; }
    void resized() override { layout(); }
    void reloadStyle() override;
    bool mouseDown(Point, std::uint32_t) override { return swallowMouse; }
    bool mouseUp(Point, std::uint32_t) override { return swallowMouse; }
    bool mouseDoubleClick(Point, std::uint32_t) override { return swallowMouse; }
    bool rightMouseDown(Point, std::uint32_t) override { return swallowMouse; }
    bool rightMouseUp(Point, std::uint32_t) override { return swallowMouse; }
    bool rightMouseDoubleClick(Point, std::uint32_t) override { return swallowMouse; }
    bool mouseMove(Point, std::uint32_t) override { return swallowMouse; }
    bool mouseWheel(Point, int, std::uint32_t) override { return swallowMouse; }

    void layout();

private:
    enum State : int { StateHidden = 0, StateShowing = 1, StateVisible = 2, StateHiding = 3 };

    void setState(State state);
    void finishShow();
    void finishHide();
    void focusInitially();
    /// Where a box starts showing from and ends hiding at, by frame mode.
    Rect collapsedRect(const Rect& rect) const;
    void fadeIn(Window* window, std::uint32_t after, bool& completionAttached);
    void fadeOut(Window* window, bool& firstStored);
    bool hasFadedWindow(Window* window) const;
    AnimationHandler* animations() const;

    Signal<> shown_;
    Signal<> hidden_;
    Signal<int> index_;
    Box* borderBox_ = nullptr;
    Box* topBox_ = nullptr;
    Box* interiorBox_ = nullptr;
    Text* captionText_ = nullptr;
    Line* captionLine_ = nullptr;
    String caption_;
    int frameMode_ = 0;
    bool noCaption_ = false;
    State state_ = StateHidden;
    checked_value<Point> zoomOrigin_;
    checked_value<unsigned> animationId_;
    std::vector<Window*> controls_;
};

} // namespace UI::Dialog
