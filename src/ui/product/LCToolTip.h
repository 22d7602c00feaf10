#pragma once

#include "ui/core/ToolTip.h"

namespace UI {

class Canvas;

/// The product's tool tip: dark text on a pale yellow card with a black outline, in the normal product font,
/// sized to its lines. Main thread only.
class LCToolTip : public ToolTip {
public:
    static constexpr std::uint32_t kOutlineColour = 0xFF000000u;
    static constexpr std::uint32_t kFillColour = 0xFFFFFFE0u;
    static constexpr std::uint32_t kTextColour = 0xFF202020u;
    static constexpr int kTextLeft = 4;
    static constexpr int kFirstLineTop = 2;
    static constexpr int kLineGap = 2;
    /// The width the editor wraps its tool tips to.
    static constexpr int kEditorWrapWidth = 600;

    explicit LCToolTip(Frame* frame);

    /// Makes the editor's tool tip in the canvas's tool-tip frame, wrapping at `kEditorWrapWidth`, and hands it
    /// to the canvas. Null, and nothing changed, when the canvas can make no tool-tip window.
    static LCToolTip* installEditorToolTip(Canvas& canvas);

    void draw(DrawContext& context) override;

protected:
    void fitToLines() override;

private:
    int lineHeight() const;
};

} // namespace UI
