#include "VoiceLoop.h"

#include "AdapterError.h"
#include "SoundSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace Adapter {

namespace {

// How far the reader keeps ahead of the blocks: room for any stall of a disk that still works.
constexpr double kLeadSeconds = 2.0;
// What is read before the session starts, so that its first blocks have the voice: little, since a pipe
// may bring it no faster than it plays.
constexpr double kStartSeconds = 0.25;
// About what one read gives at the session's rate, so that even a file of a far lower rate is read in
// pieces that fit the ring many times over.
constexpr std::size_t kChunkOutputSamples = 8192;
constexpr std::uint32_t kMostReadFrames = 16384;
// How long the reader rests when the ring is full: far less than the lead.
constexpr auto kReaderRest = std::chrono::milliseconds(5);
const char* const kRole = "voice";
// A live session locks its threads' stacks in memory with the rest; reading and decoding needs little.
constexpr std::size_t kReaderStackBytes = 512 * 1024;

std::size_t powerOfTwoAtLeast(std::size_t n)
{
    std::size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

} // namespace

VoiceLoop::VoiceLoop(const std::string& path, double sampleRate, std::size_t maxKeptSamples)
    : path_(path)
    , source_(std::make_unique<SoundSource>(path, kRole))
    , converter_(source_->info().samplerate, int(std::lround(sampleRate)))
    , maxKeptSamples_(maxKeptSamples)
{
    source_->refuseRateTheModuleCannotRun();
    fileRate_ = source_->info().samplerate;
    const double toRate = std::round(sampleRate);
    readFrames_ = std::uint32_t(
        std::clamp<double>(std::floor(double(kChunkOutputSamples) * fileRate_ / toRate), 1.0, kMostReadFrames));
    mostChunkSamples_ = converter_.mostOutputFor(readFrames_);
    channels_.assign(2, std::vector<float>(readFrames_));
    mono_.resize(readFrames_);
    converted_.reserve(mostChunkSamples_);
    const auto lead = std::size_t(kLeadSeconds * toRate);
    ring_.assign(powerOfTwoAtLeast(lead + 2 * mostChunkSamples_), 0.0f);
    ringMask_ = ring_.size() - 1;
    // A file that can be read again is kept only when its header promises that it fits; one that cannot
    // be (a pipe) keeps its start, its whole room taken at once rather than grown through copies.
    const sf_count_t claimed = source_->claimedFrames();
    if (!source_->info().seekable)
        kept_.reserve(maxKeptSamples_);
    else if (claimed > 0 && std::uint64_t(claimed) <= maxKeptSamples_)
        kept_.reserve(std::size_t(claimed));
    else
        keepingAll_ = false;

    // The first stretch is read here: the blocks have the voice from the first, and a file without a
    // sound is refused before anything runs.
    const auto start = std::size_t(kStartSeconds * toRate);
    while (!exhausted_.load(std::memory_order_relaxed) && written_.load(std::memory_order_relaxed) < start)
        produceChunk();
    if (exhausted_.load(std::memory_order_relaxed) && written_.load(std::memory_order_relaxed) == 0)
        throw AdapterError("the voice " + path + " holds no sound; give a mono or stereo recording");
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kReaderStackBytes);
    const auto run = [](void* self) -> void* {
        static_cast<VoiceLoop*>(self)->readAhead();
        return nullptr;
    };
    const int failed = pthread_create(&reader_, &attributes, run, this);
    pthread_attr_destroy(&attributes);
    if (failed != 0)
        throw AdapterError("cannot start reading the voice " + path + "; the system has no room for another thread");
    readerStarted_ = true;
}

VoiceLoop::~VoiceLoop()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (readerStarted_)
        pthread_join(reader_, nullptr);
}

void VoiceLoop::addTo(float* out, std::uint32_t frames) noexcept
{
    const std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    const std::uint64_t there = written_.load(std::memory_order_acquire) - taken;
    const auto count = std::uint32_t(std::min<std::uint64_t>(there, frames));
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] += ring_[std::size_t(taken + i) & ringMask_];
    taken_.store(taken + count, std::memory_order_release);
    if (count < frames && !exhausted_.load(std::memory_order_relaxed))
        missed_.fetch_add(frames - count, std::memory_order_relaxed);
}

std::vector<std::string> VoiceLoop::takeNotices()
{
    const std::lock_guard<std::mutex> lock(noticesMutex_);
    return std::exchange(notices_, {});
}

void VoiceLoop::tell(const std::string& line)
{
    const std::lock_guard<std::mutex> lock(noticesMutex_);
    notices_.push_back(line);
}

std::size_t VoiceLoop::framesReady() const
{
    return std::size_t(written_.load(std::memory_order_acquire) - taken_.load(std::memory_order_acquire));
}

std::size_t VoiceLoop::ringFree() const
{
    return ring_.size()
        - std::size_t(written_.load(std::memory_order_relaxed) - taken_.load(std::memory_order_acquire));
}

void VoiceLoop::readAhead()
{
    while (!stopping_.load(std::memory_order_relaxed) && !exhausted_.load(std::memory_order_relaxed)) {
        if (ringFree() < mostChunkSamples_)
            std::this_thread::sleep_for(kReaderRest);
        else
            produceChunk();
    }
}

void VoiceLoop::produceChunk()
{
    std::uint32_t got = 0;
    if (replaying_) {
        for (; got < readFrames_; ++got) {
            mono_[got] = kept_[replayAt_];
            if (++replayAt_ == kept_.size())
                replayAt_ = 0;
        }
    } else {
        got = source_->readBlock(readFrames_, channels_);
        // A mono file fills both channels alike, so that halving their sum gives it back exactly.
        for (std::uint32_t i = 0; i < got; ++i)
            mono_[i] = 0.5f * (channels_[0][i] + channels_[1][i]);
        passFrames_ += got;
        if (keepingAll_) {
            const std::size_t room = maxKeptSamples_ - kept_.size();
            kept_.insert(kept_.end(), mono_.begin(), mono_.begin() + std::ptrdiff_t(std::min<std::size_t>(got, room)));
            if (got > room) {
                keepingAll_ = false;
                // A file read again each time round needs none of it; a pipe's start is all that can play again.
                if (source_->info().seekable) {
                    kept_.clear();
                    kept_.shrink_to_fit();
                }
            }
        }
    }
    converted_.clear();
    converter_.push(mono_.data(), got, converted_);
    const std::uint64_t written = written_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < converted_.size(); ++i)
        ring_[std::size_t(written + i) & ringMask_] = converted_[i];
    written_.store(written + converted_.size(), std::memory_order_release);
    if (!replaying_ && source_->ended())
        endOfPass();
}

void VoiceLoop::endOfPass()
{
    if (firstPass_) {
        firstPass_ = false;
        if (const std::string line = source_->shortfall("the session plays what is there"); !line.empty())
            tell(line);
    }
    const bool seekable = source_->info().seekable;
    const std::uint64_t passFrames = std::exchange(passFrames_, 0);
    source_.reset();
    if (passFrames == 0 || (!seekable && kept_.empty())) {
        exhausted_.store(true, std::memory_order_relaxed);
        tell("the voice " + path_ + " can no longer be read; the session goes on without it");
        return;
    }
    if (keepingAll_ || !seekable) {
        replaying_ = true;
        if (!keepingAll_)
            tell("the voice " + path_ + " comes through a pipe and is longer than the "
                + SecondsText(kept_.size(), fileRate_) + " kept of it; from here those play round and round");
        return;
    }
    try {
        source_ = std::make_unique<SoundSource>(path_, kRole);
        if (source_->info().samplerate != fileRate_)
            throw AdapterError("the voice " + path_ + " now runs at " + std::to_string(source_->info().samplerate)
                + " Hz, not at the " + std::to_string(fileRate_) + " Hz it began at");
    } catch (const AdapterError& error) {
        source_.reset();
        exhausted_.store(true, std::memory_order_relaxed);
        tell(std::string(error.what()) + "; the session goes on without it");
    }
}

} // namespace Adapter
