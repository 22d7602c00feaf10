#include "audio/clip/WAVDecoder.h"

#include "audio/FourCC.h"
#include "audio/WaveGuid.h"
#include "audio/clip/SampleConversion.h"
#include "base/Path.h"

#include <algorithm>
#include <limits>

namespace Kestrel::Decode::WAV {

namespace {

constexpr uint32_t kRIFF = Audio::FourCC("RIFF");
constexpr uint32_t kRF64 = Audio::FourCC("RF64");
constexpr uint32_t kWAVE = Audio::FourCC("WAVE");
constexpr uint32_t kDs64 = Audio::FourCC("ds64");
constexpr uint32_t kFormat = Audio::FourCC("fmt ");
constexpr uint32_t kData = Audio::FourCC("data");

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kDs64SmallestBody = 28;
constexpr uint32_t kDs64LargestBody = 1024;
constexpr uint32_t kDs64DataSizeOffset = 8;
constexpr uint32_t kFormatBodyBytes = 16;
constexpr uint32_t kExtensibleBytes = 22; // valid bits, channel mask and the sub-format
constexpr uint32_t kSizeMeansDs64 = 0xFFFFFFFF;
constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

} // namespace

Decoder::Decoder(const String& path, Result& result, const std::vector<int32_t>& extraDataIds)
    : lock_(String("Kestrel Decoder %1").Arg(Util::Path::NormalizeFile(path)))
    , file_(path, opened_, File::ModeRead, nullptr)
    , extraDataIds_(extraDataIds)
{
    Atomic::ScopedLock guard(lock_);
    result = opened_ ? parseHeader() : Result{Result::kUnreadable, String("")};
}

void Decoder::GetSampleFormat(int32_t& bits, bool& isFloat)
{
    bits = bitsPerSample_;
    isFloat = isFloat_;
}

uint64_t Decoder::bytesLeft()
{
    const uint64_t size = file_.GetSize();
    return parsePosition_ < size ? size - parsePosition_ : 0;
}

bool Decoder::readAt(uint32_t count, void* buffer)
{
    if (!file_.Read(count, buffer, parsePosition_, nullptr))
        return false;
    parsePosition_ += count;
    return true;
}

bool Decoder::findChunk(uint32_t id, const std::vector<int32_t>& extraIds)
{
    for (;;) {
        if (bytesLeft() <= 3)
            return false;
        uint8_t idBytes[4];
        if (!readAt(4, idBytes))
            return false;
        const uint32_t found = Audio::ReadBigEndian32(idBytes);
        if (found == id)
            return true;
        for (const int32_t extra : extraIds)
            if (uint32_t(extra) == found)
                return true;

        if (bytesLeft() <= 3)
            return false;
        uint8_t sizeBytes[4];
        if (!readAt(4, sizeBytes))
            return false;
        uint64_t size = Audio::ReadLittleEndian32(sizeBytes);
        if (size == kSizeMeansDs64 && found == kData && isRF64_)
            size = ds64DataSize_;
        const uint64_t left = bytesLeft();
        if (size > left)
            return false;
        if ((size & 1) && size + 1 <= left)
            ++size;
        parsePosition_ += size;
        if (!file_.Seek(parsePosition_))
            return false;
    }
}

Result Decoder::parseHeader()
{
    // A parse describes only the file it reads: nothing of an earlier file survives.
    dataChunks_.clear();
    channels_ = 0;
    sampleRate_ = 0.0f;
    truncated_ = false;
    frames_ = 0;
    ds64DataSize_ = 0;
    isRF64_ = false;
    bitsPerSample_ = 0;
    bytesPerSample_ = 0;
    isFloat_ = false;
    readChunk_ = 0;
    readOffset_ = 0;
    parsePosition_ = 0;

    if (bytesLeft() < kHeaderBytes)
        return {Result::kUnacceptable,
            String("File size too small to contain a valid RIFF header: %1 bytes").Arg(bytesLeft())};
    uint8_t header[kHeaderBytes];
    if (!readAt(kHeaderBytes, header))
        return {Result::kUnreadable, String("Can't read RIFF header")};
    const uint32_t container = Audio::ReadBigEndian32(header);
    if ((container != kRIFF && container != kRF64) || Audio::ReadBigEndian32(header + 8) != kWAVE)
        return {Result::kUnacceptable, String("Invalid RIFF header")};

    if (container == kRF64) {
        uint8_t chunkHeader[8];
        if (!readAt(8, chunkHeader))
            return {Result::kUnreadable, String("Can't read 'ds64' chunk")};
        if (Audio::ReadBigEndian32(chunkHeader) != kDs64)
            return {Result::kUnacceptable, String("Invalid RF64 header: missing 'ds64' chunk")};
        const uint32_t bodySize = Audio::ReadLittleEndian32(chunkHeader + 4);
        if (bodySize < kDs64SmallestBody || bodySize > kDs64LargestBody)
            return {Result::kUnacceptable, String("Invalid RF64 header: invalid size of 'ds64' chunk")};
        uint8_t body[kDs64LargestBody];
        if (!readAt(bodySize, body))
            return {Result::kUnreadable, String("Invalid RF64 header: can't read 'ds64' chunk")};
        ds64DataSize_ = Audio::ReadLittleEndian64(body + kDs64DataSizeOffset);
        isRF64_ = true;
    }

    if (Result format = parseFormat(); format.code != Result::kOk)
        return format;
    return collectDataChunks();
}

Result Decoder::parseFormat()
{
    if (!findChunk(kFormat, {}))
        return {Result::kUnacceptable, String("Cannot find format chunk")};
    uint8_t sizeBytes[4];
    if (!readAt(4, sizeBytes))
        return {Result::kUnacceptable, String("Can't read format chunk size at %1").Arg(parsePosition_)};
    const uint64_t declared = Audio::ReadLittleEndian32(sizeBytes);
    if (declared < kFormatBodyBytes)
        return {Result::kUnacceptable,
            String("Format chunk is %1 bytes, expected at least %2 bytes")
                .Arg(uint64_t(declared))
                .Arg(kFormatBodyBytes)};
    const uint64_t bodyStart = parsePosition_;
    uint8_t body[kFormatBodyBytes];
    if (!readAt(kFormatBodyBytes, body))
        return {Result::kUnreadable, String("Can't read format chunk at %1").Arg(parsePosition_)};

    const uint16_t tag = Audio::ReadLittleEndian16(body);
    bool isFloat = false;
    if (tag == kTagFloat) {
        isFloat = true;
    } else if (tag == kTagExtensible) {
        uint8_t extensionSize[2];
        if (!readAt(2, extensionSize))
            return {Result::kUnreadable, String("Reading extensible extra bytes failed at %1").Arg(parsePosition_)};
        const uint16_t extra = Audio::ReadLittleEndian16(extensionSize);
        if (extra < kExtensibleBytes)
            return {Result::kUnacceptable,
                String("Expected wave format extensible chunk, but only %1 extra bytes found").Arg(unsigned(extra))};
        uint8_t extension[kExtensibleBytes];
        if (!readAt(kExtensibleBytes, extension))
            return {
                Result::kUnreadable, String("Reading wave format extensible chunk failed at %1").Arg(parsePosition_)};
        const uint8_t* guid = extension + 6;
        const uint32_t subFormat = Audio::WaveGuid::SubFormat(guid);
        if (subFormat == 0)
            return {Result::kUnacceptable,
                String("Invalid wave format extensible subtype GUID %1").Arg(Audio::WaveGuid::Text(guid))};
        isFloat = subFormat == kTagFloat;
    } else if (tag != kTagPCM) {
        return {Result::kUnacceptable, String("Bad wave format tag: %1").Arg(int(int16_t(tag)))};
    }

    const uint16_t channels = Audio::ReadLittleEndian16(body + 2);
    const uint32_t rate = Audio::ReadLittleEndian32(body + 4);
    const uint16_t bits = Audio::ReadLittleEndian16(body + 14);
    if (channels == 0)
        return {Result::kUnacceptable, String("Invalid channel count: %1").Arg(unsigned(channels))};
    if (rate == 0)
        return {Result::kUnacceptable, String("Invalid sampling rate: %1").Arg(rate)};
    if (bits == 0)
        return {Result::kUnacceptable, String("Invalid bits per sample: %1").Arg(unsigned(bits))};
    channels_ = channels;
    sampleRate_ = float(rate);
    bitsPerSample_ = bits;
    bytesPerSample_ = (int32_t(bits) + 7) / 8;
    isFloat_ = isFloat;
    if (!((bytesPerSample_ >= 1 && bytesPerSample_ <= 3 && !isFloat) || bytesPerSample_ == 4))
        return {Result::kUnacceptable, String("Unsupported bit depth")};

    // An odd format chunk is followed by a pad byte; stepping over it keeps the next chunk's header in view.
    uint64_t after = bodyStart + declared;
    if ((declared & 1) && after < file_.GetSize())
        ++after;
    parsePosition_ = after;
    if (!file_.Seek(parsePosition_))
        return {Result::kUnacceptable, String("Can't read after the end of format chunk at %1").Arg(parsePosition_)};
    return {};
}

Result Decoder::collectDataChunks()
{
    constexpr uint64_t kNextHeaderBytes = 8;
    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    while (findChunk(kData, extraDataIds_)) {
        if (bytesLeft() < 5)
            continue;
        uint8_t sizeBytes[4];
        if (!readAt(4, sizeBytes))
            return {Result::kUnreadable, String("Can't read data chunk size at %1").Arg(parsePosition_)};
        uint64_t size = Audio::ReadLittleEndian32(sizeBytes);
        if (size == kSizeMeansDs64 && isRF64_)
            size = ds64DataSize_;
        // The pad byte after an odd chunk is no audio, and a file that ends without it is not cut short.
        const uint64_t left = bytesLeft();
        if (size > left) {
            truncated_ = true;
            size = left;
        }
        const uint64_t wholeFrames = size / frameBytes;
        frames_ += wholeFrames;
        dataChunks_.push_back({parsePosition_, wholeFrames * frameBytes});

        const uint64_t skip = size + ((size & 1) && size < left ? 1 : 0);
        if (left <= skip + kNextHeaderBytes)
            break;
        parsePosition_ += skip;
        if (!file_.Seek(parsePosition_))
            return {Result::kUnreadable, String("")};
    }
    if (!dataChunks_.empty() && !file_.Seek(dataChunks_.front().start))
        return {Result::kUnreadable, String("")};
    return {};
}

template <typename Sample> bool Decoder::readFrames(uint64_t startFrame, uint32_t count, Sample* out, int* error)
{
    Atomic::ScopedLock guard(lock_);
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (count == 0)
        return true;
    if (startFrame >= frames_)
        return fail(kErrorStartBeyondEnd);

    const uint64_t frameBytes = uint64_t(bytesPerSample_) * channels_;
    const uint64_t wanted = uint64_t(count) * frameBytes;
    // The buffer is sized only for frames the chunks hold, so a request can never ask for more memory than
    // the file has bytes.
    if (count > frames_ - startFrame || wanted > std::numeric_limits<uint32_t>::max())
        return fail(kErrorRequestPastEnd);

    const uint64_t startByte = startFrame * frameBytes;
    uint64_t rangeStart = 0;
    readChunk_ = uint32_t(dataChunks_.size());
    for (uint32_t i = 0; i < dataChunks_.size(); ++i) {
        if (startByte < rangeStart + dataChunks_[i].length) {
            readChunk_ = i;
            readOffset_ = startByte - rangeStart;
            break;
        }
        rangeStart += dataChunks_[i].length;
    }
    if (readChunk_ >= dataChunks_.size())
        return fail(kErrorNoChunkAtStart);

    readBuffer_.resize(size_t(wanted));
    uint64_t done = 0;
    while (done < wanted) {
        if (readChunk_ >= dataChunks_.size())
            return fail(kErrorRequestPastEnd);
        const DataChunk& chunk = dataChunks_[readChunk_];
        const uint64_t n = std::min(wanted - done, chunk.length - readOffset_);
        if (!file_.Read(uint32_t(n), readBuffer_.data() + done, chunk.start + readOffset_, error))
            return false;
        done += n;
        readOffset_ += n;
        if (readOffset_ >= chunk.length) {
            readOffset_ = 0;
            ++readChunk_;
        }
    }

    ConvertSamples(
        readBuffer_.data(), uint32_t(uint64_t(count) * channels_), SampleLayout{bytesPerSample_, isFloat_, true}, out);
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

} // namespace Kestrel::Decode::WAV
