#pragma once

#include "ui/native/accessibility/AccessiblePanel.h"
#include "ui/native/modal/ModalPanelWindow.h"
#include "ui/native/modal/TextEditBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace UI {
class Font;
}

namespace UI::Native {

/// The one-line editor typed into over a widget: a grabbed popup window placed over the frame's view,
/// drawn by ourselves with a caret and selection, taking UTF-8 text, the arrow, Home, End and delete keys
/// (Shift extends the selection) and Ctrl+X, C, V and A through the clipboard. Return, Enter and Tab
/// commit, Escape cancels; a click outside commits and is then handed to the window under it, so it acts
/// on what was clicked. Characters the caller rejects are not typed. A screen reader finds it as an
/// editable text in the window it edits, with its name, text and selection. Main thread.
class InlineEditorSession final : public AccessiblePanel {
public:
    static constexpr int kDefaultWidthPx = 100;
    static constexpr int kDefaultHeightPx = 22;
    static constexpr int kTextInsetPx = 4;

    enum class Outcome { Committed, Cancelled };

    /// `view` is the frame's native view; `centre` is in its coordinates. Alignment 0 left, 1 centre,
    /// 2 right. `font` may be null (the panels' own font is used).
    InlineEditorSession(Platform::WindowSystem& system, void* view, Point centre, const std::string& text, int widthPx,
        std::vector<char> rejectedCharacters, int alignment, Font* font);
    ~InlineEditorSession() override;
    InlineEditorSession(const InlineEditorSession&) = delete;
    InlineEditorSession& operator=(const InlineEditorSession&) = delete;

    /// What the edit is for, as a screen reader says it ("Rename Talkbox").
    void setName(std::string name) { name_ = std::move(name); }
    /// Runs until committed or cancelled; a view that goes meanwhile cancels.
    Outcome run();
    const std::string& text() const { return buffer_.text(); }

    Kind panelKind() const override { return Kind::Field; }
    Platform::AccessibleBusRole panelRole() const override { return Platform::AccessibleBusRole::Text; }
    std::string panelName() const override { return name_; }
    Rect panelScreenRect() const override { return window_ ? window_->screenRect() : Rect(); }
    std::string panelText() const override { return buffer_.text(); }
    Platform::AccessibleBusTextRange panelSelection() const override;
    void* panelHostView() const override { return view_; }

    // For inspection while it runs.
    ModalPanelWindow* window() const { return window_.get(); }
    const TextEditBuffer& buffer() const { return buffer_; }
    /// The x of a text position in the window.
    int xOf(std::size_t position);

private:
    void paint(DrawContext& context, Size size);
    void handle(const Platform::WindowEvent& event);
    void react(const Platform::WindowEvent& event);
    void key(const Platform::WindowEvent& event);
    std::size_t positionAt(int x);
    int textOrigin();
    void copy();
    void paste();
    void finish(Outcome outcome);
    void handOnClick(const Platform::WindowEvent& event);

    Platform::WindowSystem& system_;
    void* view_ = nullptr;
    std::string name_;
    Point centre_;
    int width_ = kDefaultWidthPx;
    std::vector<char> rejected_;
    int alignment_ = 0;
    Font* font_ = nullptr;
    TextEditBuffer buffer_;
    std::unique_ptr<ModalPanelWindow> window_;
    int scrollPx_ = 0;
    bool selecting_ = false;
    bool firstClickPending_ = true;
    bool done_ = false;
    Outcome outcome_ = Outcome::Cancelled;
};

} // namespace UI::Native
