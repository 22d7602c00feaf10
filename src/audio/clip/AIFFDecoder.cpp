/*
 * Walks the chunks of an AIFF or AIFC file and turns the common and sound data chunks into the
 * format fields and the one data range that the base decoder serves. The constructor opens the
 * file through the base class and then parses it; parseHeader drives the walk and hands the two
 * chunks to parseCommon and parseSoundData, in whichever order they occur. The frame count is
 * settled after the walk, since it needs the results of both.
 */
#include "audio/clip/AIFFDecoder.h"

#include "audio/AIFFHeader.h"
#include "dsp/blocks/ChannelConfig.h"

#include <algorithm>

namespace Kestrel::Decode::AIFF {

namespace {

using namespace Audio::AIFFHeader;

constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kLargestChannelConfig = 6;
constexpr uint32_t kStereoPairConfig = 2; // a layout code no plain channel count maps to here
constexpr float kLowestRate = 1000.0f;
constexpr float kHighestRate = 1000000.0f;

} // namespace

Decoder::Decoder(const String& path, Result& result, const std::vector<int32_t>& extraSoundIds)
    : FileDecoder(path, extraSoundIds, {kErrorBeyondSoundData, kErrorBeyondSoundData, kErrorBeyondSoundData})
{
    // Parsing waits for this body because a virtual call made in the base constructor would not
    // reach this class's parseHeader.
    result = parseOpened();
}

bool Decoder::isSoundId(uint32_t id) const { return id == kSoundData || isExtraId(id); }

Result Decoder::parseHeader()
{
    // A parse describes only the file it reads: nothing of an earlier file survives.
    resetFormat();
    bigEndian_ = true;
    dataStart_ = 0;
    dataSize_ = 0;

    uint8_t header[kHeaderBytes];
    if (!file_.Read(kHeaderBytes, header, uint64_t(0), nullptr))
        return {Result::kUnreadable, String("Can't read AIFF header at %1").Arg(file_.GetPosition())};
    if (!CheckHeader(header, kHeaderBytes, true))
        return {Result::kUnacceptable, String("Invalid AIFF header")};
    const bool isAIFC = Audio::ReadBigEndian32(header + 8) == kAIFC;

    const uint64_t fileSize = file_.GetSize();
    bool haveCommon = false;
    bool haveSound = false;
    uint64_t position = kHeaderBytes;
    // Position is compared first so that the subtraction cannot wrap. Fewer than 8 trailing bytes
    // cannot hold a chunk header and are ignored.
    while (position < fileSize && fileSize - position >= kChunkHeaderBytes) {
        uint8_t chunkHeader[kChunkHeaderBytes];
        if (!file_.Read(kChunkHeaderBytes, chunkHeader, position, nullptr))
            break;
        const uint32_t id = Audio::ReadBigEndian32(chunkHeader);
        const uint64_t body = position + kChunkHeaderBytes;
        const uint64_t left = fileSize - body;
        uint64_t size = PaddedSize(Audio::ReadBigEndian32(chunkHeader + 4), left);
        // A chunk that claims more than the file holds ends the walk, except sound data, which is
        // cut to what is there. With 1000 bytes left and 4000 declared, size becomes 1000 and the
        // clip counts as truncated.
        if (size > left) {
            if (!isSoundId(id))
                break;
            size = left;
            truncated_ = true;
        }

        if (id == kCommon) {
            if (haveCommon)
                return {Result::kUnacceptable, String("Found duplicate 'common' chunk")};
            // A chunk that fails to parse leaves the flag false, so the walk goes on and a later
            // good one may still count; without one, the checks after the loop report it as not
            // found.
            haveCommon = parseCommon(isAIFC, body, size);
        } else if (isSoundId(id)) {
            if (haveSound)
                return {Result::kUnacceptable, String("Found duplicate sound data chunk")};
            haveSound = parseSoundData(body, size);
        }
        position = body + size;
    }

    if (!haveCommon)
        return {Result::kUnacceptable, String("Didn't find 'common' chunk")};
    if (!haveSound)
        return {Result::kUnacceptable, String("Didn't find sound data chunk")};
    // The sample size is judged here, not in parseCommon, so that the message can name the depth.
    // A stored size of 0 gives 0 bytes and is refused.
    if (bytesPerSample_ < 1 || bytesPerSample_ > 4 || (isFloat_ && bytesPerSample_ != 4))
        return {Result::kUnacceptable,
            String("Unsupported bit depth: %1%2").Arg(bytesPerSample_ * 8).Arg(isFloat_ ? " float" : "")};

    // The common chunk's count is only a claim: the frames are never more than the sound data holds, so a tiny
    // file cannot make its reader allocate for billions of frames.
    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    const uint64_t heldFrames = dataSize_ / frameBytes;
    // The smaller count wins both ways: five mono 8-bit frames with a pad byte hold six bytes, yet
    // the header's five stand.
    frames_ = std::min(frames_, heldFrames);
    // Only whole frames are listed: 4003 bytes of 16-bit stereo make 1000 frames and a range of
    // 4000 bytes.
    dataChunks_.push_back({dataStart_, heldFrames * frameBytes});
    return {};
}

bool Decoder::parseCommon(bool isAIFC, uint64_t body, uint64_t size)
{
    if (size < kCommonBytes)
        return false;
    uint8_t bytes[kCommonBytes];
    if (!file_.Read(kCommonBytes, bytes, body, nullptr))
        return false;
    const CommonFields fields = ReadCommon(bytes);
    int32_t sampleBits = fields.sampleBits;

    // Plain AIFF has no compression type, so it takes the defaults: big-endian integers.
    Compression compression;
    compression.known = true;
    if (isAIFC) {
        uint8_t type[4];
        if (!file_.Read(4, type, checked_value<uint64_t>(), nullptr))
            return false;
        compression = CompressionOf(Audio::ReadBigEndian32(type));
        if (!compression.known)
            return false;
        if (compression.isFloat)
            sampleBits = 32;
    }

    // The count is widened with its sign, so -1 is passed on as 0xFFFFFFFF and not as 65535.
    const DSP::ChannelConfig config = DSP::ChannelConfigForCount(uint32_t(int32_t(fields.channels)));
    if (config > kLargestChannelConfig || config == kStereoPairConfig)
        return false;
    const float rateHz = float(fields.sampleRate);
    // A huge stored exponent decodes to infinity, which fails the upper bound.
    if (!(rateHz >= kLowestRate && rateHz <= kHighestRate))
        return false;

    // Members are set only after the checks above have passed, so a refused chunk leaves none of
    // its values behind.
    channels_ = uint32_t(fields.channels);
    // Sizes are rounded up to whole bytes: 12 bits are stored in 2 bytes and reported as 16 bits.
    bytesPerSample_ = (sampleBits + 7) / 8;
    bitsPerSample_ = bytesPerSample_ * 8;
    frames_ = fields.frames;
    sampleRate_ = rateHz;
    isFloat_ = compression.isFloat;
    bigEndian_ = compression.bigEndian;
    return true;
}

bool Decoder::parseSoundData(uint64_t body, uint64_t size)
{
    const uint64_t fileSize = file_.GetSize();
    if (fileSize < body || fileSize - body < kSoundDataFieldBytes)
        return false;
    uint8_t fields[kSoundDataFieldBytes];
    if (!file_.Read(kSoundDataFieldBytes, fields, body, nullptr))
        return false;
    const uint64_t offset = Audio::ReadBigEndian32(fields); // the block size that follows it is of no use here
    // Keeps the subtraction below from wrapping. A size of 1008 with an offset of 8 puts the
    // samples 16 bytes into the body and leaves 992 bytes of them.
    if (size < offset + kSoundDataFieldBytes)
        return false;
    dataStart_ = body + kSoundDataFieldBytes + offset;
    dataSize_ = size - kSoundDataFieldBytes - offset;
    return true;
}

} // namespace Kestrel::Decode::AIFF
