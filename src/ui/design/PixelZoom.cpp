/*
 * Magnifies the pixels of another frame around the mouse. A timer asks for repaints; draw copies
 * the source bitmap once, layoutZoomArea picks the source pixels that fit, and the painting steps
 * enlarge, decorate and read them. A completed layout and paint leaves its result in sourceArea_,
 * zoomRect_ and pixelSize_, which the mouse handlers and menus then use, so a click refers to what
 * was last painted. The points current_, drag_ and centre_ are in source pixels, while zoomRect_
 * is in this window's coordinates. Freezing holds the place, not the picture: the pixels are still
 * copied afresh for a paint.
 */
#include "ui/design/PixelZoom.h"

#include "base/Clipboard.h"
#include "base/ConfigFile.h"
#include "base/SimpleTimer.h"
#include "controller/BoolParamConfigFile.h"
#include "controller/BoolParamMemory.h"
#include "controller/FloatParamConfigFile.h"
#include "ui/core/Canvas.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Frame.h"
#include "ui/core/FrameScreenshot.h"
#include "ui/core/HostWindow.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/native/NativeScreenshotDialogs.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/PopupMenu.h"
#include "ui/widgets/SimpleSliderGroup.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace UI {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBackground = 0xFFEEEEEEu;
constexpr float kDefaultFactor = 8.0f;
constexpr float kDefaultRulerSize = 10.0f;
// Shared by the zoom factor and the ruler size, and used again as the clamp in mouseWheel, so a
// change here moves the limits of both sliders and of the wheel.
const value_range<float> kSizeRange{4.0f, 32.0f};
constexpr float kWheelStep = 0.025f;
constexpr int kFill = 1;
constexpr int kOutline = 0;
constexpr std::uint8_t kLabelShade = 136;

// Gives two upper-case digits, so 10 becomes "0A". The mask keeps the value to two digits, which
// with the terminator exactly fills the three-character buffer.
String hexByte(unsigned byte)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFFu);
    return String(digits);
}

// Sets the parameter inside a grab of its own, unless someone already holds it. In that case the
// value is set within the running gesture, because an Ungrab here would end a gesture this
// function did not begin.
void setWithGesture(Controller::Param<float>& param, float value)
{
    if (param.IsGrabbed()) {
        param.Set(value);
        return;
    }
    param.Grab();
    param.Set(value);
    param.Ungrab();
}

} // namespace

PixelZoom::PixelZoom(Frame* frame, Util::ConfigFile* settings)
    : DesignMagnifier(frame, nullptr, String("PixelZoom"))
    , settings_(settings)
{
    // The source frame does not announce new pixels or mouse moves to this window, so the view is
    // kept current by polling: at 50 ms that is about 20 repaint requests a second.
    timer_ = std::make_unique<SimpleTimer>(
        [this] { onTick(); }, kRedrawIntervalMs, SimpleTimer::LockMode::Wait, std::shared_ptr<CanvasUICodeToken>());

    factor_ = std::make_unique<Controller::FloatParamConfigFile>(settings_, kFactorKey, kDefaultFactor, kSizeRange);
    factorSlider_ = new SimpleSliderGroup(
        frame, this, String("Zoom Factor Slider"), String("Zoom factor"), Orientation::Horizontal, factor_.get());
    factorSlider_->setReadoutPrecision(0);
    factorSlider_->setUnitsText(String("x"));
    factorSlider_->setUnitLabelOffset(19, 0);

    rulerSize_
        = std::make_unique<Controller::FloatParamConfigFile>(settings_, kRulerSizeKey, kDefaultRulerSize, kSizeRange);
    rulerSlider_ = new SimpleSliderGroup(
        frame, this, String("Ruler Size Slider"), String("Ruler size"), Orientation::Horizontal, rulerSize_.get());
    rulerSlider_->setReadoutPrecision(0);
    rulerSlider_->setUnitsText(String("px"));
    rulerSlider_->setUnitLabelOffset(19, 0);

    showRuler_ = std::make_unique<Controller::BoolParamConfigFile>(true, settings_, kShowRulerKey, true);
    rulerBox_ = new CheckBox(frame, this, String("Show Ruler CheckBox"), String("Show rulers"), showRuler_.get());
    showGrid_ = std::make_unique<Controller::BoolParamConfigFile>(false, settings_, kShowGridKey, true);
    gridBox_ = new CheckBox(frame, this, String("Show Grid CheckBox"), String("Show grid"), showGrid_.get());

    // Held in memory and not in the settings file, unlike the other four parameters, so a new zoom
    // starts out following the mouse.
    freeze_ = std::make_unique<Controller::BoolParamMemory>(false);
    freezeBox_ = new CheckBox(frame, this, String("Freeze CheckBox"), String("Freeze (alt+F)"), freeze_.get());
    freezeBox_->setRect(freezeBox_->getRect().left, freezeBox_->getRect().top, 14, 14);
    freezeBox_->setToolTip(String("When frozen, click in the zoom view to see colors and coordinates.\n"
                                  "Click and drag to measure."));
    // Connected to the parameter and not to the check box, so toggleFreeze and a click on the box
    // both end up in onFreezeChanged.
    freeze_->ValueChangedSignal().connect(this, [this](bool frozen) { onFreezeChanged(frozen); });
}

PixelZoom::~PixelZoom()
{
    // The timer goes first because its callback uses this object; no tick may arrive once the rest
    // is being taken down.
    timer_.reset();
    source_ = nullptr;
    pendingSource_ = nullptr;
}

void PixelZoom::onTick()
{
    // A tick does nothing while the zoom or its host window is not showing, which spares the copy
    // of the whole source bitmap that a paint makes.
    if (!isVisible() || !getFrame())
        return;
    Native::HostWindow* host = getFrame()->getHostWindow();
    if (host && host->isShowing())
        invalidate();
}

// ---- source ---------------------------------------------------------------------------------------

bool PixelZoom::isFrozen() const { return freeze_->Get(); }

// The parameter can hold fractions, since the wheel adds small steps, but magnification works in
// whole pixels: 8.4 gives 8 and 8.5 gives 9.
int PixelZoom::zoomFactor() const { return roundHalfAway(factor_->Get()); }

// The one place where source_ and sourceContext_ are set together, so that they describe the same
// frame. A frame whose context is not a MemoryDrawContext leaves sourceContext_ null, and draw
// then paints just the background. Taking a frame also drops whatever was pending.
void PixelZoom::adopt(Frame* frame)
{
    source_ = frame;
    pendingSource_ = nullptr;
    sourceContext_ = frame ? dynamic_cast<MemoryDrawContext*>(frame->getDrawContext()) : nullptr;
}

void PixelZoom::setSourceFrame(Frame* frame)
{
    // While frozen, a new frame is just remembered, and a later call replaces the earlier one. The
    // weak token is kept beside the raw pointer because the pointer alone cannot tell whether the
    // frame still exists at the thaw.
    if (isFrozen()) {
        pendingSource_ = frame;
        pendingAlive_ = frame ? frame->TrackingToken() : std::weak_ptr<void>();
        // A frame going away while frozen must not be read again; the view shows its background meanwhile.
        if (!frame)
            adopt(nullptr);
        return;
    }
    adopt(frame);
}

void PixelZoom::onFreezeChanged(bool frozen)
{
    // Acts on a thaw with a frame waiting. Without one, the present source simply stays.
    if (frozen || isFrozen() || !pendingSource_)
        return;
    if (pendingAlive_.expired()) {
        pendingSource_ = nullptr;
        return;
    }
    adopt(pendingSource_);
}

// Same grab rule as setWithGesture: if the parameter is already held, the value is set inside that
// gesture and the holder ends it.
void PixelZoom::toggleFreeze()
{
    const bool next = !freeze_->Get();
    if (freeze_->IsGrabbed()) {
        freeze_->Set(next);
        return;
    }
    freeze_->Grab();
    freeze_->Set(next);
    freeze_->Ungrab();
}

// Appends after whatever the caller has already listed, in the order the controls should be
// visited.
void PixelZoom::appendTabOrder(std::vector<Window*>& order)
{
    order.insert(order.end(), {factorSlider_, rulerSlider_, freezeBox_, gridBox_, rulerBox_});
}

// ---- layout ---------------------------------------------------------------------------------------

void PixelZoom::resized()
{
    // Controls are anchored to the bottom edge and placed from the rectangle of the one before, so
    // the order of these calls matters. The sliders stop growing at 190: a width of 300 gives 155,
    // and 335 or more gives 190.
    const int width = getWidth();
    const int height = getHeight();
    const int sliderWidth = std::min(width - 145, 190);
    factorSlider_->setRect(5, height - 52, sliderWidth, 14);
    rulerSlider_->setRect(5, factorSlider_->getRect().bottom + 20, sliderWidth, 14);
    freezeBox_->setRect(width - 102, height - 55, freezeBox_->getWidth(), freezeBox_->getHeight());
    gridBox_->setRect(
        freezeBox_->getRect().left, freezeBox_->getRect().bottom + 5, gridBox_->getWidth(), gridBox_->getHeight());
    rulerBox_->setRect(
        gridBox_->getRect().left, gridBox_->getRect().bottom + 5, rulerBox_->getWidth(), rulerBox_->getHeight());
}

// Decides which source pixels are shown and updates current_, centre_, pixelSize_ and sourceArea_.
// Returns false, leaving those as they were, when not even one enlarged pixel fits or the bitmap
// is empty. For a window of 328 by 439 at factor 8, (328 - 8) / 8 and (439 - 119) / 8 both give
// 40, so 40 by 40 source pixels fit.
bool PixelZoom::layoutZoomArea(const DIBits& pixels)
{
    const int z = zoomFactor();
    const int fitColumns = (getWidth() - kFitWidthMargin) / z;
    const int fitRows = (getHeight() - kFitHeightMargin) / z;
    const int sourceWidth = pixels.width;
    const int sourceHeight = pixels.height;
    if (fitColumns < 1 || fitRows < 1 || sourceWidth < 1 || sourceHeight < 1)
        return false;
    // Never more than the source has. The edge correction at the end relies on this, as a wider
    // area could not be pushed back inside the bitmap.
    const int columns = std::min(fitColumns, sourceWidth);
    const int rows = std::min(fitRows, sourceHeight);
    const bool frozen = isFrozen();

    // Thawed, the point follows the source's mouse; frozen, it stays where it was. It is clamped
    // in both cases, because the mouse may be outside the frame and the frame may have become
    // smaller since the last paint.
    Point p = frozen ? current_ : (source_ ? source_->getMousePosition() : Point());
    p.x = std::clamp(p.x, 0, sourceWidth - 1);
    p.y = std::clamp(p.y, 0, sourceHeight - 1);
    current_ = p;
    if (!frozen)
        centre_ = current_;

    int left = centre_.x - columns / 2;
    int top = centre_.y - rows / 2;
    // pixelSize_ still holds the factor of the previous layout here, which is how zooming in is
    // noticed. With columns 60 to 99 shown and the centre at 80, going from factor 8 to 16 halves
    // 40 columns to 20: a block around column 70 keeps the left edge and shows 60 to 79, while one
    // around 90 keeps the right edge and shows 80 to 99.
    if (frozen && z > pixelSize_) {
        // Zooming in while frozen gives up the side away from the measured block, which stays in view.
        const Point mid(std::min(p.x, drag_.x) + (std::abs(p.x - drag_.x) + 1) / 2,
            std::min(p.y, drag_.y) + (std::abs(p.y - drag_.y) + 1) / 2);
        if (mid.x < centre_.x)
            left = sourceArea_.left;
        else if (mid.x > centre_.x)
            left = sourceArea_.right - columns + 1;
        if (mid.y < centre_.y)
            top = sourceArea_.top;
        else if (mid.y > centre_.y)
            top = sourceArea_.bottom - rows + 1;
        // The new centre is stored so that the next paint at this factor computes the same area
        // again, instead of jumping back to the old centre.
        centre_ = Point(left + columns / 2, top + rows / 2);
    }
    pixelSize_ = z;

    // The area is moved, not cut, at the bitmap's edges, so its size stays the same. In a source
    // 100 wide with 40 columns, a centre at 90 gives 70 to 109, which becomes 60 to 99.
    Rect area(left, left + columns - 1, top, top + rows - 1);
    if (area.left < 0)
        area.left = 0, area.right = columns - 1;
    else if (area.right >= sourceWidth)
        area.left = sourceWidth - columns, area.right = sourceWidth - 1;
    if (area.top < 0)
        area.top = 0, area.bottom = rows - 1;
    else if (area.bottom >= sourceHeight)
        area.top = sourceHeight - rows, area.bottom = sourceHeight - 1;
    sourceArea_ = area;
    return true;
}

// ---- painting -------------------------------------------------------------------------------------

void PixelZoom::draw(DrawContext& context)
{
    const int width = getWidth();
    const int height = getHeight();
    context.drawRect(Rect(0, width - 1, 0, height - 1), kFill, kBackground, 255);
    if (!source_ || !sourceContext_)
        return;
    // One copy per paint serves every step below.
    const std::shared_ptr<DIBits> pixels = sourceContext_->copyToBitmap();
    if (!pixels || !pixels->pixels)
        return;
    if (!layoutZoomArea(*pixels)) {
        Canvas* canvas = getCanvas();
        if (Font* font = canvas ? canvas->getFont({}) : nullptr) {
            const float scale = context.getScale();
            const String lines[2] = {String("Make this window larger to"), String("use the Pixel Zoom tool.")};
            const int offsets[2] = {-7, 7};
            for (int i = 0; i < 2; ++i) {
                const int textWidth = font->getTextWidth(lines[i], scale);
                const Point at((width - textWidth) / 2, (height - font->getHeight()) / 2 + offsets[i]);
                context.drawText(*font, at, lines[i], kBlack, 255);
            }
        }
        return;
    }
    // The order matters. drawZoomedPixels sets the zoomRect_ that the grid, rulers and measurement
    // are drawn against, and drawMeasurement brings current_ and drag_ into the shown area before
    // drawColorReadout uses them to index the bitmap. The child controls are painted last, by
    // Window::draw.
    drawZoomedPixels(context, *pixels);
    if (showGrid_->Get())
        drawGrid(context);
    if (showRuler_->Get())
        drawRulers(context);
    drawMeasurement(context);
    drawColorReadout(context, *pixels);
    Window::draw(context);
}

void PixelZoom::drawZoomedPixels(DrawContext& context, const DIBits& pixels)
{
    const int s = pixelSize_;
    const int zoomWidth = sourceArea_.width() * s;
    const int zoomHeight = sourceArea_.height() * s;
    const int left = (getWidth() - zoomWidth) / 2;
    const int top = (getHeight() - kControlStripHeight - zoomHeight) / 2;
    // Rectangles here include their right and bottom edges, hence the - 1. In the 328 by 439
    // window with 40 by 40 pixels at factor 8, the picture is 320 square, left is 4 and top is
    // (439 - 115 - 320) / 2 = 2.
    zoomRect_ = Rect(left, left + zoomWidth - 1, top, top + zoomHeight - 1);

    if (!circleMode_) {
        zoomBitmap_ = DIBits::create(Size(zoomWidth, zoomHeight), {});
        // Source row j fills target rows j * s to j * s + s - 1, and pixel i is repeated s times
        // in each of them. At factor 8, source pixel 3 covers target columns 24 to 31.
        for (int j = 0; j < sourceArea_.height(); ++j) {
            const std::uint32_t* from = pixels.row(sourceArea_.top + j) + sourceArea_.left;
            for (int dy = 0; dy < s; ++dy) {
                std::uint32_t* to = zoomBitmap_->row(j * s + dy);
                for (int i = 0; i < sourceArea_.width(); ++i)
                    std::fill_n(to + i * s, s, from[i]);
            }
        }
        context.drawBitmap(*zoomBitmap_, zoomBitmap_->getBounds(), Point(left, top), 255);
        return;
    }
    AGGInlineRenderer renderer(String("PixelZoom Circle Renderer"), &context);
    // At factor 8, half is 4, so the first disc is centred 4.5 from the left edge with a radius of
    // 3.5 and stays within its own square.
    const float half = static_cast<float>(s) * 0.5f;
    for (int j = 0; j < sourceArea_.height(); ++j)
        for (int i = 0; i < sourceArea_.width(); ++i)
            renderer.fillCircle(pixels.row(sourceArea_.top + j)[sourceArea_.left + i],
                static_cast<float>(left + i * s) + half + 0.5f, static_cast<float>(top + j * s) + half + 0.5f,
                half - 0.5f);
}

void PixelZoom::drawGrid(DrawContext& context)
{
    const int s = pixelSize_;
    // The loop includes the full width, so a closing line is drawn one pixel beyond the last
    // column: 320 wide at a step of 8 gives 41 lines, not 40.
    for (int k = 0; k <= zoomRect_.width(); k += s)
        context.drawLine(Point(zoomRect_.left + k, zoomRect_.top), Point(zoomRect_.left + k, zoomRect_.bottom + 1),
            kBlack, false, 255);
    for (int k = 0; k <= zoomRect_.height(); k += s)
        context.drawLine(Point(zoomRect_.left, zoomRect_.top + k), Point(zoomRect_.right + 1, zoomRect_.top + k),
            kBlack, false, 255);
}

void PixelZoom::drawRulers(DrawContext& context)
{
    const int n = roundHalfAway(rulerSize_->Get());
    // With the grid on, bars are one pixel thicker and reach one pixel further, so that they also
    // cover the grid's closing line. At factor 8 and ruler size 10 a bar comes at 0, 80, 160, 240
    // and so on, counted from the edge of the picture and not from source coordinate 0.
    const int g = showGrid_->Get() ? 1 : 0;
    const int step = pixelSize_ * n;
    if (step <= 0)
        return;
    for (int k = 0; k <= zoomRect_.width(); k += step)
        context.drawRect(Rect(zoomRect_.left + k, zoomRect_.left + k + g, zoomRect_.top - 2, zoomRect_.bottom + g + 2),
            kFill, kBlack, 255);
    for (int k = 0; k <= zoomRect_.height(); k += step)
        context.drawRect(Rect(zoomRect_.left - 2, zoomRect_.right + g + 2, zoomRect_.top + k, zoomRect_.top + k + g),
            kFill, kBlack, 255);
}

void PixelZoom::drawMeasurement(DrawContext& context)
{
    // If either point has left the shown area, through zooming or a change of source, both fall
    // back to the centre. Thawed, the drag point then follows current_, so the block is a single
    // pixel.
    if (!sourceArea_.contains(current_) || !sourceArea_.contains(drag_))
        current_ = drag_ = centre_;
    if (!isFrozen())
        drag_ = current_;
    const int s = pixelSize_;
    const int firstColumn = std::min(current_.x, drag_.x);
    const int firstRow = std::min(current_.y, drag_.y);
    // Both end pixels count, and min and abs let the drag run in any direction. From column 15
    // back to 12 is 4 columns; with the area starting at column 10, zoomRect_.left at 4 and factor
    // 8, the block covers x from (12 - 10) * 8 + 4 = 20 to 20 + 32 - 1 = 51.
    const int columns = std::abs(current_.x - drag_.x) + 1;
    const int rows = std::abs(current_.y - drag_.y) + 1;
    const int g = showGrid_->Get() ? 1 : 0;
    Rect block;
    block.left = (firstColumn - sourceArea_.left) * s + zoomRect_.left;
    block.right = block.left + columns * s - 1 + g;
    block.top = (firstRow - sourceArea_.top) * s + zoomRect_.top;
    block.bottom = block.top + rows * s - 1 + g;
    // White inside black, so the outline can be seen on dark as well as on light pixels.
    context.drawRect(block, kOutline, kWhite, 255);
    context.drawRect(Rect(block.left - 1, block.right + 1, block.top - 1, block.bottom + 1), kOutline, kBlack, 255);

    if (current_ == drag_)
        return;
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont({}) : nullptr;
    if (!font)
        return;
    const String label = String("%1 x %1").Arg(columns).Arg(rows);
    const int textWidth = font->getTextWidth(label, context.getScale());
    const int boxLeft = block.left + (block.right - block.left + 1) / 2 - (textWidth + 4) / 2;
    context.drawRect(
        Rect(boxLeft, boxLeft + textWidth + 3, block.bottom + 2, block.bottom + 14), kFill, kBlack, kLabelShade);
    context.drawText(*font, Point(boxLeft + 2, block.bottom + 2), label, kWhite, 255);
}

void PixelZoom::drawColorReadout(DrawContext& context, const DIBits& pixels)
{
    // The readout describes the top-left pixel of the measured block, whichever way it was
    // dragged. The swatch is painted with full alpha, while readoutColor_ keeps the pixel as it
    // was read, for the colour menu.
    const Point at(std::min(current_.x, drag_.x), std::min(current_.y, drag_.y));
    const std::uint32_t colour = pixels.row(at.y)[at.x];
    const int h = getHeight();
    context.drawRect(Rect(6, 19, h - 105, h - 92), kFill, colour | 0xFF000000u, 255);
    context.drawRect(Rect(5, 20, h - 106, h - 91), kOutline, kBlack, 255);
    readoutColor_ = colour;
    Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont({}) : nullptr;
    if (!font)
        return;
    const unsigned r = (colour >> 16) & 0xFFu;
    const unsigned g = (colour >> 8) & 0xFFu;
    const unsigned b = colour & 0xFFu;
    context.drawText(*font, Point(25, h - 105),
        String("0x%1 0x%1 0x%1").Arg(hexByte(r)).Arg(hexByte(g)).Arg(hexByte(b)), kBlack, 255);
    context.drawText(*font, Point(130, h - 105), String("(%1 %1 %1)").Arg(r).Arg(g).Arg(b), kBlack, 255);
    context.drawText(*font, Point(5, h - 85), String("Pos in frame: (%1, %1)").Arg(at.x).Arg(at.y), kBlack, 255);
}

// ---- mouse ----------------------------------------------------------------------------------------

bool PixelZoom::mouseDown(Point position, std::uint32_t flags)
{
    // Thawed, a click has no effect on the measurement, since the next paint would overwrite the
    // point from the source's mouse. The capture lets a drag go on when the pointer leaves the
    // zoom view.
    if (isFrozen() && zoomRect_.contains(position) && pixelSize_ > 0) {
        const int z = zoomFactor();
        current_ = drag_ = Point(
            (position.x - zoomRect_.left) / z + sourceArea_.left, (position.y - zoomRect_.top) / z + sourceArea_.top);
        if (Frame* frame = getFrame())
            frame->setCaptureWindow(this);
        invalidate();
    }
    return true;
}

bool PixelZoom::mouseMove(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (isFrozen() && frame && frame->getCaptureWindow() == this && pixelSize_ > 0) {
        const int z = zoomFactor();
        // The captured pointer may be outside the picture, so column and row are clamped to the
        // first and last ones shown.
        const int column = std::clamp((position.x - zoomRect_.left) / z, 0, sourceArea_.width() - 1);
        const int row = std::clamp((position.y - zoomRect_.top) / z, 0, sourceArea_.height() - 1);
        drag_ = Point(column + sourceArea_.left, row + sourceArea_.top);
    } else {
        // Without a captured drag the block collapses to the single measured pixel. No repaint is
        // asked for here; the next tick shows it.
        drag_ = current_;
    }
    return true;
}

bool PixelZoom::mouseUp(Point position, std::uint32_t flags)
{
    Frame* frame = getFrame();
    if (frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    return true;
}

bool PixelZoom::rightMouseDown(Point position, std::uint32_t flags)
{
    const int h = getHeight();
    // The same band that drawColorReadout paints, covering the swatch and the two colour texts
    // beside it. The numbers must be changed in both places.
    if (position.x >= 5 && position.x <= 220 && position.y >= h - 106 && position.y <= h - 91) {
        executeColorSwatchContextMenu();
        return true;
    }
    if (zoomRect_.contains(position)) {
        executeZoomAreaContextMenu();
        return true;
    }
    // A hidden switch in the top-right corner: discs instead of squares.
    if (position.y <= 5 && position.x >= getWidth() - 5)
        circleMode_ = !circleMode_;
    return false;
}

bool PixelZoom::mouseWheel(Point position, int delta, std::uint32_t flags)
{
    if (!zoomRect_.contains(position))
        return false;
    // A delta of 120 moves the factor by 120 * 0.025 = 3, so 8 becomes 11. Smaller deltas add up
    // in the parameter even when the rounded factor has not changed yet.
    setWithGesture(
        *factor_, std::clamp(factor_->Get() + static_cast<float>(delta) * kWheelStep, kSizeRange.min, kSizeRange.max));
    return true;
}

// ---- menus ----------------------------------------------------------------------------------------

std::vector<String> PixelZoom::colorTexts(std::uint32_t color)
{
    // Alpha is left out. For 0xFF336699 the texts begin with "336699", "0x33, 0x66, 0x99" and "51,
    // 102, 153"; the last two wrap the same numbers in a call.
    const unsigned r = (color >> 16) & 0xFFu;
    const unsigned g = (color >> 8) & 0xFFu;
    const unsigned b = color & 0xFFu;
    return {String("%1%2%3").Arg(hexByte(r)).Arg(hexByte(g)).Arg(hexByte(b)),
        String("0x%1, 0x%2, 0x%3").Arg(hexByte(r)).Arg(hexByte(g)).Arg(hexByte(b)),
        String("%1, %2, %3").Arg(r).Arg(g).Arg(b),
        String("MakePixel(0x%1, 0x%2, 0x%3)").Arg(hexByte(r)).Arg(hexByte(g)).Arg(hexByte(b)),
        String("MakePixel(%1, %2, %3)").Arg(r).Arg(g).Arg(b)};
}

void PixelZoom::executeColorSwatchContextMenu()
{
    std::shared_ptr<Native::PopupMenu> menu(Native::createPopupMenu());
    Frame* frame = getFrame();
    if (!menu || !frame)
        return;
    // The colour is taken from the last paint when the menu is built. Each handler holds its own
    // copy of the text, because the list it came from is gone when an item is chosen.
    for (const String& text : colorTexts(readoutColor_))
        if (Signal<>* chosen = menu->addItem(false, String("Copy '%1'").Arg(text), false, 0, 0, nullptr, {}, {}))
            chosen->connect(this, [text] { Util::Clipboard::SetData({}, {}, text); });
    menu->popUp(frame->getNativeView(), Native::getMouseScreenLocation());
}

void PixelZoom::executeZoomAreaContextMenu()
{
    std::shared_ptr<Native::PopupMenu> menu(Native::createPopupMenu());
    Frame* frame = getFrame();
    if (!menu || !frame)
        return;
    // Marks the zoom view as the part to capture. It has to run before the screenshot call in both
    // handlers, and it reads zoomRect_ when the item is chosen, not when the menu is opened. The
    // handlers copy the lambda because this local ends with the method.
    auto capture = [this] {
        if (DesignSession* session = DesignSession::of(getFrame()))
            session->setCaptureRect(zoomRect_);
    };
    if (Signal<>* copy = menu->addItem(false, String("Copy zoom area to clipboard"), false, 0, 0, nullptr, {}, {}))
        copy->connect(this, [this, capture] {
            capture();
            copyFrameScreenshot(*getFrame());
        });
    if (Signal<>* save = menu->addItem(false, String("Save zoom area as a PNG"), false, 0, 0, nullptr, {}, {}))
        save->connect(this, [this, capture] {
            capture();
            Native::NativeScreenshotDialogs dialogs;
            saveFrameScreenshot(*getFrame(), dialogs);
        });
    menu->popUp(frame->getNativeView(), Native::getMouseScreenLocation());
}

void installPixelZoom()
{
    // Takes the present set of tools, replaces one maker and puts the set back, so makers
    // installed earlier are kept.
    DesignAid::Tools tools = DesignAid::getTools();
    tools.makePixelZoom = [](Frame& aidFrame, Util::ConfigFile* settings) -> DesignMagnifier* {
        return new PixelZoom(&aidFrame, settings);
    };
    DesignAid::setTools(std::move(tools));
}

} // namespace UI
