/*
 * Tells WAV from AIFF by the first 12 bytes of a file, the container id at offset 0 and the form
 * type at offset 8, without looking at the size between them.
 */
#include "audio/DetectFileType.h"

#include "audio/FourCC.h"

#include <cstdio>
#include <memory>

namespace Audio::Decode {

bool DetectFileType(const String& path, bool& isAudio, int& type, bool acceptWAV, bool acceptAIFF)
{
    // `type` keeps the caller's value unless a header matches.
    isAudio = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    unsigned char header[12] = {};
    // A file shorter than 12 bytes ends here, before any id is compared.
    if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
        return false;
    const uint32_t container = ReadBigEndian32(header);
    const uint32_t form = ReadBigEndian32(header + 8);
    if (acceptWAV && (container == FourCC("RIFF") || container == FourCC("RF64")) && form == FourCC("WAVE")) {
        isAudio = true;
        type = kFileTypeWAV;
        return true;
    }
    if (acceptAIFF && container == FourCC("FORM") && (form == FourCC("AIFF") || form == FourCC("AIFC"))) {
        isAudio = true;
        type = kFileTypeAIFF;
        return true;
    }
    return false;
}

} // namespace Audio::Decode
