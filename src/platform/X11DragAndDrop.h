#pragma once

// For the platform's X11 sources only: drags between windows of any program over the X11 drag-and-drop
// protocol (XDND, version 5). As a target, a window that names drop types is marked aware, hears of
// drags as window events and answers each; as a source, `runDrag` follows the pointer until the button
// is released, talking to whichever aware window lies under it (ours too), serving the data, carrying
// the drag's picture along and telling the caller of each move. A window that a drag rests over keeps
// hearing it at a steady rate (`kDragUpdateIntervalMs`), and a refused drag's picture slides back to
// where it began.
// Main thread.

#include "platform/RunLoop.h"
#include "platform/X11WindowSystem.h"

#include <functional>
#include <map>
#include <vector>

namespace Platform {

class X11DragImage;

class X11DragAndDrop {
public:
    explicit X11DragAndDrop(X11WindowSystem& system);
    ~X11DragAndDrop();
    X11DragAndDrop(const X11DragAndDrop&) = delete;
    X11DragAndDrop& operator=(const X11DragAndDrop&) = delete;

    /// True when the event belongs to a drag (ours or another program's) and was handled here.
    bool handle(const XEvent& event);

    // Target side, for the windows.
    void setAware(X11Window& window, bool aware);
    void answer(X11Window& window, std::uint32_t operation);
    std::optional<std::vector<std::uint8_t>> fetch(X11Window& window, const std::string& type);
    void windowGone(Window id);

    // Source side.
    std::uint32_t run(X11Window& source, std::vector<WindowSystem::ClipboardEntry> entries,
        std::uint32_t allowedOperations, const WindowSystem::DragFeedback& feedback);

private:
    /// A drag coming in to one of our windows.
    struct Incoming {
        Window source = 0;
        int version = 0;
        std::vector<std::string> types;
        std::uint32_t allowed = 0;
        int x = 0;
        int y = 0;
        Time time = CurrentTime;
        bool entered = false;
        bool dropping = false;
        std::uint32_t answer = 0;
        /// Loop time of the last position the window heard, from the source or from the steady updates.
        RunLoop::Duration heardAt{};
    };
    /// Our own drag going out.
    struct Outgoing {
        X11Window* source = nullptr;
        std::vector<WindowSystem::ClipboardEntry> entries;
        X11DragImage* image = nullptr;
        const std::function<void(WindowPoint)>* moved = nullptr;
        std::uint32_t allowed = 0;
        Window target = 0;
        int targetVersion = 0;
        bool accepted = false;
        Atom acceptedAction = None;
        /// A position has gone to the target that it has not answered yet.
        bool answerOwed = false;
        bool released = false;
        bool finished = false;
        Atom finishedAction = None;
        bool finishedAccepted = false;
        int rootX = 0;
        int rootY = 0;
        Time time = CurrentTime;
        /// Where the pointer was last seen, moved or not (device pixels).
        int pointerX = 0;
        int pointerY = 0;
    };

    void receive(X11Window& window, const XClientMessageEvent& message);
    /// Tells the window where the drag is now and answers its source: a source's position message and a
    /// resting pointer's update both come this way.
    void offerPosition(X11Window& window, Incoming& drag);
    void updateRestingDrags();
    void slideBack(X11DragImage& image, WindowPoint from, WindowPoint to);
    void sendStatus(X11Window& window, Incoming& drag);
    void sendFinished(X11Window& window, Incoming& drag);
    void move(int rootX, int rootY, Time time);
    void sendToTarget(Window target, Atom type, long a, long b, long c, long d);
    Window awareWindowAt(int rootX, int rootY, int& version) const;
    void serveSelection(const XSelectionRequestEvent& request);
    Atom actionFor(std::uint32_t operation) const;
    std::uint32_t operationFor(Atom action) const;
    std::vector<std::string> readTypeList(Window source) const;

    X11WindowSystem& system_;
    Atom aware_ = 0, enter_ = 0, position_ = 0, status_ = 0, leave_ = 0, drop_ = 0, finished_ = 0;
    Atom selection_ = 0, typeList_ = 0, actionList_ = 0, actionCopy_ = 0, actionMove_ = 0, actionLink_ = 0;
    Atom transfer_ = 0, targets_ = 0;
    std::map<Window, Incoming> incoming_;
    /// Runs while a drag is over one of our windows.
    RunLoop::Id updateTimer_ = 0;
    Outgoing* outgoing_ = nullptr;
};

} // namespace Platform
