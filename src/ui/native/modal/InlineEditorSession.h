#pragma once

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
/// on what was clicked. Characters the caller rejects are not typed. Main thread.
class InlineEditorSession {
public:
    static constexpr int kDefaultWidthPx = 100;
    static constexpr int kDefaultHeightPx = 22;
    static constexpr int kTextInsetPx = 4;

    enum class Outcome { Committed, Cancelled };

    /// `view` is the frame's native view; `centre` is in its coordinates. Alignment 0 left, 1 centre,
    /// 2 right. `font` may be null (the panels' own font is used).
    InlineEditorSession(Platform::WindowSystem& system, void* view, Point centre, const std::string& text, int widthPx,
                        std::vector<char> rejectedCharacters, int alignment, Font* font);
    ~InlineEditorSession();
    InlineEditorSession(const InlineEditorSession&) = delete;
    InlineEditorSession& operator=(const InlineEditorSession&) = delete;

    /// Runs until committed or cancelled; a view that goes meanwhile cancels.
    Outcome run();
    const std::string& text() const { return buffer_.text(); }

    // For inspection while it runs.
    ModalPanelWindow* window() const { return window_.get(); }
    const TextEditBuffer& buffer() const { return buffer_; }
    /// The x of a text position in the window.
    int xOf(std::size_t position);

private:
    void paint(DrawContext& context, Size size);
    void handle(const Platform::WindowEvent& event);
    void key(const Platform::WindowEvent& event);
    std::size_t positionAt(int x);
    int textOrigin();
    void copy();
    void paste();
    void finish(Outcome outcome);
    void handOnClick(const Platform::WindowEvent& event);

    Platform::WindowSystem& system_;
    void* view_ = nullptr;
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
