/*
 * Draws and steers a slider whose track and handle are images named by styled properties, and
 * keeps a text readout beside or under it. The constructor registers the properties and links
 * their signals to the fields that drawing and geometry read. updateRange turns the track size
 * into a number of pixel positions, positionFromPoint turns a pointer position into one of them,
 * and draw turns the current one back into a handle corner, so the three must agree on handle size
 * and direction. Presses on the readout are converted to slider coordinates and handed to the base
 * class. Rectangles here include their right and bottom edges.
 */
#include "ui/product/LCSlider.h"

#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {
const String kLCSliderStyleClass("LCSlider");
constexpr unsigned kLargeFont = 4;
constexpr unsigned kDefaultReadoutHeight = 18;
constexpr unsigned kDefaultReadoutWidth = 10;
// The geometry assumes a handle this wide (horizontal) or high (vertical).
constexpr int kHorizontalHandleSpanPx = 41;
constexpr int kVerticalHandleSpanPx = 31;
// Distance from the handle's edge to the pointer when it holds the middle: 41 / 2 = 20 across, and
// 31 / 2 = 15 for the vertical case below.
constexpr int kHorizontalGrabPx = 20;
constexpr int kVerticalGrabPx = 15;
// A slider thinner than this across its track keeps the position range it had.
constexpr int kMinimumCrossPx = 3;
constexpr unsigned kVerticalReadoutWidth = 25;

// An invalid or empty name gives null, so clearing an image property also clears the field that
// held the image.
std::shared_ptr<Image> imageNamed(const checked_value<String>& name)
{
    return name.m_bValid && !name.m_val.IsEmpty() ? Image::create(name.m_val) : nullptr;
}
} // namespace

LCSlider::LCSlider(Frame* frame, Window* parent, String name, Orientation orientation)
    : Slider(frame, parent, std::move(name), orientation)
{
    AddStyleClass(kLCSliderStyleClass);
    // A Shift-press belongs to the group, which swaps values with it.
    setIgnoreMouseWithShift(true);
    setTracksMouse(true);

    if (readout_) {
        // Unlike the plain slider's, this readout takes its own clicks.
        readout_->setEnabled(true);
        readout_->setFont(checked_value<unsigned>(kLargeFont));
        readout_->mouseDownSignal().connect(this, [this] { onReadoutPressed(); });
        readout_->doubleClickSignal().connect(this, [this] { onReadoutDoubleClicked(); });
    }
    inlineEditAlignment = checked_value<int>(1);
    // The in-class offsets are already set at this point; the registration takes them as the
    // property defaults.
    registerSkinProperties();

    // Kept for mouseMove, which shows the drag cursor only between these two signals.
    pressedSignal().connect(this, [this] { pressed_ = true; });
    releasedSignal().connect(this, [this] { pressed_ = false; });
}

LCSlider::~LCSlider() = default;

// The cast lets const code call GetValue. The validity flag is not passed on, so use this for
// properties registered as int below.
int LCSlider::intProperty(const String& name) const { return const_cast<LCSlider*>(this)->GetValue<int>(name).m_val; }

void LCSlider::registerSkinProperties()
{
    AddStyledProperty<unsigned>(kTextReadoutHeightProperty, PropertyType::kUInt, kDefaultReadoutHeight);
    AddStyledProperty<unsigned>(kTextReadoutWidthProperty, PropertyType::kUInt, kDefaultReadoutWidth);
    AddStyledProperty<int>(kReadoutXOffsetProperty, PropertyType::kInt, skinReadoutOffsetX_);
    AddStyledProperty<int>(kReadoutYOffsetProperty, PropertyType::kInt, skinReadoutOffsetY_);
    AddStyledProperty<int>(kTrackXOffsetProperty, PropertyType::kInt, trackOffsetX_);
    AddStyledProperty<int>(kTrackYOffsetProperty, PropertyType::kInt, trackOffsetY_);
    AddStyledProperty<int>(kHandleXOffsetProperty, PropertyType::kInt, handleOffsetX_);
    AddStyledProperty<int>(kHandleYOffsetProperty, PropertyType::kInt, handleOffsetY_);
    AddStyledProperty<String>(kTrackImageProperty, PropertyType::kImage, String());
    AddStyledProperty<String>(kHandleDisabledImageProperty, PropertyType::kImage, String());
    AddStyledProperty<String>(kHandleImageProperty, PropertyType::kImage, String());

    // Resizes the readout at once and keeps its top left corner. An invalid height leaves the size
    // alone but still repaints.
    ObtainSignal(GetPropertySignal(kTextReadoutHeightProperty)).connect(this, [this] {
        const checked_value<unsigned> height = GetValue<unsigned>(kTextReadoutHeightProperty);
        if (readout_ && height.m_bValid)
            readout_->setRect(readout_->getRect().left, readout_->getRect().top, readout_->getWidth(),
                static_cast<int>(height.m_val));
        invalidate();
    });
    ObtainSignal(GetPropertySignal(kTextReadoutWidthProperty)).connect(this, [this] {
        const checked_value<unsigned> width = GetValue<unsigned>(kTextReadoutWidthProperty);
        if (!width.m_bValid)
            return;
        setReadoutWidth(width);
        if (readout_)
            readout_->setRect(readout_->getRect().left, readout_->getRect().top, static_cast<int>(width.m_val),
                readout_->getHeight());
        invalidate();
    });
    // The handler copies the name, because the signal fires long after this call, but refers to
    // the field itself, which lives as long as the slider. It asks for no repaint, so a new offset
    // shows at the next draw.
    const auto follow = [this](const String& name, int& field) {
        ObtainSignal(GetPropertySignal(name)).connect(this, [this, name, &field] { field = intProperty(name); });
    };
    follow(kReadoutXOffsetProperty, skinReadoutOffsetX_);
    follow(kReadoutYOffsetProperty, skinReadoutOffsetY_);
    follow(kTrackXOffsetProperty, trackOffsetX_);
    follow(kTrackYOffsetProperty, trackOffsetY_);
    follow(kHandleXOffsetProperty, handleOffsetX_);
    follow(kHandleYOffsetProperty, handleOffsetY_);
    // Same pattern as `follow`, with a repaint, since a changed image alters what is drawn
    // straight away. A name that is emptied sets the field to null.
    const auto image = [this](const String& name, std::shared_ptr<Image>& field) {
        ObtainSignal(GetPropertySignal(name)).connect(this, [this, name, &field] {
            field = imageNamed(GetValue<String>(name));
            invalidate();
        });
    };
    image(kTrackImageProperty, trackImage_);
    image(kHandleDisabledImageProperty, handleDisabledImage_);
    image(kHandleImageProperty, handleImage_);

    // Style-sheet values take effect from the start, without running the handlers.
    skinReadoutOffsetX_ = intProperty(kReadoutXOffsetProperty);
    skinReadoutOffsetY_ = intProperty(kReadoutYOffsetProperty);
    trackOffsetX_ = intProperty(kTrackXOffsetProperty);
    trackOffsetY_ = intProperty(kTrackYOffsetProperty);
    handleOffsetX_ = intProperty(kHandleXOffsetProperty);
    handleOffsetY_ = intProperty(kHandleYOffsetProperty);
    trackImage_ = imageNamed(GetValue<String>(kTrackImageProperty));
    handleDisabledImage_ = imageNamed(GetValue<String>(kHandleDisabledImageProperty));
    handleImage_ = imageNamed(GetValue<String>(kHandleImageProperty));
}

int LCSlider::handleWidth() const { return handleImage_ ? handleImage_->getWidth() : 0; }

int LCSlider::handleHeight() const { return handleImage_ ? handleImage_->getHeight() : 0; }

// ---- geometry -------------------------------------------------------------------------------------

void LCSlider::updateRange()
{
    // Without a handle image there is nothing to measure, so the old range stays.
    if (!handleImage_)
        return;
    const Rect track = getTrackRect();
    if (!isVertical()) {
        // The range is the track length left over once the handle lies on it: a track of 141 and a
        // handle of 41 give positions 0 to 100. The last test keeps the subtraction from going
        // negative before the cast to unsigned. The current position is not rescaled here, unlike
        // in the vertical case.
        if (track.width() >= kHorizontalHandleSpanPx && getHeight() >= kMinimumCrossPx
            && track.width() >= handleWidth())
            positionRange_ = static_cast<unsigned>(track.width() - handleWidth());
        return;
    }
    if (track.height() < kVerticalHandleSpanPx || getWidth() < kMinimumCrossPx)
        return;
    // Uses the fixed span and not the image's height; the check above keeps the difference at zero
    // or more.
    const unsigned newRange = static_cast<unsigned>(track.height() - kVerticalHandleSpanPx);
    if (newRange == positionRange_)
        return;
    // Keeps the handle at the same fraction of the track: position 50 of 100 becomes 69 when the
    // new range is 138. An old range of 0 has no fraction to keep and would divide by zero, so the
    // position starts at 0. This has to happen before positionRange_ is overwritten.
    position_ = positionRange_ == 0
        ? 0u
        : static_cast<unsigned>(
            std::lround(static_cast<double>(position_) / positionRange_ * static_cast<double>(newRange)));
    positionRange_ = newRange;
}

int LCSlider::positionFromPoint(const Point& point, bool clamp)
{
    const Rect track = getTrackRect();
    // Measures from the handle's middle, and upwards for a vertical slider because y grows
    // downwards. With a horizontal track starting at 0, a pointer at x = 70 gives 50. Unclamped
    // results can be negative or exceed the range.
    const int q = isVertical() ? track.bottom - point.y - kVerticalGrabPx : point.x - track.left - kHorizontalGrabPx;
    return clamp ? std::clamp(q, 0, static_cast<int>(positionRange_)) : q;
}

void LCSlider::getThumbHitMargins(int& before, int& after)
{
    // Half the handle on either side of its middle: a width of 41 gives 20, which matches
    // kHorizontalGrabPx. Without an image both margins are 0.
    before = handleWidth() / 2;
    after = before;
}

Rect LCSlider::getReadoutRectHorizontal()
{
    if (isVertical())
        return kNoArea;
    // In slider coordinates, yet beyond the slider's right edge: width 100 with the default offset
    // of 10 gives columns 114 to 138.
    const int w = getWidth();
    const int top = getHeight() / 2 + skinReadoutOffsetY_ + readoutAreaSize_.height / 2;
    // A 25 x 10 box right of the track.
    return Rect(w + 4 + skinReadoutOffsetX_, w + 28 + skinReadoutOffsetX_, top, top + 9);
}

Rect LCSlider::getReadoutRectVertical()
{
    if (!isVertical())
        return kNoArea;
    // Centred under the slider and overlapping its last two rows before the offset is added. The
    // -1 terms below make the edges inclusive, so an area width of 25 spans left to left + 24.
    const int left = getWidth() / 2 - readoutAreaSize_.width / 2 + readoutOffsetX_;
    const int top = getHeight() - 2 + readoutOffsetY_;
    return Rect(left, left + readoutAreaSize_.width - 1, top, top + readoutAreaSize_.height - 1);
}

void LCSlider::getInlineEditGeometry(int& width, Point& centre)
{
    // One of the two rectangle methods returns kNoArea depending on orientation, so the right one
    // must be picked here.
    const Rect r = isVertical() ? getReadoutRectVertical() : getReadoutRectHorizontal();
    width = kEditorWidthPx;
    // The +1 restores the full size from inclusive edges: columns 114 to 138 are 25 wide, and the
    // centre is 114 + 12 = 126.
    centre = Point(r.left + (r.right - r.left + 1) / 2, r.top + (r.bottom - r.top + 1) / 2);
}

void LCSlider::placeReadoutVertical()
{
    if (!isVertical() || !readout_)
        return;
    // A vertical slider is narrow: only the whole part of the value fits under it.
    const std::string text = readout_->getText().ToStdString();
    // The text is cut at the dot and not rounded: "12.7" becomes "12". Text without a dot, such as
    // a word, stays whole.
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos)
        readout_->setText(String(text.substr(0, dot).c_str()));

    // The readout may have another parent than the slider, so the slider's place is taken in
    // absolute coordinates and then made relative to the readout's parent. Without a parent the
    // base is a default Point.
    const Point self = getAbsolutePosition();
    const Window* home = readout_->getParent();
    const Point base = home ? home->getAbsolutePosition() : Point();
    const int x = self.x + getWidth() / 2 - base.x;
    const int y = self.y + getHeight() - 2 - base.y;
    const int width = readoutAreaWidth_.m_bValid ? static_cast<int>(readoutAreaWidth_.m_val)
                                                 : static_cast<int>(kVerticalReadoutWidth);
    readout_->setRect(
        x + readoutOffsetX_ - readout_->getWidth() / 2, y + readoutOffsetY_, width, readout_->getHeight());
}

void LCSlider::resized()
{
    // The base class goes first; the vertical readout is then placed from the new size. For a
    // horizontal slider the second call returns at once.
    Slider::resized();
    placeReadoutVertical();
}

void LCSlider::layoutLoaded()
{
    invalidate();
    if (!readout_)
        return;
    // registerSkinProperties copies offsets and images into fields but leaves the readout's size
    // alone, so alignment, height and width are applied here. The second setRect reads the height
    // back from the readout and so keeps what the first one set.
    readout_->SetValue<HAlignment>(Text::kHAlignmentProperty, HAlignment::Center);
    const checked_value<unsigned> height = GetValue<unsigned>(kTextReadoutHeightProperty);
    const checked_value<unsigned> width = GetValue<unsigned>(kTextReadoutWidthProperty);
    if (height.m_bValid)
        readout_->setRect(
            readout_->getRect().left, readout_->getRect().top, readout_->getWidth(), static_cast<int>(height.m_val));
    if (width.m_bValid)
        readout_->setRect(
            readout_->getRect().left, readout_->getRect().top, static_cast<int>(width.m_val), readout_->getHeight());
}

// ---- drawing and state ----------------------------------------------------------------------------

void LCSlider::draw(DrawContext& context)
{
    // An empty track ends the drawing before anything is painted, the base class part included.
    const Rect track = getTrackRect();
    if (track.isEmpty())
        return;
    const int p = static_cast<int>(position_);
    Point corner;
    // Position 0 rests a vertical handle on the track's last row: with bottom 168 and height 31
    // the top is 168 + 1 - 0 - 31 = 138, covering rows 138 to 168. A larger position moves it up.
    // A horizontal handle moves right from the track's left edge.
    if (handleImage_)
        corner = isVertical() ? Point(0, track.bottom + 1 - p - handleHeight()) : Point(track.left + p, 1);
    if (trackImage_) {
        // The horizontal offset applies to a vertical track only; a horizontal track starts at
        // column 0.
        const Point at = isVertical() ? Point(trackOffsetX_, trackOffsetY_) : Point(0, trackOffsetY_);
        context.drawImagePart(trackImage_, trackImage_->getBounds(), at, getDrawAlpha());
    }
    // Both handle images must be present, even to draw the enabled one. The handle is painted
    // fully opaque, while the track follows the window's alpha.
    if (handleImage_ && handleDisabledImage_) {
        const std::shared_ptr<Image>& handle = isEnabled() ? handleImage_ : handleDisabledImage_;
        context.drawImagePart(
            handle, handle->getBounds(), Point(corner.x + handleOffsetX_, corner.y + handleOffsetY_), 255);
    }
    Window::draw(context);
}

void LCSlider::shown()
{
    // The readout can sit under another parent, so its visibility is made to follow the slider's
    // by hand.
    if (readout_)
        readout_->show();
}

void LCSlider::hidden()
{
    if (readout_)
        readout_->hide();
}

void LCSlider::enabledChanged(bool enabled)
{
    // The disabled handle shows the state; only the readout fades. The group dims the whole.
    if (!readout_)
        return;
    readout_->setEnabled(enabled);
    readout_->setLocalAlpha(enabled ? 255 : getDisabledAlpha());
}

// ---- mouse ----------------------------------------------------------------------------------------

bool LCSlider::mouseDown(Point position, std::uint32_t flags)
{
    // Alt is tested before the base class gets the press, so an Alt-press asks for a reset and
    // skips the base's press handling.
    if (Keyboard::isAltDown()) {
        resetRequestedSignal().emit();
        optionPressed_.emit();
        // The group sees the press too.
        return false;
    }
    return Slider::mouseDown(position, flags);
}

bool LCSlider::mouseDoubleClick(Point position, std::uint32_t flags)
{
    // A listener may destroy the slider while the signal is being sent. The token expires with the
    // object, so it is checked before any member is used again; true then tells the caller that
    // the click was handled.
    const std::weak_ptr<void> alive = TrackingToken();
    doubleClickedSignal().emit();
    if (alive.expired())
        return true;
    return Slider::mouseDoubleClick(position, flags);
}

bool LCSlider::mouseMove(Point position, std::uint32_t flags)
{
    if (pressed_)
        setCursor(Cursor(Cursor::Type::ResizeUpDown));
    return Slider::mouseMove(position, flags);
}

void LCSlider::onReadoutPressed()
{
    const std::weak_ptr<void> alive = TrackingToken();
    readoutPressed_.emit();
    Frame* frame = getFrame();
    if (alive.expired() || !frame)
        return;
    // The signal carries no position, so the pointer is read from the frame and moved into slider
    // coordinates. The press then goes straight to the base's handlePress and not through
    // mouseDown above.
    const Point mouse = frame->getMousePosition();
    const Point self = getAbsolutePosition();
    Slider::handlePress(Point(mouse.x - self.x, mouse.y - self.y));
}

void LCSlider::onReadoutDoubleClicked()
{
    if (Keyboard::isAltDown()) {
        resetRequestedSignal().emit();
        return;
    }
    const std::weak_ptr<void> alive = TrackingToken();
    readoutPressed_.emit();
    if (alive.expired())
        return;
    // Stands in for a double click in the middle of the readout area. It calls the base version on
    // purpose: the override above would first emit doubleClickedSignal, which the group answers
    // with a reset.
    const Rect r = isVertical() ? getReadoutRectVertical() : getReadoutRectHorizontal();
    Slider::mouseDoubleClick(Point(r.left + r.width() / 2, r.top + r.height() / 2), 0);
}

} // namespace UI
