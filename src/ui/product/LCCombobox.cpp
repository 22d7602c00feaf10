/*
 * Draws and runs the product's drop-down selector and the list it opens. Handlers connected in
 * init() carry each style change into a member of the box or a field of the popup, where the next
 * draw reads it. While drawing, the popup asks its owner for the items, swatch colours, row
 * height, enabled flags and separators. Those flags sit in two vectors that run parallel to the
 * item list and are rebuilt when the controller changes. A press takes the mouse capture, and the
 * release is acted on only while the box still holds it.
 */
#include "ui/product/LCCombobox.h"

#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/Image.h"
#include "ui/native/HostWindowBase.h"
#include "ui/product/EnabledController.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>

namespace UI {

namespace {

const String kArrowImageProperty("Arrow Image");
const String kPopupFillProperty("Popup Fill Color");
const String kPopupTextProperty("Popup Text Color");
const String kPopupTextCenterProperty("Popup Text Center");
const String kCaptionTextCenterProperty("Caption Text Center");
const String kPopupDisabledTextProperty("Popup Text Disabled Color");
const String kPopupHighlightProperty("Popup Highlight Color");
const String kRightMarginProperty("Right Margin");
const String kLabelTextProperty("Label Text");
const String kDefaultArrow("UI/png/ComboBox/ICO DropDown.png");
constexpr int kCaptionTextOffsetY = 2;
constexpr int kLabelOffsetX = -41;
// The highlight stands out a little more than the window's own alpha.
constexpr int kHighlightAlphaBoost = 100;
constexpr int kSeparatorRise = 3;
constexpr std::uint32_t kSwatchOutline = 0xFF000000u;

// The colour handlers pass 0 as the fallback, so a colour that cannot be read becomes 0 and not
// the product default.
unsigned valueOr(const checked_value<unsigned>& value, unsigned fallback)
{
    return value.m_bValid ? value.m_val : fallback;
}

} // namespace

// The owner must outlive the popup, as draw() follows this raw pointer without a check.
LCComboboxPopup::LCComboboxPopup(Native::HostWindow* hostWindow, LCCombobox* owner)
    : ComboBoxPopup(hostWindow, owner)
    , owner_(owner)
{
}

LCComboboxPopup::~LCComboboxPopup() = default;

// Row i starts at i times the owner's height. The highlight is painted before the rows, so it
// stays under their text.
void LCComboboxPopup::draw(DrawContext& context)
{
    const int width = getWidth();
    const int height = getHeight();
    const std::uint8_t alpha = getDrawAlpha();
    const int rowHeight = owner_->getHeight();
    const checked_value<int> bar = owner_->getPopupScrollBarWidth();
    const int barWidth = bar.m_bValid ? bar.m_val : 0;
    context.drawRect(Rect(0, width - 1, 0, height - 1), 1, fillColor, alpha);
    const checked_value<unsigned> hover = getHoverIndex();
    if (hover.m_bValid) {
        const int top = static_cast<int>(hover.m_val) * rowHeight;
        // The sum is capped before the cast to eight bits: an alpha of 90 gives 190, while 200
        // gives 255, where the bare sum of 300 would wrap to 44.
        context.drawRect(Rect(highlightInsetX, width - 1 - barWidth - highlightInsetX, top + highlightInsetY,
                             top + rowHeight - 1 - highlightInsetY),
            1, highlightColor, static_cast<std::uint8_t>(std::min(255, alpha + kHighlightAlphaBoost)));
    }
    const std::vector<String>& items = owner_->getItems();
    Canvas* canvas = getCanvas();
    Font* font
        = canvas ? canvas->getFont(checked_value<unsigned>(static_cast<unsigned>(DefaultFont::Normal))) : nullptr;
    if (items.empty() || font == nullptr)
        return;
    const std::vector<unsigned>& swatches = owner_->getItemColors();
    // Swatches are all or nothing: 4 colours for 5 items draw none, which also keeps swatches[i]
    // in range.
    const bool withSwatches = swatches.size() == items.size();
    for (unsigned i = 0; i < items.size(); ++i) {
        const int top = static_cast<int>(i) * rowHeight;
        // Centring leaves out the scroll bar: a width of 120, a bar of 10 and a text 30 wide give
        // 55 - 15 = 40.
        int x = centreText ? static_cast<int>(static_cast<unsigned>(width - barWidth) / 2u)
                - font->getTextWidth(items[i], context.getScale()) / 2
                           : owner_->textInset;
        const int textTop = top + (rowHeight - font->getHeight()) / 2;
        if (withSwatches) {
            // The swatch takes a square of one row height, so centred text moves right as well. In
            // a row 20 high the fill spans 3 to 16 and the outline 2 to 17.
            x += rowHeight;
            context.drawRect(Rect(3, rowHeight - 4, top + 3, top + rowHeight - 4), 1, swatches[i], alpha);
            context.drawRect(Rect(2, rowHeight - 3, top + 2, top + rowHeight - 3), 0, kSwatchOutline, alpha);
        }
        const std::uint32_t colour = owner_->isItemEnabled(i) ? textColor : disabledTextColor;
        context.drawText(*font, Point(x, textTop), items[i], colour, alpha);
        if (owner_->hasSeparatorAfter(i))
            context.drawLine(Point(0, textTop + rowHeight - kSeparatorRise),
                Point(width, textTop + rowHeight - kSeparatorRise), LCCombobox::kSeparatorColour, false, 255);
    }
}

LCCombobox::LCCombobox(Frame* frame, Window* parent, String name, String label, Controller::EnumParam* param)
    : ComboBox(frame, parent, std::move(name), std::move(label), param, {}, PopupCreation::Caller)
{
    init();
}

// The controller listens on the box's behalf, so it goes while the box is whole.
LCCombobox::~LCCombobox() { enabledController_.reset(); }

// Runs once, from the constructor. The handlers test productPopup_ because it is null until the
// end of the property setup, and stays null when there is no popup host window with a frame.
void LCCombobox::init()
{
    abbreviateLowercase_ = false;
    textOffsetY = kCaptionTextOffsetY;
    enabledController_ = std::make_unique<EnabledController>(this);

    AddStyledProperty<String>(kArrowImageProperty, PropertyType::kImage, kDefaultArrow);
    ObtainSignal(GetPropertySignal(kArrowImageProperty)).connect(this, [this] {
        const checked_value<String> name = GetValue<String>(kArrowImageProperty);
        // An invalid value keeps the present arrow, while a valid but empty name removes it.
        if (!name.m_bValid)
            return;
        arrowImage_ = name.m_val.IsEmpty() ? nullptr : Image::create(name.m_val);
        invalidate();
    });
    AddStyledProperty<unsigned>(kPopupFillProperty, PropertyType::kColor, kPopupFill);
    ObtainSignal(GetPropertySignal(kPopupFillProperty)).connect(this, [this] {
        if (productPopup_)
            productPopup_->fillColor = valueOr(GetValue<unsigned>(kPopupFillProperty), 0);
    });
    AddStyledProperty<unsigned>(kPopupTextProperty, PropertyType::kColor, kPopupText);
    ObtainSignal(GetPropertySignal(kPopupTextProperty)).connect(this, [this] {
        if (productPopup_)
            productPopup_->textColor = valueOr(GetValue<unsigned>(kPopupTextProperty), 0);
    });
    AddStyledProperty<bool>(kPopupTextCenterProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kPopupTextCenterProperty)).connect(this, [this] {
        const checked_value<bool> on = GetValue<bool>(kPopupTextCenterProperty);
        if (productPopup_)
            productPopup_->centreText = on.m_bValid && on.m_val;
    });
    AddStyledProperty<bool>(kCaptionTextCenterProperty, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kCaptionTextCenterProperty)).connect(this, [this] {
        const checked_value<bool> on = GetValue<bool>(kCaptionTextCenterProperty);
        centreText = on.m_bValid && on.m_val;
        invalidate();
    });
    AddStyledProperty<unsigned>(kPopupDisabledTextProperty, PropertyType::kColor, kPopupDisabledText);
    ObtainSignal(GetPropertySignal(kPopupDisabledTextProperty)).connect(this, [this] {
        if (productPopup_)
            productPopup_->disabledTextColor = valueOr(GetValue<unsigned>(kPopupDisabledTextProperty), 0);
    });
    AddStyledProperty<unsigned>(kPopupHighlightProperty, PropertyType::kColor, kPopupHighlight);
    ObtainSignal(GetPropertySignal(kPopupHighlightProperty)).connect(this, [this] {
        if (productPopup_)
            productPopup_->highlightColor = valueOr(GetValue<unsigned>(kPopupHighlightProperty), 0);
    });
    AddStyledProperty<int>(kRightMarginProperty, PropertyType::kInt, kDefaultRightMargin);
    ObtainSignal(GetPropertySignal(kRightMarginProperty)).connect(this, [this] {
        const checked_value<int> margin = GetValue<int>(kRightMarginProperty);
        rightMargin_ = margin.m_bValid ? margin.m_val : 0;
        invalidate();
    });

    arrowImage_ = Image::create(kDefaultArrow);
    if (Native::HostWindowBase* host = getPopupHostWindow(); host && host->getFrame()) {
        productPopup_ = new LCComboboxPopup(host, this);
        setPopup(productPopup_);
        // The two text colours are not set here, because their member defaults in LCComboboxPopup
        // repeat kPopupText and kPopupDisabledText. Change them together.
        productPopup_->fillColor = kPopupFill;
        productPopup_->highlightColor = kPopupHighlight;
    }
    ObtainSignal(GetPropertySignal(kLabelTextProperty)).connect(this, [this] {
        if (Text* label = getLabel())
            label->SetValue<unsigned>(String("Color"), kLabelColour);
    });
    separatorAfter_.assign(getItems().size(), false);
    labelOffsetX = kLabelOffsetX;
    labelOffsetY = 0;
}

// Flags already set survive: going from 3 items to 5 adds two enabled ones, and a shorter list
// drops those past its end.
void LCCombobox::fitItemFlags()
{
    const std::size_t count = getItems().size();
    itemEnabled_.resize(count, true);
    separatorAfter_.resize(count, false);
}

void LCCombobox::setItemEnabled(unsigned index, bool on)
{
    if (index >= getItems().size())
        return;
    // The vectors can be shorter than the item list, so they are fitted before the write; the
    // index test above covers only the items.
    fitItemFlags();
    itemEnabled_[index] = on;
    invalidate();
    if (productPopup_)
        productPopup_->invalidate();
}

// Without a flag of its own an item counts as enabled, so a list filled before any binding reads well.
bool LCCombobox::isItemEnabled(unsigned index) const { return index >= itemEnabled_.size() || itemEnabled_[index]; }

void LCCombobox::setSeparatorAfter(unsigned index, bool on)
{
    if (index >= getItems().size())
        return;
    fitItemFlags();
    separatorAfter_[index] = on;
}

bool LCCombobox::hasSeparatorAfter(unsigned index) const
{
    return index < separatorAfter_.size() && separatorAfter_[index];
}

void LCCombobox::setAbbreviateLowercase(bool on)
{
    abbreviateLowercase_ = on;
    if (on)
        centreText = true;
    invalidate();
}

// Forgets every flag set so far. A box without a bound parameter is sized by its items, a bound
// one by the parameter's range.
void LCCombobox::resetItemFlags()
{
    itemEnabled_.clear();
    separatorAfter_.clear();
    const Controller::EnumParam* param = ownsDefaultController() ? nullptr : getController();
    if (param == nullptr) {
        itemEnabled_.assign(getItems().size(), true);
        separatorAfter_.assign(getItems().size(), false);
        return;
    }
    const value_range<unsigned> range = param->GetRange();
    // The range is inclusive, so 0 to 4 gives 5 flags. An inverted range would wrap the unsigned
    // subtraction; it leaves both vectors empty instead, which reads as enabled and without
    // separators.
    if (range.min <= range.max) {
        itemEnabled_.assign(range.max - range.min + 1, true);
        separatorAfter_.assign(range.max - range.min + 1, false);
    }
}

void LCCombobox::setSelectedIndex(checked_value<unsigned> index)
{
    // A different count means the flags no longer match the items, so they are rebuilt and earlier
    // settings are lost. An invalid index, or one past the items, does not reach the base.
    if (getItems().size() != itemEnabled_.size())
        resetItemFlags();
    if (index.m_bValid && index.m_val < getItems().size())
        ComboBox::setSelectedIndex(index);
}

void LCCombobox::setController(Controller::EnumParam* param)
{
    // Sized before the base takes the parameter, so no enabled flag of the previous one is left
    // while it binds.
    itemEnabled_.clear();
    if (param != nullptr) {
        const value_range<unsigned> range = param->GetRange();
        if (range.min <= range.max)
            itemEnabled_.assign(range.max - range.min + 1, true);
    }
    ComboBox::setController(param);
}

// Binding through a key path arrives here without passing `setController`, so the flags are renewed here too.
void LCCombobox::controllerChanged()
{
    // The base goes first, since resetItemFlags() asks for the controller and must see the new
    // binding.
    ComboBox::controllerChanged();
    resetItemFlags();
}

void LCCombobox::draw(DrawContext& context)
{
    const int width = getWidth();
    const int height = getHeight();
    int arrowWidth = 0;
    if (arrowImage_ && arrowImage_->getWidth() > 0) {
        arrowWidth = arrowImage_->getWidth();
        context.drawImagePart(arrowImage_, arrowImage_->getBounds(),
            Point(width - 1 - arrowWidth, height / 2 - arrowImage_->getHeight() / 2 + 1), getDrawAlpha());
    }
    const checked_value<unsigned> selected = getSelectedIndex();
    String text;
    if (selected.m_bValid) {
        if (selected.m_val >= getItems().size())
            return;
        text = getItems()[selected.m_val];
        const char* bytes = text.c_str();
        // Only an ASCII lower-case first byte counts: "sine" is shown as "sin", while "Saw" stays
        // whole.
        if (abbreviateLowercase_ && bytes != nullptr && bytes[0] >= 'a' && bytes[0] <= 'z')
            text = text.Left(3);
    } else {
        text = getSelectedText();
    }
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont(checked_value<unsigned>(static_cast<unsigned>(DefaultFont::Large))) : nullptr;
    if (font != nullptr && !text.IsEmpty()) {
        // Centred in the room left of the arrow: (100 - 10) / 2 = 45, less half of a 30 pixel
        // text, gives 30.
        const int x = centreText ? static_cast<int>(static_cast<unsigned>(width - arrowWidth) / 2u)
                - font->getTextWidth(text, context.getScale()) / 2
                                 : textInset;
        const int y = (height - font->getHeight()) / 2 + textOffsetY;
        const Rect saved = context.getClip();
        const Point origin = context.getOrigin();
        Rect clip = saved;
        // The clip does not move with the origin, hence origin.x: an origin of 200, a width of 100
        // and a margin of 15 put the right edge at 284. A tighter clip already in force wins, and
        // the old one is restored before Window::draw() runs.
        clip.right = std::min(saved.right, origin.x + width - 1 - rightMargin_);
        context.setClip(clip);
        context.drawText(*font, Point(x, y), text, getColorProperty(), getDrawAlpha());
        context.setClip(saved);
    }
    Window::draw(context);
}

void LCCombobox::resized()
{
    Text* label = getLabel();
    if (label == nullptr)
        return;
    const Rect& box = getRect();
    // The label is placed from the box's own rectangle, so it lies beside the box and not inside
    // it. The added 1 rounds an odd gap up: a box height of 20 and a label of 9 give 6.
    label->setRect(box.left + labelOffsetX, box.top + (box.height() - label->getHeight() + 1) / 2 + labelOffsetY,
        label->getWidth(), label->getHeight());
}

void LCCombobox::enabledChanged(bool enabled) { setAlpha(enabled ? 255 : kDisabledAlpha); }

bool LCCombobox::mouseDown(Point position, std::uint32_t flags)
{
    // Taken before the base sees the press, as mouseUp() turns down a release without the capture.
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    return ComboBox::mouseDown(position, flags);
}

// The base ends the press itself and needs the capture to do so; it is cleared afterwards only if the
// base left it, and without the release notice a capture change would send.
bool LCCombobox::mouseUp(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    // The base may run handlers that destroy the box. The expired token then ends the test below
    // before the frame is touched, and only locals are used after that.
    const std::weak_ptr<void> alive = TrackingToken();
    const bool handled = ComboBox::mouseUp(position, flags);
    if (!alive.expired() && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    return handled;
}

} // namespace UI
