#pragma once

#include "base/Signal.h"
#include "base/String.h"
#include "controller/GrabbedParamHandle.h"
#include "controller/Param.h"
#include "ui/core/Window.h"

#include <array>
#include <cstdint>
#include <memory>

namespace UI {

class Image;

/// A rectangular pad with one node that steers two float parameters: its horizontal place sets X, its
/// vertical place Y. A press jumps the node there and drags it, arrow keys step it, a double click resets
/// both parameters; changes made elsewhere move the node. Each axis binds through its own key-path
/// property or a subclass call. UI thread only.
class XYPad : public Window {
public:
    enum class Axis : std::int32_t { X = 0, Y = 1 };

    struct AxisBinding {
        Controller::FloatParam* param = nullptr;
        ScopedConnection valueConnection;
        /// Set while the pad writes the parameter itself, so its own change does not re-place the node.
        bool settingValue = false;
        bool invert = false;
        std::shared_ptr<Controller::GrabbedParamHandle<float>> grabHandle;
    };

    XYPad(Frame* frame, Window* parent, String name);
    ~XYPad() override;

    virtual void setNodePosition(const Point& point);
    virtual void updateNodeFromParam(Axis axis);

    AxisBinding& getAxis(Axis axis) { return axis == Axis::X ? xAxis_ : yAxis_; }
    int getAxisMin(Axis axis) const { return axis == Axis::X ? xBounds_[0] : yBounds_[0]; }
    int getAxisMax(Axis axis) const { return axis == Axis::X ? xBounds_[1] : yBounds_[1]; }
    Point getNodePosition() const { return nodePosition_; }
    void setAxisFromPosition(Axis axis, int position);
    void updatePixelSteps();

    void draw(DrawContext& context) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseDoubleClick(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;
    bool keyDown(std::uint32_t key, std::uint32_t flags, bool repeat) override;

protected:
    /// Disconnects the axis and, with a parameter, follows it from now on.
    void rebindAxis(Axis axis);

private:
    void bindAxisFromKeyPath(Axis axis, const String& propertyName);
    void computeBounds();
    /// New bounds for the node, its place from the parameters, and the pixel steps.
    void placeNode();
    /// The pixel ends that stand for the range's minimum and maximum.
    std::array<int, 2> axisEnds(Axis axis);

    AxisBinding xAxis_;
    AxisBinding yAxis_;
    Point nodePosition_;
    std::array<int, 2> xBounds_{0, 0};
    std::array<int, 2> yBounds_{0, 0};
    int nodeRadius_ = 8;
    std::uint32_t nodeColor_ = 0xFFFFFFFFu;
    std::shared_ptr<Image> nodeImage_;
    std::array<float, 3> xPixelSteps_{1.0f, 5.0f, 15.0f};
    std::array<float, 3> yPixelSteps_{1.0f, 5.0f, 15.0f};
    std::shared_ptr<Image> backgroundImage_;
};

} // namespace UI
