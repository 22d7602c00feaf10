#pragma once

#include "dsp/effects/shred/GranularSynth.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace DSP::RepeatShredder {

/// A raised-cosine fade-in of N samples, read one value at a time; once rewound it stops at its end.
struct FadeTable {
    explicit FadeTable(std::uint32_t length);
    /// The next value, or false when the fade has run out (the sample is then left alone).
    bool read(float& value);
    void rewind()
    {
        position = 0;
        stopAtEnd = true;
    }

    std::uint32_t position = 0;
    bool stopAtEnd = false;
    std::uint32_t length;
    std::vector<float> table;
};

/// Records one channel into a loop that grains play back, and changes the loop length without clicks:
/// the idle one of two loop sources is prepared with the new length and swapped in once no sounding
/// grain reads it. Material running past the loop end is blended into the loop start. Audio thread
/// only; everything is allocated when built.
class RepeatShredderLoopSourceHandler {
public:
    RepeatShredderLoopSourceHandler(
        std::uint32_t maxLength, GranularSynth::GrainPlayer* player, std::uint32_t longFade, std::uint32_t shortFade);

    void setPlayer(GranularSynth::GrainPlayer* player) { player_ = player; }
    void write(std::uint32_t frames, const float* input, bool rolling);
    /// A rolling write of frames that end at or before the loop's end, with no swap waiting: what the
    /// current loop held there goes to `previous`, for grains that still have to read those frames.
    GranularSynth::WrittenRun writeRun(std::uint32_t frames, const float* input, float* previous);
    void trySwap();
    void requestLength(std::uint32_t samples);
    void advance(double step);
    /// Back to an empty loop at position 0; a waiting length change stays pending.
    void reset(bool clear);

    GranularSynth::RepeaterLoopSource& currentSource() { return *sources_[current_]; }
    const GranularSynth::RepeaterLoopSource& currentSource() const { return *sources_[current_]; }
    GranularSynth::RepeaterLoopSource& idleSource() { return *sources_[1 - current_]; }
    const float* loopBuffer(unsigned index) const { return loopBuffers_[index].data(); }
    std::uint32_t getLoopLength() const { return loopLength_; }
    std::uint32_t getFadeLength() const { return fadeLength_; }
    std::uint32_t getWritePosition() const { return writePosition_; }
    /// How far loop buffer `index` has been written since it was last cleared (it holds zeros beyond).
    std::uint32_t getWrittenLength(unsigned index) const { return loopWritten_[index]; }
    bool isSwapPending() const { return pendingSwap_; }
    unsigned getCurrentIndex() const { return current_; }

private:
    bool idleSourceInUse() const;
    static void copyRows(const GranularSynth::RepeaterLoopSource& from, GranularSynth::RepeaterLoopSource& to);

    std::array<std::vector<float>, 2> loopBuffers_;
    std::array<std::shared_ptr<GranularSynth::RepeaterLoopSource>, 2> sources_;
    unsigned current_ = 0;
    GranularSynth::GrainPlayer* player_;
    std::vector<float> staging_;
    /// How far each buffer has been written since it was last cleared; beyond that it holds zeros.
    std::array<std::uint32_t, 2> loopWritten_{};
    std::uint32_t stagingWritten_ = 0;
    std::uint32_t loopLength_ = 0;
    std::uint32_t writePosition_ = 0;
    std::uint32_t fadeLength_;
    std::uint32_t longFade_;
    std::uint32_t shortFade_;
    std::uint32_t pendingLength_ = 0;
    bool pendingSwap_ = false;
    std::array<FadeTable, 2> longFades_;
    std::array<FadeTable, 2> shortFades_;
    std::array<FadeTable*, 2> currentFade_;
};

} // namespace DSP::RepeatShredder
