/*
 * Parses WAVE and RF64 files, converts their stored samples to double and extracts cue markers and
 * the broadcast originator reference. Sync walks the chunks once and records the format, the data
 * range and the position of the chunks it does not interpret; sample reads and
 * GetOriginatorReference refuse to work until it has succeeded. Markers are parsed separately, by
 * going back to the recorded chunk positions. Cue points must be read before the label lists,
 * because labels and regions attach only to markers that already exist.
 */
#include "audio/decode/WAVDecoder.h"

#include "audio/WAVHeader.h"
#include "audio/WaveGuid.h"
#include "base/Path.h"
#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Audio::Decode::WAV {

namespace {

using namespace WAVHeader;

constexpr uint32_t kBroadcast = FourCC("bext");
constexpr uint32_t kCue = FourCC("cue ");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kListLower = FourCC("list");
constexpr uint32_t kAssociatedData = FourCC("adtl");
constexpr uint32_t kLabel = FourCC("labl");
constexpr uint32_t kNote = FourCC("note");
constexpr uint32_t kLabeledText = FourCC("ltxt");
// Size of one cue point record: its identifier is at byte 0 and its frame position at byte 20.
constexpr uint32_t kCuePointBytes = 24;
constexpr uint32_t kLabeledTextBytes = 20;
constexpr uint32_t kOriginatorReferenceOffset = 288;
constexpr uint32_t kOriginatorReferenceBytes = 32;
// Sync refuses a smaller broadcast chunk, which keeps the originator reference, bytes 288 to 319,
// inside the stored copy.
constexpr uint32_t kBroadcastSmallest = 602;
// The number of bits below the sign bit in a 16-bit and, next, a 32-bit sample, passed to the
// conversions as their scale.
constexpr int kFraction16 = 15;
constexpr int kFraction32 = 31;
constexpr int kDidNotFindFormat = 2;
constexpr int kDidNotFindData = 1;

} // namespace

Decoder::Decoder(const String& path)
    : ChunkStream(path, 1)
{
}

Result<StreamFormat> Decoder::Sync()
{
    if (synced_)
        return format_;

    // A parse describes only the file it reads: nothing of an earlier one survives.
    resetParse();
    dataLength_ = {};
    broadcastExtension_.clear();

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

    // An RF64 file keeps its data size in 64 bits in a 'ds64' chunk, which has to follow the
    // header directly. It is read before the walk because the data chunk may refer to it.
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
        // The size is checked before the read because that many bytes go into the fixed buffer
        // below.
        if (!IsDs64BodySize(bodySize))
            return error("Invalid RF64 WAVE file: invalid size of 'ds64' chunk");
        uint8_t body[kDs64LargestBody];
        if (auto read = file_.Read(body, bodySize); !read)
            return read.GetError();
        dataLength_ = Ds64DataSize(body);
    }

    bool haveFormat = false;
    bool haveData = false;
    // The walk ends where no further chunk header is found, or at a chunk other than data that
    // claims more bytes than are left. Neither is an error by itself; what counts is whether
    // format and data were seen by then.
    for (;;) {
        ChunkHeader header;
        if (Result<> read = readChunkHeader(header); !read)
            return read.GetError();
        if (!header.found)
            break;
        const uint32_t id = header.id;
        const uint32_t declared = header.declared;

        uint64_t length = declared;
        // The 32-bit size field can hold a marker value instead of a size; the length from the
        // 'ds64' chunk then takes its place.
        if (id == kData && declared == kSizeMeansDs64 && dataLength_.IsValid())
            length = dataLength_.Value();
        const uint64_t left = remaining();
        if (length > left) {
            if (id != kData)
                break;
            // An overlong data chunk is cut to what the file holds, so a recording that was broken
            // off stays readable and is flagged as truncated.
            length = left;
            truncated_ = true;
        }
        const uint64_t body = file_.Tell().m_val;
        // Chunks start at even distances, so an odd length is followed by a padding byte: a body
        // at 100 with 5 bytes puts the next header at 106.
        const uint64_t next = body + length + (length & 1);

        if (id == kBroadcast) {
            // The last field notes whether the data chunk came earlier in the file. The broadcast
            // chunk is listed here as well as copied, so it stays visible among the chunks.
            chunks_.push_back({id, body, declared, haveData});
            if (declared < kBroadcastSmallest)
                return error("Invalid size for BWF bext chunk");
            broadcastExtension_.resize(declared);
            if (auto read = file_.Read(broadcastExtension_.data(), declared); !read)
                return read.GetError();
        } else if (id == kData) {
            // Only the first data chunk counts; later ones are stepped over and not listed.
            if (!haveData) {
                dataStart_ = file_.Tell();
                if (!(length == kSizeMeansDs64 && dataLength_.IsValid()))
                    dataLength_ = length;
                haveData = true;
            }
        } else if (id == kFormat) {
            // As with data, the first format chunk wins and later ones are ignored.
            if (!haveFormat) {
                if (Result<> parsed = parseFormat(declared); !parsed)
                    return parsed.GetError();
                haveFormat = true;
            }
        } else {
            chunks_.push_back({id, body, declared, haveData});
        }
        // The branches consume different amounts of the body, some nothing at all, so the position
        // is set explicitly instead of relying on where they stopped.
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
    // Set only after the last step that can fail, so a failed parse is never taken for a finished
    // one.
    synced_ = true;
    // An incomplete frame at the end is dropped by the division. The divisor relies on parseFormat
    // having refused zero channels and zero bits.
    totalFrames_ = dataLength_.m_val / frameBytes();
    return format_;
}

// Expects the file at the start of the chunk body and may stop before its end; Sync moves on to
// the next chunk itself. The fields go directly into format_, so after a failure it can be partly
// filled.
Result<> Decoder::parseFormat(uint32_t declaredSize)
{
    if (declaredSize < kFormatBodyBytes)
        return BadFormatError("Format chunk is %1 bytes, expected at least %2 bytes", path_)
            .AddArg(declaredSize)
            .AddArg(kFormatBodyBytes);
    uint8_t body[kFormatBodyBytes];
    if (auto read = file_.Read(body, kFormatBodyBytes); !read)
        return read.GetError();
    const FormatFields fields = ReadFormat(body);
    const uint16_t tag = fields.tag;
    const uint16_t channels = fields.channels;
    const uint32_t rate = fields.sampleRate;
    const uint16_t bits = fields.bitsPerSample;

    if (channels == 0)
        return BadFormatError("Bad number of channels: %1", path_).AddArg(unsigned(channels));
    format_.channels = channels;
    if (rate == 0)
        return BadFormatError("Bad sampling rate: %1", path_).AddArg(rate);
    format_.sampleRate = rate;
    format_.channelMask = 0;

    // The tag is printed as a signed number: 0xFFFE appears as -2.
    auto unsupported = [&] {
        return BadFormatError("Unsupported bit depth / wave format combination: %1/%2", path_)
            .AddArg(unsigned(bits))
            .AddArg(int(int16_t(tag)));
    };
    if (tag == kTagPCM || tag == kTagFloat) {
        // Plain PCM is accepted in four widths and plain float only in 32 bits. The extensible
        // branch below takes any width but 0, and leaves it to the reads to refuse those they
        // cannot convert.
        const bool validPCM = tag == kTagPCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
        if (!validPCM && !(tag == kTagFloat && bits == 32))
            return unsupported();
        format_.isFloat = tag == kTagFloat;
        format_.bytesPerSample = (bits + 7u) / 8u;
        return {};
    }
    if (tag == kTagExtensible) {
        // The first two bytes hold the size of the extension and the rest its fields, which is why
        // the offsets below start at 2. A longer extension is accepted, but only its known part is
        // read.
        uint8_t extension[2 + kExtensibleBytes];
        if (auto read = file_.Read(extension, 2); !read)
            return read.GetError();
        const uint16_t extensionSize = ReadLittleEndian16(extension);
        if (extensionSize < kExtensibleBytes)
            return BadFormatError("Expected wave format extensible chunk, only %1 extra bytes", path_)
                .AddArg(unsigned(extensionSize));
        if (auto read = file_.Read(extension + 2, kExtensibleBytes); !read)
            return read.GetError();
        const uint8_t* guid = extension + 2 + kExtensibleGuidOffset;
        const uint32_t subFormat = WaveGuid::SubFormat(guid);
        if (subFormat == 0)
            return BadFormatError("Invalid wave format extensible subtype GUID %1", path_)
                .AppendMessage(WaveGuid::Text(guid));
        // A container of no bytes would make every frame empty: refuse it like any width without a reading.
        if (bits == 0)
            return unsupported();
        // Any recognised subtype other than float is treated as integer samples.
        format_.isFloat = subFormat == WaveGuid::kFloat;
        // Rounds up to whole bytes: 20 bits give 27 / 8 = 3 bytes.
        format_.bytesPerSample = (bits + 7u) / 8u;
        format_.channelMask = ReadLittleEndian32(extension + 2 + kExtensibleMaskOffset);
        return {};
    }
    return BadFormatError("Bad wave format tag: %1", path_).AddArg(int(int16_t(tag)));
}

// Both texts keep %1 open for the number of frames requested.
const char* Decoder::unsupportedText(bool toInt16) const
{
    return toInt16 ? "ReadInt16Interleaved %1 called, unsupported conversion"
                   : "ReadFloatInterleaved %1 called, unsupported conversion";
}

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, double* out, uint32_t* framesRead)
{
    static const char* const kNotSynced = "ReadFloatInterleaved %1 when not sync'd";
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError(kNotSynced, path_).AddArg(frames);
    // Asking for nothing, or reading at the end, succeeds with 0 frames, even in a format that has
    // no conversion here.
    if (frames == 0 || GetRemainingFrames() == 0)
        return {};
    const uint32_t width = format_.bytesPerSample;
    // Integers of 8 bits and floats of 64 bits pass Sync but are refused here.
    const bool supported = (format_.isFloat && width == 4) || (!format_.isFloat && width >= 2 && width <= 4);
    if (!supported)
        return unsupported(false, frames);
    uint32_t n = 0;
    // On return n holds the frames obtained, which can be fewer than requested; the conversion
    // below covers just those.
    Result<> read = readStored(frames, kNotSynced, framesRead, nullptr, n);
    if (!read || n == 0)
        return read;
    // The conversions count single samples, not frames: 100 stereo frames are 200 samples.
    const uint32_t samples = n * format_.channels;
    const uint8_t* bytes = stored();
    if (format_.isFloat) {
        IPP::ConvertFloatToDouble(samples, reinterpret_cast<const float*>(bytes), out);
    } else if (width == 2) {
        IPP::ConvertInt16ToDouble(samples, reinterpret_cast<const int16_t*>(bytes), out, kFraction16);
    } else if (width == 4) {
        IPP::ConvertInt32ToDouble(samples, reinterpret_cast<const int32_t*>(bytes), out, kFraction32);
    } else {
        // 24-bit samples are scaled in single precision, as every other reader of them does.
        for (uint32_t i = 0; i < samples; ++i) {
            float value = 0.0f;
            // The index is widened before use, so that 3 * i cannot overflow 32 bits in a long
            // read.
            Util::ConvertPCMToFloat(1, bytes + 3 * size_t(i), &value, 3);
            out[i] = double(value);
        }
    }
    return read;
}

// Without a cue chunk there are no markers, whatever label lists the file has. The file position
// is left where parsing stopped.
Result<> Decoder::collectMarkers(std::map<uint32_t, MarkerRecord>& markers)
{
    const auto cue = std::find_if(chunks_.begin(), chunks_.end(), [](const ChunkRecord& c) { return c.id == kCue; });
    if (cue == chunks_.end())
        return {};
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
        // The first list of associated data settles the names; lists of other kinds leave the flag
        // false and the search goes on.
        if (wasLabels)
            break;
    }
    return {};
}

Result<> Decoder::parseCuePoints(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers)
{
    auto count = file_.ReadValue<uint32_t>();
    if (!count)
        return count.GetError();
    // The count must match the chunk size exactly: 2 points need 4 + 48 = 52 bytes. Signed 64-bit
    // arithmetic keeps a size below 4 negative, so it fails here instead of wrapping, and a huge
    // count cannot overflow.
    if (int64_t(declaredSize) - 4 != int64_t(kCuePointBytes) * int64_t(count.Value()))
        return error("Invalid size for cue points");
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t point[kCuePointBytes];
        if (auto read = file_.Read(point, kCuePointBytes); !read)
            return read.GetError();
        // Creates the marker under its identifier; a repeated identifier overwrites the earlier
        // position.
        markers[ReadLittleEndian32(point)].position = ReadLittleEndian32(point + 20);
    }
    return {};
}

Result<> Decoder::parseList(uint32_t declaredSize, std::map<uint32_t, MarkerRecord>& markers, bool& wasLabels)
{
    wasLabels = false;
    // Taken before the list type is read, because the declared size includes those 4 bytes: a list
    // body at 100 with size 30 ends at 130.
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
        ChunkHeader header;
        if (Result<> read = readChunkHeader(header); !read)
            return read;
        if (!header.found)
            break;
        const uint32_t id = header.id;
        const uint32_t s = header.declared;
        // Start of the entry's body, kept so that the step to the next entry does not depend on
        // how much was read.
        const uint64_t after = file_.Tell().m_val;

        if (id == kLabel || id == kNote) {
            // An entry needs 4 bytes for the cue identifier. Exactly 4 is valid and means an empty
            // text; a size of 10 leaves 6 bytes of text.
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
            // Texts for an identifier without a cue point are dropped, not turned into new
            // markers.
            if (auto found = markers.find(cueId.Value()); found != markers.end())
                (id == kLabel ? found->second.name : found->second.comment) = text;
        } else if (id == kLabeledText) {
            if (s < kLabeledTextBytes)
                return error("Invalid size for labeled text");
            uint8_t fields[kLabeledTextBytes];
            if (auto read = file_.Read(fields, kLabeledTextBytes); !read)
                return read.GetError();
            const uint32_t length = ReadLittleEndian32(fields + 4);
            // A length of 0 leaves a plain marker and would make the subtraction below wrong. With
            // position 1000 and length 500 the last frame is 1499.
            if (auto found = markers.find(ReadLittleEndian32(fields)); found != markers.end() && length != 0) {
                found->second.endPosition = found->second.position + length - 1;
                found->second.isRegion = true;
            }
        }
        // Also skips entries of other kinds, and the padding byte of odd ones: a body at 200 with
        // 7 bytes leads to 208.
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
    // A file without a broadcast chunk gives an empty text and success, not an error.
    if (broadcastExtension_.empty()) {
        out = String("");
        return {};
    }
    // The length is passed explicitly because the field has a fixed width and need not end in a
    // zero byte.
    out = String(reinterpret_cast<const char*>(broadcastExtension_.data()) + kOriginatorReferenceOffset,
        kOriginatorReferenceBytes);
    return {};
}

} // namespace Audio::Decode::WAV
