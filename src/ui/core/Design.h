#pragma once

#include "ui/draw/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace UI {

class DrawContext;
class Frame;
class Window;

/// Runtime layout design on one frame. Every frame makes one; this base is the design mode that never
/// goes live, and the layout designer installs a factory for its own. While live it sees every mouse
/// event and key first and draws an overlay after the windows. Main thread, inside the UI code token.
class Design {
public:
    explicit Design(Frame& frame)
        : frame_(frame)
    {
    }
    Design(const Design&) = delete;
    Design& operator=(const Design&) = delete;
    virtual ~Design() = default;

    /// Re-decides whether design mode is live; never while runtime design is disabled on the frame.
    virtual void updateActive() { }
    /// True when the event was taken by design mode.
    virtual bool onMouse(int kind, Point point, std::uint32_t flags, int wheel) { return false; }
    virtual bool onKey(int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat) { return false; }
    virtual void drawOverlay(DrawContext& context) { }
    virtual void notifyWindowRemoved(Window* window) { }
    /// Re-reads the design preferences; the live state follows on the frame's next tick.
    virtual void readSettings() { }
    /// The capture rectangle in frame coordinates: the whole frame unless design mode set one.
    virtual Rect getCaptureRect() const;

    bool isLive() const { return live_; }
    bool isRuntimeDesignDisabled() const { return runtimeDesignDisabled_; }
    void setRuntimeDesignDisabled(bool disabled) { runtimeDesignDisabled_ = disabled; }

    Frame& getFrame() const { return frame_; }

    using Factory = std::function<std::unique_ptr<Design>(Frame&)>;
    /// How frames make their design object; an empty factory restores this base.
    static void setFactory(Factory factory);
    static std::unique_ptr<Design> create(Frame& frame);

protected:
    void setLive(bool live) { live_ = live; }

private:
    Frame& frame_;
    bool live_ = false;
    bool runtimeDesignDisabled_ = false;
};

/// The frame's calls into the design aid, the floating tool window of the layout designer. The designer
/// installs them when it builds its aid; until then every call does nothing. Main thread.
struct DesignAidLink {
    /// The pointer entered a frame that allows runtime design: raise the aid and point its magnifier there.
    std::function<void(Frame&)> pointerEntered;
    /// The aid's freeze key, seen by the frame it was typed in; true when it took the key.
    std::function<bool(Frame& frame, int type, std::uint32_t key, char character, std::uint32_t flags, bool repeat)>
        freezeKey;
    /// A frame goes away: the aid lets go of it where it is its live frame or its magnifier's source.
    std::function<void(Frame&)> frameGoingAway;

    static void install(DesignAidLink link);
    static const DesignAidLink& get();
};

} // namespace UI
