#include "audio/decode/WAVDecoder.h"

#include "audio/FourCC.h"
#include "audio/WaveGuid.h"
#include "audio/decode/FileAccess.h"
#include "base/Path.h"
#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Audio::Decode::WAV {

namespace {

constexpr uint32_t kRIFF = FourCC("RIFF");
constexpr uint32_t kRF64 = FourCC("RF64");
constexpr uint32_t kWAVE = FourCC("WAVE");
constexpr uint32_t kDs64 = FourCC("ds64");
constexpr uint32_t kFormat = FourCC("fmt ");
constexpr uint32_t kData = FourCC("data");
constexpr uint32_t kBroadcast = FourCC("bext");
constexpr uint32_t kCue = FourCC("cue ");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kListLower = FourCC("list");
constexpr uint32_t kAssociatedData = FourCC("adtl");
constexpr uint32_t kLabel = FourCC("labl");
constexpr uint32_t kNote = FourCC("note");
constexpr uint32_t kLabeledText = FourCC("ltxt");
constexpr uint32_t kCuePointBytes = 24;
constexpr uint32_t kLabeledTextBytes = 20;
constexpr uint32_t kOriginatorReferenceOffset = 288;
constexpr uint32_t kOriginatorReferenceBytes = 32;

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kDs64SmallestBody = 28;
constexpr uint32_t kDs64LargestBody = 1024;
constexpr uint32_t kDs64DataLengthOffset = 8;
constexpr uint32_t kFormatBodyBytes = 16;
constexpr uint32_t kExtensibleBytes = 22;
constexpr uint32_t kBroadcastSmallest = 602;
constexpr uint32_t kSizeMeansDs64 = 0xFFFFFFFF;
constexpr int16_t kTagPCM = 1;
constexpr int16_t kTagFloat = 3;
constexpr int16_t kTagExtensible = -2;
constexpr int kFraction16 = 15;
constexpr int kFraction32 = 31;
constexpr int kInt16Scale = -15;
constexpr int kDidNotFindFormat = 2;
constexpr int kDidNotFindData = 1;

} // namespace

bool CheckHeader(const uint8_t* bytes, size_t count)
{
    if (!bytes || count < kHeaderBytes)
        return false;
    const uint32_t container = ReadBigEndian32(bytes);
    return (container == kRIFF || container == kRF64) && ReadBigEndian32(bytes + 8) == kWAVE;
}

Decoder::Decoder(const String& path)
    : path_(path)
    , file_(path)
{
    file_.SetByteOrder(1);
}

Decoder::~Decoder()
{
    if (synced_)
        (void)Close();
}

uint32_t Decoder::GetRemainingFrames()
{
    return synced_ && totalFrames_ > position_ ? uint32_t(totalFrames_ - position_) : 0;
}

Result<StreamFormat> Decoder::Sync()
{
    if (synced_)
        return format_;

    // A parse describes only the file it reads: nothing of an earlier one survives.
    position_ = 0;
    totalFrames_ = 0;
    dataStart_ = {};
    dataLength_ = {};
    truncated_ = false;
    broadcastExtension_.clear();
    chunks_.clear();
    markers_.clear();

    if (auto opened = file_.Open(Util::File::OpenRead); !opened)
        return opened.GetError();
    auto remaining = [this] { return file_.Remaining().m_val; };
    if (remaining() < kHeaderBytes)
        return BadFormatError("File size too small to contain a valid RIFF header: %1 bytes", path_)
            .AddArg(uint64_t(remaining()));
    uint8_t header[kHeaderBytes];
    if (auto read = file_.Read(header, kHeaderBytes); !read)
        return read.GetError();
    if (!CheckHeader(header, kHeaderBytes))
        return error("Invalid RIFF header");

    if (ReadBigEndian32(header) == kRF64) {
        if (remaining() < 8)
            return BadFormatError("File size too small to contain a valid RF64 header: %1 bytes", path_)
                .AddArg(uint64_t(remaining()));
        uint8_t ds64Header[8];
        if (auto read = file_.Read(ds64Header, 8); !read)
            return read.GetError();
        if (ReadBigEndian32(ds64Header) != kDs64)
            return error("Invalid RF64 WAVE file: missing 'ds64' chunk");
        const uint32_t bodySize = ReadLittleEndian32(ds64Header + 4);
        if (bodySize < kDs64SmallestBody || bodySize > kDs64LargestBody)
            return error("Invalid RF64 WAVE file: invalid size of 'ds64' chunk");
        uint8_t body[kDs64LargestBody];
        if (auto read = file_.Read(body, bodySize); !read)
            return read.GetError();
        dataLength_ = ReadLittleEndian64(body + kDs64DataLengthOffset);
    }

    bool haveFormat = false;
    bool haveData = false;
    for (;;) {
        if (remaining() <= 3)
            break;
        uint8_t idBytes[4];
        if (auto read = file_.Read(idBytes, 4); !read)
            return read.GetError();
        if (remaining() <= 3)
            break;
        auto size = file_.ReadValue<uint32_t>();
        if (!size)
            return size.GetError();
        const uint32_t id = ReadBigEndian32(idBytes);
        const uint32_t declared = size.Value();

        uint64_t length = declared;
        if (id == kData && declared == kSizeMeansDs64 && dataLength_.IsValid())
            length = dataLength_.Value();
        const uint64_t left = remaining();
        if (length > left) {
            if (id != kData)
                break;
            length = left;
            truncated_ = true;
        }
        const uint64_t body = file_.Tell().m_val;
        const uint64_t next = body + length + (length & 1);

        if (id == kBroadcast) {
            chunks_.push_back({id, declared, body, haveData});
            if (declared < kBroadcastSmallest)
                return error("Invalid size for BWF bext chunk");
            broadcastExtension_.resize(declared);
            if (auto read = file_.Read(broadcastExtension_.data(), declared); !read)
                return read.GetError();
        } else if (id == kData) {
            if (!haveData) {
                dataStart_ = file_.Tell();
                if (!(length == kSizeMeansDs64 && dataLength_.IsValid()))
                    dataLength_ = length;
                haveData = true;
            }
        } else if (id == kFormat) {
            if (!haveFormat) {
                if (Result<> parsed = parseFormat(declared); !parsed)
                    return parsed.GetError();
                haveFormat = true;
            }
        } else {
            chunks_.push_back({id, declared, body, haveData});
        }
        if (auto moved = file_.Seek(next); !moved)
            return moved.GetError();
    }

    if (!haveFormat)
        return error("Didn't find 'format' chunk", kDidNotFindFormat);
    if (!haveData)
        return error("Didn't find 'data' chunk", kDidNotFindData);
    // The data length of a ds64 chunk is a claim like any other: never more than the file holds.
    const uint64_t fileSize = file_.Size().m_val;
    const uint64_t start = dataStart_.m_val;
    const uint64_t available = fileSize > start ? fileSize - start : 0;
    if (dataLength_.m_val > available) {
        dataLength_ = available;
        truncated_ = true;
    }
    if (auto moved = file_.Seek(start); !moved)
        return moved.GetError();
    synced_ = true;
    totalFrames_ = dataLength_.m_val / frameBytes();
    return format_;
}

Result<> Decoder::parseFormat(uint32_t declaredSize)
{
    if (declaredSize < kFormatBodyBytes)
        return BadFormatError("Format chunk is %1 bytes, expected at least %2 bytes", path_)
            .AddArg(declaredSize)
            .AddArg(kFormatBodyBytes);
    uint8_t body[kFormatBodyBytes];
    if (auto read = file_.Read(body, kFormatBodyBytes); !read)
        return read.GetError();
    const int16_t tag = int16_t(ReadLittleEndian16(body));
    const uint16_t channels = ReadLittleEndian16(body + 2);
    const uint32_t rate = ReadLittleEndian32(body + 4);
    const uint16_t bits = ReadLittleEndian16(body + 14);

    if (channels == 0)
        return BadFormatError("Bad number of channels: %1", path_).AddArg(unsigned(channels));
    format_.channels = channels;
    if (rate == 0)
        return BadFormatError("Bad sampling rate: %1", path_).AddArg(rate);
    format_.sampleRate = rate;
    format_.channelMask = 0;

    auto unsupported = [&] {
        return BadFormatError("Unsupported bit depth / wave format combination: %1/%2", path_)
            .AddArg(unsigned(bits))
            .AddArg(int(tag));
    };
    if (tag == kTagPCM || tag == kTagFloat) {
        const bool validPCM = tag == kTagPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        if (!validPCM && !(tag == kTagFloat && bits == 32))
            return unsupported();
        format_.isFloat = tag == kTagFloat;
        format_.bytesPerSample = (bits + 7u) / 8u;
        return {};
    }
    if (tag == kTagExtensible) {
        uint8_t extension[2 + kExtensibleBytes];
        if (auto read = file_.Read(extension, 2); !read)
            return read.GetError();
        const uint16_t extensionSize = ReadLittleEndian16(extension);
        if (extensionSize < kExtensibleBytes)
            return BadFormatError("Expected wave format extensible chunk, only %1 extra bytes", path_)
                .AddArg(unsigned(extensionSize));
        if (auto read = file_.Read(extension + 2, kExtensibleBytes); !read)
            return read.GetError();
        const uint8_t* guid = extension + 8;
        const uint32_t subFormat = WaveGuid::SubFormat(guid);
        if (subFormat == 0)
            return BadFormatError("Invalid wave format extensible subtype GUID %1", path_)
                .AppendMessage(WaveGuid::Text(guid));
        // A container of no bytes would make every frame empty: refuse it like any width without a reading.
        if (bits == 0)
            return unsupported();
        format_.isFloat = subFormat == WaveGuid::kFloat;
        format_.bytesPerSample = (bits + 7u) / 8u;
        format_.channelMask = ReadLittleEndian32(extension + 4);
        return {};
    }
    return BadFormatError("Bad wave format tag: %1", path_).AddArg(int(tag));
}

Result<> Decoder::Seek(uint32_t frame)
{
    if (frame == position_)
        return {};
    if (!synced_)
        return BadFormatError("Seek to %1 when not sync'd", path_).AddArg(frame);
    if (frame > totalFrames_)
        return BadFormatError("Seek to %1, total sample frames %2", path_).AddArg(frame).AddArg(uint64_t(totalFrames_));
    position_ = frame;
    if (auto moved = file_.Seek(dataStart_.m_val + uint64_t(frame) * frameBytes()); !moved)
        return moved.GetError();
    return {};
}

Result<> Decoder::readStored(
    uint32_t requested, const char* notSyncedMessage, uint32_t* framesRead, uint8_t* destination, uint32_t& frames)
{
    frames = 0;
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(notSyncedMessage, path_).AddArg(requested);
    if (requested == 0)
        return {};
    // One transfer holds at most 4 GiB; a larger request delivers what fits and the caller reads on.
    const uint64_t fitting = std::numeric_limits<uint32_t>::max() / frameBytes();
    frames = uint32_t(std::min<uint64_t>({requested, GetRemainingFrames(), fitting}));
    if (framesRead)
        *framesRead = frames;
    if (frames == 0)
        return {};
    const uint32_t bytes = uint32_t(uint64_t(frames) * frameBytes());
    if (!destination) {
        interleavedScratch_.resize(bytes);
        destination = interleavedScratch_.data();
    }
    if (auto moved = file_.Seek(dataStart_.m_val + position_ * frameBytes()); !moved)
        return moved.GetError();
    if (auto read = file_.Read(destination, bytes); !read)
        return read.GetError();
    position_ += frames;
    return {};
}

Result<> Decoder::ReadRawInterleaved(uint32_t frames, uint8_t* out, uint32_t* framesRead)
{
    uint32_t n = 0;
    return readStored(frames, "ReadRawInterleaved %1 when not sync'd", framesRead, out, n);
}

Result<> Decoder::readFloats(uint32_t frames, float* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadFloatInterleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    const uint32_t width = format_.bytesPerSample;
    const bool direct = format_.isFloat && width == 4;
    if (!direct && (format_.isFloat || width < 1 || width > 4)) {
        const uint32_t clamped = std::min(frames, GetRemainingFrames());
        return BadFormatError("ReadFloatInterleaved %1 called, unsupported conversion", path_).AddArg(clamped);
    }
    uint32_t n = 0;
    Result<> read = readStored(frames, kNotSynced, framesRead, direct ? reinterpret_cast<uint8_t*>(out) : nullptr, n);
    if (read && n > 0 && !direct)
        Util::ConvertPCMToFloat(n * format_.channels, interleavedScratch_.data(), out, width);
    return read;
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, float* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (synced_ && frames > 0 && GetRemainingFrames() == 0)
        return {};
    return readFloats(frames, out, framesRead);
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadFloatInterleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    if (frames == 0 || GetRemainingFrames() == 0)
        return {};
    const uint32_t width = format_.bytesPerSample;
    const bool supported = (format_.isFloat && width == 4) || (!format_.isFloat && width >= 2 && width <= 4);
    if (!supported)
        return BadFormatError("ReadFloatInterleaved %1 called, unsupported conversion", path_)
            .AddArg(std::min(frames, GetRemainingFrames()));
    uint32_t n = 0;
    Result<> read = readStored(frames, kNotSynced, framesRead, nullptr, n);
    if (!read || n == 0)
        return read;
    const uint32_t samples = n * format_.channels;
    const uint8_t* stored = interleavedScratch_.data();
    if (format_.isFloat) {
        IPP::ConvertFloatToDouble(samples, reinterpret_cast<const float*>(stored), out);
    } else if (width == 2) {
        IPP::ConvertInt16ToDouble(samples, reinterpret_cast<const int16_t*>(stored), out, kFraction16);
    } else if (width == 4) {
        IPP::ConvertInt32ToDouble(samples, reinterpret_cast<const int32_t*>(stored), out, kFraction32);
    } else {
        // 24-bit samples are scaled in single precision, as every other reader of them does.
        for (uint32_t i = 0; i < samples; ++i) {
            float value = 0.0f;
            Util::ConvertPCMToFloat(1, stored + 3 * size_t(i), &value, 3);
            out[i] = double(value);
        }
    }
    return read;
}

Result<> Decoder::readInt16(uint32_t frames, int16_t* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadInt16Interleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    if (frames == 0)
        return {};
    const uint32_t width = format_.bytesPerSample;
    const bool direct = !format_.isFloat && width == 2;
    const bool viaFloat = (!format_.isFloat && width == 3) || (format_.isFloat && width == 4);
    if (!direct && !viaFloat)
        return BadFormatError("ReadInt16Interleaved %1 called, unsupported conversion", path_)
            .AddArg(std::min(frames, GetRemainingFrames()));
    uint32_t n = 0;
    Result<> read = readStored(frames, kNotSynced, framesRead, direct ? reinterpret_cast<uint8_t*>(out) : nullptr, n);
    if (!read || n == 0 || direct)
        return read;
    const uint32_t samples = n * format_.channels;
    std::vector<float> floats(samples);
    if (format_.isFloat)
        std::memcpy(floats.data(), interleavedScratch_.data(), size_t(samples) * sizeof(float));
    else
        Util::ConvertPCMToFloat(samples, interleavedScratch_.data(), floats.data(), 3);
    IPP::ConvertFloatToInt16(samples, floats.data(), out, kInt16Scale, 0);
    return read;
}

Result<> Decoder::ReadInt16Interleaved(uint32_t frames, int16_t* out, uint32_t* framesRead)
{
    return readInt16(frames, out, framesRead);
}

Result<> Decoder::ReadFloatDeinterleaved(uint32_t frames, float* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatDeinterleaved %1 when not sync'd", path_).AddArg(frames);
    deinterleaveScratch_.resize(size_t(frames) * format_.channels * sizeof(float));
    float* interleaved = reinterpret_cast<float*>(deinterleaveScratch_.data());
    uint32_t got = 0;
    Result<> read = ReadFloatInterleaved(frames, interleaved, &got);
    if (framesRead)
        *framesRead = got;
    if (read && got > 0)
        IPP::Deinterleave(format_.channels, got, interleaved, out);
    return read;
}

Result<> Decoder::ReadInt16Deinterleaved(uint32_t frames, int16_t* const* out, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadInt16Deinterleaved %1 when not sync'd", path_).AddArg(frames);
    deinterleaveScratch_.resize(size_t(frames) * format_.channels * sizeof(int16_t));
    int16_t* interleaved = reinterpret_cast<int16_t*>(deinterleaveScratch_.data());
    uint32_t got = 0;
    Result<> read = ReadInt16Interleaved(frames, interleaved, &got);
    if (framesRead)
        *framesRead = got;
    if (read)
        for (uint32_t f = 0; f < got; ++f)
            for (uint32_t c = 0; c < format_.channels; ++c)
                out[c][f] = interleaved[size_t(f) * format_.channels + c];
    return read;
}

void Decoder::GetChunkInfo(uint32_t index, uint32_t* id, bool* afterData)
{
    if (index >= chunks_.size())
        return;
    if (id)
        *id = chunks_[index].id;
    if (afterData)
        *afterData = chunks_[index].afterData;
}

Result<> Decoder::ReadChunk(uint32_t index, std::vector<uint8_t>& out)
{
    if (index >= chunks_.size())
        return {};
    return ReadBytes(chunks_[index].position, chunks_[index].size, out);
}

bool Decoder::HasChunk(uint32_t id)
{
    if (!synced_)
        return false;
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

Result<> Decoder::GetMarkers(std::vector<MarkerRecord>& out)
{
    out.clear();
    if (markers_.empty()) {
        const auto cue
            = std::find_if(chunks_.begin(), chunks_.end(), [](const ChunkRecord& c) { return c.id == kCue; });
        if (cue == chunks_.end())
            return {};
        // The markers are assembled aside and kept only once every chunk has been read, so that a failure
        // never leaves a partial list to be served as a whole one later.
        std::map<uint32_t, MarkerRecord> markers;
        if (auto moved = file_.Seek(cue->position); !moved)
            return moved.GetError();
        if (Result<> parsed = parseCuePoints(cue->size, markers); !parsed)
            return parsed;
        for (const ChunkRecord& chunk : chunks_) {
            if (chunk.id != kList && chunk.id != kListLower)
                continue;
            if (auto moved = file_.Seek(chunk.position); !moved)
                return moved.GetError();
            bool wasLabels = false;
            if (Result<> parsed = parseList(chunk.size, markers, wasLabels); !parsed)
                return parsed;
            if (wasLabels)
                break;
        }
        markers_ = std::move(markers);
    }
    FileAccess::CopyMarkers(markers_, out);
    return {};
}

Result<> Decoder::parseCuePoints(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers)
{
    auto count = file_.ReadValue<uint32_t>();
    if (!count)
        return count.GetError();
    if (int64_t(declaredSize) - 4 != int64_t(kCuePointBytes) * int64_t(count.Value()))
        return error("Invalid size for cue points");
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t point[kCuePointBytes];
        if (auto read = file_.Read(point, kCuePointBytes); !read)
            return read.GetError();
        markers[ReadLittleEndian32(point)].position = ReadLittleEndian32(point + 20);
    }
    return {};
}

Result<> Decoder::parseList(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers, bool& wasLabels)
{
    wasLabels = false;
    const uint64_t body = file_.Tell().m_val;
    auto type = file_.ReadValue<uint32_t>();
    if (!type)
        return type.GetError();
    // Typed reads come back as stored, so the type's bytes are in file order in memory.
    uint8_t typeBytes[4];
    std::memcpy(typeBytes, &type.Value(), 4);
    if (ReadBigEndian32(typeBytes) != kAssociatedData)
        return {};

    const uint64_t end = body + uint64_t(declaredSize);
    while (file_.Tell().m_val < end) {
        const uint64_t left = file_.Remaining().m_val;
        if (left <= 3)
            break;
        uint8_t idBytes[4];
        if (auto read = file_.Read(idBytes, 4); !read)
            return read.GetError();
        if (file_.Remaining().m_val <= 3)
            break;
        auto size = file_.ReadValue<uint32_t>();
        if (!size)
            return size.GetError();
        const uint32_t id = ReadBigEndian32(idBytes);
        const uint64_t after = file_.Tell().m_val;
        const uint32_t s = size.Value();

        if (id == kLabel || id == kNote) {
            if (s <= 3)
                return error("Invalid size for label");
            auto cueId = file_.ReadValue<uint32_t>();
            if (!cueId)
                return cueId.GetError();
            String text("");
            if (s > 4) {
                // The text length comes from the file: read no more than the file holds.
                const uint64_t textBytes = s - 4;
                if (textBytes > file_.Remaining().m_val)
                    return error("Invalid size for label");
                std::vector<char> buffer(size_t(textBytes), '\0');
                if (auto read = file_.Read(buffer.data(), uint32_t(textBytes)); !read)
                    return read.GetError();
                text = String(buffer.data(), unsigned(textBytes));
            }
            if (auto found = markers.find(cueId.Value()); found != markers.end())
                (id == kLabel ? found->second.name : found->second.comment) = text;
        } else if (id == kLabeledText) {
            if (s < kLabeledTextBytes)
                return error("Invalid size for labeled text");
            uint8_t fields[kLabeledTextBytes];
            if (auto read = file_.Read(fields, kLabeledTextBytes); !read)
                return read.GetError();
            const uint32_t length = ReadLittleEndian32(fields + 4);
            if (auto found = markers.find(ReadLittleEndian32(fields)); found != markers.end() && length != 0) {
                found->second.endPosition = found->second.position + length - 1;
                found->second.isRegion = true;
            }
        }
        if (auto moved = file_.Seek(after + s + (s & 1)); !moved)
            return moved.GetError();
    }
    wasLabels = true;
    return {};
}

Result<> Decoder::GetOriginatorReference(String& out)
{
    if (!synced_)
        return BadFormatError("GetOriginatorReference %1 when not sync'd", path_)
            .AppendMessage(Util::Path::NormalizeFile(path_));
    if (broadcastExtension_.empty()) {
        out = String("");
        return {};
    }
    out = String(reinterpret_cast<const char*>(broadcastExtension_.data()) + kOriginatorReferenceOffset,
        kOriginatorReferenceBytes);
    return {};
}

Result<> Decoder::ReadBytes(uint64_t offset, uint32_t size, std::vector<uint8_t>& out)
{
    return FileAccess::ReadBytes(file_, path_, offset, size, out);
}

Result<> Decoder::Close() { return FileAccess::Close(file_, synced_); }

} // namespace Audio::Decode::WAV
