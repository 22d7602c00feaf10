/*
 * Decodes sound files through the platform's SoundFile object and hands out 32-bit float frames.
 * The first successful Sync opens the file and fills the stored format, whose channel count the
 * later reads use to size and step through buffers. Interleaved reads go straight into the
 * caller's memory, while reads per channel pass through a member buffer first and are then split.
 * Position and length come from the open file object on each call, so no frame counter is kept
 * here.
 */
#include "audio/decode/CoreAudioDecoder.h"

#include "base/Path.h"
#include "dsp/blocks/Vector.h"
#include "platform/SoundFile.h"

#include <algorithm>
#include <limits>

namespace Audio::Decode::CoreAudio {

namespace {
constexpr uint32_t kFloatBytes = 4;
}

bool CanOpen(const String& path) { return Platform::SoundFile::canOpen(Util::Path::NormalizeFile(path).ToStdString()); }

Decoder::Decoder(const String& path)
    : path_(path)
    , file_(std::make_unique<Platform::SoundFile>())
{
}

Decoder::~Decoder() = default;

Result<StreamFormat> Decoder::Sync()
{
    // An open file is the only sign of being synced; there is no separate flag.
    if (file_->isOpen())
        return format_;
    // A file the platform cannot decode is no stream at all: saying so is what lets detection tell a text file
    // from audio.
    if (!file_->open(Util::Path::NormalizeFile(path_).ToStdString()))
        return BadFormatError("Failed to open the file as audio.", path_);
    const Platform::SoundFile::Info info = file_->info();
    if (info.channels <= 0 || info.sampleRate < 1.0) {
        // Left open, the file would make the next Sync return success with a format that was never
        // filled in.
        file_->close();
        return BadFormatError("Failed to get file format property.", path_);
    }
    format_.channels = uint32_t(info.channels);
    format_.bytesPerSample = kFloatBytes;
    // The fraction of a rate is dropped, so 44100.5 becomes 44100; the check above keeps the
    // result at 1 or more.
    format_.sampleRate = uint32_t(info.sampleRate);
    format_.isFloat = true;
    format_.channelMask = 0;
    return format_;
}

uint32_t Decoder::GetTotalFrames()
{
    return file_->isOpen() ? uint32_t(std::max<int64_t>(file_->info().frames, 0)) : 0;
}

uint32_t Decoder::GetPosition()
{
    const int64_t at = file_->tell();
    return at > 0 ? uint32_t(at) : 0;
}

uint32_t Decoder::GetRemainingFrames()
{
    // GetPosition turns a negative tell into 0, which would look like a whole file still to read,
    // so that case is caught here first.
    if (!file_->isOpen() || file_->tell() < 0)
        return 0;
    const uint32_t total = GetTotalFrames();
    const uint32_t at = GetPosition();
    return total > at ? total - at : 0;
}

Result<> Decoder::Seek(uint32_t frame)
{
    if (!file_->isOpen())
        return BadFormatError("seek() on bad file.", path_);
    if (!file_->seek(frame))
        return BadFormatError("seek() error.", path_);
    return {};
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!file_->isOpen() || frames == 0)
        return {};
    uint32_t done = 0;
    while (done < frames) {
        // The platform may deliver fewer frames than asked, so each pass continues behind the last
        // one: after 100 stereo frames it writes at out + 200.
        const int64_t got = file_->readFloat(out + uint64_t(done) * format_.channels, frames - done);
        if (got < 0) {
            if (framesRead)
                *framesRead = done;
            return BadFormatError("ReadFloatInterleaved %1 failed after %2 frames", path_).AddArg(frames).AddArg(done);
        }
        // The end of the file is no error: the caller sees success with a smaller frame count.
        if (got == 0)
            break;
        done += uint32_t(got);
    }
    if (framesRead)
        *framesRead = done;
    return {};
}

// With 1000 frames left, a request for 4096 uses a buffer of 1000. At the end the minimum of 1
// still lets the read run and report the end or an error.
Result<> Decoder::ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!file_->isOpen() || frames == 0)
        return {};
    // Never size the buffer beyond what is left in the file, whatever the caller asks for.
    const uint32_t wanted = std::min(frames, std::max(GetRemainingFrames(), 1u));
    interleaved_.resize(size_t(wanted) * format_.channels);
    uint32_t got = 0;
    Result<> read = ReadFloatInterleaved(wanted, interleaved_.data(), &got);
    // Frames that arrived before a failure are still split and counted, and the error is returned
    // with them.
    if (got > 0)
        IPP::Deinterleave(format_.channels, got, interleaved_.data(), out);
    if (framesRead)
        *framesRead = got;
    return read;
}

Result<> Decoder::unsupported(const char* operation, uint32_t frames, uint32_t* framesRead) const
{
    if (framesRead)
        *framesRead = 0;
    return BadFormatError(operation, path_).AddArg(frames);
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, double*, uint32_t* framesRead)
{
    return unsupported("ReadFloatInterleaved %1 called, unsupported conversion", frames, framesRead);
}

Result<> Decoder::ReadInt16Deinterleaved(uint32_t frames, int16_t* const*, uint32_t* framesRead)
{
    return unsupported("ReadInt16Deinterleaved %1 called, unsupported conversion", frames, framesRead);
}

Result<> Decoder::ReadInt16Interleaved(uint32_t frames, int16_t*, uint32_t* framesRead)
{
    return unsupported("ReadInt16Interleaved %1 called, unsupported conversion", frames, framesRead);
}

Result<> Decoder::ReadRawInterleaved(uint32_t frames, uint8_t*, uint32_t* framesRead)
{
    return unsupported("ReadRawInterleaved %1 called, unsupported conversion", frames, framesRead);
}

Result<> Decoder::ReadChunkById(uint32_t, std::vector<uint8_t>& out)
{
    out.clear();
    return {};
}

Result<> Decoder::ReadAppChunk(uint32_t, std::vector<uint8_t>& out)
{
    out.clear();
    return {};
}

Result<> Decoder::GetMarkers(std::vector<MarkerRecord>& out)
{
    out.clear();
    return {};
}

Result<> Decoder::Close()
{
    file_->close();
    return {};
}

} // namespace Audio::Decode::CoreAudio
