#include "SoundSource.h"

#include "AdapterError.h"
#include "TessalyPlugin.h"
#include "Unreadable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Adapter {

namespace {

/// The bytes a frame of `info`'s encoding takes where every sample has the same width; 0 for one that packs
/// samples into blocks or codes them.
sf_count_t bytesPerFrame(const SF_INFO& info)
{
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return info.channels;
    case SF_FORMAT_PCM_16:
        return 2 * info.channels;
    case SF_FORMAT_PCM_24:
        return 3 * info.channels;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4 * info.channels;
    case SF_FORMAT_DOUBLE:
        return 8 * info.channels;
    default:
        return 0;
    }
}

/// The length in frames that a file's header gives where the data is shorter: libsndfile counts only the
/// whole frames that are there for a WAV or AIFF file cut short, and says in its log what the header claimed.
/// `frames` otherwise.
sf_count_t headerFrames(SoundFile& file, const SF_INFO& info)
{
    const sf_count_t frames = info.frames;
    std::string log(16384, '\0');
    sf_command(file.get(), SFC_GET_LOG_INFO, log.data(), int(log.size()));
    log.resize(std::strlen(log.c_str()));
    // AIFF: "*** Frame count read from 'COMM' chunk (441000) not equal to ...".
    long long count = 0;
    if (const std::size_t at = log.find("Frame count read from 'COMM' chunk ("); at != std::string::npos
        && std::sscanf(log.c_str() + at, "Frame count read from 'COMM' chunk (%lld)", &count) == 1 && count > frames)
        return sf_count_t(count);
    // WAV and the rest: "data : 882000 (should be 956)", bytes given against bytes there.
    for (const char* chunk : {"\ndata : ", "\nSSND : "}) {
        const std::size_t at = log.find(chunk);
        long long given = 0, there = 0;
        if (at != std::string::npos
            && std::sscanf(log.c_str() + at + std::strlen(chunk), "%lld (should be %lld)", &given, &there) == 2
            && there >= 0 && given > there) {
            // Scaled by the bytes there, a cut inside the last frame would give back the frames there.
            if (const sf_count_t frameBytes = bytesPerFrame(info); frameBytes > 0)
                return std::max<sf_count_t>(given / frameBytes, frames + 1);
            return there == 0
                ? std::max<sf_count_t>(frames, 1)
                : std::max<sf_count_t>(sf_count_t(double(frames) * double(given) / double(there)), frames + 1);
        }
    }
    return frames;
}

} // namespace

std::string SecondsText(std::uint64_t frames, int sampleRate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", double(frames) / double(sampleRate));
    return text;
}

SoundFile::SoundFile(const std::string& path, int mode, SF_INFO& info)
    : file_(sf_open(path.c_str(), mode, &info))
{
}

SoundFile::~SoundFile()
{
    if (file_)
        sf_close(file_);
}

void SoundFile::close()
{
    if (file_ && sf_close(file_) != 0) {
        file_ = nullptr;
        throw AdapterError("could not finish writing the output; check the free space and try again");
    }
    file_ = nullptr;
}

SoundSource::SoundSource(const std::string& path, const std::string& role)
    : path_(path)
    , role_(role)
{
    file_ = std::make_unique<SoundFile>(path, SFM_READ, info_);
    if (!*file_)
        throw AdapterError(
            "the " + role + " " + path + " " + WhyUnreadable(path) + "; give a WAV, AIFF, FLAC or Ogg file");
    if (info_.channels < 1 || info_.channels > 2)
        throw AdapterError("the " + role + " " + path + " has " + std::to_string(info_.channels)
            + " channels; give a mono or stereo file");
    claimed_ = headerFrames(*file_, info_);
}

void SoundSource::refuseRateTheModuleCannotRun() const
{
    const int rate = info_.samplerate;
    if (rate < TESSALY_LOWEST_SAMPLE_RATE || rate > TESSALY_HIGHEST_SAMPLE_RATE)
        throw AdapterError("the " + role_ + " " + path_ + " runs at " + std::to_string(rate)
            + " Hz, and Tessaly runs at " + std::to_string(int(TESSALY_LOWEST_SAMPLE_RATE)) + " to "
            + std::to_string(int(TESSALY_HIGHEST_SAMPLE_RATE))
            + " Hz; convert it to one of those rates (48000 Hz, say)");
}

std::uint32_t SoundSource::readBlock(std::uint32_t frames, std::vector<std::vector<float>>& channels)
{
    const int fileChannels = info_.channels;
    std::uint32_t got = 0;
    if (!ended_) {
        interleaved_.resize(std::size_t(frames) * std::size_t(fileChannels));
        const sf_count_t read = sf_readf_float(file_->get(), interleaved_.data(), frames);
        failed_ = read < 0 || sf_error(file_->get()) != SF_ERR_NO_ERROR;
        got = failed_ ? 0 : std::uint32_t(read);
        read_ += got;
        ended_ = failed_ || got < frames;
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const int source = std::min<int>(int(c), fileChannels - 1);
        for (std::uint32_t i = 0; i < frames; ++i)
            channels[c][i]
                = i < got ? interleaved_[std::size_t(i) * std::size_t(fileChannels) + std::size_t(source)] : 0.0f;
    }
    return got;
}

std::string SoundSource::shortfall(const std::string& done) const
{
    const int rate = info_.samplerate;
    const std::string at = "the " + role_ + " " + path_ + " ends at " + SecondsText(read_, rate);
    if (failed_)
        return at + ", where it cannot be read further (it is damaged or cut short); " + done;
    if (claimed_ == SF_COUNT_MAX)
        return at + " with no end marked: it is cut short; " + done;
    if (const std::uint64_t claimed = std::uint64_t(std::max<sf_count_t>(claimed_, 0)); read_ < claimed) {
        const std::string claimedText = SecondsText(claimed, rate);
        // A few frames short, both lengths read the same in seconds: the frames tell them apart.
        const std::string before = claimedText != SecondsText(read_, rate)
            ? ", before the " + claimedText
            : " (" + std::to_string(read_) + " frames), before the " + std::to_string(claimed) + " frames";
        return at + before + " its header gives: it is cut short; " + done;
    }
    return {};
}

} // namespace Adapter
