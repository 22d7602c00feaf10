#pragma once

#include "ui/core/Window.h"

#include <cstdint>
#include <vector>

namespace UI {

/// Something that blinks in step with the editor's pulse.
class PulseOverlayTimerClient {
public:
    virtual ~PulseOverlayTimerClient() = default;
    /// `phase` is 0 stopped, 1 full, 2 fading out, 3 off, 4 fading in; `alpha` is the overlay's now.
    virtual void pulseOverlayChanged(unsigned phase, std::uint8_t alpha) = 0;
};

/// The editor's one pulse, so that every pulsing control blinks together. It is an invisible window whose
/// animated value runs a 2-second cycle of four 500 ms phases while any client is registered, and tells
/// every client the phase and overlay alpha at each step. Main thread only; it runs on the frame's animation
/// tick.
class PulseOverlayTimer : public Window {
public:
    static constexpr unsigned kStopped = 0;
    static constexpr unsigned kFull = 1;
    static constexpr unsigned kFadingOut = 2;
    static constexpr unsigned kOff = 3;
    static constexpr unsigned kFadingIn = 4;
    static constexpr std::uint32_t kPhaseMs = 500;
    static constexpr unsigned kAnimationTag = 3214783;

    PulseOverlayTimer(Frame* frame, Window* parent, String name);
    ~PulseOverlayTimer() override;

    /// A client that joins while the others are past full shows full until the next fade-out begins.
    void addClient(PulseOverlayTimerClient* client, bool startAtZero);
    void removeClient(PulseOverlayTimerClient* client);
    unsigned getPhaseFor(const PulseOverlayTimerClient* client) const;
    std::uint8_t getAlphaFor(const PulseOverlayTimerClient* client) const;
    unsigned getPhase() const { return phase_; }
    std::uint8_t getAlpha() const { return alpha_; }

    void draw(DrawContext&) override { }
    void animationValueChanged() override;

private:
    struct Entry {
        PulseOverlayTimerClient* client = nullptr;
        bool joinedLate = false;
    };

    void setPhase(unsigned phase);
    void advancePhase();
    void notifyClients();
    const Entry* find(const PulseOverlayTimerClient* client) const;

    std::vector<Entry> clients_;
    unsigned phase_ = kStopped;
    std::uint8_t alpha_ = 0;
};

} // namespace UI
