#pragma once

#include "ui/core/ToolTip.h"

namespace UI {

/// The toolkit's plain tool tip: a pale yellow box with a black frame and one line of dark text per line
/// of the tip, in the canvas's default font. Main thread only.
class SimpleToolTip : public ToolTip {
public:
    static constexpr std::uint32_t kFrameColour = 0xFF000000u;
    static constexpr std::uint32_t kFillColour = 0xFFFFFFE0u;
    static constexpr std::uint32_t kTextColour = 0xFF202020u;
    static constexpr int kTextX = 4;
    static constexpr int kLineGap = 2;

    explicit SimpleToolTip(Frame* frame);
    ~SimpleToolTip() override;

    void draw(DrawContext& context) override;

protected:
    void fitToLines() override;
};

} // namespace UI
