#pragma once

#include "RateConverter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace Adapter {

class SoundSource;

/// A voice file played round and round, for a live host that has no singer. A thread of its own reads it,
/// folds a stereo file to mono and converts it to the session's rate a little ahead of the blocks, into a
/// ring that the blocks take from without waiting; so memory stays small and playing starts at once
/// whatever the file's length, and the file is read to where its data ends, whatever its header claims.
/// A short voice is kept once read and played from memory; a longer one is read again from its start
/// each time round, or, where it cannot be (it comes through a pipe), the start that was kept plays
/// round and round. Make and destroy on the main thread; `addTo` belongs to the
/// audio thread, which it never makes allocate, wait or touch a file.
class VoiceLoop {
public:
    /// Kept of a voice at most: two minutes at 48 kHz.
    static constexpr std::size_t kMaxKeptSamples = 5760000;

    /// Opens `path` for playing at `sampleRate` and reads its first stretch; throws AdapterError with a
    /// one-line message when the file cannot be read, holds no sound, has more than two channels or runs at
    /// a rate the module cannot. A voice of up to `maxKeptSamples` at its own rate is kept.
    VoiceLoop(const std::string& path, double sampleRate, std::size_t maxKeptSamples = kMaxKeptSamples);
    ~VoiceLoop();
    VoiceLoop(const VoiceLoop&) = delete;
    VoiceLoop& operator=(const VoiceLoop&) = delete;

    /// Adds the next `frames` samples of the voice to `out`; where the reader has fallen behind, adds none
    /// for the rest and counts them missed. Audio thread.
    void addTo(float* out, std::uint32_t frames) noexcept;

    /// The lines for the user since last asked: that the voice ended before its header said, that it could
    /// not be read again, that only its start is looped. Main thread.
    std::vector<std::string> takeNotices();
    /// Frames read ahead that the next blocks can have. Any thread.
    std::size_t framesReady() const;
    /// Frames that the blocks found no voice for since the start, the reader being behind. Any thread.
    std::uint64_t framesMissed() const { return missed_.load(std::memory_order_relaxed); }

private:
    void readAhead();
    /// Reads and converts one stretch into the ring, which must have room for `mostChunkSamples_`.
    void produceChunk();
    void endOfPass();
    void tell(const std::string& line);
    std::size_t ringFree() const;

    std::string path_;
    int fileRate_ = 0;
    std::unique_ptr<SoundSource> source_;
    RateConverter converter_;
    std::uint32_t readFrames_ = 0;
    std::size_t mostChunkSamples_ = 0;
    std::vector<std::vector<float>> channels_;
    std::vector<float> mono_;
    std::vector<float> converted_;

    // The file's mono samples at its own rate, while they fit; then it plays from here.
    std::vector<float> kept_;
    std::size_t maxKeptSamples_;
    bool keepingAll_ = true;
    bool replaying_ = false;
    std::size_t replayAt_ = 0;
    bool firstPass_ = true;
    std::uint64_t passFrames_ = 0;

    // Written by the reader, read by the blocks; positions count samples since the start.
    std::vector<float> ring_;
    std::size_t ringMask_ = 0;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> taken_{0};
    std::atomic<bool> exhausted_{false};
    std::atomic<std::uint64_t> missed_{0};

    std::mutex noticesMutex_;
    std::vector<std::string> notices_;
    std::atomic<bool> stopping_{false};
    pthread_t reader_{};
    bool readerStarted_ = false;
};

} // namespace Adapter
