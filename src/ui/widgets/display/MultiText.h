#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Window.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace UI {

class Text;

/// A text of several lines: button and check-box labels, captions, help and message texts. It breaks its
/// text at newlines and, unless it sizes itself to its lines, at the last blank before its width (or inside
/// a word too long for a line). A tab sets a hanging indent for the lines wrapped from its line. Every line
/// is a child `Text` sized to its text; the lines stack top to bottom, aligned left, centred or right. Only
/// the lines that the frame's view could show are made.
/// The lines are rebuilt from scratch whenever text, font, justification, spacing or size change. A deferred
/// MultiText builds its lines only while it is shown. It starts disabled, so clicks pass through it.
/// UI thread only.
class MultiText : public Window {
public:
    static inline const String kTextProperty{"Text"};
    static inline const String kJustificationProperty{"Justification"};

    /// Lines and, per line, the indent in pixels that a tab set.
    struct WrappedLines {
        std::vector<String> lines;
        std::vector<int> indents;
    };

    MultiText(Frame* frame, Window* parent, String name, String text, const checked_value<unsigned>& font,
        bool sizeToLines, Justification justification, DynamicLayout layout, const checked_value<unsigned>& color,
        bool deferred);
    ~MultiText() override;

    /// An empty, left-justified, wrapping MultiText owned by its parent.
    static MultiText* create(Frame* frame, Window* parent, const String& name);

    void setFont(const checked_value<unsigned>& font);
    const checked_value<unsigned>& getFontId() const { return fontId_; }
    void setJustification(Justification justification);
    Justification getJustification() const { return justification_; }
    void setLineSpacing(int spacing);
    int getLineSpacing() const { return lineSpacing_; }
    bool getSizeToLines() const { return sizeToLines_; }

    /// The width of one line (nothing for an index past the end), or of the widest line when unset.
    void fitWidthToLines(const checked_value<unsigned>& lineIndex);
    /// The height of `count` lines, or of all of them when unset.
    void fitHeightToLines(const checked_value<unsigned>& count);

    std::size_t getLineCount() const { return lines_.size(); }
    /// Null past the end.
    Text* getLine(std::size_t index) const;
    /// The lines the current text breaks into at `width`, measured in the MultiText's font; at most
    /// `maxLines` of them (the first ones). The time it takes grows with the length of the lines it gives.
    WrappedLines wrapLines(const String& text, int width, const std::function<int(const String&)>& measure,
        std::size_t maxLines = std::numeric_limits<std::size_t>::max()) const;

    Signal<>& mouseDownSignal() { return mouseDownSignal_; }
    Signal<>& doubleClickSignal() { return doubleClickSignal_; }

    void draw(DrawContext& context) override;
    void resized() override;
    void colorChanged() override;
    void localAlphaChanged(std::uint8_t alpha) override;
    void scaleFactorChanged() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;

private:
    void rebuild();
    void removeLines();
    Text* addLine();
    int fontHeight() const;
    /// How many lines can be seen at most, in this window or the frame's view.
    std::size_t visibleLineCount() const;
    void fitHeightToLineCount(std::size_t count);
    void onTextPropertyChanged();
    void onJustificationPropertyChanged();

    Signal<> mouseDownSignal_;
    Signal<> doubleClickSignal_;
    String text_;
    checked_value<unsigned> fontId_;
    int lineSpacing_ = 0;
    bool sizeToLines_ = false;
    bool deferred_ = false;
    std::vector<std::unique_ptr<Text>> lines_;
    Size lastLayoutSize_{-1, -1};
    bool laidOut_ = false;
    Justification justification_ = Justification::Left;
};

} // namespace UI
