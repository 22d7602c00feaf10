/*
 * Gathers the channel messages of the coming block, then renders that block through the hosted
 * instance in pieces of at most 4096 frames, working in buffers sized at construction. Events are
 * queued first, and `process` consumes and clears the queue, so both belong to the thread that
 * runs the blocks. Timing, when enabled, wraps the whole block. The stall watch is opened on
 * another thread and handed over through two atomics: the thread id goes out, the watch pointer
 * comes back.
 */
#include "LiveProcessor.h"

#include "HostedInstance.h"
#include "VoiceLoop.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace Adapter {

namespace {

constexpr std::uint32_t kPlayingTransport = 2;
constexpr double kDefaultTempoBpm = 120.0;

} // namespace

LiveProcessor::LiveProcessor(const HostedInstance& hosted, VoiceLoop* loop)
    : hosted_(hosted)
    , loop_(loop)
{
    // A live host plays from the moment it starts; nothing tells it of a tempo, so the usual one is given.
    time_.tempo = kDefaultTempoBpm;
    time_.transportState = kPlayingTransport;
    time_.timeSigNumerator = 4;
    time_.timeSigDenominator = 4;
    time_.samplePositionValid = 1;
}

void LiveProcessor::addEvent(std::uint32_t offset, std::int32_t message) noexcept
{
    const auto status = std::uint32_t(message) >> 24;
    // Only statuses 0x80 to 0xEF pass, so a clock byte such as 0xF8 is dropped, as is any event
    // after the 1024th.
    if (status < 0x80 || status > 0xEF || eventCount_ == kMaxEvents)
        return;
    messages_[eventCount_] = message;
    offsets_[eventCount_] = std::int32_t(offset);
    ++eventCount_;
}

void LiveProcessor::addMidi(std::uint32_t offset, const std::uint8_t* bytes, std::size_t size) noexcept
{
    if (size < 1)
        return;
    // Bytes the message lacks become 0, so a two-byte program change is packed with a zero second
    // data byte.
    addEvent(offset, TESSALY_MIDI_MESSAGE(bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0));
}

void LiveProcessor::process(
    std::uint32_t frames, const float* voice, const float* side, float* left, float* right) noexcept
{
    const ThreadReading began = timedRate_ > 0.0 ? ThreadReading::now() : ThreadReading{};
    std::uint32_t nextEvent = 0;
    for (std::uint32_t start = 0; start < frames; start += kMaxPieceFrames) {
        const std::uint32_t piece = std::min(kMaxPieceFrames, frames - start);
        if (voice)
            std::memcpy(left_.data(), voice + start, piece * sizeof(float));
        else
            std::fill_n(left_.data(), piece, 0.0f);
        // Mixed in before the copy to the right channel, so both channels carry the loop.
        if (loop_)
            loop_->addTo(left_.data(), piece);
        std::memcpy(right_.data(), left_.data(), piece * sizeof(float));
        if (side)
            std::memcpy(side_.data(), side + start, piece * sizeof(float));
        else
            std::fill_n(side_.data(), piece, 0.0f);

        const std::uint32_t firstEvent = nextEvent;
        while (nextEvent < eventCount_ && std::uint32_t(offsets_[nextEvent]) < start + piece) {
            // Offsets become relative to the piece: in a block of 5000 frames, an event at 4100
            // falls in the second piece at frame 4. The clamp keeps an event queued out of order
            // from going negative.
            pieceOffsets_[nextEvent] = std::max<std::int32_t>(0, offsets_[nextEvent] - std::int32_t(start));
            ++nextEvent;
        }
        // The last piece takes whatever lies beyond the block, so no event is lost.
        if (start + piece == frames)
            for (; nextEvent < eventCount_; ++nextEvent)
                pieceOffsets_[nextEvent] = std::int32_t(piece - 1);

        float* channels[2] = {left_.data(), right_.data()};
        float* sideBus[1] = {side_.data()};
        time_.samplePosition = double(position_.load(std::memory_order_relaxed));
        if (hosted_.processInPlace(piece, channels, sideBus, 1, time_, messages_.data() + firstEvent,
                pieceOffsets_.data() + firstEvent, nextEvent - firstEvent)
            != TESSALY_OK) {
            // Counted per piece, so a block cut in two can add 2; the refused piece plays as
            // silence.
            failures_.fetch_add(1, std::memory_order_relaxed);
            std::fill_n(left_.data(), piece, 0.0f);
            std::fill_n(right_.data(), piece, 0.0f);
        }
        std::memcpy(left + start, left_.data(), piece * sizeof(float));
        std::memcpy(right + start, right_.data(), piece * sizeof(float));
        // Advances after a refused piece too, so the sample position keeps pace with the frames
        // played.
        position_.fetch_add(piece, std::memory_order_relaxed);
    }
    eventCount_ = 0;
    if (timedRate_ > 0.0) {
        const ThreadReading ended = ThreadReading::now();
        BlockCost cost = costBetween(began, ended);
        if (!timedThreadKnown_) {
            timedThread_ = pthread_self();
            timedThreadKnown_ = true;
            timedThreadId_.store(::gettid(), std::memory_order_release);
        }
        StallWatch* watch = watch_.load(std::memory_order_acquire);
        // The watch follows the first timed thread only, so its reading would not fit another
        // thread's block.
        if (watch && pthread_equal(pthread_self(), timedThread_))
            cost.unseenSeconds = watch->unseenSecondsBetween(began.wall, ended.wall);
        times_.record(frames, timedRate_, cost);
    }
}

void LiveProcessor::watchForStalls()
{
    const pid_t thread = timedThreadId_.load(std::memory_order_acquire);
    // Returning before `watchTried_` is set lets a call made too early be repeated.
    if (watchTried_ || thread == 0)
        return;
    watchTried_ = true;
    ownedWatch_ = StallWatch::Open(thread, whyNotWatched_);
    if (ownedWatch_) {
        whyNotWatched_.clear();
        // Published only once fully built; the release pairs with the acquire in `process`.
        watch_.store(ownedWatch_.get(), std::memory_order_release);
    }
}

} // namespace Adapter
