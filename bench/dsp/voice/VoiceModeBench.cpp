/*
 * Times two voice modes on blocks of 512 frames: the talkbox's envelope stage and the
 * computer-voice core. Both take a mono voice and a stereo carrier from one block of seeded noise,
 * and both write their output over the carrier, so each pass starts from what the last one left.
 * The core also borrows working memory from a small stack pool, which must be given its full size
 * before the first block.
 */
#include "dsp/blocks/ProcessingPools.h"
#include "dsp/voice/modes/CompuSpeak.h"
#include "dsp/voice/modes/TalkboxDctProcessor.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kBlock = 512;

/// Scratch memory as a plain stack, taken and returned in reverse order.
class StackPool final : public DSP::ProcessingMemoryPool {
public:
    // Grows and never shrinks. Growing may move the memory, so it must not be called while scratch
    // is taken.
    void ReserveScratch(unsigned bytes) override { memory_.resize(std::max<size_t>(memory_.size(), bytes)); }
    void* TakeScratch(unsigned bytes) override
    {
        // Rounds up to a multiple of 16, so 20 bytes take 32 and each block starts at a multiple
        // of 16 from the base.
        const size_t rounded = (bytes + 15u) & ~size_t{15};
        void* block = memory_.data() + top_;
        top_ += rounded;
        return block;
    }
    // The pointer is ignored and the top just moves down, so the size must be the one taken and
    // the order the reverse.
    void GiveBackScratch(void*, unsigned bytes) override { top_ -= (bytes + 15u) & ~size_t{15}; }
    unsigned GetScratchBytesInUse() const override { return unsigned(top_); }

private:
    std::vector<std::byte> memory_;
    size_t top_ = 0;
};

struct StereoBlock {
    StereoBlock()
    {
        std::mt19937 generator(1);
        std::uniform_real_distribution<float> dist(-0.3f, 0.3f);
        for (auto* channel : {&left, &right, &voice})
            for (float& v : *channel)
                v = dist(generator);
        // These point into the struct's own vectors, so a copy of it would still point at the
        // original's samples.
        pointers[0] = left.data();
        pointers[1] = right.data();
    }
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock),
                       voice = std::vector<float>(kBlock);
    float* pointers[2] = {};
};

// The talkbox's envelope stage on a stereo carrier at 48 kHz; argument 0 "normal", 2 "minimal".
void TalkboxEnvelopeStage(benchmark::State& state)
{
    DSP::TalkboxDctProcessor stage(kRate, 2, 8192);
    stage.setLatencyShift(int32_t(state.range(0)));
    StereoBlock block;
    const float* voice[1] = {block.voice.data()};
    for (auto _ : state) {
        const DSP::MultichannelBufferView<float> io(2, kBlock, block.pointers);
        // The same buffers go in as the first and the third argument, so the stage works in place.
        stage.process(io, DSP::MultichannelBufferView<const float>(1, kBlock, voice),
            DSP::MultichannelBufferView<const float>(io));
        benchmark::DoNotOptimize(block.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(TalkboxEnvelopeStage)->Arg(0)->Arg(2);

// The computer-voice core on a stereo carrier at 48 kHz; argument: model 0 "math", 1 "spell", 2 "read".
void ComputerVoiceCore(benchmark::State& state)
{
    StackPool pool;
    DSP::CompuSpeak core(2, 8192, kRate);
    // The core states how much scratch it needs; reserving it here also keeps the allocation out
    // of the timing.
    pool.ReserveScratch(core.GetScratchSize());
    core.SetMode(DSP::LoomcraftConstants::CompuSpeakMode(state.range(0)));
    StereoBlock block;
    const float* voice[1] = {block.voice.data()};
    for (auto _ : state) {
        core.Process(DSP::MultichannelBufferView<const float>(1, kBlock, voice),
            DSP::MultichannelBufferView<float>(2, kBlock, block.pointers), pool);
        benchmark::DoNotOptimize(block.left.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(ComputerVoiceCore)->Arg(0)->Arg(1)->Arg(2);

} // namespace
