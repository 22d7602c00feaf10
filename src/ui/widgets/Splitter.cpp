/*
 * Turns a mouse drag on a bar into proposed positions for that bar. A press captures the mouse and
 * records the grab point, moves count only while that capture holds, and the release gives it up.
 * Mouse positions are relative to the bar, so report() adds the bar's current edge before
 * emitting.
 */
#include "ui/widgets/Splitter.h"

#include "ui/core/Cursor.h"
#include "ui/core/Frame.h"
#include "ui/draw/DrawContext.h"

namespace UI {

Splitter::Splitter(Frame* frame, Window* parent, String name, Orientation orientation, bool live)
    : Window(frame, parent, std::move(name))
    , orientation_(orientation)
    , live_(live)
{
    const bool vertical = orientation_ == Orientation::Vertical;
    setCursor(Cursor(vertical ? Cursor::Type::ResizeUpDown : Cursor::Type::ResizeLeftRight));
    if (vertical)
        setHeight(kThickness);
    else
        setWidth(kThickness);
}

Splitter::~Splitter() = default;
SimpleSplitter::~SimpleSplitter() = default;

void Splitter::draw(DrawContext& context)
{
    context.drawRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), 1, barColour(), getDrawAlpha());
}

int Splitter::along(Point position) const { return orientation_ == Orientation::Vertical ? position.y : position.x; }

void Splitter::report(Point position)
{
    // The grabbed point stays under the mouse: the edge moves as far as the mouse did since the press.
    const int edge = orientation_ == Orientation::Vertical ? getRect().top : getRect().left;
    // Bar at 100, grabbed at 1, mouse now at 6: 6 + 100 - 1 = 105. Once the owner has moved the
    // bar there, the same mouse position reads 1 and the result is still 105.
    moved_.emit(this, along(position) + edge - dragStart_);
    moveReported_.emit();
}

bool Splitter::mouseDown(Point position, std::uint32_t)
{
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    dragStart_ = along(position);
    dragging_ = true;
    return true;
}

bool Splitter::mouseMove(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this || !dragging_)
        return false;
    if (live_)
        report(position);
    return true;
}

bool Splitter::mouseUp(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return true;
    frame->clearCaptureWindow();
    if (!live_)
        report(position);
    // Cleared only after report(), which still subtracts the grab point.
    dragStart_ = 0;
    dragging_ = false;
    return true;
}

} // namespace UI
