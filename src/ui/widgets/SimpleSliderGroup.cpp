/*
 * Builds a group from a child slider and text windows that are siblings of the group, then keeps
 * them lined up. Every change of label text ends in resized(), which lays out the slider in the
 * group's own coordinates and the texts in the parent's. The constructor's order matters: the
 * texts and the slider must exist before the first layout, and the label must have its text before
 * its height is used.
 */
#include "ui/widgets/SimpleSliderGroup.h"

#include "controller/Param.h"
#include "ui/core/PropertyTypes.h"
#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/display/Text.h"

#include <string>

namespace UI {

namespace {
const String kSimpleSliderGroupStyleClass("SimpleSliderGroup");
constexpr std::uint32_t kLabelColour = 0xFF000000u;
constexpr int kLabelGapPx = 2;
} // namespace

SimpleSliderGroup::SimpleSliderGroup(Frame* frame, Window* parent, String name, String labelText,
    Orientation orientation, Controller::FloatParam* controller)
    : SliderGroup(frame, parent, name, String(), orientation, controller)
{
    AddStyleClass(kSimpleSliderGroupStyleClass);
    // The base was given an empty label text; the label window is made here and handed over, and
    // its text follows in updateLabel().
    adoptLabel(makeText(" Label", String()));
    AddStyledProperty<String>(kLabelProperty, PropertyType::kString, labelText);
    ObtainSignal(GetPropertySignal(kLabelProperty)).connect(this, [this] { updateLabel(); });
    adoptUnits(makeText(" Unit Label", String()));
    setDynamicLayout(DynamicLayout::Full);

    Text* label = getLabelWindow();
    label->setEnabled(true);
    label->mouseDownSignal().connect(this, [this] {
        focusSlider();
        labelClicked_.emit();
    });

    auto* slider = new Slider(frame, this, name + String(" Slider"), orientation);
    setSliderWindow(slider);
    connectChildren();
    const Size size = orientation == Orientation::Vertical ? kVerticalSize : kHorizontalSize;
    setRect(getRect().left, getRect().top, size.width, size.height);
    updateReadout();
    updateSliderPosition();
    if (Text* readout = slider->getReadout()) {
        readout->setEnabled(true);
        readout->mouseDownSignal().connect(slider, [slider] { slider->editReadout(); });
    }

    // The label property got its first value before its handler was connected, so the text is put
    // into the window by hand.
    updateLabel();
    // A horizontal group lifts its label by the label's height plus the gap. A label 14 pixels
    // high gets -16, and in a group 21 high it starts at 10 - 16 - 7 = 13 pixels above the top.
    if (orientation == Orientation::Horizontal)
        SetValue<int>(kLabelYOffsetProperty, -(label->getHeight() + kLabelGapPx));
    // Comes after updateLabel(), so that a second label made there is coloured too.
    reloadStyle();
    // Called from a constructor, this runs the version of this class even when a derived class
    // overrides it.
    updateMinimumReadout();
    refresh();
}

SimpleSliderGroup::~SimpleSliderGroup() = default;

Text* SimpleSliderGroup::makeText(const char* suffix, const String& text)
{
    // The new window is a sibling of the group; each caller passes it on to the base class through
    // one of the adopt methods.
    return new Text(
        getFrame(), getParent(), getName() + String(suffix), text, {}, DynamicLayout::Internal, {}, {}, {}, true);
}

String SimpleSliderGroup::getLabelText()
{
    const checked_value<String> text = GetValue<String>(kLabelProperty);
    return text.m_bValid ? text.m_val : String();
}

void SimpleSliderGroup::updateLabel()
{
    Text* label = getLabelWindow();
    if (!label)
        return;
    const std::string text = getLabelText().ToStdString();
    // Only the first line feed splits the text: "Cut\nOff" fills two labels, and any further feed
    // stays in the second one.
    const std::size_t feed = text.find('\n');
    if (feed == std::string::npos) {
        label->setText(String(text.c_str()));
        // A text without a feed needs no second window, so one left from an earlier text goes;
        // deleting null does nothing.
        delete getSecondLabel();
    } else {
        label->setText(String(text.substr(0, feed).c_str()));
        if (!getSecondLabel())
            adoptSecondLabel(makeText(" Second Label", String()));
        getSecondLabel()->setText(String(text.substr(feed + 1).c_str()));
    }
    resized();
}

value_range<float> SimpleSliderGroup::getValueRange()
{
    // The initial pair (1, 0) has its maximum below its minimum and so means no override. Equal
    // ends, such as (0, 0), do count as one.
    if (rangeOverride_.second >= rangeOverride_.first)
        return {rangeOverride_.first, rangeOverride_.second};
    return SliderGroup::getValueRange();
}

// Runs again through controllerChanged(), so the readout's floor follows a newly bound parameter.
void SimpleSliderGroup::updateMinimumReadout() { followMinusInfinityFloor(); }

void SimpleSliderGroup::resized()
{
    Slider* slider = getSlider();
    // Resizing can happen before the constructor has set the slider; there is nothing to lay out
    // until then.
    if (!slider)
        return;
    slider->setRect(0, 0, getWidth(), getHeight());
    slider->placeReadout();

    const Rect r = getRect();
    const int h = r.height();
    // Centres a text on the group's width: a group at left 10 and 41 wide puts a label of width 30
    // at 10 + 20 - 15 = 15, plus the offset.
    const auto centred
        = [&r](const Window& w, int offset) { return r.left + r.width() / 2 + offset - w.getWidth() / 2; };
    Text* label = getLabelWindow();
    Text* second = getSecondLabel();
    Text* units = getUnitsText();
    if (getOrientation() == Orientation::Vertical) {
        if (label)
            label->setRect(
                centred(*label, labelOffsetX_), r.top + labelOffsetY_, label->getWidth(), label->getHeight());
        // The second line hangs from the first label's new rectangle, so the first must be placed
        // before it. The 2 pixels pull the lines together.
        if (second && label)
            second->setRect(
                centred(*second, labelOffsetX_), label->getRect().bottom - 2, second->getWidth(), second->getHeight());
        if (units)
            units->setRect(centred(*units, unitLabelOffsetX_), r.bottom + unitLabelOffsetY_ + 1, units->getWidth(),
                units->getHeight());
    } else {
        if (label) {
            const int l = label->getHeight();
            int top = r.top + h / 2 + labelOffsetY_ - l / 2;
            // The first line moves up to make room for the second, which starts at the middle
            // line. With offset 0, a height of 21 and labels 14 high, the first starts at -2 and
            // the second at 10, overlapping by 2 pixels.
            if (second)
                top -= l / 2 - 2;
            label->setRect(r.left + labelOffsetX_, top, label->getWidth(), l);
            if (second)
                second->setRect(label->getRect().left + label->getWidth() / 2 - second->getWidth() / 2,
                    r.top + h / 2 + labelOffsetY_, second->getWidth(), second->getHeight());
        }
        if (units)
            units->setRect(r.right + unitLabelOffsetX_ + 1, r.top + h / 2 + unitLabelOffsetY_ - units->getHeight() / 2,
                units->getWidth(), units->getHeight());
    }
    // The slider has its new size by now, so its position and marker are worked out again for it.
    updateSliderPosition();
    updateSliderMarker();
}

void SimpleSliderGroup::colorChanged()
{
    const checked_value<unsigned> colour = GetValue<unsigned>(PropertyType::kColor);
    if (!colour.m_bValid)
        return;
    // The labels take the colour only when asked to, and the unit label keeps its own either way;
    // the slider always follows.
    if (labelsFollowColor_)
        for (Text* text : {getLabelWindow(), getSecondLabel()})
            if (text)
                text->SetValue<unsigned>(PropertyType::kColor, colour.m_val);
    if (Slider* slider = getSlider())
        slider->SetValue<unsigned>(PropertyType::kColor, colour.m_val);
}

void SimpleSliderGroup::reloadStyle()
{
    // Sets the fixed label colour on all texts that exist; the second label is often absent, hence
    // the null check.
    for (Text* text : {getLabelWindow(), getSecondLabel(), getUnitsText()})
        if (text)
            text->SetValue<unsigned>(PropertyType::kColor, kLabelColour);
    if (Slider* slider = getSlider())
        slider->SetValue<unsigned>(Slider::kReadoutTextColorProperty, kLabelColour);
}

} // namespace UI
