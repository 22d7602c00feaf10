#pragma once

#include "base/Trackable.h"
#include "dsp/framework/ElementDispatcher.h"

#include <atomic>
#include <functional>
#include <memory>

namespace DSP {

/// Base of the product's elements (the vocal element and the effects). It owns parameters 0 to 3,
/// "Enabled", "Preset Changing Bypass", "Is Processing" and "True Bypass", so a derived element
/// registers its own from index 4. It decides when the element is heard (enabled, not held for a
/// preset change, not globally bypassed), keeps the processing state that the global "True Bypass"
/// option controls, and mirrors the fully-bypassed state to the UI thread.
///
/// Derived elements register their parameters, complete the registration, enable the bypass fade,
/// and return at once from `processInPlace` while `IsFullyBypassed(false)` holds, writing nothing to
/// the channels first (the framework leaves out the dry copy while the fade rests there).
///
/// Threads: the parameter setters and `IsFullyBypassed(false)` on the audio thread; the
/// constructor, `SetTrueBypassCallback`, `IsFullyBypassed(true)` and the global-follow slot on the UI thread.
class LoomcraftElement : public ElementDispatcher, public Trackable {
public:
    static constexpr unsigned kEnabled = 0;
    static constexpr unsigned kPresetChangingBypass = 1;
    static constexpr unsigned kIsProcessing = 2;
    static constexpr unsigned kTrueBypass = 3;
    /// The first index a derived element may use.
    static constexpr unsigned kFirstOwnParam = 4;

    /// `global` is the DSP set's global element and may be null; `enabled` is the default of "Enabled".
    LoomcraftElement(ElementHost* host, String name, float sampleRate, ChannelConfig config,
        std::shared_ptr<ElementDispatcher> global, bool enabled);
    ~LoomcraftElement() override;

    bool IsActive(ElementThreadID side) const override;

    /// From the UI thread: the last state mirrored up; from the audio thread: whether the bypass fade
    /// has fully reached the dry signal.
    bool IsFullyBypassed(bool fromUI) const;
    bool IsTrueBypass(ElementThreadID side) const;
    void SetTrueBypassCallback(std::function<void(bool)> callback);
    void SetPresetChangingBypass(ElementThreadID side, bool value);

    /// Audio thread: recomputes "Is Processing" and tells the host when it changed.
    void UpdateProcessingState();

    bool IsProcessing() const
    {
        return std::atomic_ref<bool>(const_cast<bool&>(isProcessing_)).load(std::memory_order_relaxed);
    }

private:
    class StateSyncCommand;
    class UpdateProcessingStateCommand;

    void FollowGlobalTrueBypass(bool value);
    /// Whether the element is heard, from the parameter values of the side: the UI side's answer, and the
    /// audio side's with a global element whose bypass storage is not known.
    bool IsActiveFromParams(ElementThreadID side) const;

    std::function<void(bool)> trueBypassCallback_;
    bool enabled_ = false;
    bool presetChangingBypass_ = false;
    bool fullyBypassedUI_ = false;
    bool trueBypass_ = true;
    bool isProcessing_ = true;
    std::shared_ptr<ElementDispatcher> global_;
    /// The global bypass's storage when `global_` is the set's global element, else null.
    const bool* globalBypass_ = nullptr;
};

} // namespace DSP
