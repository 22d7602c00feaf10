/*
 * Shows two float parameters as one node on a pad, one parameter per axis, and lets the mouse and
 * the arrow keys move it. Drags and keys go through setNodePosition, which clamps the point and
 * writes the parameter of an axis whose pixel changed. In the other direction a parameter's change
 * signal runs updateNodeFromParam, which moves the node and writes nothing back. Both directions
 * take their end pixels from axisEnds, so they use the same mapping. Bounds have to be current
 * before a position is converted, so placeNode computes them first.
 */
#include "ui/widgets/controls/XYPad.h"

#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/VirtualKey.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Image.h"

#include <algorithm>
#include <any>
#include <cmath>

namespace UI {

namespace {

const String kXFine("Num Steps Across X Axis (Fine)");
const String kXNormal("Num Steps Across X Axis");
const String kXCoarse("Num Steps Across X Axis (Coarse)");
const String kYFine("Num Steps Across Y Axis (Fine)");
const String kYNormal("Num Steps Across Y Axis");
const String kYCoarse("Num Steps Across Y Axis (Coarse)");
const String kXController("X Controller");
const String kYController("Y Controller");
const String kInvertX("Invert X Control");
const String kInvertY("Invert Y Control");
const String kNodeColor("Node Color");
const String kNodeRadius("Node Radius");
const String kNodeImage("Node Image");
const String kBackgroundImage("Background Image");

constexpr float kRingWidth = 2.0f;

// Arrow keys and double clicks come here without opening a grab handle, so the gesture around
// their change has to come from this call.
void setGestureSafe(Controller::FloatParam& param, float value) { Controller::SetWithGesture(param, value); }

} // namespace

XYPad::XYPad(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
    nodePosition_ = Point(getWidth() / 2, getHeight() / 2);
    xBounds_ = {0, getWidth() - 1};
    yBounds_ = {0, getHeight() - 1};

    // The order fine, normal, coarse, X before Y, matches the one in updatePixelSteps, and the
    // defaults pair with the names by position.
    const String* steps[] = {&kXFine, &kXNormal, &kXCoarse, &kYFine, &kYNormal, &kYCoarse};
    const float defaults[] = {1.0f, 5.0f, 15.0f, 1.0f, 5.0f, 15.0f};
    for (int i = 0; i < 6; ++i) {
        AddStyledProperty<float>(*steps[i], PropertyType::kFloat, defaults[i]);
        ObtainSignal(GetPropertySignal(*steps[i])).connect(this, [this] { updatePixelSteps(); });
    }
    // Reads all six step properties, so it waits until the loop has added them.
    updatePixelSteps();

    AddStyledProperty<String>(kXController, PropertyType::kKeyPath, String());
    ObtainSignal(GetPropertySignal(kXController)).connect(this, [this] { bindAxisFromKeyPath(Axis::X, kXController); });
    AddStyledProperty<String>(kYController, PropertyType::kKeyPath, String());
    ObtainSignal(GetPropertySignal(kYController)).connect(this, [this] { bindAxisFromKeyPath(Axis::Y, kYController); });
    AddStyledProperty<bool>(kInvertX, PropertyType::kBool, false);
    // Inversion swaps the ends of the axis: the node jumps to the mirrored place while the
    // parameter keeps its value.
    ObtainSignal(GetPropertySignal(kInvertX)).connect(this, [this] {
        xAxis_.invert = GetValue<bool>(kInvertX).m_val;
        updateNodeFromParam(Axis::X);
    });
    AddStyledProperty<bool>(kInvertY, PropertyType::kBool, false);
    ObtainSignal(GetPropertySignal(kInvertY)).connect(this, [this] {
        yAxis_.invert = GetValue<bool>(kInvertY).m_val;
        updateNodeFromParam(Axis::Y);
    });
    AddStyledProperty<unsigned>(kNodeColor, PropertyType::kColor, 0xFFFFFFFFu);
    ObtainSignal(GetPropertySignal(kNodeColor)).connect(this, [this] {
        const checked_value<unsigned> colour = GetValue<unsigned>(kNodeColor);
        if (!colour.m_bValid)
            return;
        nodeColor_ = colour.m_val;
        invalidate();
    });
    AddStyledProperty<unsigned>(kNodeRadius, PropertyType::kUInt, 8u);
    // The radius also decides how near the node's centre may come to the edge, so a new one
    // changes the bounds and key steps and not just the drawing.
    ObtainSignal(GetPropertySignal(kNodeRadius)).connect(this, [this] {
        const checked_value<unsigned> radius = GetValue<unsigned>(kNodeRadius);
        if (!radius.m_bValid)
            return;
        nodeRadius_ = static_cast<int>(radius.m_val);
        placeNode();
        invalidate();
    });
    // An empty name drops the image, and draw falls back to plain shapes; an invalid value keeps
    // the current image. The signal handlers hold their own copy of this lambda, because the local
    // one ends with the constructor.
    const auto imageHandler = [this](const String& property, std::shared_ptr<Image>& image) {
        const checked_value<String> name = GetValue<String>(property);
        if (!name.m_bValid)
            return;
        image = name.m_val.IsEmpty() ? nullptr : Image::create(name.m_val);
        invalidate();
    };
    AddStyledProperty<String>(kNodeImage, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kNodeImage)).connect(this, [this, imageHandler] {
        imageHandler(kNodeImage, nodeImage_);
    });
    AddStyledProperty<String>(kBackgroundImage, PropertyType::kImage, String());
    ObtainSignal(GetPropertySignal(kBackgroundImage)).connect(this, [this, imageHandler] {
        imageHandler(kBackgroundImage, backgroundImage_);
    });
    setTracksMouse(true);
}

XYPad::~XYPad()
{
    // Gestures end and connections go before the window part: nothing may reach a half-destroyed pad.
    xAxis_.grabHandle.reset();
    yAxis_.grabHandle.reset();
    xAxis_.valueConnection.Disconnect();
    yAxis_.valueConnection.Disconnect();
}

// Insets the range of the node's centre by its radius so that the whole node stays inside. A width
// of 101 with radius 8 gives 8 to 92. A pad narrower than the node gets a low bound above the high
// one: width 11 gives 8 and 2.
void XYPad::computeBounds()
{
    xBounds_ = {nodeRadius_, getWidth() - 1 - nodeRadius_};
    yBounds_ = {nodeRadius_, getHeight() - 1 - nodeRadius_};
}

// The first pixel stands for the parameter's minimum, the second for its maximum. Bounds of 8 and
// 92 come back as 92 and 8 when the axis is inverted.
std::array<int, 2> XYPad::axisEnds(Axis axis)
{
    const int lo = getAxisMin(axis);
    const int hi = getAxisMax(axis);
    return getAxis(axis).invert ? std::array<int, 2>{hi, lo} : std::array<int, 2>{lo, hi};
}

void XYPad::setAxisFromPosition(Axis axis, int position)
{
    AxisBinding& binding = getAxis(axis);
    if (binding.param == nullptr)
        return;
    const auto [a, b] = axisEnds(axis);
    const value_range<float> range = binding.param->GetRange();
    // With ends 8 and 92 and a range of 0 to 1, position 29 gives 21/84 = 0.25; inverted, it gives
    // -63/-84 = 0.75. Equal ends would divide by zero, so they yield the minimum.
    const float value = a == b
        ? range.min
        : range.min + (range.max - range.min) * static_cast<float>(position - a) / static_cast<float>(b - a);
    // While the flag is set, the handler from rebindAxis ignores the change made here. Otherwise
    // the node would be recomputed from the rounded value and could slip a pixel under the
    // pointer. Restoring the earlier state, not false, keeps an outer call's flag intact.
    const bool wasSetting = binding.settingValue;
    binding.settingValue = true;
    setGestureSafe(*binding.param, value);
    binding.settingValue = wasSetting;
}

void XYPad::setNodePosition(const Point& point)
{
    if (point == nodePosition_)
        return;
    const Point previous = nodePosition_;
    // The lower bound is applied last, so it wins when the bounds cross in a very small pad.
    const int x = std::max(xBounds_[0], std::min(xBounds_[1], point.x));
    const int y = std::max(yBounds_[0], std::min(yBounds_[1], point.y));
    nodePosition_ = Point(x, y);
    // An axis whose pixel did not move is not written. A purely horizontal drag thus leaves the Y
    // parameter at its exact value instead of rounding it to the pixel grid.
    if (xAxis_.param && x != previous.x)
        setAxisFromPosition(Axis::X, x);
    if (yAxis_.param && y != previous.y)
        setAxisFromPosition(Axis::Y, y);
    invalidate();
}

void XYPad::updateNodeFromParam(Axis axis)
{
    AxisBinding& binding = getAxis(axis);
    if (binding.param == nullptr)
        return;
    const auto [a, b] = axisEnds(axis);
    const value_range<float> range = binding.param->GetRange();
    const float value = binding.param->Get();
    // The result is truncated to a whole pixel: with ends 8 and 92 and a range of 0 to 1, 0.3
    // gives 33.2 and so 33. An empty range would divide by zero and puts the node at the first
    // end.
    const int p = range.min == range.max
        ? a
        : static_cast<int>(
            static_cast<float>(a) + static_cast<float>(b - a) * (value - range.min) / (range.max - range.min));
    (axis == Axis::X ? nodePosition_.x : nodePosition_.y) = p;
    invalidate();
}

void XYPad::updatePixelSteps()
{
    const String* names[] = {&kXFine, &kXNormal, &kXCoarse, &kYFine, &kYNormal, &kYCoarse};
    for (int i = 0; i < 3; ++i) {
        // The properties count steps across the pad, while the arrays hold pixels per step: bounds
        // 8 to 92 span 85 pixels, so 5 steps make 17 pixels each.
        xPixelSteps_[i] = static_cast<float>(xBounds_[1] - xBounds_[0] + 1) / GetValue<float>(*names[i]).m_val;
        yPixelSteps_[i] = static_cast<float>(yBounds_[1] - yBounds_[0] + 1) / GetValue<float>(*names[i + 3]).m_val;
    }
}

void XYPad::resized() { placeNode(); }

void XYPad::placeNode()
{
    computeBounds();
    if (xAxis_.param)
        updateNodeFromParam(Axis::X);
    if (yAxis_.param)
        updateNodeFromParam(Axis::Y);
    updatePixelSteps();
}

void XYPad::bindAxisFromKeyPath(Axis axis, const String& propertyName)
{
    AxisBinding& binding = getAxis(axis);
    // Cleared first, so that an empty path, or one that leads to something else, leaves the axis
    // unbound.
    binding.param = nullptr;
    const checked_value<String> path = GetValue<String>(propertyName);
    if (path.m_bValid && !path.m_val.IsEmpty() && getFrame()) {
        const std::any found = getFrame()->ValueForKeyPath(path.m_val);
        // The pointer form of any_cast returns null on a type mismatch instead of throwing.
        if (const auto* param = std::any_cast<Controller::FloatParam*>(&found))
            binding.param = *param;
    }
    rebindAxis(axis);
}

void XYPad::rebindAxis(Axis axis)
{
    AxisBinding& binding = getAxis(axis);
    binding.valueConnection.Disconnect();
    // A gesture on the old parameter ends with its binding.
    binding.grabHandle.reset();
    if (binding.param == nullptr)
        return;
    // The node takes up the new parameter's value at once, since the signal reports later changes
    // only.
    updateNodeFromParam(axis);
    binding.valueConnection = ScopedConnection(binding.param->ValueChangedSignal().connect(this, [this, axis](float) {
        if (!getAxis(axis).settingValue)
            updateNodeFromParam(axis);
    }));
}

bool XYPad::mouseDown(Point position, std::uint32_t)
{
    if (Frame* frame = getFrame()) {
        frame->setCaptureWindow(this);
        frame->setFocusWindow(this);
    }
    // Both gestures open before the node moves, so the jump to the pressed point already belongs
    // to them.
    for (AxisBinding* binding : {&xAxis_, &yAxis_}) {
        if (binding->param == nullptr)
            continue;
        // A press while a gesture is open (a second button) keeps the gesture it has: opening another
        // first would nest them and clear the grabbed flag half way through.
        if (binding->grabHandle && binding->grabHandle->GetParam() == binding->param)
            continue;
        binding->grabHandle.reset();
        binding->grabHandle = std::make_shared<Controller::GrabbedParamHandle<float>>(*binding->param);
    }
    setNodePosition(position);
    invalidate();
    return true;
}

bool XYPad::mouseMove(Point position, std::uint32_t)
{
    // Without the capture taken in mouseDown this is mere hovering, which must not change the
    // parameters.
    Frame* frame = getFrame();
    if (frame == nullptr || frame->getCaptureWindow() != this)
        return false;
    setNodePosition(position);
    return true;
}

bool XYPad::mouseUp(Point, std::uint32_t)
{
    if (Frame* frame = getFrame())
        frame->clearCaptureWindow();
    // Dropping the handles ends the drag's gestures; the repaint turns the filled node back into a
    // ring.
    xAxis_.grabHandle.reset();
    yAxis_.grabHandle.reset();
    invalidate();
    return true;
}

bool XYPad::mouseDoubleClick(Point, std::uint32_t)
{
    // The node is not moved here: settingValue is clear, so each parameter's change signal brings
    // it along.
    for (AxisBinding* binding : {&xAxis_, &yAxis_})
        if (binding->param)
            setGestureSafe(*binding->param, binding->param->GetDefault());
    return true;
}

bool XYPad::keyDown(std::uint32_t key, std::uint32_t flags, bool)
{
    // Relies on the four arrow codes being consecutive: Left, Up, Right, Down. The default case
    // below can therefore only be Down.
    if (key < VirtualKey::Left || key > VirtualKey::Down)
        return false;
    // Index 0 is fine, 1 normal, 2 coarse. Shift selects 2 unless Alt is down, and Command goes
    // one lower, so Shift with Command is back at 1.
    int index = 1;
    if ((flags & Frame::ShiftFlag) != 0 && !Keyboard::isAltDown())
        index = 2;
    if ((flags & Frame::CommandFlag) != 0)
        index -= 1;
    const bool horizontal = key == VirtualKey::Left || key == VirtualKey::Right;
    const int step = roundHalfAway(horizontal ? xPixelSteps_[index] : yPixelSteps_[index]);
    Point next = nodePosition_;
    switch (key) {
    case VirtualKey::Left:
        next.x -= step;
        break;
    case VirtualKey::Up:
        next.y -= step;
        break;
    case VirtualKey::Right:
        next.x += step;
        break;
    default:
        next.y += step;
        break;
    }
    // The target may lie outside the pad; setNodePosition clamps it, so a key at the edge stops
    // there.
    setNodePosition(next);
    return true;
}

void XYPad::draw(DrawContext& context)
{
    AGGInlineRenderer renderer(String("XYPad Renderer"), &context);
    if (backgroundImage_)
        context.drawImage(*backgroundImage_, Point(0, 0), getDrawAlpha());
    else
        renderer.fillRect(Rect(0, getWidth() - 1, 0, getHeight() - 1), getColorProperty());
    // The image is centred on the node by its own size; nodeRadius_ still sets the bounds,
    // whatever the image measures.
    if (nodeImage_) {
        context.drawImage(*nodeImage_,
            Point(nodePosition_.x - nodeImage_->getWidth() / 2, nodePosition_.y - nodeImage_->getHeight() / 2), 255);
    } else {
        const Frame* frame = getFrame();
        const float x = static_cast<float>(nodePosition_.x);
        const float y = static_cast<float>(nodePosition_.y);
        const float r = static_cast<float>(nodeRadius_);
        // Capture marks a drag in progress, which is why mouseDown and mouseUp repaint even if the
        // node stays put.
        if (frame && frame->getCaptureWindow() == this)
            renderer.fillCircle(nodeColor_, x, y, r);
        else
            renderer.strokeCircle(nodeColor_, x, y, kRingWidth, r, 1.0f);
    }
    Window::draw(context);
}

} // namespace UI
