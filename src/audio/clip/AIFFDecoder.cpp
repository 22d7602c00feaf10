#include "audio/clip/AIFFDecoder.h"

#include "audio/FourCC.h"
#include "audio/clip/SampleConversion.h"
#include "base/Path.h"
#include "dsp/blocks/ChannelConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kestrel::Decode::AIFF {

namespace {

constexpr uint32_t kForm = Audio::FourCC("FORM");
constexpr uint32_t kAIFF = Audio::FourCC("AIFF");
constexpr uint32_t kAIFC = Audio::FourCC("AIFC");
constexpr uint32_t kCommon = Audio::FourCC("COMM");
constexpr uint32_t kSoundData = Audio::FourCC("SSND");
constexpr uint32_t kCompressionNone = Audio::FourCC("NONE");
constexpr uint32_t kCompressionSwapped = Audio::FourCC("sowt");
constexpr uint32_t kCompressionFloat = Audio::FourCC("fl32");
constexpr uint32_t kCompressionFloatUpper = Audio::FourCC("FL32");

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kChunkHeaderBytes = 8;
constexpr uint32_t kCommonBytes = 18;
constexpr uint32_t kSoundDataFieldBytes = 8;
constexpr uint32_t kLargestChannelConfig = 6;
constexpr uint32_t kStereoPairConfig = 2; // a layout code no plain channel count maps to here
constexpr float kLowestRate = 1000.0f;
constexpr float kHighestRate = 1000000.0f;
constexpr int kExponentHigh = 16414; // 16383 + 31: the upper mantissa word is an integer of 32 bits
constexpr int kExponentLow = 16446; // 16383 + 63

// The 80-bit extended float of the common chunk.
double extendedToDouble(const uint8_t* bytes)
{
    const uint16_t signAndExponent = Audio::ReadBigEndian16(bytes);
    const int exponent = signAndExponent & 0x7FFF;
    const double high = std::ldexp(double(Audio::ReadBigEndian32(bytes + 2)), exponent - kExponentHigh);
    const double low = std::ldexp(double(Audio::ReadBigEndian32(bytes + 6)), exponent - kExponentLow);
    const double value = high + low;
    return (signAndExponent & 0x8000) ? -value : value;
}

} // namespace

Decoder::Decoder(const String& path, Result& result, const std::vector<int32_t>& extraSoundIds)
    : lock_(String("Kestrel Decoder %1").Arg(Util::Path::NormalizeFile(path)))
    , file_(path, opened_, File::ModeRead, nullptr)
    , extraSoundIds_(extraSoundIds)
{
    Atomic::ScopedLock guard(lock_);
    result = opened_ ? parseHeader() : Result{Result::kUnreadable, String("")};
}

void Decoder::GetSampleFormat(int32_t& bits, bool& isFloat)
{
    bits = bytesPerSample_ * 8;
    isFloat = isFloat_;
}

bool Decoder::isSoundId(uint32_t id) const
{
    if (id == kSoundData)
        return true;
    for (const int32_t extra : extraSoundIds_)
        if (uint32_t(extra) == id)
            return true;
    return false;
}

Result Decoder::parseHeader()
{
    // A parse describes only the file it reads: nothing of an earlier file survives.
    channels_ = 0;
    sampleRate_ = 0.0f;
    truncated_ = false;
    frames_ = 0;
    isFloat_ = false;
    bigEndian_ = true;
    bytesPerSample_ = 0;
    dataStart_ = 0;
    dataSize_ = 0;

    uint8_t header[kHeaderBytes];
    if (!file_.Read(kHeaderBytes, header, uint64_t(0), nullptr))
        return {Result::kUnreadable, String("Can't read AIFF header at %1").Arg(file_.GetPosition())};
    const uint32_t formType = Audio::ReadBigEndian32(header + 8);
    if (Audio::ReadBigEndian32(header) != kForm || (formType != kAIFF && formType != kAIFC))
        return {Result::kUnacceptable, String("Invalid AIFF header")};
    const bool isAIFC = formType == kAIFC;

    const uint64_t fileSize = file_.GetSize();
    bool haveCommon = false;
    bool haveSound = false;
    uint64_t position = kHeaderBytes;
    while (position < fileSize && fileSize - position >= kChunkHeaderBytes) {
        uint8_t chunkHeader[kChunkHeaderBytes];
        if (!file_.Read(kChunkHeaderBytes, chunkHeader, position, nullptr))
            break;
        const uint32_t id = Audio::ReadBigEndian32(chunkHeader);
        const uint64_t declared = Audio::ReadBigEndian32(chunkHeader + 4);
        const uint64_t body = position + kChunkHeaderBytes;
        const uint64_t left = fileSize - body;
        // An odd body is followed by a pad byte, which a file that ends right after the body may lack.
        uint64_t size = declared + ((declared & 1) && declared < left ? 1 : 0);
        if (size > left) {
            if (!isSoundId(id))
                break;
            size = left;
            truncated_ = true;
        }

        if (id == kCommon) {
            if (haveCommon)
                return {Result::kUnacceptable, String("Found duplicate 'common' chunk")};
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
    if (bytesPerSample_ < 1 || bytesPerSample_ > 4 || (isFloat_ && bytesPerSample_ != 4))
        return {Result::kUnacceptable,
            String("Unsupported bit depth: %1%2").Arg(bytesPerSample_ * 8).Arg(isFloat_ ? " float" : "")};

    // The common chunk's count is only a claim: the frames are never more than the sound data holds, so a tiny
    // file cannot make its reader allocate for billions of frames.
    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    frames_ = std::min(frames_, dataSize_ / frameBytes);
    return {};
}

bool Decoder::parseCommon(bool isAIFC, uint64_t body, uint64_t size)
{
    if (size < kCommonBytes)
        return false;
    uint8_t fields[kCommonBytes];
    if (!file_.Read(kCommonBytes, fields, body, nullptr))
        return false;
    const int16_t channels = int16_t(Audio::ReadBigEndian16(fields));
    const uint32_t frames = Audio::ReadBigEndian32(fields + 2);
    int16_t sampleBits = int16_t(Audio::ReadBigEndian16(fields + 6));
    const double rate = extendedToDouble(fields + 8);

    bool isFloat = false;
    bool bigEndian = true;
    if (isAIFC) {
        uint8_t compression[4];
        if (!file_.Read(4, compression, checked_value<uint64_t>(), nullptr))
            return false;
        switch (Audio::ReadBigEndian32(compression)) {
        case kCompressionNone:
            break;
        case kCompressionSwapped:
            bigEndian = false;
            break;
        case kCompressionFloat:
        case kCompressionFloatUpper:
            isFloat = true;
            sampleBits = 32;
            break;
        default:
            return false;
        }
    }

    const DSP::ChannelConfig config = DSP::ChannelConfigForCount(uint32_t(int32_t(channels)));
    if (config > kLargestChannelConfig || config == kStereoPairConfig)
        return false;
    const float rateHz = float(rate);
    if (!(rateHz >= kLowestRate && rateHz <= kHighestRate))
        return false;

    channels_ = uint32_t(channels);
    bytesPerSample_ = (int32_t(sampleBits) + 7) / 8;
    frames_ = frames;
    sampleRate_ = rateHz;
    isFloat_ = isFloat;
    bigEndian_ = bigEndian;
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
    if (size < offset + kSoundDataFieldBytes)
        return false;
    dataStart_ = body + kSoundDataFieldBytes + offset;
    dataSize_ = size - kSoundDataFieldBytes - offset;
    return true;
}

template <typename Sample> bool Decoder::readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error)
{
    Atomic::ScopedLock guard(lock_);
    if (count == 0)
        return true;
    const uint64_t frameBytes = uint64_t(channels_) * uint64_t(bytesPerSample_);
    const uint64_t framesInData = frameBytes ? dataSize_ / frameBytes : 0;
    const uint64_t length = uint64_t(count) * frameBytes;
    if (startFrame > framesInData || count > framesInData - startFrame
        || length > std::numeric_limits<uint32_t>::max()) {
        if (error)
            *error = kErrorBeyondSoundData;
        return false;
    }

    readBuffer_.resize(size_t(length));
    if (!file_.Read(uint32_t(length), readBuffer_.data(), dataStart_ + startFrame * frameBytes, error))
        return false;

    const uint32_t samples = count * channels_;
    if (bigEndian_)
        SwapSampleBytes(readBuffer_.data(), samples, bytesPerSample_);
    ConvertSamples(readBuffer_.data(), samples, SampleLayout{bytesPerSample_, isFloat_, false}, out);
    return true;
}

bool Decoder::ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error)
{
    return readFrames(startFrame, frames, out, error);
}

bool Decoder::ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error)
{
    return readFrames(startFrame, frames, out, error);
}

Result Decoder::Reopen(const String& path)
{
    Atomic::ScopedLock guard(lock_);
    if (!path.IsEmpty())
        file_.SetPath(path);
    if (!file_.Open(File::ModeRead, nullptr))
        return {Result::kUnreadable, String("")};
    return parseHeader();
}

} // namespace Kestrel::Decode::AIFF
