#pragma once

#include "base/Signal.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/Window.h"

namespace UI {

/// A thin bar between two windows that the user drags to share the room between them. It moves nothing
/// itself: it reports where its leading edge (top when vertical, left when horizontal) should go, while it
/// is dragged when live, else once at the release, and its owner resizes the windows and moves it. Main
/// thread only.
class Splitter : public Window {
public:
    static constexpr int kThickness = 3;

    Splitter(Frame* frame, Window* parent, String name, Orientation orientation, bool live);
    ~Splitter() override;

    /// The splitter and its leading edge's new position, in its parent's coordinates.
    Signal<Splitter*, int>& movedSignal() { return moved_; }
    /// Right after each `movedSignal`.
    Signal<>& moveReportedSignal() { return moveReported_; }

    Orientation getOrientation() const { return orientation_; }
    bool isLive() const { return live_; }
    bool isDragging() const { return dragging_; }

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;

protected:
    virtual std::uint32_t barColour() const { return 0xFFFFFFFFu; }

private:
    int along(Point position) const;
    void report(Point position);

    Signal<Splitter*, int> moved_;
    Signal<> moveReported_;
    Orientation orientation_ = Orientation::Horizontal;
    bool live_ = false;
    int dragStart_ = 0;
    bool dragging_ = false;
};

/// The toolkit's plain splitter: the same bar in grey.
class SimpleSplitter : public Splitter {
public:
    using Splitter::Splitter;
    ~SimpleSplitter() override;

protected:
    std::uint32_t barColour() const override { return 0xFFA0A0A0u; }
};

} // namespace UI
