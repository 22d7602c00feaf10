#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "ui/draw/Geometry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>

namespace UI {

class Frame;
class Window;

/// The function called when an animation ends normally, with whether it is to be called. A default one is
/// not called; one made from a function is, and an empty function then throws `std::bad_function_call`, as
/// any empty handler does.
struct AnimationCompletion {
    AnimationCompletion() = default;
    template <class Function>
    requires std::is_constructible_v<std::function<void()>, Function> AnimationCompletion(Function&& function)
        : function(std::forward<Function>(function))
        , call(true)
    {
    }
    std::function<void()> function;
    bool call = false;
};

/// Runs a frame's timed, linear transitions of window properties: alpha (fades), rectangle (glides and
/// slides), both together, a text that types itself out, and a free value the window reads back. Each
/// animation has an id (the smallest free one from 1), may carry a tag that groups it for cancelling, may wait
/// for another animation to end before it starts, and may call a completion when it ends normally. The frame
/// advances them from its tick, so their resolution is that tick's.
///
/// Elapsed time is read from the monotonic clock: a wall clock that wraps or is set back would freeze them.
/// Window calls made while ticking may start, cancel, finish or remove animations, delete the window, or
/// move it to another frame; the walk copes with all of it.
///
/// Main thread only. Owned by its frame.
class AnimationHandler : public Trackable {
public:
    using Completion = AnimationCompletion;
    using Tag = checked_value<unsigned>;
    /// Ids are 1 and up; 0 means none, and is what an animation applied at once returns.
    using Id = std::uint32_t;

    explicit AnimationHandler(Frame* frame);
    ~AnimationHandler();
    AnimationHandler(const AnimationHandler&) = delete;
    AnimationHandler& operator=(const AnimationHandler&) = delete;

    // Every start applies the from values at once and stores the animation when its duration is not 0 and
    // animations are enabled (or `force` is set). Otherwise it applies the to values, calls the completion and
    // returns 0. `waitFor` 0 means no wait.

    Id animateAlpha(Tag tag, Window* window, std::uint32_t durationMs, std::uint8_t fromAlpha, std::uint8_t toAlpha,
        Id waitFor = 0, Completion completion = {}, bool force = false, bool alsoInherited = false);
    Id animateBounds(Tag tag, Window* window, std::uint32_t durationMs, const Rect& fromRect, const Rect& toRect,
        Id waitFor = 0, Completion completion = {}, bool force = false);
    Id animateAlphaAndBounds(Tag tag, Window* window, std::uint32_t durationMs, std::uint8_t fromAlpha,
        std::uint8_t toAlpha, const Rect& fromRect, const Rect& toRect, Id waitFor = 0, Completion completion = {},
        bool force = false);
    /// The window must have a "Text" property (a text window). The to text types itself out from the length of
    /// the from text.
    Id animateText(Tag tag, Window* window, std::uint32_t durationMs, std::uint8_t fromAlpha, std::uint8_t toAlpha,
        const String& fromText, const String& toText, Id waitFor = 0, Completion completion = {}, bool force = false);
    /// Moves the window's animation value and tells the window after each step.
    Id animateFloat(Tag tag, Window* window, std::uint32_t durationMs, float fromValue, float toValue, Id waitFor = 0,
        Completion completion = {}, bool force = false);

    /// Drops every animation with this tag (an unset tag matches only untagged animations) without end values
    /// or completions. Animations waiting for a dropped one start now.
    void cancel(Tag tag);
    /// Ends an animation now: those waiting for it start, then it is taken out and its completion runs. The
    /// completion may start an animation that gets the same id. 0 and unknown ids do nothing but release.
    void finish(Id id);
    /// Advances every animation that is due.
    void tick();
    /// Drops the window's animations without end values or completions (the window is going away or leaving
    /// the frame). Animations of other windows waiting for them start now.
    void removeWindow(Window* window);

    /// Animations waiting for `id` start now, from their from values.
    void releaseWaiting(Id id);
    /// Drops every animation that waits for `id`, directly or through others, without completions.
    void removeChainedTo(Id id);

    bool isRunning(Id id) const { return id != 0 && animations_.count(id) != 0; }
    bool empty() const { return animations_.empty(); }

    bool getAnimationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool enabled) { animationsEnabled_ = enabled; }
    /// Read by the focus indicator: when false it jumps instead of gliding.
    bool getAnimateFocusIndicator() const { return animateFocusIndicator_; }
    void setAnimateFocusIndicator(bool animate) { animateFocusIndicator_ = animate; }
    Frame* getFrame() const { return frame_; }

    /// The interpolation every kind uses: from F to T after `elapsedMs` of `durationMs`, the fraction capped at 1.
    static float interpolate(float from, float to, std::uint64_t elapsedMs, std::uint64_t durationMs);
    /// Rounds half away from zero, for alphas, coordinates and lengths.
    static std::int32_t roundToInt(float value);

private:
    struct Record {
        Tag tag;
        checked_value<Id> waitFor;
        /// Monotonic milliseconds at the start or release; compared only as an elapsed time, so a wrap is harmless.
        std::uint32_t startMs = 0;
        std::uint32_t durationMs = 0;
        Window* window = nullptr;
        bool animatesAlpha = false;
        bool animatesRect = false;
        bool animatesText = false;
        bool animatesFloat = false;
        bool alsoInherited = false;
        checked_value<std::uint8_t> fromAlpha;
        checked_value<std::uint8_t> toAlpha;
        Rect fromRect;
        Rect toRect;
        String fromText;
        String toText;
        checked_value<float> fromValue;
        checked_value<float> toValue;
        Completion completion;
        /// Tells a record apart from a later one that was given the same id.
        std::uint64_t serial = 0;

        void setAlphas(std::uint8_t from, std::uint8_t to)
        {
            animatesAlpha = true;
            fromAlpha = from;
            toAlpha = to;
        }
        void setRects(const Rect& from, const Rect& to)
        {
            animatesRect = true;
            fromRect = from;
            toRect = to;
        }
    };

    static Record makeRecord(Tag tag, Window* window, std::uint32_t durationMs, Id waitFor, Completion completion);
    Id start(Record record, bool force);
    /// Sets the from values (at the start) or the to values.
    static void applyValues(const Record& record, bool atStart);
    enum class StepResult { Running, Done, Gone };
    /// Applies one step of a record that is due.
    StepResult step(Id id, std::uint64_t serial, std::uint32_t nowMs);
    const Record* find(Id id, std::uint64_t serial) const;
    void finishRecord(Id id, checked_value<std::uint64_t> serial);
    Id nextFreeId() const;

    /// Takes out every animation that matches, then releases what waited for them.
    void dropWhere(const std::function<bool(const Record&)>& matches);

    Frame* frame_ = nullptr;
    bool animationsEnabled_ = true;
    bool animateFocusIndicator_ = true;
    std::map<Id, Record> animations_;
    std::uint64_t nextSerial_ = 1;
};

} // namespace UI
