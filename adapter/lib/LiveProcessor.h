#pragma once

#include "BlockTimes.h"
#include "StallWatch.h"
#include "TessalyPlugin.h"

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Adapter {

class HostedInstance;
class VoiceLoop;

/// One block of a live host's work, the same whichever driver calls it: the voice (the input, plus the
/// looped file when there is one) goes into both channels of a stereo instance, the side chain into its
/// side bus, the MIDI events of the block in at their frames, and the stereo result out. Blocks longer
/// than the room taken at construction are cut into pieces, the events going with their piece.
/// Build it on the main thread; afterwards everything but `statusFailures` belongs to the audio thread,
/// which it never makes allocate, lock or touch a file.
class LiveProcessor {
public:
    static constexpr std::uint32_t kMaxPieceFrames = 4096;
    static constexpr std::uint32_t kMaxEvents = 1024;

    /// `loop` may be null; both must outlive the processor.
    LiveProcessor(const HostedInstance& hosted, VoiceLoop* loop);

    /// Queues a channel message at `offset` frames into the next block; others (system messages) and
    /// those past the room are dropped. Offsets must not decrease.
    void addEvent(std::uint32_t offset, std::int32_t message) noexcept;
    /// A raw MIDI message of `size` bytes, as a driver receives it.
    void addMidi(std::uint32_t offset, const std::uint8_t* bytes, std::size_t size) noexcept;

    /// Runs one block. Null `voice` or `side` read as silence. `left` and `right` receive the output.
    void process(std::uint32_t frames, const float* voice, const float* side, float* left, float* right) noexcept;

    /// Blocks the module refused so far; any thread.
    std::uint64_t statusFailures() const { return failures_.load(std::memory_order_relaxed); }
    /// Frames processed so far; any thread.
    std::uint64_t framesProcessed() const { return position_.load(std::memory_order_relaxed); }
    /// Times every block against its period from now on, at `sampleRate`, on the clock and in the audio
    /// thread's own processor time, and counts its page faults and context switches. Before the blocks start.
    void timeBlocks(double sampleRate) { timedRate_ = sampleRate; }
    /// What the timed blocks took; read once the blocks have stopped.
    const BlockTimes& blockTimes() const { return times_; }
    /// Once the first timed block has run, watches its thread for time it is charged for without running
    /// (see StallWatch), which the block times then give apart; later calls do nothing. Blocks of a thread
    /// that takes over later are not watched. Main thread, while the blocks run.
    void watchForStalls();
    /// Why the blocks are not watched, once `watchForStalls` has tried; empty while they are. Main thread.
    const std::string& whyNotWatched() const { return whyNotWatched_; }

private:
    const HostedInstance& hosted_;
    VoiceLoop* loop_;
    std::vector<float> left_ = std::vector<float>(kMaxPieceFrames);
    std::vector<float> right_ = std::vector<float>(kMaxPieceFrames);
    std::vector<float> side_ = std::vector<float>(kMaxPieceFrames);
    std::vector<std::int32_t> messages_ = std::vector<std::int32_t>(kMaxEvents);
    std::vector<std::int32_t> offsets_ = std::vector<std::int32_t>(kMaxEvents);
    std::vector<std::int32_t> pieceOffsets_ = std::vector<std::int32_t>(kMaxEvents);
    std::uint32_t eventCount_ = 0;
    TessalyTimeInfo time_{};
    std::atomic<std::uint64_t> position_{0};
    std::atomic<std::uint64_t> failures_{0};
    double timedRate_ = 0.0;
    BlockTimes times_;
    // The thread of the first timed block, told to the main thread by its id once known.
    pthread_t timedThread_{};
    bool timedThreadKnown_ = false;
    std::atomic<pid_t> timedThreadId_{0};
    std::unique_ptr<StallWatch> ownedWatch_;
    std::atomic<StallWatch*> watch_{nullptr};
    bool watchTried_ = false;
    std::string whyNotWatched_ = "no timed block ran while the session could watch it";
};

} // namespace Adapter
