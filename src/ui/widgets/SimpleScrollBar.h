#pragma once

#include "ui/widgets/controls/ScrollBar.h"

namespace UI {

/// The toolkit's flat scroll bar: a rounded track with a rounded thumb in two palette colours, 12 pixels
/// thick, without arrow buttons, so presses act only through the track and the thumb. Main thread only.
class SimpleScrollBar : public ScrollBar {
public:
    static constexpr int kThicknessPx = 12;
    static constexpr int kMinimumThumbPx = 12;
    static constexpr std::uint32_t kFallbackTrackColor = 0xFFD5D5D5u;
    static constexpr std::uint32_t kFallbackThumbColor = 0xFF7F7F7Fu;

    SimpleScrollBar(Frame* frame, Window* parent, String name, int orientation);
    ~SimpleScrollBar() override;

    void draw(DrawContext& context) override;
    Rect getDecrementArrowRect() override { return kNoArrow; }
    Rect getIncrementArrowRect() override { return kNoArrow; }
    Rect getTrackRect() override;
    int getMinimumThumbLength() override { return kMinimumThumbPx; }

private:
    static constexpr Rect kNoArrow{0, -1, 0, -1};
};

} // namespace UI
