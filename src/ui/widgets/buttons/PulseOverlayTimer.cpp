#include "ui/widgets/buttons/PulseOverlayTimer.h"

#include "ui/core/AnimationHandler.h"
#include "ui/core/Frame.h"

#include <algorithm>

namespace UI {

namespace {
constexpr float kFullValue = 255.0f;
} // namespace

PulseOverlayTimer::PulseOverlayTimer(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

PulseOverlayTimer::~PulseOverlayTimer()
{
    if (Frame* frame = getFrame(); frame && frame->getAnimationHandler() && !clients_.empty())
        frame->getAnimationHandler()->cancel(AnimationHandler::Tag(kAnimationTag));
}

const PulseOverlayTimer::Entry* PulseOverlayTimer::find(const PulseOverlayTimerClient* client) const
{
    const auto found = std::find_if(
        clients_.begin(), clients_.end(), [client](const Entry& entry) { return entry.client == client; });
    return found == clients_.end() ? nullptr : &*found;
}

void PulseOverlayTimer::addClient(PulseOverlayTimerClient* client, bool startAtZero)
{
    if (client == nullptr || find(client) != nullptr)
        return;
    const bool othersPastFull = !clients_.empty() && (phase_ == kFadingOut || phase_ == kOff || phase_ == kFadingIn);
    clients_.push_back({client, othersPastFull});
    if (clients_.size() == 1)
        setPhase(startAtZero ? kOff : kFull);
}

void PulseOverlayTimer::removeClient(PulseOverlayTimerClient* client)
{
    const auto found = std::find_if(
        clients_.begin(), clients_.end(), [client](const Entry& entry) { return entry.client == client; });
    if (found == clients_.end())
        return;
    clients_.erase(found);
    if (!clients_.empty())
        return;
    if (Frame* frame = getFrame(); frame && frame->getAnimationHandler())
        frame->getAnimationHandler()->cancel(AnimationHandler::Tag(kAnimationTag));
    // Nobody is left to tell.
    setPhase(kStopped);
}

unsigned PulseOverlayTimer::getPhaseFor(const PulseOverlayTimerClient* client) const
{
    if (phase_ == kStopped)
        return kStopped;
    const Entry* entry = find(client);
    return entry && entry->joinedLate ? kFull : phase_;
}

std::uint8_t PulseOverlayTimer::getAlphaFor(const PulseOverlayTimerClient* client) const
{
    if (phase_ == kStopped)
        return 0;
    const Entry* entry = find(client);
    return entry && entry->joinedLate ? 255 : alpha_;
}

void PulseOverlayTimer::setPhase(unsigned phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    float from = 0.0f;
    float to = 0.0f;
    switch (phase) {
    case kStopped:
        alpha_ = 0;
        break;
    case kFull:
        alpha_ = 255;
        from = to = kFullValue;
        break;
    case kFadingOut:
        alpha_ = 255;
        from = kFullValue;
        for (Entry& entry : clients_)
            entry.joinedLate = false;
        break;
    case kOff:
        alpha_ = 0;
        break;
    case kFadingIn:
        alpha_ = 0;
        to = kFullValue;
        break;
    default:
        break;
    }
    if (phase != kStopped) {
        if (Frame* frame = getFrame(); frame && frame->getAnimationHandler())
            // Forced: the pulse carries meaning (a control waiting for attention) even with animations off.
            frame->getAnimationHandler()->animateFloat(AnimationHandler::Tag(kAnimationTag), this, kPhaseMs, from, to,
                0, AnimationCompletion([this] { advancePhase(); }), true);
    }
    notifyClients();
}

void PulseOverlayTimer::advancePhase()
{
    switch (phase_) {
    case kFull:
        setPhase(kFadingOut);
        break;
    case kFadingOut:
        setPhase(kOff);
        break;
    case kOff:
        setPhase(kFadingIn);
        break;
    case kFadingIn:
        setPhase(kFull);
        break;
    default:
        break;
    }
}

void PulseOverlayTimer::animationValueChanged()
{
    const float value = getAnimationValue();
    alpha_ = static_cast<std::uint8_t>(std::clamp(roundHalfAway(value), 0, 255));
    notifyClients();
}

// A client may leave from inside its notification, so the list is walked by copy.
void PulseOverlayTimer::notifyClients()
{
    const std::vector<Entry> entries = clients_;
    for (const Entry& entry : entries) {
        if (find(entry.client) == nullptr)
            continue;
        if (entry.joinedLate && phase_ != kStopped)
            entry.client->pulseOverlayChanged(kFull, 255);
        else
            entry.client->pulseOverlayChanged(phase_, alpha_);
    }
}

} // namespace UI
