/*
 * Serves frames and kept chunks from a file whose header a derived decoder has parsed. The reads
 * of samples all pass through readStored, which clamps the request, seeks by position_, fetches
 * the bytes, makes them little-endian and advances the position; the public methods add conversion
 * and channel splitting on top. They need a successful Sync first and report an error without one.
 * The scratch buffers are members reused from call to call, so two reads cannot overlap.
 */
#include "audio/decode/ChunkStream.h"

#include "audio/FourCC.h"
#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Audio::Decode {

namespace {
constexpr int kInt16Scale = -15;
}

ChunkStream::ChunkStream(const String& path, int byteOrder)
    : path_(path)
    , file_(path)
{
    // This governs typed reads such as chunk sizes; the byte order of the samples is kept apart,
    // in bigEndian_.
    file_.SetByteOrder(byteOrder);
}

ChunkStream::~ChunkStream()
{
    // The derived part is already gone, so this runs the Close of this class even if a decoder
    // overrides it. A destructor has no way to report the error.
    if (synced_)
        (void)Close();
}

// Leaves format_ and synced_ alone. Emptying markers_ is what makes the next GetMarkers collect
// them anew.
void ChunkStream::resetParse()
{
    truncated_ = false;
    bigEndian_ = false;
    position_ = 0;
    totalFrames_ = 0;
    dataStart_ = {};
    chunks_.clear();
    markers_.clear();
}

// Success with `found` still false means the end of the chunks; an error means that a read failed.
// Callers have to check both.
Result<> ChunkStream::readChunkHeader(ChunkHeader& header)
{
    header = {};
    if (file_.Remaining().m_val <= 3)
        return {};
    uint8_t idBytes[4];
    if (auto read = file_.Read(idBytes, 4); !read)
        return read.GetError();
    if (file_.Remaining().m_val <= 3)
        return {};
    auto size = file_.ReadValue<uint32_t>();
    if (!size)
        return size.GetError();
    // The id is put together big-endian in either format, so that it compares equal to the FourCC
    // constants, while the size follows the file's own order.
    header = {ReadBigEndian32(idBytes), size.Value(), true};
    return {};
}

uint32_t ChunkStream::GetRemainingFrames()
{
    // Comparing before subtracting keeps the unsigned difference from wrapping.
    return synced_ && totalFrames_ > position_ ? uint32_t(totalFrames_ - position_) : 0;
}

Result<> ChunkStream::Seek(uint32_t frame)
{
    if (frame == position_)
        return {};
    if (!synced_)
        return BadFormatError("Seek to %1 when not sync'd", path_).AddArg(frame);
    // A seek to totalFrames_ itself is allowed: it stands at the end, where reads deliver no
    // frames.
    if (frame > totalFrames_)
        return BadFormatError("Seek to %1, total sample frames %2", path_).AddArg(frame).AddArg(totalFrames_);
    position_ = frame;
    if (auto moved = file_.Seek(dataStart_.m_val + uint64_t(frame) * frameBytes()); !moved)
        return moved.GetError();
    return {};
}

Result<> ChunkStream::readStored(
    uint32_t requested, const char* notSyncedMessage, uint32_t* framesRead, uint8_t* destination, uint32_t& frames)
{
    // Both counts are zeroed before the first return, so a caller sees 0 frames after an error or
    // an empty read.
    frames = 0;
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(notSyncedMessage, path_).AddArg(requested);
    if (requested == 0)
        return {};
    // One transfer holds at most 4 GiB; a larger request delivers what fits and the caller reads on.
    const uint64_t fitting = std::numeric_limits<uint32_t>::max() / frameBytes();
    // For 24-bit stereo a frame is 6 bytes, so one call delivers at most 4294967295 / 6 =
    // 715827882 frames, and the byte count below fits 32 bits.
    frames = uint32_t(std::min<uint64_t>({requested, GetRemainingFrames(), fitting}));
    if (frames == 0)
        return {};
    const uint32_t bytes = uint32_t(uint64_t(frames) * frameBytes());
    if (!destination) {
        // These bytes are what stored() returns; they last until the next read that goes through
        // the scratch.
        interleavedScratch_.resize(bytes);
        destination = interleavedScratch_.data();
    }
    // Positioned from position_ each time, because chunk and marker reads may have moved the file
    // offset.
    if (auto moved = file_.Seek(dataStart_.m_val + position_ * frameBytes()); !moved)
        return moved.GetError();
    if (auto read = file_.Read(destination, bytes); !read)
        return read.GetError();
    const uint32_t width = format_.bytesPerSample;
    // Reverses each sample in place: the 24-bit bytes 12 34 56 become 56 34 12. Single bytes have
    // no order to change.
    if (bigEndian_ && width > 1)
        for (uint32_t i = 0; i < bytes / width; ++i)
            std::reverse(destination + size_t(i) * width, destination + size_t(i + 1) * width);
    // Advanced after the transfer has succeeded, so a failed read can be repeated from the same
    // frame.
    position_ += frames;
    if (framesRead)
        *framesRead = frames;
    return {};
}

BadFormatError ChunkStream::unsupported(bool toInt16, uint32_t frames)
{
    // The error shows the frames that could have been read, not a larger count the caller asked
    // for.
    return BadFormatError(unsupportedText(toInt16), path_).AddArg(std::min(frames, GetRemainingFrames()));
}

Result<> ChunkStream::ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadFloatInterleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    // At the end of the data this succeeds with 0 frames, before the format's convertibility is
    // looked at.
    if (frames == 0 || GetRemainingFrames() == 0)
        return {};
    if (!readsAsFloat())
        return unsupported(false, frames);
    // Stored floats are already what the caller wants: they go straight to its buffer.
    const bool direct = format_.isFloat;
    uint32_t n = 0;
    Result<> read = readStored(frames, kNotSynced, framesRead, direct ? reinterpret_cast<uint8_t*>(out) : nullptr, n);
    if (read && n > 0 && !direct)
        Util::ConvertPCMToFloat(n * format_.channels, stored(), out, format_.bytesPerSample);
    return read;
}

Result<> ChunkStream::ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadInt16Interleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    if (frames == 0)
        return {};
    // Here just a request for 0 frames gets past this check: an unsupported format is refused even
    // at the end of the data.
    if (!readsAsInt16())
        return unsupported(true, frames);
    // 16-bit integers need no conversion and are read straight into the caller's buffer.
    const bool direct = !format_.isFloat && format_.bytesPerSample == 2;
    uint32_t n = 0;
    Result<> read = readStored(frames, kNotSynced, framesRead, direct ? reinterpret_cast<uint8_t*>(out) : nullptr, n);
    if (!read || n == 0 || direct)
        return read;
    // Other widths are scaled through floats, as every reader of them does.
    const uint32_t samples = n * format_.channels;
    // The literal width 3 below relies on readsAsInt16 admitting no integer width but 2, already
    // returned above, and 3. A decoder that admits more has to change this branch.
    floatScratch_.resize(samples);
    if (format_.isFloat)
        std::memcpy(floatScratch_.data(), stored(), size_t(samples) * sizeof(float));
    else
        Util::ConvertPCMToFloat(samples, stored(), floatScratch_.data(), 3);
    IPP::ConvertFloatToInt16(samples, floatScratch_.data(), out, kInt16Scale, 0);
    return read;
}

// Nothing is converted, so no readsAs check applies and any stored width is delivered.
Result<> ChunkStream::ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead)
{
    uint32_t n = 0;
    return readStored(frames, "ReadRawInterleaved %1 when not sync'd", framesRead, out, n);
}

Result<> ChunkStream::ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatDeinterleaved %1 when not sync'd", path_).AddArg(frames);
    if (frames == 0)
        return {};
    // The scratch is sized by the frames the file holds, never by a caller's count alone.
    const uint32_t wanted = std::min(frames, GetRemainingFrames());
    // A buffer apart from interleavedScratch_, which the nested read may fill with stored bytes
    // while it converts into this one.
    splitScratch_.resize(size_t(wanted) * format_.channels * sizeof(float));
    float* interleaved = reinterpret_cast<float*>(splitScratch_.data());
    uint32_t got = 0;
    Result<> read = ReadFloatInterleaved(wanted, interleaved, &got);
    if (framesRead)
        *framesRead = got;
    if (read && got > 0)
        IPP::Deinterleave(format_.channels, got, interleaved, out);
    return read;
}

Result<> ChunkStream::ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadInt16Deinterleaved %1 when not sync'd", path_).AddArg(frames);
    if (frames == 0)
        return {};
    const uint32_t wanted = std::min(frames, GetRemainingFrames());
    splitScratch_.resize(size_t(wanted) * format_.channels * sizeof(int16_t));
    int16_t* interleaved = reinterpret_cast<int16_t*>(splitScratch_.data());
    uint32_t got = 0;
    Result<> read = ReadInt16Interleaved(wanted, interleaved, &got);
    if (framesRead)
        *framesRead = got;
    if (read)
        for (uint32_t f = 0; f < got; ++f)
            for (uint32_t c = 0; c < format_.channels; ++c)
                out[c][f] = interleaved[size_t(f) * format_.channels + c];
    return read;
}

// An index out of range leaves both outputs untouched, so the caller has to stay below
// GetChunkCount or set them beforehand.
void ChunkStream::GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData)
{
    if (index >= chunks_.size())
        return;
    if (id)
        *id = chunks_[index].id;
    if (afterData)
        *afterData = chunks_[index].afterData;
}

Result<> ChunkStream::ReadChunk(uint32_t index, std::vector<uint8_t>& out)
{
    // An index out of range is a success that leaves `out` as it was, unlike ReadChunkById, which
    // empties it for an unknown id.
    if (index >= chunks_.size())
        return {};
    return ReadBytes(chunks_[index].position, chunks_[index].size, out);
}

bool ChunkStream::HasChunk(uint32_t id)
{
    // The records outlive Close, so without this check a closed stream would still claim its
    // chunks.
    if (!synced_)
        return false;
    return std::any_of(chunks_.begin(), chunks_.end(), [id](const ChunkRecord& c) { return c.id == id; });
}

// With several chunks of one id the first in the file is read; the others can be reached by index
// through ReadChunk.
Result<> ChunkStream::ReadChunkById(uint32_t id, std::vector<uint8_t>& out)
{
    for (const ChunkRecord& chunk : chunks_)
        if (chunk.id == id)
            return ReadBytes(chunk.position, chunk.size, out);
    out.clear();
    return {};
}

Result<> ChunkStream::GetMarkers(std::vector<MarkerRecord>& out)
{
    out.clear();
    // An empty map stands for "not collected yet", so a file without markers is searched again on
    // each call.
    if (markers_.empty()) {
        // The markers are assembled aside and kept only once every chunk has been read, so that a failure
        // never leaves a partial list to be served as a whole one later.
        std::map<uint32_t, MarkerRecord> markers;
        if (Result<> collected = collectMarkers(markers); !collected)
            return collected;
        markers_ = std::move(markers);
    }
    // The map's order makes the list ascend by identifier, not by position in the sound.
    for (const auto& entry : markers_)
        out.push_back(entry.second);
    return {};
}

Result<> ChunkStream::ReadBytes(uint64_t offset, uint32_t size, std::vector<uint8_t>& out)
{
    const uint64_t fileSize = file_.Size().m_val;
    // An offset past the end counts as 0 bytes available instead of wrapping. In a file of 1000
    // bytes, 20 bytes at 990 are refused, since 10 are left.
    const uint64_t available = fileSize > offset ? fileSize - offset : 0;
    if (size > available)
        return BadFormatError("Read of %1 bytes at %2 runs past the end of the file", path_)
            .AddArg(size)
            .AddArg(offset);
    // The sample reads position themselves, but other callers may rely on the offset staying where it was.
    const uint64_t before = file_.Tell().m_val;
    if (auto moved = file_.Seek(offset); !moved)
        return moved.GetError();
    out.resize(size);
    if (auto read = file_.Read(out.data(), size); !read)
        return read.GetError();
    if (auto back = file_.Seek(before); !back)
        return back.GetError();
    return {};
}

Result<> ChunkStream::Close()
{
    if (auto closed = file_.Close(); !closed)
        return closed.GetError();
    // Reached when closing succeeded; the next Sync then opens and parses the file again. The
    // format, chunk records and markers stay until that parse replaces them.
    synced_ = false;
    return {};
}

} // namespace Audio::Decode
