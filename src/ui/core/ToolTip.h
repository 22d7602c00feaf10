#pragma once

#include "base/CheckedValue.h"
#include "ui/core/Window.h"

#include <vector>

namespace UI {

class Font;

/// The window that shows a tooltip's text inside the tooltip's own host window. The canvas gives it the
/// text, then reads its size to place the host window below the pointer. It keeps the text, breaks it into
/// lines at its newlines and, when asked, wraps it to a width first by inserting newlines after the last
/// blank or hyphen that still fits. The look and the size belong to a skin, which draws the lines and sizes
/// the window in `fitToLines`. Widths are those of the tool tip's font at the frame's scale; wrapping counts
/// UTF-8 characters, never splitting one. Main thread.
class ToolTip : public Window {
public:
    /// Wrapping gives up after this many lines, leaving the breaks found so far.
    static constexpr int kMaxWrapPasses = 1001;

    ToolTip(Frame* frame, Window* parent);

    /// Shows the text (split into lines) and resizes the window to fit it.
    void setText(const String& text);
    const String& getToolTipText() const { return text_; }
    const std::vector<String>& getLines() const { return lines_; }
    /// Empty beyond the last line.
    String line(unsigned index) const;
    /// The widest line; 0 without lines or font.
    int maxLineWidth() const;

    /// The font of the text: the canvas's default font while unset.
    Font* getFont() const;
    void setFontId(const checked_value<unsigned>& fontId) { fontId_ = fontId; }
    const checked_value<unsigned>& getFontId() const { return fontId_; }

    /// Wrap width in pixels; it must exceed the width of any single character.
    int maxWidth = 0;
    bool wordWrap = false;

protected:
    /// Sizes the window to the lines; runs after every change of the lines.
    virtual void fitToLines() = 0;

private:
    /// Byte positions in `text` where wrapping puts a newline, ascending.
    std::vector<unsigned> findBreaks(const String& text) const;

    String text_;
    std::vector<String> lines_;
    checked_value<unsigned> fontId_;
};

} // namespace UI
