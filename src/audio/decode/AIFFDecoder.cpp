/*
 * Parses AIFF and AIFC files into the state from which the shared chunk reader serves samples.
 * Sync opens the file, walks its chunks once and hands the known ones to parse methods, which may
 * stop anywhere in a body because the walk then seeks to the chunk's end. Marker and comment
 * chunks are just recorded by offset and size; collectMarkers reads them later, when markers are
 * asked for. Nothing counts as parsed until synced_ is set at the end of Sync, so a failed parse
 * is run afresh by the next call.
 */
#include "audio/decode/AIFFDecoder.h"

#include "audio/AIFFHeader.h"
#include "base/SampleBlocks.h"
#include "dsp/blocks/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Audio::Decode::AIFF {

namespace {

using namespace AIFFHeader;

constexpr uint32_t kApplication = FourCC("APPL");
constexpr uint32_t kLoop = FourCC("basc");
constexpr uint32_t kTransients = FourCC("trns");
// Marker and comment chunks have no branch of their own in the walk: it files them in chunks_,
// where collectMarkers looks them up by these ids.
constexpr uint32_t kMarkers = FourCC("MARK");
constexpr uint32_t kComments = FourCC("COMT");
// Signature of the application chunk whose data is the region list that applyRegions reads.
constexpr uint32_t kRegionSignature = FourCC("auFM");

// parseLoop skips 6 bytes and reads 12, so 18 is the least it can work with.
constexpr uint32_t kLoopBytes = 18;
constexpr uint32_t kLoopSkippedBytes = 6;
constexpr uint32_t kTransientHeaderBytes = 76;
// The count fills the last four bytes of the header, 72 + 4 = 76, so the records follow directly
// once it is read.
constexpr uint32_t kTransientCountOffset = 72;
constexpr uint32_t kTransientRecordBytes = 24;
// Bounds the work a file can ask for: at most 50000 * 24 = 1,200,000 bytes of records are read.
constexpr uint32_t kMostTransients = 50000;
// Both limits are inclusive and apply after rounding: 999.5 becomes 1000 and passes, 999.4 becomes
// 999 and is refused.
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1000000.0;

// The rate of a common chunk, rounded half away from zero.
double roundedRate(double value) { return std::trunc(value >= 0 ? value + 0.5 : value - 0.5); }

// A refused rate as the error shows it: negative, infinite and huge rates have no 32-bit value to show.
unsigned long long shownRate(double rate)
{
    // A rate of 800 is shown as 800, while -1, 5e9 and NaN are all shown as 0.
    constexpr double kLargestShown = 4294967295.0;
    return rate > 0.0 && rate <= kLargestShown ? static_cast<unsigned long long>(rate) : 0ull;
}

} // namespace

// Order 2 makes the typed reads big-endian, in agreement with the ReadBigEndian calls on raw
// buffers. Opening the file is left to Sync.
Decoder::Decoder(const String& path)
    : ChunkStream(path, 2)
{
}

// Common and sound chunks may come in either order, since neither parser uses the other's result;
// the frame count, which depends on both, is settled after the walk.
Result<StreamFormat> Decoder::Sync()
{
    if (synced_)
        return format_;

    // A parse describes only the file it reads: nothing of an earlier one survives.
    resetParse();
    // resetParse covers the shared members, and these are the ones this class adds. A new member
    // filled by the parse has to be cleared here too.
    dataSize_ = {};
    appChunks_.clear();
    beatCount_ = {};
    timeSignatureNumerator_ = {};
    timeSignatureDenominator_ = {};
    transients_.clear();

    (void)file_.Close(); // a failed earlier parse may have left the file open
    if (auto opened = file_.Open(Util::File::OpenRead); !opened)
        return opened.GetError();
    auto remaining = [this] { return file_.Remaining().m_val; };
    // Twelve bytes are the least that works: the form type that tells AIFC from AIFF lies at
    // offsets 8 to 11.
    if (remaining() <= 11)
        return BadFormatError("File size too small to contain a valid AIFF header: %1 bytes", path_)
            .AddArg(uint64_t(remaining()));
    uint8_t header[kHeaderBytes];
    if (auto read = file_.Read(header, kHeaderBytes); !read)
        return read.GetError();
    if (!CheckHeader(header, kHeaderBytes, true))
        return error("Invalid AIFF header");
    const bool isAIFC = ReadBigEndian32(header + 8) == kAIFC;

    // The first chunk of each of these kinds counts; a repeated one is stepped over, neither
    // parsed nor recorded in chunks_.
    bool haveCommon = false;
    bool haveSound = false;
    bool haveLoop = false;
    bool haveTransients = false;
    for (;;) {
        ChunkHeader header;
        if (Result<> read = readChunkHeader(header); !read)
            return read.GetError();
        // Running out of bytes for a header is the normal end of the walk, not an error; the
        // checks for missing chunks come after the loop.
        if (!header.found)
            break;
        const uint32_t id = header.id;
        const uint32_t declared = header.declared;
        const uint64_t left = remaining();
        uint64_t size = PaddedSize(declared, left);
        // A body that overruns the file ends the walk, and what was found before it stands. Sound
        // data is cut instead: 5000 bytes with 3000 left become 3000, and truncated_ is set.
        if (size > left) {
            if (id != kSoundData)
                break;
            size = left;
            truncated_ = true;
        }
        // Taken before a parser moves the offset, because both the chunk's end and the recorded
        // position are counted from here.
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
            chunks_.push_back({id, body, uint32_t(size), haveSound});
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
    // The walk left the offset behind the last chunk it visited; position_ is 0, so this brings
    // the file back in step with it.
    if (auto moved = file_.Seek(dataStart_.m_val); !moved)
        return moved.GetError();
    // The common chunk's count is only a claim: the frames never exceed what the sound data holds, so no
    // later chunk is read as audio and no reader sizes itself by a count the file cannot back.
    totalFrames_ = std::min<uint64_t>(totalFrames_, dataSize_.m_val / frameBytes());
    synced_ = true;
    return format_;
}

// Fills format_, bigEndian_ and the claimed frame count. A refusal here fails the whole Sync,
// whereas a loop or transient chunk that is too short is merely ignored.
Result<> Decoder::parseCommon(bool isAIFC, uint64_t size)
{
    if (size < kCommonBytes)
        return BadFormatError("Common chunk is %1 bytes, expected at least %2 bytes", path_)
            .AddArg(uint64_t(size))
            .AddArg(kCommonBytes);
    uint8_t fields[kCommonBytes];
    if (auto read = file_.Read(fields, kCommonBytes); !read)
        return read.GetError();
    const CommonFields common = ReadCommon(fields);
    const int16_t channels = common.channels;
    int32_t sampleBits = common.sampleBits;
    const double rate = roundedRate(common.sampleRate);

    Compression compression;
    compression.known = true;
    if (isAIFC) {
        // The type follows the common fields directly, where the read above left the offset.
        auto type = file_.ReadValue<uint32_t>();
        if (!type)
            return type.GetError();
        compression = CompressionOf(type.Value());
        if (!compression.known)
            return BadFormatError("Bad compression type: %1", path_).AddArg(type.Value());
        // A float type overrides the size field, so bytesPerSample becomes 4, the width that
        // readsAsFloat asks of floats.
        if (compression.isFloat)
            sampleBits = 32;
    }
    // This check and the next keep frameBytes() above zero; Sync and readStored both divide by it.
    if (channels != 1 && channels != 2)
        return BadFormatError("Bad number of channels: %1", path_).AddArg(int(channels));
    // A sample of no bytes would make every frame empty; such a file has nothing a reader could deliver.
    if (sampleBits <= 0)
        return BadFormatError("Bad sample size: %1", path_).AddArg(sampleBits);

    format_.channels = uint32_t(channels);
    // Rounded up to whole bytes: 12 bits take (12 + 7) / 8 = 2, and 24 bits take 31 / 8 = 3.
    format_.bytesPerSample = uint32_t((sampleBits + 7) / 8);
    format_.isFloat = compression.isFloat;
    format_.channelMask = 0;
    bigEndian_ = compression.bigEndian;
    totalFrames_ = common.frames;
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(rate >= kLowestRate && rate <= kHighestRate))
        return BadFormatError("Bad sampling rate: %1", path_).AddArg(shownRate(rate));
    format_.sampleRate = uint32_t(rate);
    return {};
}

Result<> Decoder::parseSoundData(uint64_t size)
{
    uint8_t fields[kSoundDataFieldBytes];
    if (auto read = file_.Read(fields, kSoundDataFieldBytes); !read)
        return read.GetError();
    // Held in 64 bits, so that adding the field size below cannot wrap for an offset near 4 GiB.
    const uint64_t offset = ReadBigEndian32(fields);
    if (size < offset + kSoundDataFieldBytes)
        return BadFormatError("Invalid offset %1, data chunk only contains %2 bytes", path_)
            .AddArg(uint64_t(offset))
            .AddArg(uint64_t(size));
    // The offset counts from the end of the fields just read: with 16, the samples start 16 bytes
    // later and dataSize_ is 16 bytes smaller.
    dataStart_ = file_.Tell().m_val + offset;
    // Sync divides this by the frame size: 2000 bytes of 16-bit stereo back at most 2000 / 4 = 500
    // frames.
    dataSize_ = size - offset - kSoundDataFieldBytes;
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
    // The chunk is recorded twice. With a body of 20 bytes at 100, appChunks_ gets 16 bytes at
    // 104, without the signature, and chunks_ gets all 20 at 100.
    appChunks_.push_back({signature.Value(), body + 4, uint32_t(size - 4)});
    chunks_.push_back({kApplication, body, uint32_t(size), afterSound});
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
    // The buffer starts at body offset 6, so the beat count comes from offset 6, the numerator
    // from 12 and the denominator from 14.
    beatCount_ = ReadBigEndian16(words);
    timeSignatureNumerator_ = ReadBigEndian16(words + 6);
    timeSignatureDenominator_ = ReadBigEndian16(words + 8);
    return {};
}

// Transients are optional: an unusable count or position leaves the list empty and Sync goes on; a
// failed read or seek still fails it.
Result<> Decoder::parseTransients(uint64_t size)
{
    if (size <= kTransientHeaderBytes)
        return {};
    if (auto moved = file_.Seek(file_.Tell().m_val + kTransientCountOffset); !moved)
        return moved.GetError();
    auto count = file_.ReadValue<uint32_t>();
    if (!count)
        return count.GetError();
    // The count must be backed by the chunk before anything is sized by it: a 124-byte chunk has
    // 124 - 76 = 48 bytes for records, so a count of 2 passes and 3 is ignored.
    if (count.Value() == 0 || count.Value() > kMostTransients
        || size - kTransientHeaderBytes < uint64_t(count.Value()) * kTransientRecordBytes)
        return {};
    transients_.resize(count.Value());
    for (uint32_t i = 0; i < count.Value(); ++i) {
        uint8_t record[kTransientRecordBytes];
        if (auto read = file_.Read(record, kTransientRecordBytes); !read)
            return read.GetError();
        const uint32_t position = ReadBigEndian32(record + 4);
        // One position past the end discredits the whole list, so no partial one is kept. A
        // position equal to the frame count is accepted.
        if (position > totalFrames_) {
            transients_.clear();
            return {};
        }
        transients_[i] = position;
    }
    return {};
}

// The same text serves both conversions; %1 becomes the frame count that unsupported adds.
const char* Decoder::unsupportedText(bool) const { return "GetNextBlock %1 called, unsupported conversion"; }

Result<> Decoder::ReadFloatInterleaved(uint32_t frames, double*, uint32_t* framesRead)
{
    if (framesRead)
        *framesRead = 0;
    if (!synced_)
        return BadFormatError("ReadFloatInterleaved %1 when not sync'd", path_).AddArg(frames);
    return unsupported(false, frames);
}

bool Decoder::HasAppChunk(uint32_t signature)
{
    return std::any_of(appChunks_.begin(), appChunks_.end(),
        [signature](const AppChunkRecord& c) { return c.signature == signature; });
}

// The first chunk with the signature wins. An absent one gives success and an empty `out`, so
// HasAppChunk is needed to tell it from a chunk without data.
Result<> Decoder::ReadAppChunk(uint32_t signature, std::vector<uint8_t>& out)
{
    for (const AppChunkRecord& chunk : appChunks_)
        if (chunk.signature == signature)
            return ReadBytes(chunk.position, chunk.size, out);
    out.clear();
    return {};
}

// The markers have to be read first, because comments and regions attach to entries already in the
// map. Without a marker chunk the result is empty and the other two are not looked at.
Result<> Decoder::collectMarkers(std::map<uint32_t, MarkerRecord>& markers)
{
    const auto chunk = [this](uint32_t id) {
        return std::find_if(chunks_.begin(), chunks_.end(), [id](const ChunkRecord& c) { return c.id == id; });
    };
    const auto marks = chunk(kMarkers);
    if (marks == chunks_.end())
        return {};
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
    const auto regions = std::find_if(
        appChunks_.begin(), appChunks_.end(), [](const AppChunkRecord& c) { return c.signature == kRegionSignature; });
    // The recorded position lies past the signature, which is where applyRegions expects its
    // count.
    if (regions != appChunks_.end()) {
        if (auto moved = file_.Seek(regions->position); !moved)
            return moved.GetError();
        if (Result<> read = applyRegions(markers); !read)
            return read;
    }
    return {};
}

Result<String> Decoder::readText(uint32_t length)
{
    // The extra zero byte keeps the buffer non-empty and terminated, even for a length of 0.
    std::vector<char> bytes(length + 1, '\0');
    if (length > 0)
        if (auto read = file_.Read(bytes.data(), length); !read)
            return read.GetError();
    return String(bytes.data(), length);
}

Result<> Decoder::readMarkers(std::map<uint32_t, MarkerRecord>& markers)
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
        // The length byte and the text together fill an even number of bytes: a 4-letter name
        // takes 1 + 4 = 5 and a pad, a 3-letter name takes 4 and none.
        if (length % 2 == 0) {
            uint8_t pad = 0;
            (void)file_.Read(&pad, 1); // the last marker's pad may be missing at the end of the file
        }
        // A repeated identifier overwrites the position and name of the earlier marker.
        MarkerRecord& marker = markers[ReadBigEndian16(fields)];
        marker.position = ReadBigEndian32(fields + 2);
        marker.name = name.Value();
    }
    return {};
}

Result<> Decoder::readComments(std::map<uint32_t, MarkerRecord>& markers)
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
        // The length field has two bytes here, so it is odd texts that carry a pad, the opposite
        // of marker names.
        if (length % 2 == 1) {
            uint8_t pad = 0;
            if (auto read = file_.Read(&pad, 1); !read)
                return read.GetError();
        }
        // A comment for an unknown marker is dropped; of several for one marker, the last stays.
        if (auto found = markers.find(ReadBigEndian16(fields + 4)); found != markers.end())
            found->second.comment = text.Value();
    }
    return {};
}

// Turns pairs of markers into regions. With marker 1 at 1000 and marker 2 at 5000, a region from 1
// to 2 makes marker 1 a region ending at 5000, under the region's name, and removes marker 2.
Result<> Decoder::applyRegions(std::map<uint32_t, MarkerRecord>& markers)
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
        // All 12 bytes are read although just the two identifiers are used, so that the next entry
        // starts at the right place.
        uint8_t tail[12];
        if (auto read = file_.Read(tail, sizeof tail); !read)
            return read.GetError();
        const auto start = markers.find(ReadBigEndian16(tail));
        const auto end = markers.find(ReadBigEndian16(tail + 2));
        // The strict comparison also rejects a region that names one marker twice, so the erase
        // below cannot remove the start entry.
        if (start == markers.end() || end == markers.end() || !(start->second.position < end->second.position))
            continue;
        start->second.endPosition = end->second.position;
        start->second.isRegion = true;
        start->second.name = name.Value();
        // Erasing from a map leaves `start` valid. A later region that refers to the removed
        // marker finds nothing and is skipped.
        markers.erase(end);
    }
    return {};
}

} // namespace Audio::Decode::AIFF
