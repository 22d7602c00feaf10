#include "dsp/effects/shred/RepeatShredderLoopSourceHandler.h"

#include <algorithm>
#include <cmath>

namespace DSP::RepeatShredder {

using GranularSynth::RepeaterLoopSource;

namespace {
/// The shredder writes one frame at a time; a single sample is moved without a call to the library.
inline void copySamples(const float* from, std::uint32_t n, float* to) noexcept
{
    if (n == 1)
        *to = *from;
    else
        std::copy(from, from + n, to);
}
} // namespace

FadeTable::FadeTable(std::uint32_t n)
    : length(n)
    , table(n)
{
    const float step = n == 0 ? 0.0f : 1.0f / static_cast<float>(n);
    for (std::uint32_t i = 0; i < n; ++i)
        table[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * step * 3.1415927f);
}

bool FadeTable::read(float& value)
{
    if (position >= length) {
        if (stopAtEnd || length == 0)
            return false;
        position = 0;
    }
    value = table[position++];
    return true;
}

RepeatShredderLoopSourceHandler::RepeatShredderLoopSourceHandler(
    std::uint32_t maxLength, GranularSynth::GrainPlayer* player, std::uint32_t longFade, std::uint32_t shortFade)
    : loopBuffers_{std::vector<float>(maxLength, 0.0f), std::vector<float>(maxLength, 0.0f)}
    , player_(player)
    , staging_(maxLength + std::max(longFade, shortFade), 0.0f)
    , fadeLength_(longFade)
    , longFade_(longFade)
    , shortFade_(shortFade)
    , longFades_{FadeTable(longFade), FadeTable(longFade)}
    , shortFades_{FadeTable(shortFade), FadeTable(shortFade)}
    , currentFade_{&longFades_[0], &longFades_[1]}
{
    sources_[0] = std::make_shared<RepeaterLoopSource>(loopBuffers_[0].data());
    sources_[1] = std::make_shared<RepeaterLoopSource>(loopBuffers_[1].data());
}

void RepeatShredderLoopSourceHandler::write(std::uint32_t frames, const float* input, bool rolling)
{
    if (rolling && writePosition_ + frames > currentSource().getLength())
        writePosition_ = 0;
    trySwap();
    const auto stagingSize = static_cast<std::uint32_t>(staging_.size());
    const std::uint32_t n = writePosition_ < stagingSize ? std::min(frames, stagingSize - writePosition_) : 0;
    copySamples(input, n, staging_.data() + writePosition_);
    stagingWritten_ = std::max(stagingWritten_, writePosition_ + n);

    for (unsigned i = 0; i < 2; ++i) {
        const std::uint32_t length = sources_[i]->getLength();
        if (writePosition_ >= length + fadeLength_)
            continue;
        float* loop = loopBuffers_[i].data();
        const std::uint32_t m = std::min(frames, length + fadeLength_ - writePosition_);
        const std::uint32_t below = writePosition_ >= length ? 0 : std::min(m, length - writePosition_);
        copySamples(input, below, loop + writePosition_);
        if (below > 0)
            loopWritten_[i] = std::max(loopWritten_[i], writePosition_ + below);
        if (m > below)
            loopWritten_[i] = std::max(loopWritten_[i],
                std::min(writePosition_ + m - length, static_cast<std::uint32_t>(loopBuffers_[i].size())));
        // What runs past the loop end blends into its start: the new material first, then the old start.
        for (std::uint32_t k = below; k < m; ++k) {
            const std::uint32_t at = writePosition_ + k - length;
            float t = 0.0f;
            if (at < loopBuffers_[i].size() && currentFade_[i]->read(t))
                loop[at] = t * loop[at] + (1.0f - t) * input[k];
        }
    }
    writePosition_ += n;
}

GranularSynth::WrittenRun RepeatShredderLoopSourceHandler::writeRun(
    std::uint32_t frames, const float* input, float* previous)
{
    float* loop = loopBuffers_[current_].data();
    const std::uint32_t begin = writePosition_;
    std::copy(loop + begin, loop + begin + frames, previous);
    write(frames, input, true);
    return {&currentSource(), loop, begin, frames, previous, frames - 1};
}

bool RepeatShredderLoopSourceHandler::idleSourceInUse() const
{
    if (player_ == nullptr)
        return false;
    const RepeaterLoopSource* idle = sources_[1 - current_].get();
    for (const GranularSynth::Grain* grain : player_->pool().active())
        if (grain->started && grain->source == idle)
            return true;
    return false;
}

void RepeatShredderLoopSourceHandler::copyRows(const RepeaterLoopSource& from, RepeaterLoopSource& to)
{
    for (std::uint32_t i = 0; i < from.getSegmentCount(); ++i) {
        const GranularSynth::RepeatSegment& row = from.getSegment(i);
        to.addSegment(row.repeats, row.srcStart, row.segLength, row.srcEnd, row.outStart, row.outEnd);
    }
}

void RepeatShredderLoopSourceHandler::trySwap()
{
    if (!pendingSwap_ || idleSourceInUse())
        return;
    const unsigned next = 1 - current_;
    RepeaterLoopSource& idle = *sources_[next];
    const RepeaterLoopSource& active = *sources_[current_];
    idle.resetPositions(true);
    idle.setLength(pendingLength_);
    auto position = static_cast<float>(active.getReadPosition());
    if (pendingLength_ > 0)
        while (position > static_cast<float>(pendingLength_))
            position -= static_cast<float>(pendingLength_);
    idle.setPosition(position);
    idle.clearSegments();
    copyRows(active, idle);

    loopLength_ = pendingLength_;
    pendingSwap_ = false;
    current_ = next;
    const bool shortLoop = longFade_ >= loopLength_;
    for (unsigned i = 0; i < 2; ++i)
        currentFade_[i] = shortLoop ? &shortFades_[i] : &longFades_[i];
    fadeLength_ = shortLoop ? shortFade_ : longFade_;

    std::vector<float>& loop = loopBuffers_[current_];
    const std::uint32_t copied = std::min<std::uint32_t>(loopLength_, static_cast<std::uint32_t>(loop.size()));
    // Past what the staging area has been written it holds zeros: the loop takes those by clearing only
    // what it has been written there itself, so that a swap before much was captured (as on the first
    // block, with a loop sized for seconds) neither copies nor marks as written a buffer of zeros.
    const std::uint32_t staged = std::min(copied, stagingWritten_);
    std::copy(staging_.begin(), staging_.begin() + staged, loop.begin());
    std::uint32_t& written = loopWritten_[current_];
    if (written > staged)
        std::fill(loop.begin() + staged, loop.begin() + std::min(written, copied), 0.0f);
    written = written > copied ? written : staged;
    if (writePosition_ >= loopLength_) {
        const std::uint32_t v = std::min(fadeLength_, writePosition_ - loopLength_);
        FadeTable& fade = *currentFade_[current_];
        fade.rewind();
        loopWritten_[current_] = std::max(loopWritten_[current_], std::min(v, static_cast<std::uint32_t>(loop.size())));
        for (std::uint32_t j = 0; j < v && loopLength_ + j < staging_.size() && j < loop.size(); ++j) {
            float t = 0.0f;
            if (fade.read(t))
                loop[j] = t * loop[j] + (1.0f - t) * staging_[loopLength_ + j];
        }
    }
}

void RepeatShredderLoopSourceHandler::requestLength(std::uint32_t samples)
{
    pendingLength_ = samples;
    pendingSwap_ = true;
    trySwap();
}

void RepeatShredderLoopSourceHandler::advance(double step)
{
    trySwap();
    currentSource().advance(step);
}

void RepeatShredderLoopSourceHandler::reset(bool clear)
{
    sources_[0]->resetPositions(clear);
    sources_[1]->resetPositions(clear);
    if (!clear) {
        idleSource().clearSegments();
        copyRows(currentSource(), idleSource());
    }
    // The swap stays pending: a second length change that arrived while a grain held the idle source
    // would otherwise be lost.
    if (pendingSwap_)
        loopLength_ = pendingLength_;
    idleSource().setLength(loopLength_);
    writePosition_ = 0;
    // Past the furthest sample written since the last clear the buffers are still zero, so only the
    // written part is cleared: a restart of a short loop in buffers sized for the slowest tempo stays cheap.
    for (unsigned i = 0; i < 2; ++i) {
        std::fill_n(loopBuffers_[i].begin(), loopWritten_[i], 0.0f);
        loopWritten_[i] = 0;
    }
    std::fill_n(staging_.begin(), stagingWritten_, 0.0f);
    stagingWritten_ = 0;
    for (auto* fades : {&longFades_, &shortFades_})
        for (FadeTable& fade : *fades)
            fade.rewind();
}

} // namespace DSP::RepeatShredder
