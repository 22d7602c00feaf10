/*
 * Holds an integer thumb position between 0 and a pixel range, the slider's length less its thumb,
 * and keeps a separate text window beside the slider as its readout. Resizing sets the range first
 * and places the readout afterwards, while pointer input is turned into a position, clamped,
 * stored and then announced through signals. Presses capture the mouse, and the captured moves
 * share the drag offset and start position until release. Key steps and Command drags do not move
 * the thumb here: they are emitted as requests, and a listener has to answer by setting a position
 * or value. The readout pointer may become null during the slider's life, so code that uses the
 * text tests it first.
 */
#include "ui/widgets/controls/Slider.h"

#include "base/AutomationServer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace UI {

namespace {
const String kSliderStyleClass("Slider");
const String kSliderGroupTypeName("SliderGroup");
const String kReadoutNameSuffix(" Readout Text");
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kTrackColor = 0xFF888888u;
constexpr std::uint32_t kThumbColor = 0xFFAAAAAAu;
constexpr int kOutline = 0;
constexpr int kFilled = 1;
constexpr unsigned kVerticalReadoutWidth = 30;
constexpr unsigned kHorizontalReadoutWidth = 50;
constexpr unsigned kEditorFont = 4; // the large font
constexpr int kLayoutSidePx = 15;

bool inside(const Rect& r, const Point& p) { return r.contains(p); }

// A float argument given as "name=value", or else the first bare number.
float floatArgument(const std::vector<String>& arguments, const char* name)
{
    const std::string prefix = std::string(name) + "=";
    for (const String& argument : arguments) {
        const std::string text = argument.ToStdString();
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: "fValue=0.5" with the name "fValue" yields 0.5.
        if (text.rfind(prefix, 0) == 0)
            return std::strtof(text.c_str() + prefix.size(), nullptr);
    }
    // Only the first argument is tried here. strtof returns 0 when the text does not start with a
    // number, the same answer as for an empty list.
    return arguments.empty() ? 0.0f : std::strtof(arguments.front().ToStdString().c_str(), nullptr);
}
} // namespace

Slider::Slider(Frame* frame, Window* parent, String name, Orientation orientation)
    : Window(frame, parent, name)
    , orientation_(orientation)
    , endKeysInverted_(orientation == Orientation::Vertical)
{
    AddStyleClass(kSliderStyleClass);
    // Rect takes left, right, top, bottom with inclusive edges, so 0 to 14 makes 15 pixels each
    // way.
    setLayoutRect(Rect(0, kLayoutSidePx - 1, 0, kLayoutSidePx - 1));

    readout_
        = new Text(frame, this, name + kReadoutNameSuffix, String(), {}, DynamicLayout::Internal, {}, {}, {}, true);
    // The readout lives beside the slider, so its parent window must not delete it: the slider does.
    readout_->setDeleteWithParent(false);
    // If the text is destroyed first, clearing the pointer keeps the destructor from deleting it a
    // second time.
    readout_->destroyedSignal().connect(this, [this] { readout_ = nullptr; });
    readout_->SetValue<unsigned>(PropertyType::kColor, kBlack);

    // The styled property starts from the colour the text really holds, read back after the set
    // above. Later style changes reach the text through the signal handler, which skips an unset
    // colour.
    const checked_value<unsigned> readoutColour = readout_->GetValue<unsigned>(PropertyType::kColor);
    AddStyledProperty<unsigned>(kReadoutTextColorProperty, PropertyType::kColor, readoutColour.m_val);
    ObtainSignal(GetPropertySignal(kReadoutTextColorProperty)).connect(this, [this] {
        const checked_value<unsigned> colour = GetValue<unsigned>(kReadoutTextColorProperty);
        if (readout_ && colour.m_bValid)
            readout_->SetValue<unsigned>(PropertyType::kColor, colour.m_val);
    });

    // Inside a slider group the text goes one level higher, to the group's parent. Without a
    // parent it stays a child of the slider. The placement code therefore asks the text for its
    // parent instead of assuming one.
    if (Window* owner = getParent()) {
        Window* home = owner->getTypeName() == kSliderGroupTypeName && owner->getParent() ? owner->getParent() : owner;
        readout_->setParent(home);
    }
}

Slider::~Slider() { delete readout_; }

// ---- geometry and position --------------------------------------------------------------------------

void Slider::setOrientation(Orientation orientation)
{
    orientation_ = orientation;
    orientationChanged(orientation);
    restoreLayoutSize();
    // The range and the readout area both depend on the axis, so they are worked out again once
    // the new orientation is stored.
    resized();
}

void Slider::updateRange()
{
    const int w = getWidth();
    const int h = getHeight();
    // A side of 2 pixels or less leaves the old range and position alone, so a briefly collapsed
    // window does not squash the position to 0.
    if (w <= 2 || h <= 2)
        return;
    // Only the side along the axis counts: a vertical slider 120 high with a thumb of 20 gets the
    // range 100, that is positions 0 to 100 inclusive.
    const int length = isVertical() ? h : w;
    // A slider shorter than its thumb has nowhere to move: its range is 0, never a wrapped-round huge one.
    setPositionRange(static_cast<unsigned>(std::max(0, length - thumbLength_)));
}

// Rescales the position in proportion and emits nothing. Going from range 90 to 60 turns position
// 30 into 20. A range of 0 forces the position to 0, and the earlier proportion is lost when the
// range grows again.
void Slider::setPositionRange(unsigned newRange)
{
    if (newRange == positionRange_)
        return;
    // Must run before positionRange_ is overwritten, because it divides by the old range; an old
    // range of 0 is caught first.
    position_ = positionRange_ == 0 ? 0u
                                    : static_cast<unsigned>(std::lround(static_cast<float>(position_)
                                        / static_cast<float>(positionRange_) * static_cast<float>(newRange)));
    positionRange_ = newRange;
}

// The readout is placed even when the position stays the same, but positionChanged_ is emitted
// only for a real change and after the new position is stored, so listeners read the new one.
void Slider::setPosition(unsigned position)
{
    position = std::min(position, positionRange_);
    const unsigned old = position_;
    position_ = position;
    placeReadout();
    if (position != old) {
        positionChanged_.emit(position);
        invalidate();
    }
}

// The result puts the thumb's leading edge under the pointer. With the track starting at 0 and a
// thumb of 10, x 50 gives 41, and the thumb is drawn from 41 to 50. Unclamped results may be
// negative or above the range; hit tests and drag offsets need them that way.
int Slider::positionFromPoint(const Point& point, bool clamp)
{
    const Rect track = getTrackRect();
    const int q = isVertical() ? track.bottom + 1 - point.y - thumbLength_ : point.x - track.left + 1 - thumbLength_;
    return clamp ? std::clamp(q, 0, static_cast<int>(positionRange_)) : q;
}

void Slider::setPositionFromPoint(const Point& point)
{
    const unsigned q = static_cast<unsigned>(positionFromPoint(point, true));
    const unsigned old = position_;
    setPosition(q);
    // This comes after positionChanged_ and marks a move made by the pointer; plain setPosition
    // calls do not emit it. A pointer that maps to the current position emits nothing.
    if (q != old)
        userPosition_.emit(position_);
}

void Slider::getThumbHitMargins(int& before, int& after)
{
    before = thumbLength_;
    after = thumbLength_;
}

bool Slider::hitThumb(const Point& point)
{
    int before = 0;
    int after = 0;
    getThumbHitMargins(before, after);
    // Widened to a signed type because position_ is unsigned: in mixed arithmetic a negative q
    // would wrap to a huge number. With position 40 and a thumb of 10, q from 30 to 50 counts as a
    // hit.
    const long long q = positionFromPoint(point, false);
    const long long at = position_;
    return at - before <= q && q <= at + after && acceptThumbHit(point);
}

void Slider::resized()
{
    // The range comes first, then the area size, then the placement, since the vertical placement
    // reads readoutAreaSize_ through its rectangle.
    updateRange();
    const int readoutHeight = readout_ ? readout_->getHeight() : 0;
    if (isVertical())
        readoutAreaSize_ = Size(static_cast<int>(getReadoutAreaWidth()),
            readoutHeightVertical_.m_bValid ? static_cast<int>(readoutHeightVertical_.m_val) : readoutHeight);
    else
        readoutAreaSize_ = Size(static_cast<int>(getReadoutAreaWidth()),
            readoutHeightHorizontal_.m_bValid ? static_cast<int>(readoutHeightHorizontal_.m_val) : readoutHeight - 2);
    if (isVertical())
        placeReadoutVertical();
    else
        placeReadoutHorizontal();
}

// ---- readout --------------------------------------------------------------------------------------

unsigned Slider::getReadoutAreaWidth() const
{
    if (readoutAreaWidth_.m_bValid)
        return readoutAreaWidth_.m_val;
    return isVertical() ? kVerticalReadoutWidth : kHorizontalReadoutWidth;
}

void Slider::setReadoutWidth(const checked_value<unsigned>& width)
{
    // Two unset widths are equal whatever m_val holds, so the values are compared only when both
    // are set.
    if (width.m_bValid == readoutAreaWidth_.m_bValid && (!width.m_bValid || width.m_val == readoutAreaWidth_.m_val))
        return;
    readoutAreaWidth_ = width;
    resized();
}

void Slider::setReadoutHeightHorizontal(checked_value<unsigned> height)
{
    readoutHeightHorizontal_ = height;
    resized();
}

void Slider::setReadoutHeightVertical(checked_value<unsigned> height)
{
    readoutHeightVertical_ = height;
    resized();
}

void Slider::placeReadout()
{
    if (isVertical())
        placeReadoutVertical();
    else
        placeReadoutHorizontal();
}

void Slider::setReadoutText(const String& text)
{
    if (readout_)
        readout_->setText(text);
    repositionReadout();
}

String Slider::getReadoutText() const { return readout_ ? readout_->getText() : String(); }

void Slider::setReadoutVisible(bool visible)
{
    if (readout_)
        readout_->setVisible(visible);
}

bool Slider::isReadoutVisible() const { return readout_ && readout_->isVisible(); }

void Slider::setReadoutOffsetX(int offset)
{
    readoutOffsetX_ = offset;
    placeReadout();
}

void Slider::setReadoutOffsetY(int offset)
{
    readoutOffsetY_ = offset;
    placeReadout();
}

// In the slider's own coordinates, starting just past its right edge. A 200 by 20 slider with x
// offset 4 and a 50 by 12 area gives x 204 to 253 and y 4 to 15. A vertical slider gets kNoArea.
Rect Slider::getReadoutRectHorizontal()
{
    if (isVertical())
        return kNoArea;
    const int left = getWidth() + readoutOffsetX_;
    const int top = getHeight() / 2 - readoutAreaSize_.height / 2;
    return Rect(left, left + readoutAreaSize_.width - 1, top, top + readoutAreaSize_.height - 1);
}

// Centred below the slider, so left may be negative: a width of 20 with an area of 30 gives x -5
// to 24.
Rect Slider::getReadoutRectVertical()
{
    if (!isVertical())
        return kNoArea;
    const int left = getWidth() / 2 - readoutAreaSize_.width / 2;
    const int top = getHeight() + readoutOffsetY_;
    return Rect(left, left + readoutAreaSize_.width - 1, top, top + readoutAreaSize_.height - 1);
}

bool Slider::hitsTrackOrReadout(const Point& point)
{
    if (inside(getPressArea(), point))
        return true;
    // The readout area is laid out beyond the slider's right or bottom edge, so it has to be
    // tested apart from the press area.
    return inside(isVertical() ? getReadoutRectVertical() : getReadoutRectHorizontal(), point);
}

void Slider::placeReadoutHorizontal()
{
    if (!readout_)
        return;
    if (!isVertical()) {
        // The text is normally not the slider's child, so its place is found in absolute
        // coordinates and then made relative to its parent. A slider at x 300, 200 wide with
        // offset 4, and a parent at x 100 give 504 - 100 = 404.
        const Point self = getAbsolutePosition();
        const Window* home = readout_->getParent();
        const Point base = home ? home->getAbsolutePosition() : Point();
        const int left = self.x + getWidth() + readoutOffsetX_;
        const int top = self.y + getHeight() / 2 + readoutOffsetY_ - readout_->getHeight() / 2;
        readout_->setRect(left - base.x, top - base.y, readout_->getWidth(), readout_->getHeight());
    }
    // A height of 0 hides the text at each placement, so making it visible by setReadoutVisible
    // lasts only until the next one.
    if (readoutHeightHorizontal_.m_bValid && readoutHeightHorizontal_.m_val == 0)
        readout_->hide();
}

void Slider::placeReadoutVertical()
{
    if (!readout_)
        return;
    const Rect r = getReadoutRectVertical();
    const Point self = getAbsolutePosition();
    const Window* home = readout_->getParent();
    const Point base = home ? home->getAbsolutePosition() : Point();
    // The text is centred in the area but never starts left of the slider. With the area at -5 to
    // 24 and a text 24 wide, the sum is -7 + 3 = -4, which becomes 0.
    const int left = self.x + std::max(0, r.left - 2 + ((r.right - r.left) - (readout_->getWidth() - 1)) / 2);
    const int top = self.y + r.top + ((r.bottom - r.top) - (readout_->getHeight() - 1)) / 2;
    readout_->setRect(left - base.x, top - base.y, readout_->getWidth(), readout_->getHeight());
}

// ---- inline editing ---------------------------------------------------------------------------------

std::vector<char> Slider::getRejectedEditCharacters()
{
    // Digits, ',', '-', '.', the superscript digits and the fractions get through; so do controls.
    static const std::vector<char> rejected = [] {
        std::vector<char> bytes;
        // Both ends are included. The loop counts in int because a signed char cannot go past 127.
        const auto span = [&bytes](int first, int last) {
            for (int b = first; b <= last; ++b)
                bytes.push_back(static_cast<char>(b));
        };
        // The gaps between the spans are what can be typed, so widening a span takes characters
        // away. Codes 9 to 13, tab to carriage return, are the control codes that are turned away.
        span(9, 13);
        span(32, 43);
        span(47, 47);
        span(58, 126);
        span(160, 177);
        span(180, 184);
        span(186, 187);
        span(191, 254);
        return bytes;
    }();
    return rejected;
}

// Gives the editor's width and its centre in slider coordinates; editReadout adds the absolute
// position. With readoutEditText_ set, the width is that of the text in the editor font. If it is
// unset, or the frame, canvas or font is missing, the width comes from the readout area.
void Slider::getInlineEditGeometry(int& width, Point& centre)
{
    checked_value<int> textWidth;
    if (readoutEditText_.m_bValid) {
        Frame* frame = getFrame();
        Canvas* canvas = frame ? frame->getCanvas() : nullptr;
        if (Font* font = canvas ? canvas->getFont(kEditorFont) : nullptr)
            textWidth = checked_value<int>(font->getTextWidth(readoutEditText_.m_val, frame->getScaleFactor()));
    }
    if (isVertical()) {
        const Rect r = getReadoutRectVertical();
        width = textWidth.m_bValid ? textWidth.m_val : r.width();
        centre = Point(r.left - 1 + width / 2, r.top - 1 + r.height() / 2);
        return;
    }
    const int w = readoutAreaSize_.width;
    const int h = readoutAreaSize_.height;
    width = textWidth.m_bValid ? textWidth.m_val : w - h + 2;
    const int left = getWidth() + h + readoutOffsetX_ - w - 2;
    const int top = getHeight() + readoutOffsetY_ - h;
    centre = Point(left + width / 2 - 3, top + h / 2);
}

void Slider::editReadout()
{
    if (!inlineEditEnabled)
        return;
    int width = 0;
    Point centre;
    getInlineEditGeometry(width, centre);
    const std::vector<char> rejected = getRejectedEditCharacters();
    // Kept apart from text, which the editor overwrites, so the two can be compared afterwards.
    const String start = readoutEditText_.m_bValid ? readoutEditText_.m_val : getReadoutText();
    String text = start;
    const Point self = getAbsolutePosition();
    // Taken before the editor runs, because a deleted slider could no longer be asked for it.
    const std::weak_ptr<void> alive = TrackingToken();
    const bool confirmed = Native::runInlineEditor(getFrame(), Point(self.x + centre.x, self.y + centre.y), text,
        checked_value<int>(width), rejected, false, inlineEditAlignment.m_bValid ? inlineEditAlignment.m_val : 0);
    // The editor's nested loop runs timers and events, which may have deleted the slider.
    if (alive.expired())
        return;
    // The editor starts from a rounded text; confirming it untouched must not write that rounding back.
    if (confirmed && !(text == start))
        readoutTextEntered_.emit(text);
    // Reached after a cancel as well, so the slider asks for focus back however the editor closed.
    takeFocusOrAsk();
}

// ---- drawing and state ------------------------------------------------------------------------------

void Slider::draw(DrawContext& context)
{
    const Rect track = getTrackRect();
    context.drawRect(track, kFilled, kTrackColor, 255);
    context.drawRect(track, kOutline, kBlack, 255);
    const int p = static_cast<int>(position_);
    // Vertical positions grow upwards while y grows downwards: height 100, thumb 10 and position
    // 60 give rows 30 to 39.
    const Rect thumb = isVertical() ? Rect(track.left, track.right, getHeight() - p - thumbLength_, getHeight() - p - 1)
                                    : Rect(p, p + thumbLength_ - 1, track.top, track.bottom);
    context.drawRect(thumb, kFilled, kThumbColor, 255);
    context.drawRect(thumb, kOutline, kBlack, 255);
    Window::draw(context);
}

Rect Slider::getFocusRect()
{
    const Rect track = getTrackRect();
    const Point self = getAbsolutePosition();
    return Rect(track.left + self.x, track.right + self.x, track.top + self.y, track.bottom + self.y);
}

bool Slider::handleAutomationQuery(
    const String& query, const std::vector<String>& arguments, TestAutomation::AutomationResponse& reply)
{
    // The value may come as "fValue=..." or as a bare first argument; the reply carries the two
    // coordinates separately. Queries not matched here go on to Window.
    if (query == String("GetMouseCoordFromValue")) {
        const Point point = getMouseCoordFromValue(floatArgument(arguments, "fValue"));
        reply.setInt(point.x, "x");
        reply.setInt(point.y, "y");
        return true;
    }
    if (query == String("GetValue")) {
        reply.setFloat(getValue(), "fValue");
        return true;
    }
    return Window::handleAutomationQuery(query, arguments, reply);
}

void Slider::enabledChanged(bool enabled) { setAlpha(enabled ? 255 : getDisabledAlpha()); }

void Slider::localAlphaChanged(std::uint8_t alpha)
{
    // The text normally sits under another window, so the slider's local alpha is handed on
    // explicitly.
    if (readout_)
        readout_->setLocalAlpha(alpha);
}

// ---- mouse and keys ---------------------------------------------------------------------------------

void Slider::takeFocusOrAsk()
{
    if (takeFocusOnPress) {
        if (Frame* frame = getFrame())
            frame->setFocusWindow(this);
    } else {
        focusRequested_.emit();
    }
}

bool Slider::mouseDown(Point position, std::uint32_t flags)
{
    // Tested before handlePress, which would otherwise treat a Shift-click as an ordinary press.
    if (getIgnoreMouseWithShift() && (flags & Frame::ShiftFlag))
        return false;
    return handlePress(position);
}

// The tests run in order of priority: reset, horizontal readout, then drag. Option without Shift
// resets, and so does Option with Shift and Control; Option with Shift alone goes on as a normal
// press. A reset takes no capture, so no drag follows it.
bool Slider::handlePress(const Point& point)
{
    const bool option = Keyboard::isAltDown();
    const bool shift = Keyboard::isShiftDown();
    if ((option && !shift) || (option && shift && Keyboard::isControlDown())) {
        resetRequested_.emit();
        pressStarted_.emit();
        pressHandled_.emit();
        return true;
    }
    // On a horizontal slider a press on the readout only deals with focus, whereas on a vertical
    // one it starts a drag below.
    if (!isVertical() && inside(getReadoutRectHorizontal(), point)) {
        takeFocusOrAsk();
        pressStarted_.emit();
        pressHandled_.emit();
        return true;
    }
    const bool onReadout = isVertical() && inside(getReadoutRectVertical(), point);
    const bool onThumb = hitThumb(point);
    const int q = positionFromPoint(point, false);
    if (onReadout || onThumb || inside(getPressArea(), point)) {
        Point p = point;
        if (!onReadout && !onThumb) {
            // The press area may differ from the track, so the point is pulled onto the track. The
            // inner max keeps the upper bound from falling below the lower one, which std::clamp
            // does not allow.
            const Rect track = getTrackRect();
            p = Point(std::clamp(p.x, track.left, std::max(track.left, track.right)),
                std::clamp(p.y, track.top, std::max(track.top, track.bottom)));
        }
        // mouseMove and mouseUp do their drag work only while this window holds the capture.
        if (Frame* frame = getFrame())
            frame->setCaptureWindow(this);
        takeFocusOrAsk();
        pressed_.emit();
        pressStarted_.emit();
        // Grabbing the thumb or readout stores the distance to the pointer, so the thumb does not
        // jump: q 45 at position 40 stores 5. A press elsewhere moves the thumb to the pointer and
        // needs no offset.
        if (onReadout || onThumb) {
            dragOffset_ = q - static_cast<int>(position_);
        } else {
            setPositionFromPoint(p);
            dragOffset_ = 0;
        }
        dragging_ = true;
        dragMode_ = 1;
        // Read after the possible jump above, so a Command drag is anchored at the thumb's new
        // place.
        startPosition_ = checked_value<unsigned>(position_);
        invalidate();
        pressHandled_.emit();
        return true;
    }
    if (!claimPressOutside)
        return false;
    pressStarted_.emit();
    pressHandled_.emit();
    return true;
}

bool Slider::mouseMove(Point point, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (!frame || frame->getCaptureWindow() != this)
        return false;
    if (dragMode_ != 1)
        return true;
    // A Command drag leaves the thumb alone and emits the anchor with a signed distance from it.
    // The anchor is not moved here, so successive moves report the total distance and not
    // increments.
    if (flags & Frame::CommandFlag) {
        int before = 0;
        int after = 0;
        getThumbHitMargins(before, after);
        const Rect track = getTrackRect();
        const int d = isVertical() ? after - dragOffset_ - 1 - point.y + track.bottom
                                   : point.x - track.left - dragOffset_ - before - 1;
        const unsigned start = startPosition_.m_bValid ? startPosition_.m_val : position_;
        fineDrag_.emit(start, d - static_cast<int>(start));
        return true;
    }
    // The offset has opposite signs because x and position grow together while y runs against it;
    // only the coordinate along the axis is used. The anchor then follows the thumb, so pressing
    // Command in mid-drag starts from the current place.
    setPositionFromPoint(Point(point.x - dragOffset_, point.y + dragOffset_));
    startPosition_ = checked_value<unsigned>(position_);
    return true;
}

bool Slider::mouseUp(Point, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame && frame->getCaptureWindow() == this) {
        // Capture and drag state are cleared before the signals, so listeners find the drag
        // already finished.
        frame->clearCaptureWindow();
        dragOffset_ = 0;
        dragging_ = false;
        dragMode_ = 0;
        startPosition_ = {};
        // A listener of either signal may delete the slider. The token is checked after each, and
        // no member may be touched once it has expired.
        const std::weak_ptr<void> alive = TrackingToken();
        mouseReleased_.emit();
        if (alive.expired())
            return true;
        released_.emit();
        if (alive.expired())
            return true;
        invalidate();
    }
    return true;
}

bool Slider::mouseDoubleClick(Point position, std::uint32_t flags)
{
    if (getIgnoreMouseWithShift() && (flags & Frame::ShiftFlag))
        return false;
    if (doubleClickEnabled) {
        const Rect readoutArea = isVertical() ? getReadoutRectVertical() : getReadoutRectHorizontal();
        if (inside(readoutArea, position)) {
            editReadout();
            return true;
        }
        // Double-clicks in the auxiliary areas, or with double-clicking switched off, fall through
        // to mouseDown, so quick repeated clicks there still count as presses.
        if (!inside(getAuxAreaA(), position) && !inside(getAuxAreaB(), position)) {
            doubleClicked_.emit();
            return true;
        }
    }
    return mouseDown(position, flags);
}

bool Slider::rightMouseDown(Point, std::uint32_t)
{
    rightPressed_.emit();
    return false;
}

bool Slider::keyDown(std::uint32_t key, std::uint32_t flags, bool repeat)
{
    // m is the step count for an arrow key: 1 plain, 2 with Shift, and 1 again with Shift and
    // Option. Command later takes one off.
    unsigned m = 1;
    if (flags == 0) {
        if (!Keyboard::isAltDown() && (key == VirtualKey::F2 || key == VirtualKey::Enter)) {
            const Rect area = isVertical() ? getReadoutRectVertical() : getReadoutRectHorizontal();
            if (area.isEmpty())
                editRequested_.emit();
            else
                editReadout();
            return true;
        }
    } else if (flags & Frame::ShiftFlag) {
        m = Keyboard::isAltDown() ? 1u : 2u;
    }
    // Relies on the virtual key codes from PageUp to Down being contiguous, with End, Home and the
    // other arrows between them. The default case below depends on this to mean Left or Down.
    if (key < VirtualKey::PageUp || key > VirtualKey::Down)
        return false;
    // m is at least 1 here, so the unsigned value cannot wrap. Command with an arrow gives 0, with
    // PageUp 1, and with Shift and PageUp 2.
    if (flags & Frame::CommandFlag)
        m -= 1;

    bool up = true;
    checked_value<unsigned> steps(m);
    switch (key) {
    case VirtualKey::PageUp:
        steps = checked_value<unsigned>(m + 1);
        break;
    case VirtualKey::PageDown:
        up = false;
        steps = checked_value<unsigned>(m + 1);
        break;
    case VirtualKey::End:
        // End and Home send an unset step count, which tells the listener to go to the limit and
        // not a distance. A slider built vertical starts inverted, so End goes down and Home goes
        // up.
        up = !endKeysInverted_;
        steps = {};
        break;
    case VirtualKey::Home:
        up = endKeysInverted_;
        steps = {};
        break;
    case VirtualKey::Up:
    case VirtualKey::Right:
        break;
    default: // Left, Down
        up = false;
        break;
    }
    keyStep_.emit(up, steps, repeat);
    return true;
}

bool Slider::keyUp(std::uint32_t, std::uint32_t)
{
    // Emitted for whichever key is released, including those keyDown ignored, so a listener that
    // ends a key gesture must accept a release with none open.
    keyReleased_.emit();
    return true;
}

} // namespace UI
