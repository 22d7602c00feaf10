#pragma once

#include "ui/widgets/display/Tab.h"

namespace UI {

/// The product's tab, for the pages of its options dialog: the caption in the larger product font and one
/// quiet grey that stays the same whether the tab is selected, enabled or not (the page itself shows which
/// one is chosen). Main thread only.
class LCTab : public Tab {
public:
    static constexpr std::uint32_t kCaptionColour = 0xFF7B7B7Bu;

    LCTab(Frame* frame, Window* parent, String name, const String& caption);

    void updateCaptionColor() override { }
};

} // namespace UI
