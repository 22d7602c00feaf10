#include "dsp/product/LoomcraftCorrectionDelegate.h"

#include "dsp/voice/HarmonyDelegate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <immintrin.h>
#include <numbers>

namespace DSP {

LoomcraftCorrectionDelegate::LoomcraftCorrectionDelegate(unsigned voicesPerMode, float sampleRate)
    : sampleRate_(sampleRate)
    , voicesPerMode_(voicesPerMode)
    , voiceEnabled_(voicesPerMode, 1)
    , harmony_(std::make_shared<AutoHarmonize::HarmonyDelegate>(4 * voicesPerMode + 1))
    , carrierPointers_(static_cast<std::size_t>(kSynthModeCount) * voicesPerMode, nullptr)
{
    // Harmonies are derived from the scale note the singer is nearest to, not from the raw pitch.
    harmony_->setQuantizeFirst(true);
}

LoomcraftCorrectionDelegate::~LoomcraftCorrectionDelegate() { ReleaseBlockScratch(); }

LoomcraftCorrectionDelegate::BlockScratch::BlockScratch() noexcept = default;

unsigned LoomcraftCorrectionDelegate::HarmonyVoice(unsigned mode, unsigned voice) const noexcept
{
    if (mode == 0 || mode >= kModeCount)
        return 0;
    return voicesPerMode_ * (mode - 1) + voice + 1;
}

void LoomcraftCorrectionDelegate::computeCorrection(float pitchHz, float clarity) noexcept
{
    // Setting an override to the value it holds changes nothing, so a block of held notes sets them once.
    if (overridesDue_)
        setNoteOverrides();
    // The sample is recorded before it is corrected, so that without carriers the correction is the
    // last call and nothing need be kept across it.
    if (!scratch_)
        return harmony_->computeCorrection(pitchHz, clarity);
    const unsigned k = scratch_->frameIndex++;
    scratch_->levelHistory[k] = clarity;
    // The work of the notes and the carriers sits apart, so that a sample without them stays short.
    if (!carriersEnabled_)
        return harmony_->computeCorrection(pitchHz, clarity);
    correctWithCarriers(k, pitchHz, clarity);
}

void LoomcraftCorrectionDelegate::correctWithCarriers(unsigned k, float pitchHz, float clarity) noexcept
{
    harmony_->computeCorrection(pitchHz, clarity);
    deriveCarriers(k, pitchHz);
}

namespace {

// Whether a sample of any of `count` channels differs from that channel's first, over `frames` of at
// least the vector width: an unordered comparison (a NaN) counts as a difference, as `!=` has it. The
// block's last vector is read whole even where it overlaps the one before.

bool anyMovesFromFirstSse(const float* const* channels, unsigned count, unsigned frames) noexcept
{
    __m128 moved = _mm_setzero_ps();
    for (unsigned c = 0; c < count; ++c) {
        const float* x = channels[c];
        const __m128 first = _mm_set1_ps(x[0]);
        unsigned k = 0;
        for (; k + 4 <= frames; k += 4)
            moved = _mm_or_ps(moved, _mm_cmpneq_ps(_mm_loadu_ps(x + k), first));
        if (k < frames)
            moved = _mm_or_ps(moved, _mm_cmpneq_ps(_mm_loadu_ps(x + frames - 4), first));
    }
    return _mm_movemask_ps(moved) != 0;
}

__attribute__((target("avx"))) bool anyMovesFromFirstAvx(
    const float* const* channels, unsigned count, unsigned frames) noexcept
{
    __m256 moved = _mm256_setzero_ps();
    for (unsigned c = 0; c < count; ++c) {
        const float* x = channels[c];
        const __m256 first = _mm256_set1_ps(x[0]);
        unsigned k = 0;
        for (; k + 8 <= frames; k += 8)
            moved = _mm256_or_ps(moved, _mm256_cmp_ps(_mm256_loadu_ps(x + k), first, _CMP_NEQ_UQ));
        if (k < frames)
            moved = _mm256_or_ps(moved, _mm256_cmp_ps(_mm256_loadu_ps(x + frames - 8), first, _CMP_NEQ_UQ));
    }
    const bool any = _mm256_movemask_ps(moved) != 0;
    _mm256_zeroupper();
    return any;
}

// Asked once, when the library loads.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

/// `frames` samples of `x` into `a`, four at a time: a stretch corrected at once is recorded in one pass.
void fillLevel(float* a, float x, unsigned frames) noexcept
{
    const __m128 xs = _mm_set1_ps(x);
    unsigned k = 0;
    for (; k + 4 <= frames; k += 4)
        _mm_storeu_ps(a + k, xs);
    for (; k < frames; ++k)
        a[k] = x;
}

/// Whether every one of `count` channels holds its first sample over `frames`.
bool pitchesHeld(const float* const* channels, unsigned count, unsigned frames) noexcept
{
    if (frames >= 8 && kHasAvx)
        return !anyMovesFromFirstAvx(channels, count, frames);
    if (frames >= 4)
        return !anyMovesFromFirstSse(channels, count, frames);
    for (unsigned c = 0; c < count; ++c)
        for (unsigned k = 1; k < frames; ++k)
            if (channels[c][k] != channels[c][0])
                return false;
    return true;
}

} // namespace

bool LoomcraftCorrectionDelegate::notesHeld(unsigned frames) const noexcept
{
    const NoteSources& sources = noteSources_;
    if (sources.shortestFrames < frames)
        return false;
    const uint32_t held = scratch_->midiPitchHeldVoices;
    if (held == 0)
        return pitchesHeld(sources.noted.data(), sources.notedCount, frames);
    std::array<const float*, kMaxNoteOverrides> moving;
    unsigned count = 0;
    for (unsigned i = 0; i < sources.count; ++i)
        if ((held >> i & 1u) == 0)
            for (unsigned j = sources.notedFrom[i]; j < sources.notedFrom[i + 1]; ++j)
                moving[count++] = sources.noted[j];
    return count == 0 || pitchesHeld(moving.data(), count, frames);
}

void LoomcraftCorrectionDelegate::setNoteOverrides() noexcept
{
    if (!scratch_ || !scratch_->midiPitch) {
        overridesDue_ = false;
        harmony_->releaseVoicePitchOverrides(HarmonyVoice(1, 0), (kModeCount - 1) * voicesPerMode_);
        return;
    }
    static_assert(kMaxNoteOverrides == AutoHarmonize::HarmonyDelegate::kMaxVoices);
    const unsigned frame = scratch_->frameIndex;
    const unsigned frames = scratch_->frames;
    const unsigned n = voicesPerMode_;
    const unsigned count = std::min(scratch_->midiPitchCount, n);
    const bool first = frame == 0;
    // Every mode's voices in one run, those without a note released: the voices of the block before
    // still hold their overrides, and where these come out the same the harmony has nothing to redo.
    std::array<float, AutoHarmonize::HarmonyDelegate::kMaxVoices> hz{};
    NoteSources& sources = noteSources_;
    if (first && scratch_->midiPitchViewsAsBefore && sources.valid && sources.views == scratch_->midiPitch
        && sources.count == count && sources.voices == n) {
        for (unsigned k = 0; k < (kModeCount - 1) * n; ++k)
            hz[k] = *sources.value[k];
        scratch_->midiPitchHeld = notesHeld(frames);
    } else {
        // The block's first sample also gathers every channel with a note, to find whether all of them
        // hold, and keeps what it found for the blocks after.
        static constexpr float kNoNote = 0.0f;
        unsigned found = 0;
        unsigned shortest = UINT_MAX;
        for (unsigned i = 0; i < count; ++i) {
            if (first)
                sources.notedFrom[i] = static_cast<uint8_t>(found);
            const auto& view = scratch_->midiPitch[i];
            // Past its frames or its channels a view reads as no note.
            const unsigned slots = frame < view.GetNumFrames() ? std::min(view.GetNumChannels(), kModeCount - 1) : 0;
            float* const* channels = view.GetChannelPointers();
            for (unsigned c = 0; c < kModeCount - 1; ++c) {
                const float* channel = c < slots ? channels[c] : nullptr;
                hz[c * n + i] = channel ? channel[frame] : 0.0f;
                if (first) {
                    sources.value[c * n + i] = channel ? channel : &kNoNote;
                    if (channel) {
                        sources.noted[found++] = channel;
                        shortest = std::min(shortest, unsigned(view.GetNumFrames()));
                    }
                }
            }
        }
        if (first) {
            for (unsigned i = count; i < n; ++i)
                for (unsigned c = 0; c < kModeCount - 1; ++c)
                    sources.value[c * n + i] = &kNoNote;
            sources.notedFrom[count] = static_cast<uint8_t>(found);
            sources.notedCount = found;
            sources.shortestFrames = shortest;
            sources.views = scratch_->midiPitch;
            sources.count = count;
            sources.voices = n;
            sources.valid = true;
            scratch_->midiPitchHeld = notesHeld(frames);
        }
    }
    overridesDue_ = !scratch_->midiPitchHeld;
    harmony_->setVoicePitchOverrides(HarmonyVoice(1, 0), (kModeCount - 1) * n, hz.data(), kSilentThreshold);
}

void LoomcraftCorrectionDelegate::deriveCarriers(unsigned k, float pitchHz) noexcept
{
    for (unsigned s = 0; s < kSynthModeCount; ++s) {
        const unsigned mode = s + static_cast<unsigned>(VoiceMode::Vocoder);
        if (!modes_[mode].enabled)
            continue;
        float* const* carriers = scratch_->carrierHz[s];
        if (const float* ratios = newestRatios_[s]) {
            for (unsigned i = 0; i < voicesPerMode_; ++i)
                carriers[i][k] = ratios[i] * pitchHz;
            continue;
        }
        std::array<float, AutoHarmonize::HarmonyDelegate::kMaxVoices> ratios;
        harmony_->voicePitchRatios(HarmonyVoice(mode, 0), voicesPerMode_, ratios.data());
        for (unsigned i = 0; i < voicesPerMode_; ++i)
            scratch_->carrierHz[s][i][k] = ratios[i] * pitchHz;
    }
}

float LoomcraftCorrectionDelegate::voicePitchRatio(unsigned voice) noexcept { return harmony_->voicePitchRatio(voice); }

float LoomcraftCorrectionDelegate::voiceFormantRatio(unsigned voice) noexcept
{
    return harmony_->voiceFormantRatio(voice);
}

float LoomcraftCorrectionDelegate::voiceDelay(unsigned voice) noexcept { return harmony_->voiceDelay(voice); }

bool LoomcraftCorrectionDelegate::voiceActive(unsigned voice) noexcept
{
    if (voice == 0)
        return modes_[0].enabled;
    if (!modes_[static_cast<unsigned>(VoiceMode::Harmonizer)].enabled)
        return false;
    if (scratch_ && scratch_->midiGate && scratch_->midiGate->GetNumChannels() > 0) {
        const MultichannelBufferView<float>& gate = *scratch_->midiGate;
        const float* channel = gate.GetChannel(voice - 1);
        const unsigned frame = scratch_->frameIndex > 0 ? scratch_->frameIndex - 1 : 0;
        return channel && frame < gate.GetNumFrames() && channel[frame] > kSilentThreshold;
    }
    return voice - 1 < voiceEnabled_.size() && voiceEnabled_[voice - 1] != 0;
}

Synapse::CorrectionAmountDelegate::VoiceSettings LoomcraftCorrectionDelegate::voiceSettings(unsigned voice) noexcept
{
    return harmony_->voiceSettings(voice);
}

unsigned LoomcraftCorrectionDelegate::correctSamples(float pitchHz, float clarity, unsigned frames,
    const unsigned* voices, unsigned count, VoiceSettings* settings) noexcept
{
    // The notes' overrides and the carriers are read or written at every sample.
    if (overridesDue_ || carriersEnabled_)
        return CorrectionAmountDelegate::correctSamples(pitchHz, clarity, frames, voices, count, settings);
    const unsigned done = harmony_->correctSamples(pitchHz, clarity, frames, voices, count, settings);
    if (scratch_) {
        const unsigned k = scratch_->frameIndex;
        fillLevel(scratch_->levelHistory + k, clarity, done);
        scratch_->frameIndex = k + done;
    }
    return done;
}

void LoomcraftCorrectionDelegate::voicesActive(unsigned count, bool* active) noexcept
{
    // The answers of voiceActive, with what they share worked out once per sample.
    if (count == 0)
        return;
    active[0] = active[0] && modes_[0].enabled;
    if (!modes_[static_cast<unsigned>(VoiceMode::Harmonizer)].enabled) {
        std::fill(active + 1, active + count, false);
        return;
    }
    if (scratch_ && scratch_->midiGate && scratch_->midiGate->GetNumChannels() > 0) {
        const MultichannelBufferView<float>& gate = *scratch_->midiGate;
        const unsigned frame = scratch_->frameIndex > 0 ? scratch_->frameIndex - 1 : 0;
        const bool inside = frame < gate.GetNumFrames();
        for (unsigned k = 1; k < count; ++k) {
            const float* channel = gate.GetChannel(k - 1);
            active[k] = active[k] && channel && inside && channel[frame] > kSilentThreshold;
        }
        return;
    }
    for (unsigned k = 1; k < count; ++k)
        active[k] = active[k] && k - 1 < voiceEnabled_.size() && voiceEnabled_[k - 1] != 0;
}

bool LoomcraftCorrectionDelegate::voicesActiveHeldOverBlock() noexcept
{
    // Mode flags and voice switches change only between blocks; the gates are read at each sample, so
    // they give one verdict for the block only where every gate holds its value over what is left of it.
    const bool gated = scratch_ && scratch_->midiGate && scratch_->midiGate->GetNumChannels() > 0;
    if (!gated || !modes_[static_cast<unsigned>(VoiceMode::Harmonizer)].enabled)
        return true;
    const MultichannelBufferView<float>& gate = *scratch_->midiGate;
    const unsigned from = scratch_->frameIndex;
    const unsigned frames = scratch_->frames;
    if (gate.GetNumFrames() < frames || gate.GetNumChannels() > kMaxGates)
        return false;
    if (from >= frames)
        return true;
    std::array<const float*, kMaxGates> rest{};
    for (unsigned c = 0; c < gate.GetNumChannels(); ++c) {
        if (gate.GetChannel(c) == nullptr)
            return false;
        rest[c] = gate.GetChannel(c) + from;
    }
    return pitchesHeld(rest.data(), gate.GetNumChannels(), frames - from);
}

void LoomcraftCorrectionDelegate::reset() noexcept { harmony_->reset(); }

void LoomcraftCorrectionDelegate::SetScale(const MIDI::MusicalScale* scale) noexcept { harmony_->setScale(scale); }

void LoomcraftCorrectionDelegate::SetVoiceInterval(unsigned voice, int code) noexcept
{
    for (unsigned mode = 1; mode < kModeCount; ++mode)
        harmony_->setVoiceInterval(HarmonyVoice(mode, voice), code);
}

void LoomcraftCorrectionDelegate::SetCorrectionAmount(unsigned mode, float amount) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoiceCorrectionAmount(v, amount); });
}

void LoomcraftCorrectionDelegate::SetCorrectionSpeed(unsigned mode, float speed) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoiceCorrectionSpeed(v, speed); });
}

void LoomcraftCorrectionDelegate::SetFormantShift(unsigned mode, float ratio) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoiceFormantShift(v, ratio); });
}

void LoomcraftCorrectionDelegate::SetDetuneSpread(unsigned mode, float cents) noexcept
{
    const unsigned n = voicesOf(mode);
    for (unsigned i = 0; i < n; ++i) {
        const float detune = n > 1 && mode != 0
            ? cents - 2.0f * cents * static_cast<float>(i) / static_cast<float>(voicesPerMode_ - 1)
            : cents;
        harmony_->setVoiceDetuneCents(HarmonyVoice(mode, i), detune);
    }
}

void LoomcraftCorrectionDelegate::SetPitchLfoAmount(unsigned mode, float cents) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoicePitchLfoAmount(v, cents); });
}

void LoomcraftCorrectionDelegate::SetTimeLfoAmount(unsigned mode, float samples) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoiceTimeLfoAmount(v, samples); });
}

void LoomcraftCorrectionDelegate::SetFollowDelay(unsigned mode, float samples) noexcept
{
    forEachVoice(mode, [&](unsigned, unsigned v) { harmony_->setVoiceFollowDelay(v, samples); });
}

void LoomcraftCorrectionDelegate::SetPitchLfoRate(unsigned mode, float hz) noexcept
{
    if (mode >= kModeCount)
        return;
    modes_[mode].pitchLfoHz = hz;
    updateLfoRates(mode);
}

void LoomcraftCorrectionDelegate::SetTimeLfoRate(unsigned mode, float hz) noexcept
{
    if (mode >= kModeCount)
        return;
    modes_[mode].timeLfoHz = hz;
    updateLfoRates(mode);
}

void LoomcraftCorrectionDelegate::setPhaseSpread(unsigned mode, float percent) noexcept
{
    for (unsigned i = 0; i < voicesOf(mode); ++i) {
        const double phase
            = mode == 0 ? 0.0 : static_cast<double>(i) / voicesPerMode_ * (percent / 100.0) * 2.0 * std::numbers::pi;
        harmony_->setVoiceLfoPhase(HarmonyVoice(mode, i), static_cast<float>(phase));
    }
}

void LoomcraftCorrectionDelegate::SetPitchLfoPhaseSpread(unsigned mode, float percent, float spreadCents) noexcept
{
    setPhaseSpread(mode, percent);
    if (mode >= kModeCount)
        return;
    modes_[mode].pitchLfoSpreadCents = spreadCents;
    updateLfoRates(mode);
}

void LoomcraftCorrectionDelegate::SetTimeLfoPhaseSpread(unsigned mode, float percent, float spreadCents) noexcept
{
    setPhaseSpread(mode, percent);
    if (mode >= kModeCount)
        return;
    modes_[mode].timeLfoSpreadCents = spreadCents;
    updateLfoRates(mode);
}

void LoomcraftCorrectionDelegate::updateLfoRates(unsigned mode) noexcept
{
    const ModeRecord& record = modes_[mode];
    const unsigned n = voicesOf(mode);
    for (unsigned i = 0; i < n; ++i) {
        const double position = voicesPerMode_ > 1 && mode != 0 ? 2.0 * i / (voicesPerMode_ - 1) : 0.0;
        const double pitchFactor
            = std::exp2((position * record.pitchLfoSpreadCents - record.pitchLfoSpreadCents) / 1200.0);
        const double timeFactor
            = std::exp2((position * record.timeLfoSpreadCents - record.timeLfoSpreadCents) / 1200.0);
        const unsigned v = HarmonyVoice(mode, i);
        harmony_->setVoicePitchLfoRate(v, static_cast<float>(record.pitchLfoHz * pitchFactor / sampleRate_));
        harmony_->setVoiceTimeLfoRate(v, static_cast<float>(record.timeLfoHz * timeFactor / sampleRate_));
    }
}

void LoomcraftCorrectionDelegate::ResizeDelayLines(unsigned mode, float baseDelaySamples, float depthSamples)
{
    for (unsigned i = 0; i < voicesOf(mode); ++i)
        harmony_->resizeVoiceDelayLine(HarmonyVoice(mode, i), baseDelaySamples, depthSamples);
}

void LoomcraftCorrectionDelegate::SetVoiceEnabled(unsigned voice, bool enabled) noexcept
{
    if (voice < voiceEnabled_.size())
        voiceEnabled_[voice] = enabled ? 1 : 0;
}

void LoomcraftCorrectionDelegate::ReserveBlocks(unsigned maxFrames)
{
    const std::size_t n = voicesPerMode_;
    ownMemory_.assign((1 + kSynthModeCount * n) * maxFrames + 2 * kSynthModeCount * (n + 1), 0.0f);
    ownFrames_ = maxFrames;
}

LoomcraftCorrectionDelegate::BlockScope LoomcraftCorrectionDelegate::PrepareBlock(
    ProcessingMemoryPool& pool, unsigned frames)
{
    ReleaseBlockScratch();
    const unsigned n = voicesPerMode_;
    // Every block takes this memory: a block that fits lies in the delegate's own. A failing allocation
    // gives back what was already taken as the partly built memory unwinds.
    float* history = ownMemory_.data();
    if (frames > ownFrames_ || ownMemory_.empty()) {
        memory_.emplace(pool, frames, n);
        history = memory_->memory.Data();
    }

    BlockScratch& scratch = scratch_.emplace();
    scratch.frames = frames;
    std::fill_n(history, static_cast<std::size_t>(frames), 0.0f);
    scratch.levelHistory = history;
    // Room for three table pointers and the 3N voice pointers, then the 3N sample arrays. The pointers
    // themselves are kept here, and worked out again only when the arrays lie elsewhere or grow: the
    // memory is nearly always the same place block after block.
    auto* samples
        = reinterpret_cast<float*>(history + static_cast<std::size_t>(frames) + 2 * kSynthModeCount * (n + 1));
    if (samples != carrierSamples_ || frames != carrierFrames_) {
        for (unsigned i = 0; i < kSynthModeCount * n; ++i)
            carrierPointers_[i] = samples + static_cast<std::size_t>(i) * frames;
        carrierSamples_ = samples;
        carrierFrames_ = frames;
        // Never 0, which a reader may take for no carriers.
        if (++carrierLayout_ == 0)
            ++carrierLayout_;
    }
    scratch.carrierLayout = carrierLayout_;
    for (unsigned s = 0; s < kSynthModeCount; ++s)
        scratch.carrierHz[s] = carrierPointers_.data() + static_cast<std::size_t>(s) * n;
    // The settings stand through the block, so whether a mode's voices read the newest ratios is asked
    // once here rather than at every sample. The voices of a mode that derives carriers are read at
    // every sample, so they are held awake for the block rather than marked at each read. A mode that
    // is off reads its ratios through their delays, which holds in any case.
    harmony_->releaseHeldVoices();
    for (unsigned s = 0; s < kSynthModeCount; ++s) {
        const unsigned mode = s + static_cast<unsigned>(VoiceMode::Vocoder);
        newestRatios_[s] = nullptr;
        if (!modes_[mode].enabled)
            continue;
        harmony_->holdVoices(HarmonyVoice(mode, 0), n);
        bool newest = true;
        for (unsigned i = 0; i < n && newest; ++i)
            newest = harmony_->readsNewestRatio(HarmonyVoice(mode, i));
        if (newest)
            newestRatios_[s] = harmony_->newestRatios(HarmonyVoice(mode, 0));
    }
    // A block starts with none of the mode voices overridden. They are released, or set from the
    // block's notes, at its first sample, so that a note held from block to block leaves them as they are.
    overridesDue_ = true;
    return BlockScope(*this);
}

const std::optional<LoomcraftCorrectionDelegate::BlockScratch>& LoomcraftCorrectionDelegate::GetBlockScratch() noexcept
{
    // Only the modes that derive carriers this block are read; theirs read zero where the block has not
    // been corrected yet. Every sample is nearly always corrected by now, and then nothing is cleared.
    if (scratch_ && scratch_->frameIndex < scratch_->frames) {
        const unsigned from = scratch_->frameIndex;
        for (unsigned s = 0; s < kSynthModeCount; ++s)
            if (modes_[s + static_cast<unsigned>(VoiceMode::Vocoder)].enabled)
                for (unsigned i = 0; i < voicesPerMode_; ++i)
                    std::fill(scratch_->carrierHz[s][i] + from, scratch_->carrierHz[s][i] + scratch_->frames, 0.0f);
    }
    return scratch_;
}

void LoomcraftCorrectionDelegate::ReleaseBlockScratch() noexcept
{
    scratch_.reset();
    memory_.reset();
}

void LoomcraftCorrectionDelegate::SetMidiVoiceInputs(const MultichannelBufferView<float>* pitch, unsigned count,
    const MultichannelBufferView<float>& gate, bool viewsAsBefore, uint32_t heldVoices) noexcept
{
    if (!scratch_)
        return;
    scratch_->midiPitchViewsAsBefore = viewsAsBefore;
    scratch_->midiPitchHeldVoices = heldVoices;
    // What the first sample worked out from other views must not serve a later block said to hold these,
    // also when no sample of this block is corrected.
    if (!viewsAsBefore)
        noteSources_.valid = false;
    scratch_->midiPitch = pitch;
    scratch_->midiPitchCount = count;
    scratch_->midiGate = &gate;
    // Notes that come after the block's first sample are followed sample by sample from there on.
    overridesDue_ = true;
}

} // namespace DSP
