#pragma once

#include <cstddef>
#include <string>

namespace UI::Native {

/// The text of a one-line editor with its caret and selection, in UTF-8. Positions are byte offsets that
/// always fall between characters; the selection runs from the anchor to the caret. Any thread, one at
/// a time.
class TextEditBuffer {
public:
    explicit TextEditBuffer(std::string text = {});

    const std::string& text() const { return text_; }
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }

    /// Replaces the selection with `utf8`; line breaks and other control characters are left out, as
    /// are bytes that are no valid UTF-8.
    void insert(const std::string& utf8);
    /// The selection, else the character before the caret.
    void deleteBackward();
    /// The selection, else the character after the caret.
    void deleteForward();
    /// One character; with `extend` the anchor stays. Without it a selection collapses to its edge.
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveHome(bool extend);
    void moveEnd(bool extend);
    /// Places the caret at a byte offset (rounded back to a character boundary).
    void setCaret(std::size_t position, bool extend);
    void selectAll();

    /// The character boundaries, 0 and the length included.
    std::size_t previousBoundary(std::size_t position) const;
    std::size_t nextBoundary(std::size_t position) const;

private:
    std::string text_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
};

} // namespace UI::Native
