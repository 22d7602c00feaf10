#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace Controller {
class BoolParamMemory;
}

namespace UI {

class Text;

/// A one-row colour key: right-aligned items, each a short colour bar with a label beside it, and each with a
/// bool parameter that shows the bar filled (on) or as an empty white outline (off). A click reports the item
/// it lands on; the owner decides what that toggles. Starts disabled, with the pointing hand. Main thread only.
class Legend : public Window {
public:
    static inline const String kPlaceTextOnLeftProperty{"Place Text on Left"};
    static inline const String kTextLabelsYOffsetProperty{"Text Labels Y Offset"};
    static constexpr std::uint32_t kDefaultLabelColour = 0xFFAAAAAAu;
    /// Room right of the last item, and between two items.
    static constexpr int kRightMargin = 15;
    static constexpr int kItemGap = 12;

    Legend(Frame* frame, Window* parent, String name);
    ~Legend() override;

    /// Appends an item whose parameter starts on. An unset text colour means `kDefaultLabelColour`.
    void addItem(std::uint32_t colour, const String& text, const checked_value<unsigned>& textColour = {});
    /// Places the bars and labels from the right edge and sets the legend's height.
    void layout();

    std::size_t getItemCount() const { return items_.size(); }
    Controller::BoolParamMemory& getItemParam(unsigned index) const { return *params_.at(index); }
    Text* getItemLabel(unsigned index) const { return items_.at(index).label; }
    const Rect& getSwatchRect(unsigned index) const { return items_.at(index).swatchRect; }
    int getTotalWidth() const { return totalWidth_; }
    Signal<unsigned>& itemClickedSignal() { return itemClicked_; }

    int swatchWidth = 15;
    int swatchHeight = 4;
    int labelSpacing = 8;

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;

private:
    struct Item {
        Controller::BoolParamMemory* param = nullptr;
        std::uint32_t colour = 0;
        Text* label = nullptr;
        Rect swatchRect;
    };

    bool textOnLeft() const;
    int labelsYOffset() const;

    Signal<unsigned> itemClicked_;
    std::vector<std::shared_ptr<Controller::BoolParamMemory>> params_;
    std::vector<Item> items_;
    int totalWidth_ = 0;
};

} // namespace UI
