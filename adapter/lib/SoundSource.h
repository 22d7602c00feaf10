#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Adapter {

/// `frames` at `sampleRate` as seconds for a message: "8.05 s".
std::string SecondsText(std::uint64_t frames, int sampleRate);

/// An open sound file, closed on every way out.
class SoundFile {
public:
    SoundFile(const std::string& path, int mode, SF_INFO& info);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }
    /// Closes a file being written; throws AdapterError when what it held could not all reach the disk.
    void close();

private:
    SNDFILE* file_;
};

/// A mono or stereo sound file read block by block to where its data ends, whatever its header claims. A
/// read that comes up short, or fails partway (a damaged or cut file, one cut while we read it), is the end.
/// `role` names the file in messages ("input", "voice"). Any one thread at a time.
class SoundSource {
public:
    /// Throws AdapterError with a one-line message when the file cannot be read or has more than two channels.
    SoundSource(const std::string& path, const std::string& role);

    const SF_INFO& info() const { return info_; }
    /// The frames the header gives, at least the frames there; SF_COUNT_MAX where the file marks no end.
    sf_count_t claimedFrames() const { return claimed_; }
    bool ended() const { return ended_; }
    /// The frames read so far; all the frames there are, once ended.
    std::uint64_t framesRead() const { return read_; }

    /// Throws AdapterError, naming the file's rate and the module's, when the module cannot run at the file's.
    void refuseRateTheModuleCannotRun() const;

    /// Reads up to `frames` frames into `channels[c][0..frames)`, zero beyond the end; returns the frames
    /// read. A mono file feeds every channel; a stereo file feeds one channel its left.
    std::uint32_t readBlock(std::uint32_t frames, std::vector<std::vector<float>>& channels);

    /// Once ended, what to tell the user when the data stopped before its header said it would, ending in
    /// `done` (what was made of it: "rendered what is there"); empty when the file was whole.
    std::string shortfall(const std::string& done) const;

private:
    std::string path_;
    std::string role_;
    std::unique_ptr<SoundFile> file_;
    SF_INFO info_{};
    sf_count_t claimed_ = 0;
    std::vector<float> interleaved_;
    std::uint64_t read_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

} // namespace Adapter
