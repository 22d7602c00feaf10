/*
 * Lets the user pick an ARGB colour through gradients, sliders, text edits or a swatch list, and
 * keeps these views in agreement. The colour is held twice: channelParams_ has red, green, blue
 * and alpha from 0 to 255 and is what getColor returns, while hsv_ has hue, saturation and value
 * as fractions for the gradients. Strip and field changes go into hsv_ and, when made by the user,
 * on to the channels. Slider, edit and swatch changes go into the channels, from which hsv_ is
 * derived and the markers are placed. refreshFromHSV then brings the remaining views up to date.
 */
#include "ui/widgets/color/ColorPicker.h"

#include "controller/FloatParamMemory.h"
#include "ui/core/Canvas.h"
#include "ui/core/Color.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/ComboBoxPopup.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/SimplePushButton.h"
#include "ui/widgets/buttons/ButtonGroup.h"
#include "ui/widgets/buttons/RadioButton.h"
#include "ui/widgets/color/ColorPickerGradients.h"
#include "ui/widgets/controls/RGBASlider.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace UI {

namespace {

constexpr int kChannelCount = 4;
// Index into channelParams_; 0, 1 and 2 are red, green and blue.
constexpr unsigned kAlphaChannel = 3;
// Ten columns and ten rows of 6 pixels make 60 by 60, the size resized() gives the swatch. Change
// these together.
constexpr int kCheckerCount = 100;
constexpr int kCheckerColumns = 10;
constexpr int kCheckerSidePx = 6;
constexpr std::uint32_t kCheckerLight = 0xFF969696u;
constexpr std::uint32_t kCheckerDark = 0xFF646464u;
constexpr std::uint32_t kWarningColour = 0xFF666666u;
constexpr unsigned kWarningFont = 1;
constexpr int kHSVButtonHeight = 14;
constexpr float kChannelMax = 255.0f;
// The order is the channel numbering used for hsv_, hsvButtons_ and setHSVChannel, and the first
// letter becomes the prefix of the button's label.
const char* const kHSVNames[] = {"Hue", "Saturation", "Value"};
const char* const kDegreeSign = "\xC2\xB0";

const String kFrameName("ColorPicker Frame");
const String kPickerName("ColorPicker");
const String kHostWindowName("ColorPicker Host Window");
const String kWindowTitle("Color Picker");
const String kDialogTitle("Choose Color");
const Rect kInitialContent(100, 499, 100, 399);
constexpr int kMinimumContentSide = 300;

const String kWarningText("HSV values may be inaccurate.");
const String kWarningToolTip("Not all RGB colors are representable in HSV color space. The RGB edit and color "
                             "swatch are the only elements of this color picker that are guaranteed to be correct.");

String decimal(int value) { return String(std::to_string(value).c_str()); }

// Rounds before clamping, and clamps before narrowing: 127.5 gives 128, and 300 gives 255 instead
// of wrapping to 44.
std::uint8_t roundedByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

/// The swatch list's text: the colour's hexadecimal form without "#".
String swatchText(std::uint32_t colour) { return Color::toString(colour, false); }

} // namespace

// ---- the tool window ------------------------------------------------------------------------------------

void ColorPicker::open(
    Canvas* canvas, const std::vector<Swatch>& swatches, Native::HostWindowBase*& hostWindow, ColorPicker*& picker)
{
    // Cleared first and filled in at the very end, so a caller sees either both pointers or two
    // nulls.
    hostWindow = nullptr;
    picker = nullptr;
    auto* frame = new Frame(canvas, nullptr, nullptr, Point(), kFrameName, Rect());
    auto* made = new ColorPicker(frame, nullptr, kPickerName, swatches);
    frame->setRootWindow(made);
    frame->setPaintEnabled(true);
    frame->setRuntimeDesignDisabled(true);

    Native::HostWindow* window = Native::getPlatformSupport().createHostWindow(
        canvas, kHostWindowName, frame, canvas ? canvas->configFile.get() : nullptr);
    auto* host = dynamic_cast<Native::HostWindowBase*>(window);
    // Covers both a null window and one of another type, since the cast yields null for either and
    // deleting null does nothing. The window goes before the frame it was given.
    if (host == nullptr) {
        delete window;
        delete frame;
        return;
    }
    // Accept and Cancel merely hide the window here. The caller learns which one it was by
    // connecting to the picker's own signals.
    made->acceptedSignal().connect(host, [host] { host->hide(); });
    made->rejectedSignal().connect(host, [host] { host->hide(); });

    Native::HostWindowStyle style;
    style.borderless = false;
    style.panel = true;
    style.resizable = true;
    style.minimizable = false;
    style.zoomable = false;
    style.closable = true;
    // kInitialContent describes the inside of the window, so the outer rectangle is derived from
    // it for this style before opening.
    const Rect outer = Native::frameRectForContentRect(kInitialContent, false, style, kWindowTitle);
    host->open(nullptr, nullptr, kWindowTitle, outer, false, false, style, false, true);
    // The close button hides the window; the caller decides when the picker goes.
    host->closeRequested.connect(host, [host] { host->closeVetoed = true; });
    host->closeRequested.connect(host, [host] { host->hide(); });
    host->setTitle(kDialogTitle, false);
    host->setMinimumContentSize(kMinimumContentSide, kMinimumContentSide);

    hostWindow = host;
    picker = made;
}

// ---- construction ---------------------------------------------------------------------------------------

ColorPicker::ColorPicker(Frame* frame, Window* parent, String name, const std::vector<Swatch>& swatches)
    : Window(frame, parent, std::move(name))
{
    strip_ = new ColorPickerGradient1D(frame, this, String("ColorPicker Gradient 1D"));
    field_ = new ColorPickerGradient2D(frame, this, String("ColorPicker Gradient 2D"));

    for (int i = 0; i < kChannelCount; ++i) {
        // The starting colour is opaque black: alpha begins at 255 and the others at 0. The slider
        // group gets a bare pointer, and channelParams_ keeps the parameter alive for it.
        auto param = std::make_shared<Controller::FloatParamMemory>(
            String(), i == static_cast<int>(kAlphaChannel) ? kChannelMax : 0.0f, value_range<float>{0.0f, kChannelMax});
        param->ValueChangedSignal().connect(this, [this](float) { onChannelChanged(); });
        channelParams_.push_back(param);
        sliderGroups_.push_back(new RGBASliderGroup(
            frame, this, String("RGBASliderGroup ") + decimal(i), static_cast<unsigned>(i), param.get()));
    }

    for (int k = 0; k < kCheckerCount; ++k) {
        auto* checker = new Box(frame, this, String("Checker ") + decimal(k), false, DynamicLayout::Internal);
        // Row plus column decides the shade: k = 0 is dark, 1 is light, 10 (row 1, column 0) is
        // light and 11 is dark again.
        const bool odd = ((k / kCheckerColumns) + (k % kCheckerColumns)) % 2 == 1;
        checker->SetValue<unsigned>(PropertyType::kColor, odd ? kCheckerLight : kCheckerDark);
        checkers_.push_back(checker);
    }
    swatch_ = new Box(frame, this, String("ColorPicker Box"), false, DynamicLayout::Internal);

    colorEdit_ = new Edit(frame, this, String("Color Edit"), String(), false);
    // Both edits commit through one handler because the colour text and the alpha text are
    // combined into a single colour.
    colorEdit_->textEnteredSignal().connect(this, [this] { onEditCommitted(); });
    alphaEdit_ = new Edit(frame, this, String("Alpha Edit"), String(), false);
    alphaEdit_->textEnteredSignal().connect(this, [this] { onEditCommitted(); });
    alphaLabel_
        = new Text(frame, this, String("Alpha Label"), String("Alpha:"), {}, DynamicLayout::Internal, {}, {}, {}, true);

    acceptButton_ = new SimplePushButton(frame, this, String("Accept Button"), String("Accept"));
    // The size given here lasts, as resized() just moves this button and copies its size to
    // Cancel. The position is replaced by the layout.
    acceptButton_->setRect(325, 250, 70, 20);
    acceptButton_->clickedSignal().connect(this, [this] { accepted_.emit(); });
    cancelButton_ = new SimplePushButton(frame, this, String("Reject Button"), String("Cancel"));
    cancelButton_->setRect(325, 275, 70, 20);
    cancelButton_->clickedSignal().connect(this, [this] { rejected_.emit(); });

    hsvGroup_ = new ButtonGroup(frame, this, String("HSV ButtonGroup"), true);
    for (const char* hsvName : kHSVNames) {
        // Made without a caption, since refreshFromHSV writes the label with the current value.
        auto* button = new RadioButton(frame, this, String(hsvName) + String(" Button"), String());
        button->setHeight(kHSVButtonHeight);
        hsvGroup_->addButton(button);
        hsvButtons_.push_back(button);
    }
    // Selected before the signal is connected, so the initial choice does not run setHSVChannel.
    hsvGroup_->selectID(channel_);
    hsvGroup_->selectedSignal().connect(this, [this](unsigned id) { setHSVChannel(id); });

    hsvWarning_ = new MultiText(frame, this, String("Inaccurate HSV Text"), kWarningText,
        checked_value<unsigned>(kWarningFont), false, Justification::Left, DynamicLayout::Internal, {}, false);
    hsvWarning_->setToolTip(kWarningToolTip);
    hsvWarning_->SetValue<unsigned>(PropertyType::kColor, kWarningColour);
    hsvWarning_->setRect(325, 150, 70, 40);

    swatchList_ = new ComboBox(
        frame, this, String("Swatches ComboBox"), String("Swatches"), nullptr, {}, ComboBox::PopupCreation::Caller);
    std::vector<String> texts;
    for (const Swatch& entry : swatches) {
        // swatches_ and the list's items are filled in the same order, so a selected index can be
        // used directly in swatches_.
        swatches_.push_back(entry.color);
        texts.push_back(swatchText(entry.color));
    }
    swatchList_->setItems(texts);
    swatchList_->setItemColors(swatches_);
    if (swatchList_->getPopupHostWindow())
        swatchList_->setPopup(new ComboBoxPopup(swatchList_->getPopupHostWindow(), swatchList_));
    swatchList_->labelOffsetX = 60;
    swatchList_->labelOffsetY = -20;
    swatchList_->userSelectionStartedSignal().connect(this, [this] { onSwatchSelected(); });

    controlMode_ = new ComboBox(
        frame, this, String("Control Mode ComboBox"), String(), nullptr, {}, ComboBox::PopupCreation::Caller);
    // The order must match the control mode values, because the selected index is compared with
    // Gradient.
    controlMode_->setItems({String("Gradient"), String("Sliders")});
    controlMode_->setSelectedIndex(checked_value<unsigned>(Gradient));
    if (controlMode_->getPopupHostWindow())
        controlMode_->setPopup(new ComboBoxPopup(controlMode_->getPopupHostWindow(), controlMode_));
    controlMode_->userSelectionStartedSignal().connect(this, [this] { onControlModeChanged(); });

    // The field follows the strip's value and the strip the field's two channels before the picker
    // hears of either, so each is drawn for the new colour when the picker refreshes.
    strip_->valueChangedSignal().connect(this, [this](double value, bool user) { field_->setFixedValue(value, user); });
    field_->positionChangedSignal().connect(
        this, [this](double x, double y, bool user) { strip_->setOtherValues(x, y, user); });
    strip_->valueChangedSignal().connect(this, [this](double value, bool user) { onStripChanged(value, user); });
    field_->positionChangedSignal().connect(
        this, [this](double x, double y, bool user) { onFieldChanged(x, y, user); });

    // Applies the initial mode. It touches the field, the slider groups and the mode list, so it
    // must come after they are created.
    onControlModeChanged();
}

// Members are destroyed before the Window base, so children left for the base to delete would
// outlive channelParams_.
ColorPicker::~ColorPicker()
{
    // The groups are bound to the channel parameters, which go with this object: delete them first.
    for (RGBASliderGroup* group : sliderGroups_)
        delete group;
    sliderGroups_.clear();
}

// ---- colour -------------------------------------------------------------------------------------------

unsigned ColorPicker::getColor()
{
    // Returns unsigned rather than a byte, because a byte would be promoted to int and an alpha of
    // 255 shifted by 24 does not fit there. Red 255, green 128, blue 0 and alpha 255 give
    // 0xFFFF8000.
    const auto byte = [this](unsigned channel) -> unsigned { return roundedByte(channelParams_[channel]->Get()); };
    return byte(kAlphaChannel) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
}

// The field shows the two channels the strip does not, lower index across and higher index down.
// Strip on hue gives x = 1 and y = 2, on saturation 0 and 2, on value 0 and 1.
unsigned ColorPicker::fieldXChannel() const { return channel_ == 0 ? 1u : 0u; }

unsigned ColorPicker::fieldYChannel() const { return channel_ == 2 ? 1u : 2u; }

void ColorPicker::emitColour(bool user)
{
    // colorUpdated_ reports any change, colorChanged_ just those flagged as the user's, and always
    // after the former.
    colorUpdated_.emit(getColor());
    if (user)
        colorChanged_.emit(getColor());
}

void ColorPicker::placeMarkers()
{
    // Fractions are scaled to the last pixel, not to the size, so 1.0 stays inside. The strip
    // truncates and the field rounds: at a size of 100, 0.5 becomes 49 on the strip and 50 in the
    // field.
    strip_->setMarkerPosition(static_cast<int>((strip_->getHeight() - 1) * hsv_[channel_]), false);
    strip_->invalidate();
    field_->setMarkerPosition(Point(static_cast<int>(std::lround((field_->getWidth() - 1) * hsv_[fieldXChannel()])),
                                  static_cast<int>(std::lround((field_->getHeight() - 1) * hsv_[fieldYChannel()]))),
        false);
    field_->invalidate();
}

void ColorPicker::applyColor(unsigned argb, bool user)
{
    // Setting the present colour again is silent: no channel is written and no signal goes out.
    if (argb == getColor())
        return;
    hsv_ = ColorPickerHSV::fromRGB(
        static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
    // Listed in channel order, red, green, blue, alpha. For 0x80FF4000 the channels receive 255,
    // 64, 0 and 128.
    const unsigned shifts[] = {16, 8, 0, 24};
    // Between the channel writes the colour is half old, half new; it must not clear a swatch choice
    // that the finished colour matches. The markers below refresh the views with the whole colour.
    writingChannels_ = true;
    for (int i = 0; i < kChannelCount; ++i)
        Controller::SetWithGesture<float>(*channelParams_[i], static_cast<float>((argb >> shifts[i]) & 0xFFu));
    writingChannels_ = false;
    placeMarkers();
    // Comes last, when the channels and hsv_ describe the same finished colour.
    emitColour(user);
}

void ColorPicker::refreshEdits(unsigned colour)
{
    // The alpha is forced to opaque for this text because the alpha edit shows it separately.
    colorEdit_->setText(Color::toString(colour | 0xFF000000u, false));
    // Two hex digits and the terminator. The shift leaves at most 0xFF, so the text cannot be cut
    // short; 0x80FF0000 shows "80".
    char alpha[3];
    std::snprintf(alpha, sizeof alpha, "%02X", colour >> 24);
    alphaEdit_->setText(String(alpha));
}

// The flag is false when the channels already hold the wanted colour. Writing them back from hsv_
// could then alter it through rounding, so just the views are refreshed.
void ColorPicker::refreshFromHSV(bool applyToChannels)
{
    if (applyToChannels) {
        // Converted in full before the first write, because a channel write can run
        // onChannelChanged, which replaces hsv_.
        const std::array<double, 3> rgb = ColorPickerHSV::toRGB(hsv_[0], hsv_[1], hsv_[2]);
        for (int i = 0; i < 3; ++i)
            Controller::SetWithGesture<float>(*channelParams_[i], static_cast<float>(rgb[i]));
    }
    const unsigned colour = getColor();
    for (RGBASliderGroup* group : sliderGroups_) {
        group->getRGBASlider()->baseColor = colour;
        group->getRGBASlider()->invalidate();
    }
    swatch_->SetValue<unsigned>(PropertyType::kColor, colour);
    // The swatch takes on the colour's alpha, so that a translucent colour lets the checkers show
    // through.
    swatch_->setLocalAlpha(static_cast<std::uint8_t>(colour >> 24));
    refreshEdits(colour);

    for (unsigned k = 0; k < 3; ++k) {
        // Hue is shown in degrees and the other two in percent: a hue of 0.5 reads "H: 180" with
        // the degree sign, a saturation of 0.25 reads "S: 25%".
        const double shown = hsv_[k] * (k == 0 ? 360.0 : 100.0);
        char text[48];
        std::snprintf(text, sizeof text, "%c: %.0f%s", kHSVNames[k][0], shown, k == 0 ? kDegreeSign : "%");
        hsvButtons_[k]->setLabelText(String(text));
    }

    // Drops the list's selection once the colour no longer equals the chosen swatch, alpha
    // included. The index is checked first, so one past the end is cleared without being looked
    // up.
    const checked_value<unsigned> selected = swatchList_->getSelectedIndex();
    if (!writingChannels_ && selected.m_bValid
        && (selected.m_val >= swatches_.size() || colour != swatches_[selected.m_val]))
        swatchList_->setSelectedIndex({});
}

// ---- handlers -----------------------------------------------------------------------------------------

void ColorPicker::onChannelChanged()
{
    // Runs for a change of any channel, alpha too. HSV is taken from the rounded bytes, the same
    // values getColor packs, so the views match the reported colour even when a slider holds a
    // fraction.
    hsv_ = ColorPickerHSV::fromRGB(roundedByte(channelParams_[0]->Get()), roundedByte(channelParams_[1]->Get()),
        roundedByte(channelParams_[2]->Get()));
    placeMarkers();
    colorUpdated_.emit(getColor());
    colorChanged_.emit(getColor());
}

void ColorPicker::onStripChanged(double value, bool user)
{
    // The field has already been given this value by the connection made earlier in the
    // constructor.
    hsv_[channel_] = value;
    refreshFromHSV(user);
    emitColour(user);
}

void ColorPicker::onFieldChanged(double x, double y, bool user)
{
    // An exact comparison is intended to catch a position that brings nothing new, which then
    // causes neither a refresh nor a signal.
    if (x == hsv_[fieldXChannel()] && y == hsv_[fieldYChannel()])
        return;
    hsv_[fieldXChannel()] = x;
    hsv_[fieldYChannel()] = y;
    refreshFromHSV(user);
    emitColour(user);
}

void ColorPicker::setHSVChannel(unsigned channel)
{
    // hsv_ has three entries, so a larger id is refused before it can be used as an index.
    if (channel == channel_ || channel > 2)
        return;
    // Set before the views are touched, because fieldXChannel, fieldYChannel and onStripChanged
    // all depend on it. The colour itself stays the same, so no colour signal is sent from here.
    channel_ = channel;
    strip_->setChannel(channel);
    strip_->invalidate();
    strip_->setMarkerPosition(static_cast<int>((strip_->getHeight() - 1) * hsv_[channel]), false);
    strip_->invalidate();
    field_->setChannel(channel);
    // The field needs the strip's value for the new channel as well as the channel, since it draws
    // the other two at that fixed value.
    field_->setFixedValue(hsv_[channel], false);
    field_->invalidate();
    field_->setMarkerPosition(Point(static_cast<int>(std::lround((field_->getWidth() - 1) * hsv_[fieldXChannel()])),
                                  static_cast<int>(std::lround((field_->getHeight() - 1) * hsv_[fieldYChannel()]))),
        false);
    field_->invalidate();
}

void ColorPicker::onEditCommitted()
{
    const String text = colorEdit_->getText();
    checked_value<unsigned> parsed = Color::fromString(text);
    if (!parsed.m_bValid) {
        // Only the edits go back to the colour: rewriting the channels from the pixel-grid HSV would
        // change a colour the user never touched.
        refreshEdits(getColor());
        return;
    }
    unsigned colour = parsed.m_val;
    // A text of nine characters, such as "#" with eight hex digits, brings its own alpha. For
    // other lengths the alpha edit supplies it.
    if (text.ToStdString().size() != 9) {
        const std::string alphaText = alphaEdit_->getText().ToStdString();
        char* end = nullptr;
        const unsigned long alpha = std::strtoul(alphaText.c_str(), &end, 16);
        // The alpha counts only if the entire text is hexadecimal: "80" is taken, while "8G" or an
        // empty text leaves the parsed alpha. A longer number keeps its low byte, so "1FF" becomes
        // FF.
        if (!alphaText.empty() && end != alphaText.c_str() && *end == '\0')
            colour = (colour & 0x00FFFFFFu) | (static_cast<unsigned>(alpha & 0xFFu) << 24);
    }
    applyColor(colour, true);
}

void ColorPicker::onSwatchSelected()
{
    const checked_value<unsigned> selected = swatchList_->getSelectedIndex();
    // The chosen entry stays selected, because the finished colour equals the swatch when
    // refreshFromHSV compares them.
    if (selected.m_bValid && selected.m_val < swatches_.size())
        applyColor(swatches_[selected.m_val], true);
}

void ColorPicker::onControlModeChanged()
{
    const checked_value<unsigned> selected = controlMode_->getSelectedIndex();
    // No selection is treated as gradient mode. The field and the sliders share the same area, so
    // one is hidden whenever the other is shown.
    const bool sliders = selected.m_bValid && selected.m_val != Gradient;
    if (sliders)
        field_->hide();
    else
        field_->show();
    for (RGBASliderGroup* group : sliderGroups_) {
        group->setReadoutVisible(sliders);
        if (sliders)
            group->show();
        else
            group->hide();
    }
}

// ---- layout -------------------------------------------------------------------------------------------

void ColorPicker::resized()
{
    // Positions are chained: an element is placed from the rectangle of the one before it, so the
    // order of the statements matters.
    const int w = getWidth();
    const int h = getHeight();
    // The 110 pixels left free at the right hold the strip and the column of controls. A width of
    // 400 gives a field 290 wide.
    field_->setRect(5, 5, w - 110, h - 10);
    strip_->setRect(field_->getRect().right + 5, 5, 15, field_->getHeight());

    int top = 72;
    for (RGBASliderGroup* group : sliderGroups_) {
        group->setRect(30, top, w - 180, 25);
        top = group->getRect().bottom + 16;
    }

    swatch_->setRect(strip_->getRect().right + 5, 5, 60, 60);
    const Rect s = swatch_->getRect();
    for (int k = 0; k < kCheckerCount; ++k)
        checkers_[k]->setRect(s.left + kCheckerSidePx * (k % kCheckerColumns),
            s.top + kCheckerSidePx * (k / kCheckerColumns), kCheckerSidePx, kCheckerSidePx);

    colorEdit_->setRect(s.left + 5, s.bottom + 11, 60, 18);
    const Rect c = colorEdit_->getRect();
    alphaEdit_->setRect(c.right - 20, c.bottom + 2, 20, 18);
    alphaLabel_->moveTo(c.left + 2, alphaEdit_->getRect().top + 2);

    int buttonTop = alphaEdit_->getRect().bottom + 6;
    for (RadioButton* button : hsvButtons_) {
        button->moveTo(c.left, buttonTop);
        // Uses the button's real height, because setting its label text may have resized it since
        // construction.
        buttonTop = button->getRect().top + button->getHeight() + 2;
    }
    const Rect last = hsvButtons_.back()->getRect();
    hsvWarning_->moveTo(c.left, last.bottom + 5);
    // Must be settled before the lists are placed, as the next step asks whether the warning is
    // visible and moves them up when it is not.
    if (h >= kWarningMinHeight)
        hsvWarning_->show();
    else
        hsvWarning_->hide();

    const int below = hsvWarning_->isVisible() ? hsvWarning_->getRect().bottom : last.bottom;
    // The gap of 25 leaves room for the list's own label, which is offset 20 pixels upwards.
    swatchList_->setRect(c.left, below + 25, 68, 20);
    controlMode_->setRect(c.left, swatchList_->getRect().bottom + 6, 68, 20);

    // Measured from the bottom edge, unlike the controls above: a height of 300 puts Accept at
    // 250, with Cancel just below it.
    acceptButton_->moveTo(c.left, h - 50);
    cancelButton_->setRect(acceptButton_->getRect().left, acceptButton_->getRect().bottom + 3,
        acceptButton_->getWidth(), acceptButton_->getHeight());
}

} // namespace UI
