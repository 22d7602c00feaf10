/*
 * Opens the source file, has the derived reader parse its header, and serves ranges of frames from
 * the runs which that parse recorded. The virtual `parseHeader` runs once through `parseOpened`
 * and again after each successful open in `Reopen`. `readFrames` treats the runs as one unbroken
 * range of bytes, gathers the wanted part in `readBuffer_`, then swaps and converts it there. The
 * lock keeps two reads from sharing that buffer.
 */
#include "audio/clip/FileDecoder.h"

#include "audio/clip/SampleConversion.h"
#include "base/Path.h"

#include <algorithm>
#include <limits>

namespace Kestrel::Decode {

FileDecoder::FileDecoder(const String& path, const std::vector<int32_t>& extraIds, ReadErrors errors)
    : lock_(String("Kestrel Decoder %1").Arg(Util::Path::NormalizeFile(path)))
    , file_(path, opened_, File::ModeRead, nullptr)
    , errors_(errors)
    , extraIds_(extraIds)
{
}

// Kept out of this class's constructor because a virtual call made there cannot reach the derived
// reader's `parseHeader`.
Result FileDecoder::parseOpened()
{
    Atomic::ScopedLock guard(lock_);
    return opened_ ? parseHeader() : Result{Result::kUnreadable, String("")};
}

void FileDecoder::resetFormat()
{
    dataChunks_.clear();
    channels_ = 0;
    sampleRate_ = 0.0f;
    truncated_ = false;
    frames_ = 0;
    bitsPerSample_ = 0;
    bytesPerSample_ = 0;
    isFloat_ = false;
}

bool FileDecoder::isExtraId(uint32_t id) const
{
    return std::any_of(extraIds_.begin(), extraIds_.end(), [id](int32_t extra) { return uint32_t(extra) == id; });
}

void FileDecoder::GetSampleFormat(int32_t& bits, bool& isFloat)
{
    bits = bitsPerSample_;
    isFloat = isFloat_;
}

template <typename Sample> bool FileDecoder::readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error)
{
    Atomic::ScopedLock guard(lock_);
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (count == 0)
        return true;

    // Reads are bounded by what the runs hold, not by a count the header claims, so a request can never ask
    // for more memory than the file has bytes.
    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    uint64_t heldBytes = 0;
    for (const DataChunk& chunk : dataChunks_)
        heldBytes += chunk.length;
    // Without a parsed format a frame has zero bytes; the test avoids dividing by zero, and the
    // request then fails with `startBeyondEnd`.
    const uint64_t heldFrames = frameBytes ? heldBytes / frameBytes : 0;
    if (startFrame >= heldFrames)
        return fail(errors_.startBeyondEnd);
    const uint64_t wanted = uint64_t(count) * frameBytes;
    // The check above keeps the subtraction from wrapping. The limit on `wanted` lets the later
    // casts to 32 bits keep their value.
    if (count > heldFrames - startFrame || wanted > std::numeric_limits<uint32_t>::max())
        return fail(errors_.requestPastEnd);

    // With runs of 400 and 200 bytes and 4-byte frames, 20 frames from frame 90 start at byte 360
    // of the first run; the loop takes 40 bytes there and 40 from the start of the second.
    const uint64_t startByte = startFrame * frameBytes;
    uint64_t rangeStart = 0;
    size_t chunkIndex = dataChunks_.size();
    uint64_t offset = 0;
    for (size_t i = 0; i < dataChunks_.size(); ++i) {
        if (startByte < rangeStart + dataChunks_[i].length) {
            chunkIndex = i;
            offset = startByte - rangeStart;
            break;
        }
        rangeStart += dataChunks_[i].length;
    }
    if (chunkIndex >= dataChunks_.size())
        return fail(errors_.noChunkAtStart);

    readBuffer_.resize(size_t(wanted));
    uint64_t done = 0;
    while (done < wanted) {
        if (chunkIndex >= dataChunks_.size())
            return fail(errors_.requestPastEnd);
        const DataChunk& chunk = dataChunks_[chunkIndex];
        // An empty run gives n = 0, which `File::Read` accepts without touching the file, and the
        // loop moves on to the next run.
        const uint64_t n = std::min(wanted - done, chunk.length - offset);
        // A failure here reports the file's `errno` value instead of one of the format's codes.
        if (!file_.Read(uint32_t(n), readBuffer_.data() + done, chunk.start + offset, error))
            return false;
        done += n;
        offset += n;
        if (offset >= chunk.length) {
            offset = 0;
            ++chunkIndex;
        }
    }

    const uint32_t samples = uint32_t(uint64_t(count) * channels_);
    const StoredLayout stored = storedLayout();
    if (stored.bigEndian)
        SwapSampleBytes(readBuffer_.data(), samples, bytesPerSample_);
    ConvertSamples(readBuffer_.data(), samples, SampleLayout{bytesPerSample_, isFloat_, stored.unsigned8}, out);
    return true;
}

bool FileDecoder::ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error)
{
    return readFrames(startFrame, frames, out, error);
}

bool FileDecoder::ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error)
{
    return readFrames(startFrame, frames, out, error);
}

Result FileDecoder::Reopen(const String& path)
{
    Atomic::ScopedLock guard(lock_);
    // An empty path opens the current one again.
    if (!path.IsEmpty())
        file_.SetPath(path);
    if (!file_.Open(File::ModeRead, nullptr))
        return {Result::kUnreadable, String("")};
    return parseHeader();
}

} // namespace Kestrel::Decode
