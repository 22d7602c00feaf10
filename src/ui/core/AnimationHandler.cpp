#include "ui/core/AnimationHandler.h"

#include "ui/core/TickClock.h"
#include "ui/core/Window.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace UI {

namespace {

void callCompletion(const AnimationHandler::Completion& completion)
{
    if (completion.call)
        Trackable::Invoke(completion.function);
}

void setRectOf(Window* window, const Rect& rect)
{
    window->setRect(rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
}

} // namespace

AnimationHandler::AnimationHandler(Frame* frame)
    : frame_(frame)
{
}

// Stored animations end with the frame; their completions are not called.
AnimationHandler::~AnimationHandler() = default;

float AnimationHandler::interpolate(float from, float to, std::uint64_t elapsedMs, std::uint64_t durationMs)
{
    const std::uint64_t span = std::max(durationMs, elapsedMs);
    if (span == 0)
        return from;
    if (elapsedMs >= durationMs)
        return to;
    return from + (to - from) * static_cast<float>(elapsedMs) / static_cast<float>(span);
}

std::int32_t AnimationHandler::roundToInt(float value) { return roundHalfAway(value); }

AnimationHandler::Id AnimationHandler::nextFreeId() const
{
    Id id = 1;
    for (const auto& entry : animations_) {
        if (entry.first != id)
            break;
        ++id;
    }
    return id;
}

void AnimationHandler::applyValues(const Record& record, bool atStart)
{
    Window* window = record.window;
    if (record.animatesAlpha)
        window->setLocalAlpha((atStart ? record.fromAlpha : record.toAlpha).Value());
    if (record.animatesRect)
        setRectOf(window, atStart ? record.fromRect : record.toRect);
    if (record.animatesText)
        window->setText(atStart ? record.fromText : record.toText);
    if (record.animatesFloat) {
        window->setAnimationValue((atStart ? record.fromValue : record.toValue).Value());
        window->animationValueChanged();
    }
}

AnimationHandler::Id AnimationHandler::start(Record record, bool force)
{
    const bool stored = record.durationMs != 0 && (animationsEnabled_ || force);
    if (!stored) {
        applyValues(record, false);
        callCompletion(record.completion);
        return 0;
    }

    record.startMs = tickMilliseconds();
    // A wait for an animation that is not running would never end: the awaited one has finished already, was
    // applied at once, or was never there. Start such an animation now.
    if (record.waitFor.IsValid() && !isRunning(record.waitFor.Value()))
        record.waitFor = {};
    record.serial = nextSerial_++;
    const Id id = nextFreeId();
    const std::uint64_t serial = record.serial;
    // Stored before the from values go out, so that anything the window starts meanwhile takes another id.
    const Record& stored_ = animations_.emplace(id, std::move(record)).first->second;
    const Record snapshot = stored_;
    applyValues(snapshot, true);
    return find(id, serial) ? id : 0;
}

AnimationHandler::Record AnimationHandler::makeRecord(
    Tag tag, Window* window, std::uint32_t durationMs, Id waitFor, Completion completion)
{
    Record record;
    record.tag = tag;
    record.waitFor = checked_value<Id>(waitFor, waitFor != 0);
    record.durationMs = durationMs;
    record.window = window;
    record.completion = std::move(completion);
    return record;
}

AnimationHandler::Id AnimationHandler::animateAlpha(Tag tag, Window* window, std::uint32_t durationMs,
    std::uint8_t fromAlpha, std::uint8_t toAlpha, Id waitFor, Completion completion, bool force, bool alsoInherited)
{
    Record record = makeRecord(tag, window, durationMs, waitFor, std::move(completion));
    record.setAlphas(fromAlpha, toAlpha);
    record.alsoInherited = alsoInherited;
    return start(std::move(record), force);
}

AnimationHandler::Id AnimationHandler::animateBounds(Tag tag, Window* window, std::uint32_t durationMs,
    const Rect& fromRect, const Rect& toRect, Id waitFor, Completion completion, bool force)
{
    Record record = makeRecord(tag, window, durationMs, waitFor, std::move(completion));
    record.setRects(fromRect, toRect);
    return start(std::move(record), force);
}

AnimationHandler::Id AnimationHandler::animateAlphaAndBounds(Tag tag, Window* window, std::uint32_t durationMs,
    std::uint8_t fromAlpha, std::uint8_t toAlpha, const Rect& fromRect, const Rect& toRect, Id waitFor,
    Completion completion, bool force)
{
    Record record = makeRecord(tag, window, durationMs, waitFor, std::move(completion));
    record.setAlphas(fromAlpha, toAlpha);
    record.setRects(fromRect, toRect);
    return start(std::move(record), force);
}

AnimationHandler::Id AnimationHandler::animateText(Tag tag, Window* window, std::uint32_t durationMs,
    std::uint8_t fromAlpha, std::uint8_t toAlpha, const String& fromText, const String& toText, Id waitFor,
    Completion completion, bool force)
{
    Record record = makeRecord(tag, window, durationMs, waitFor, std::move(completion));
    record.setAlphas(fromAlpha, toAlpha);
    record.animatesText = true;
    record.fromText = fromText;
    record.toText = toText;
    return start(std::move(record), force);
}

AnimationHandler::Id AnimationHandler::animateFloat(Tag tag, Window* window, std::uint32_t durationMs, float fromValue,
    float toValue, Id waitFor, Completion completion, bool force)
{
    Record record = makeRecord(tag, window, durationMs, waitFor, std::move(completion));
    record.animatesFloat = true;
    record.fromValue = fromValue;
    record.toValue = toValue;
    return start(std::move(record), force);
}

const AnimationHandler::Record* AnimationHandler::find(Id id, std::uint64_t serial) const
{
    auto found = animations_.find(id);
    if (found == animations_.end() || found->second.serial != serial)
        return nullptr;
    return &found->second;
}

AnimationHandler::StepResult AnimationHandler::step(Id id, std::uint64_t serial, std::uint32_t now)
{
    const Record* record = find(id, serial);
    if (!record)
        return StepResult::Gone;
    if (record->waitFor.IsValid())
        return StepResult::Running;

    // Window calls may change the table or delete the window, so each reads what it needs first and the record
    // is looked up again after every call.
    const std::uint64_t elapsed = static_cast<std::uint32_t>(now - record->startMs);
    const std::uint64_t duration = record->durationMs;
    const bool done = elapsed >= duration;
    Window* window = record->window;
    auto interpolateInt = [&](std::int32_t from, std::int32_t to) {
        if (from == to)
            return from;
        return roundToInt(interpolate(static_cast<float>(from), static_cast<float>(to), elapsed, duration));
    };

    if (record->animatesAlpha) {
        const auto alpha = record->fromAlpha == record->toAlpha
            ? record->fromAlpha.Value()
            : static_cast<std::uint8_t>(
                std::clamp(interpolateInt(record->fromAlpha.Value(), record->toAlpha.Value()), 0, 255));
        const bool alsoInherited = record->alsoInherited;
        window->setLocalAlpha(alpha);
        if (!(record = find(id, serial)))
            return StepResult::Gone;
        if (alsoInherited) {
            window->setAlpha(alpha);
            if (!(record = find(id, serial)))
                return StepResult::Gone;
        }
    }
    if (record->animatesRect) {
        const Rect& from = record->fromRect;
        const Rect& to = record->toRect;
        const Rect rect(interpolateInt(from.left, to.left), interpolateInt(from.right, to.right),
            interpolateInt(from.top, to.top), interpolateInt(from.bottom, to.bottom));
        setRectOf(window, rect);
        if (!(record = find(id, serial)))
            return StepResult::Gone;
    }
    if (record->animatesText) {
        const auto length = interpolateInt(
            static_cast<std::int32_t>(record->fromText.Length()), static_cast<std::int32_t>(record->toText.Length()));
        const String shown = record->toText.Left(static_cast<unsigned>(std::max(length, 0)));
        window->setText(shown);
        if (!(record = find(id, serial)))
            return StepResult::Gone;
    }
    if (record->animatesFloat) {
        window->setAnimationValue(interpolate(record->fromValue.Value(), record->toValue.Value(), elapsed, duration));
        window->animationValueChanged();
        if (!find(id, serial))
            return StepResult::Gone;
    }
    return done ? StepResult::Done : StepResult::Running;
}

void AnimationHandler::tick()
{
    if (animations_.empty())
        return;
    const std::uint32_t now = tickMilliseconds();

    std::vector<std::pair<Id, std::uint64_t>> finished;
    // Walked by key rather than by iterator: window calls may add or erase entries anywhere in the table.
    Id lastId = 0;
    for (auto next = animations_.upper_bound(lastId); next != animations_.end();
         next = animations_.upper_bound(lastId)) {
        lastId = next->first;
        const std::uint64_t serial = next->second.serial;
        if (step(lastId, serial, now) == StepResult::Done)
            finished.emplace_back(lastId, serial);
    }
    for (const auto& [id, serial] : finished)
        finishRecord(id, serial);
}

void AnimationHandler::finish(Id id)
{
    if (id == 0)
        return;
    finishRecord(id, {});
}

void AnimationHandler::finishRecord(Id id, checked_value<std::uint64_t> serial)
{
    auto found = animations_.find(id);
    const bool present = found != animations_.end() && (!serial.IsValid() || found->second.serial == serial.Value());
    // A noted id that another animation has taken since belongs to that animation, which is not due.
    if (serial.IsValid() && !present)
        return;
    releaseWaiting(id);
    if (!present)
        return;
    // Taken out before the completion runs: the completion may start an animation that reuses the id, or finish
    // this one again.
    found = animations_.find(id);
    Completion completion = std::move(found->second.completion);
    animations_.erase(found);
    callCompletion(completion);
}

void AnimationHandler::releaseWaiting(Id id)
{
    if (id == 0)
        return;
    const std::uint32_t now = tickMilliseconds();
    for (auto& [otherId, record] : animations_) {
        if (record.waitFor.IsValid() && record.waitFor.Value() == id) {
            record.waitFor = {};
            record.startMs = now;
        }
    }
}

void AnimationHandler::removeChainedTo(Id id)
{
    std::vector<Id> pending{id};
    while (!pending.empty()) {
        const Id awaited = pending.back();
        pending.pop_back();
        for (auto entry = animations_.begin(); entry != animations_.end();) {
            if (entry->second.waitFor.IsValid() && entry->second.waitFor.Value() == awaited) {
                pending.push_back(entry->first);
                entry = animations_.erase(entry);
            } else {
                ++entry;
            }
        }
    }
}

void AnimationHandler::cancel(Tag tag)
{
    dropWhere([&tag](const Record& record) { return record.tag == tag; });
}

void AnimationHandler::removeWindow(Window* window)
{
    dropWhere([window](const Record& record) { return record.window == window; });
}

void AnimationHandler::dropWhere(const std::function<bool(const Record&)>& matches)
{
    // Every match is out before any waiter is released: a waiter that matches too goes with the rest
    // instead of starting.
    std::vector<Id> removed;
    for (auto entry = animations_.begin(); entry != animations_.end();) {
        if (matches(entry->second)) {
            removed.push_back(entry->first);
            entry = animations_.erase(entry);
        } else {
            ++entry;
        }
    }
    for (Id id : removed)
        releaseWaiting(id);
}

} // namespace UI
