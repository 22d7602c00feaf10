#include "audio/decode/AIFFDecoder.h"

#include "audio/FourCC.h"
#include "audio/decode/FileAccess.h"
#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Audio::Decode::AIFF {

namespace {

constexpr uint32_t kForm = FourCC("FORM");
constexpr uint32_t kAIFF = FourCC("AIFF");
constexpr uint32_t kAIFC = FourCC("AIFC");
constexpr uint32_t kCommon = FourCC("COMM");
constexpr uint32_t kSoundData = FourCC("SSND");
constexpr uint32_t kApplication = FourCC("APPL");
constexpr uint32_t kLoop = FourCC("basc");
constexpr uint32_t kTransients = FourCC("trns");
constexpr uint32_t kMarkers = FourCC("MARK");
constexpr uint32_t kComments = FourCC("COMT");
constexpr uint32_t kRegionSignature = FourCC("auFM");
constexpr uint32_t kCompressionNone = FourCC("NONE");
constexpr uint32_t kCompressionSwapped = FourCC("sowt");
constexpr uint32_t kCompressionFloat = FourCC("fl32");
constexpr uint32_t kCompressionFloatUpper = FourCC("FL32");

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kCommonBytes = 18;
constexpr uint32_t kSoundPreambleBytes = 8;
constexpr uint32_t kLoopBytes = 18;
constexpr uint32_t kLoopSkippedBytes = 6;
constexpr uint32_t kTransientHeaderBytes = 76;
constexpr uint32_t kTransientCountOffset = 72;
constexpr uint32_t kTransientRecordBytes = 24;
constexpr uint32_t kMostTransients = 50000;
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1000000.0;
constexpr int kExponentHigh = 16414; // 16383 + 31
constexpr int kExponentLow = 16446; // 16383 + 63
constexpr int kInt16Scale = -15;

// The 80-bit extended rate, rounded half away from zero.
double extendedRate(const uint8_t* bytes)
{
    const uint16_t signAndExponent = ReadBigEndian16(bytes);
    const int exponent = signAndExponent & 0x7FFF;
    double value = std::ldexp(double(ReadBigEndian32(bytes + 2)), exponent - kExponentHigh)
        + std::ldexp(double(ReadBigEndian32(bytes + 6)), exponent - kExponentLow);
    if (signAndExponent & 0x8000)
        value = -value;
    return std::trunc(value >= 0 ? value + 0.5 : value - 0.5);
}

// A refused rate as the error shows it: negative, infinite and huge rates have no 32-bit value to show.
unsigned long long shownRate(double rate)
{
    constexpr double kLargestShown = 4294967295.0;
    return rate > 0.0 && rate <= kLargestShown ? static_cast<unsigned long long>(rate) : 0ull;
}

} // namespace

bool CheckHeader(const uint8_t* bytes, size_t count, bool acceptAIFC)
{
    if (!bytes || count < kHeaderBytes || ReadBigEndian32(bytes) != kForm)
        return false;
    const uint32_t type = ReadBigEndian32(bytes + 8);
    return type == kAIFF || (acceptAIFC && type == kAIFC);
}

Decoder::Decoder(const String& path)
    : path_(path)
    , file_(path)
{
    file_.SetByteOrder(2);
}

Decoder::~Decoder()
{
    if (synced_)
        (void)Close();
}

Result<StreamFormat> Decoder::Sync()
{
    if (synced_)
        return format_;

    // A parse describes only the file it reads: nothing of an earlier one survives.
    dataStart_ = {};
    dataSize_ = {};
    bigEndian_ = false;
    truncated_ = false;
    sampleBits_ = 0;
    position_ = 0;
    totalFrames_ = 0;
    chunks_.clear();
    appChunks_.clear();
    markers_.clear();
    beatCount_ = {};
    timeSignatureNumerator_ = {};
    timeSignatureDenominator_ = {};
    transients_.clear();

    (void)file_.Close(); // a failed earlier parse may have left the file open
    if (auto opened = file_.Open(Util::File::OpenRead); !opened)
        return opened.GetError();
    auto remaining = [this] { return file_.Remaining().m_val; };
    if (remaining() <= 11)
        return BadFormatError("File size too small to contain a valid AIFF header: %1 bytes", path_)
            .AddArg(uint64_t(remaining()));
    uint8_t header[kHeaderBytes];
    if (auto read = file_.Read(header, kHeaderBytes); !read)
        return read.GetError();
    const uint32_t type = ReadBigEndian32(header + 8);
    if (ReadBigEndian32(header) != kForm || (type != kAIFF && type != kAIFC))
        return error("Invalid AIFF header");
    const bool isAIFC = type == kAIFC;

    bool haveCommon = false;
    bool haveSound = false;
    bool haveLoop = false;
    bool haveTransients = false;
    for (;;) {
        if (remaining() <= 3)
            break;
        uint8_t idBytes[4];
        if (auto read = file_.Read(idBytes, 4); !read)
            return read.GetError();
        if (remaining() <= 3)
            break;
        auto declared = file_.ReadValue<uint32_t>();
        if (!declared)
            return declared.GetError();
        const uint32_t id = ReadBigEndian32(idBytes);
        const uint64_t left = remaining();
        uint64_t size = uint64_t(declared.Value()) + ((declared.Value() & 1) && declared.Value() < left ? 1 : 0);
        if (size > left) {
            if (id != kSoundData)
                break;
            size = left;
            truncated_ = true;
        }
        const uint64_t body = file_.Tell().m_val;
        const uint64_t end = body + size;

        Result<> handled;
        if (id == kCommon) {
            if (!haveCommon)
                handled = parseCommon(isAIFC, size);
            haveCommon = true;
        } else if (id == kSoundData) {
            if (!haveSound)
                handled = parseSoundData(size);
            haveSound = true;
        } else if (id == kLoop) {
            if (!haveLoop)
                handled = parseLoop(size);
            haveLoop = true;
        } else if (id == kTransients) {
            if (!haveTransients)
                handled = parseTransients(size);
            haveTransients = true;
        } else if (id == kApplication) {
            handled = parseApplication(body, size, haveSound);
        } else {
            chunks_.push_back({id, uint32_t(body), uint32_t(size), haveSound});
        }
        if (!handled)
            return handled.GetError();
        if (auto moved = file_.Seek(end); !moved)
            return moved.GetError();
    }

    if (!haveCommon)
        return error("Didn't find common chunk");
    if (!haveSound)
        return error("Didn't find sound data chunk");
    if (auto moved = file_.Seek(dataStart_.m_val); !moved)
        return moved.GetError();
    // The common chunk's count is only a claim: the frames never exceed what the sound data holds, so no
    // later chunk is read as audio and no reader sizes itself by a count the file cannot back.
    totalFrames_ = uint32_t(std::min<uint64_t>(totalFrames_, dataSize_.m_val / frameBytes()));
    synced_ = true;
    return format_;
}

Result<> Decoder::parseCommon(bool isAIFC, uint64_t size)
{
    if (size < kCommonBytes)
        return BadFormatError("Common chunk is %1 bytes, expected at least %2 bytes", path_)
            .AddArg(uint64_t(size))
            .AddArg(kCommonBytes);
    uint8_t fields[kCommonBytes];
    if (auto read = file_.Read(fields, kCommonBytes); !read)
        return read.GetError();
    const int16_t channels = int16_t(ReadBigEndian16(fields));
    const uint32_t frames = ReadBigEndian32(fields + 2);
    int32_t sampleBits = int16_t(ReadBigEndian16(fields + 6));
    const double rate = extendedRate(fields + 8);

    bool isFloat = false;
    bool bigEndian = true;
    if (isAIFC) {
        auto compression = file_.ReadValue<uint32_t>();
        if (!compression)
            return compression.GetError();
        switch (compression.Value()) {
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
            return BadFormatError("Bad compression type: %1", path_).AddArg(compression.Value());
        }
    }
    if (channels != 1 && channels != 2)
        return BadFormatError("Bad number of channels: %1", path_).AddArg(int(channels));
    // A sample of no bytes would make every frame empty; such a file has nothing a reader could deliver.
    if (sampleBits <= 0)
        return BadFormatError("Bad sample size: %1", path_).AddArg(sampleBits);

    format_.channels = uint32_t(channels);
    format_.bytesPerSample = uint32_t((sampleBits + 7) / 8);
    format_.isFloat = isFloat;
    format_.channelMask = 0;
    sampleBits_ = sampleBits;
    bigEndian_ = bigEndian;
    totalFrames_ = frames;
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        return BadFormatError("Bad sampling rate: %1", path_).AddArg(shownRate(rate));
    format_.sampleRate = uint32_t(rate);
    return {};
}

Result<> Decoder::parseSoundData(uint64_t size)
{
    uint8_t fields[kSoundPreambleBytes];
    if (auto read = file_.Read(fields, kSoundPreambleBytes); !read)
        return read.GetError();
    const uint64_t offset = ReadBigEndian32(fields);
    if (size < offset + kSoundPreambleBytes)
        return BadFormatError("Invalid offset %1, data chunk only contains %2 bytes", path_)
            .AddArg(uint64_t(offset))
            .AddArg(uint64_t(size));
    dataStart_ = file_.Tell().m_val + offset;
    dataSize_ = size - offset - kSoundPreambleBytes;
    return {};
}

Result<> Decoder::parseApplication(uint64_t body, uint64_t size, bool afterSound)
{
    // A chunk too short for its signature is skipped: its size less 4 would wrap to nearly 4 GiB.
    if (size < 4)
        return {};
    auto signature = file_.ReadValue<uint32_t>();
    if (!signature)
        return signature.GetError();
    appChunks_.push_back({signature.Value(), uint32_t(body + 4), uint32_t(size - 4)});
    chunks_.push_back({kApplication, uint32_t(body), uint32_t(size), afterSound});
    return {};
}

Result<> Decoder::parseLoop(uint64_t size)
{
    if (size < kLoopBytes)
        return {};
    if (auto moved = file_.Seek(file_.Tell().m_val + kLoopSkippedBytes); !moved)
        return moved.GetError();
    uint8_t words[12];
    if (auto read = file_.Read(words, sizeof words); !read)
        return read.GetError();
    beatCount_ = ReadBigEndian16(words);
    timeSignatureNumerator_ = ReadBigEndian16(words + 6);
    timeSignatureDenominator_ = ReadBigEndian16(words + 8);
    return {};
}

Result<> Decoder::parseTransients(uint64_t size)
{
    if (size <= kTransientHeaderBytes)
        return {};
    if (auto moved = file_.Seek(file_.Tell().m_val + kTransientCountOffset); !moved)
        return moved.GetError();
    auto count = file_.ReadValue<uint32_t>();
    if (!count)
        return count.GetError();
    if (count.Value() == 0 || count.Value() > kMostTransients
        || size - kTransientHeaderBytes < uint64_t(count.Value()) * kTransientRecordBytes)
        return {};
    transients_.resize(count.Value());
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t record[kTransientRecordBytes];
        if (auto read = file_.Read(record, kTransientRecordBytes); !read)
            return read.GetError();
        const uint32_t position = ReadBigEndian32(record + 4);
        if (position > totalFrames_) {
            transients_.clear();
            return {};
        }
        transients_[i] = position;
    }
    return {};
}

Result<> Decoder::Seek(uint32_t frame)
{
    if (frame == position_)
        return {};
    if (!synced_)
        return BadFormatError("Seek to %1 when not sync'd", path_).AddArg(frame);
    if (frame > totalFrames_)
        return BadFormatError("Seek to %1, total sample frames %2", path_).AddArg(frame).AddArg(totalFrames_);
    position_ = frame;
    return reposition();
}

Result<> Decoder::reposition()
{
    if (auto moved = file_.Seek(dataStart_.m_val + uint64_t(position_) * frameBytes()); !moved)
        return moved.GetError();
    return {};
}

Result<> Decoder::unsupported(uint32_t frames) const
{
    return BadFormatError("GetNextBlock %1 called, unsupported conversion", path_).AddArg(frames);
}

Result<> Decoder::begin(uint32_t& frames, uint32_t* framesRead, const char* notSyncedMessage, bool clamp, bool& go)
{
    go = false;
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(notSyncedMessage, path_).AddArg(frames);
    if (frames == 0)
        return {};
    if (clamp) {
        // One transfer holds at most 4 GiB; a larger request delivers what fits and the caller reads on.
        const uint64_t fitting = std::numeric_limits<uint32_t>::max() / frameBytes();
        frames = uint32_t(std::min<uint64_t>({frames, GetRemainingFrames(), fitting}));
        if (framesRead)
            *framesRead = frames;
    }
    go = true;
    return {};
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, double*, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatInterleaved %1 when not sync'd", path_).AddArg(frames);
    return unsupported(std::min(frames, GetRemainingFrames()));
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatInterleaved %1 when not sync'd", path_).AddArg(frames);
    if (frames == 0 || GetRemainingFrames() == 0)
        return {};
    bool go = false;
    if (Result<> started = begin(frames, framesRead, "ReadFloatInterleaved %1 when not sync'd", true, go);
        !started || !go)
        return started;
    const uint32_t width = format_.bytesPerSample;
    if (width < 2 || width > 4 || (format_.isFloat && width != 4))
        return unsupported(frames);
    if (Result<> moved = reposition(); !moved)
        return moved;

    const uint32_t samples = frames * format_.channels;
    const uint32_t bytes = samples * width;
    interleavedScratch_.resize(bytes);
    if (auto read = file_.Read(interleavedScratch_.data(), bytes); !read)
        return read.GetError();
    if (bigEndian_)
        for (uint32_t i = 0; i < samples; ++i)
            std::reverse(
                interleavedScratch_.data() + size_t(i) * width, interleavedScratch_.data() + size_t(i + 1) * width);
    if (format_.isFloat)
        std::memcpy(out, interleavedScratch_.data(), bytes);
    else
        Util::ConvertPCMToFloat(samples, interleavedScratch_.data(), out, width);
    position_ += frames;
    return {};
}

Result<> Decoder::ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatDeinterleaved %1 when not sync'd", path_).AddArg(frames);
    if (frames == 0)
        return {};
    const uint32_t wanted = std::min(frames, GetRemainingFrames());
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

Result<> Decoder::ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead)
{
    bool go = false;
    if (Result<> started = begin(frames, framesRead, "ReadInt16Interleaved %1 when not sync'd", true, go);
        !started || !go)
        return started;
    const uint32_t width = format_.bytesPerSample;
    if (format_.isFloat || (width != 2 && width != 3))
        return unsupported(frames);
    if (frames == 0)
        return {};
    if (Result<> moved = reposition(); !moved)
        return moved;

    const uint32_t samples = frames * format_.channels;
    interleavedScratch_.resize(size_t(samples) * width);
    if (auto read = file_.Read(interleavedScratch_.data(), samples * width); !read)
        return read.GetError();
    uint8_t* stored = interleavedScratch_.data();
    if (bigEndian_)
        for (uint32_t i = 0; i < samples; ++i)
            std::reverse(stored + size_t(i) * width, stored + size_t(i + 1) * width);
    if (width == 2) {
        std::memcpy(out, stored, size_t(samples) * 2);
    } else {
        std::vector<float> floats(samples);
        Util::ConvertPCMToFloat(samples, stored, floats.data(), 3);
        IPP::ConvertFloatToInt16(samples, floats.data(), out, kInt16Scale, 0);
    }
    position_ += frames;
    return {};
}

Result<> Decoder::ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead)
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

Result<> Decoder::ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead)
{
    bool go = false;
    if (Result<> started = begin(frames, framesRead, "ReadRawInterleaved %1 when not sync'd", true, go);
        !started || !go)
        return started;
    if (frames == 0)
        return {};
    if (Result<> moved = reposition(); !moved)
        return moved;
    const uint32_t width = format_.bytesPerSample;
    const uint32_t samples = frames * format_.channels;
    if (auto read = file_.Read(out, samples * width); !read)
        return read.GetError();
    position_ += frames;
    if (bigEndian_ && width > 1)
        for (uint32_t i = 0; i < samples; ++i)
            std::reverse(out + size_t(i) * width, out + size_t(i + 1) * width);
    return {};
}

void Decoder::GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData)
{
    if (index >= chunks_.size())
        return;
    if (id)
        *id = chunks_[index].id;
    if (afterData)
        *afterData = chunks_[index].afterSoundData;
}

Result<> Decoder::ReadChunk(uint32_t index, std::vector<uint8_t>& out)
{
    if (index >= chunks_.size())
        return {};
    return ReadBytes(chunks_[index].position, chunks_[index].size, out);
}

bool Decoder::HasChunk(uint32_t id)
{
    return std::any_of(chunks_.begin(), chunks_.end(), [id](const ChunkRecord& c) { return c.id == id; });
}

Result<> Decoder::ReadChunkById(uint32_t id, std::vector<uint8_t>& out)
{
    for (const ChunkRecord& chunk : chunks_)
        if (chunk.id == id)
            return ReadBytes(chunk.position, chunk.size, out);
    out.clear();
    return {};
}

bool Decoder::HasAppChunk(uint32_t signature)
{
    return std::any_of(appChunks_.begin(), appChunks_.end(),
        [signature](const AppChunkRecord& c) { return c.signature == signature; });
}

Result<> Decoder::ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out)
{
    for (const AppChunkRecord& chunk : appChunks_)
        if (chunk.signature == signature)
            return ReadBytes(chunk.position, chunk.size, out);
    out.clear();
    return {};
}

Result<> Decoder::GetMarkers(std::vector<MarkerRecord>& out)
{
    out.clear();
    if (markers_.empty()) {
        const auto chunk = [this](uint32_t id) {
            return std::find_if(chunks_.begin(), chunks_.end(), [id](const ChunkRecord& c) { return c.id == id; });
        };
        const auto marks = chunk(kMarkers);
        if (marks == chunks_.end())
            return {};
        // The markers are assembled aside and kept only once every chunk has been read, so that a failure
        // never leaves a partial list to be served as a whole one later.
        std::map<uint16_t, MarkerRecord> markers;
        if (auto moved = file_.Seek(marks->position); !moved)
            return moved.GetError();
        if (Result<> read = readMarkers(markers); !read)
            return read;
        if (const auto comments = chunk(kComments); comments != chunks_.end()) {
            if (auto moved = file_.Seek(comments->position); !moved)
                return moved.GetError();
            if (Result<> read = readComments(markers); !read)
                return read;
        }
        const auto regions = std::find_if(appChunks_.begin(), appChunks_.end(),
            [](const AppChunkRecord& c) { return c.signature == kRegionSignature; });
        if (regions != appChunks_.end()) {
            if (auto moved = file_.Seek(regions->position); !moved)
                return moved.GetError();
            if (Result<> read = applyRegions(markers); !read)
                return read;
        }
        markers_ = std::move(markers);
    }
    FileAccess::CopyMarkers(markers_, out);
    return {};
}

Result<String> Decoder::readText(uint32_t length)
{
    std::vector<char> bytes(length + 1, '\0');
    if (length > 0)
        if (auto read = file_.Read(bytes.data(), length); !read)
            return read.GetError();
    return String(bytes.data(), length);
}

Result<> Decoder::readMarkers(std::map<uint16_t, MarkerRecord>& markers)
{
    auto count = file_.ReadValue<uint16_t>();
    if (!count)
        return count.GetError();
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t fields[7];
        if (auto read = file_.Read(fields, sizeof fields); !read)
            return read.GetError();
        const uint8_t length = fields[6];
        Result<String> name = readText(length);
        if (!name)
            return name.GetError();
        if (length % 2 == 0) {
            uint8_t pad = 0;
            (void)file_.Read(&pad, 1); // the last marker's pad may be missing at the end of the file
        }
        MarkerRecord& marker = markers[ReadBigEndian16(fields)];
        marker.position = ReadBigEndian32(fields + 2);
        marker.name = name.Value();
    }
    return {};
}

Result<> Decoder::readComments(std::map<uint16_t, MarkerRecord>& markers)
{
    auto count = file_.ReadValue<uint16_t>();
    if (!count)
        return count.GetError();
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t fields[8];
        if (auto read = file_.Read(fields, sizeof fields); !read)
            return read.GetError();
        const uint16_t length = ReadBigEndian16(fields + 6);
        Result<String> text = readText(length);
        if (!text)
            return text.GetError();
        if (length % 2 == 1) {
            uint8_t pad = 0;
            if (auto read = file_.Read(&pad, 1); !read)
                return read.GetError();
        }
        if (auto found = markers.find(ReadBigEndian16(fields + 4)); found != markers.end())
            found->second.comment = text.Value();
    }
    return {};
}

Result<> Decoder::applyRegions(std::map<uint16_t, MarkerRecord>& markers)
{
    auto count = file_.ReadValue<uint16_t>();
    if (!count)
        return count.GetError();
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t head[3];
        if (auto read = file_.Read(head, sizeof head); !read)
            return read.GetError();
        Result<String> name = readText(head[2]);
        if (!name)
            return name.GetError();
        uint8_t tail[12];
        if (auto read = file_.Read(tail, sizeof tail); !read)
            return read.GetError();
        const auto start = markers.find(ReadBigEndian16(tail));
        const auto end = markers.find(ReadBigEndian16(tail + 2));
        if (start == markers.end() || end == markers.end() || !(start->second.position < end->second.position))
            continue;
        start->second.endPosition = end->second.position;
        start->second.isRegion = true;
        start->second.name = name.Value();
        markers.erase(end);
    }
    return {};
}

Result<> Decoder::ReadBytes(uint32_t offset, uint32_t size, std::vector<uint8_t>& out)
{
    return FileAccess::ReadBytes(file_, path_, offset, size, out);
}

Result<> Decoder::Close() { return FileAccess::Close(file_, synced_); }

} // namespace Audio::Decode::AIFF
