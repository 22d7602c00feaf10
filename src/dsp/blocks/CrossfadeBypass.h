#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace DSP {

/// Carries out a change that must not be heard (a new filter type, impulse, patch, mode...): fades the
/// output out, calls the change function at silence (or while a bypass signal plays), holds until the
/// change is declared complete and a gap has passed, and fades back in. From Create or Reset until the
/// next Process call changes happen at once, so set-up and presets loaded before playback never fade.
///
/// Usage: SetChangeFunction with a function that swaps the object and then calls EndChange on the
/// handle it receives, then BeginChange; Process on each block after the output is written; Reset from
/// the owner's reset. Owned by one processor; every call, the change function included, runs on its
/// processing thread. Process does not allocate.
class CrossfadeBypass {
public:
    using ChangeFunction = std::function<void(CrossfadeBypass*)>;
    /// Returns, per channel, `count` samples of the signal heard in place of the output during the change,
    /// for frames offset ... offset + count - 1 of the current block.
    using BypassFunction = std::function<const float* const*(CrossfadeBypass*, uint32_t offset, uint32_t count)>;

    enum class State : uint32_t { Idle = 0, FadingOut = 1, Switched = 2, FadingIn = 3 };

    CrossfadeBypass();
    ~CrossfadeBypass();
    CrossfadeBypass(const CrossfadeBypass&) = delete;
    CrossfadeBypass& operator=(const CrossfadeBypass&) = delete;

    /// Makes a new crossfader in this handle: idle, direct, no functions. Lengths are in samples.
    void Create(uint32_t channels, uint32_t fadeOutLength, uint32_t gapLength, uint32_t fadeInLength);
    void Destroy() noexcept;
    bool IsCreated() const noexcept { return record_ != nullptr; }

    void SetChangeFunction(ChangeFunction function);
    /// Without one, the output fades to silence.
    void SetBypassFunction(BypassFunction function);
    void BeginChange();
    /// Declares the change complete; the hold ends at the next block at the earliest.
    void EndChange() noexcept;
    void Process(uint32_t frames, float* const* channels)
    {
        // Idle with nothing pending, the usual state of every crossfader, leaves the block as it is.
        if (!resting_)
            processChanging(frames, channels);
    }
    /// Completes a pending change at once and returns to idle in direct mode.
    void Reset();

    State GetState() const noexcept;

private:
    struct Record;
    void processChanging(uint32_t frames, float* const* channels);
    void callChange();
    /// Fades k frames from `offset`: with `out`, from the output toward the bypass signal, else back.
    void fade(float* const* channels, uint32_t offset, uint32_t k, uint32_t length, bool out);

    std::unique_ptr<Record> record_;
    /// Idle, past the first block (no longer direct) and with no change pending: a block then changes
    /// nothing. Set only by a block that ends so; Create, Destroy, BeginChange and Reset clear it.
    bool resting_ = false;
};

} // namespace DSP
