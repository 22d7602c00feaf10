/*
 * Maps a file to a type code and a type code to a new decoder. Detection goes from cheap evidence
 * to costly: header bytes, the platform, the extension if allowed, then a full parse by each
 * decoder. The first match wins.
 */
#include "audio/decode/FileType.h"

#include "audio/AIFFHeader.h"
#include "audio/WAVHeader.h"
#include "audio/decode/AIFFDecoder.h"
#include "audio/decode/CoreAudioDecoder.h"
#include "audio/decode/WAVDecoder.h"
#include "base/File.h"
#include "base/Path.h"

#include <algorithm>
#include <vector>

namespace Audio::Decode {

namespace {
constexpr uint64_t kHeaderBytesRead = 2048;
constexpr uint64_t kSmallestFile = 12;
} // namespace

std::shared_ptr<Stream> CreateDecoder(const String& path, int typeCode)
{
    switch (typeCode) {
    case kFileTypeWAV:
        return std::make_shared<WAV::Decoder>(path);
    case kFileTypeAIFF:
        return std::make_shared<AIFF::Decoder>(path);
    case kFileTypeSystem:
        return std::make_shared<CoreAudio::Decoder>(path);
    default:
        return nullptr;
    }
}

bool DetectFileType(const String& path, bool& systemDecoded, int& typeCode, bool useExtension, bool acceptAIFC)
{
    systemDecoded = false;
    typeCode = 0;

    std::vector<uint8_t> bytes;
    {
        Util::File file(path);
        if (!file.Open(Util::File::OpenRead))
            return false;
        const checked_value<uint64_t> size = file.Size();
        if (!size.IsValid() || size.Value() < kSmallestFile)
            return false;
        // A file of 5000 bytes is read up to 2048, one of 300 bytes completely.
        bytes.resize(size_t(std::min(size.Value(), kHeaderBytesRead)));
        if (!file.Read(bytes.data(), uint32_t(bytes.size())) || !file.Close())
            return false;
    }

    // The header checks come before the platform's, so a WAVE or AIFF file gets its own decoder
    // even when the platform could open it too.
    if (WAVHeader::CheckHeader(bytes.data(), bytes.size())) {
        typeCode = kFileTypeWAV;
        return true;
    }
    if (AIFFHeader::CheckHeader(bytes.data(), bytes.size(), acceptAIFC)) {
        typeCode = kFileTypeAIFF;
        return true;
    }
    if (CoreAudio::CanOpen(path)) {
        typeCode = kFileTypeSystem;
        systemDecoded = true;
        return true;
    }
    // This answer rests on the name alone; the content has already failed the checks above.
    if (useExtension) {
        const String extension = Util::Path::Extension(path).ToLower();
        if (extension == "wav" || extension == "bwf") {
            typeCode = kFileTypeWAV;
            return true;
        }
        if (extension == "aif" || extension == "aiff") {
            typeCode = kFileTypeAIFF;
            return true;
        }
    }
    for (int code = 0; code <= kLargestFileType; ++code) {
        // Codes without a decoder yield null and are skipped.
        const std::shared_ptr<Stream> decoder = CreateDecoder(path, code);
        if (!decoder || !decoder->Sync())
            continue;
        typeCode = code;
        systemDecoded = code != kFileTypeWAV && code != kFileTypeAIFF;
        return true;
    }
    return false;
}

} // namespace Audio::Decode
