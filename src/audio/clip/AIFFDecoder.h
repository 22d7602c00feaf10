#pragma once

#include "audio/clip/FileDecoder.h"

namespace Kestrel::Decode::AIFF {

/// The clip library's reader of AIFF and AIFC files: parses the common and sound data chunks once, then serves
/// positioned reads of interleaved frames from the one run of sound data. Any thread, as every file decoder.
class Decoder final : public FileDecoder {
public:
    /// Opens and parses `path`; `result` receives the outcome. `extraSoundIds` are further chunk ids (as
    /// big-endian numbers of their four bytes) that hold sound data like "SSND".
    Decoder(const String& path, Result& result, const std::vector<int32_t>& extraSoundIds);

    int32_t GetKind() override { return int32_t(Kind::AIFF); }

private:
    Result parseHeader() override;
    StoredLayout storedLayout() const override { return {bigEndian_, false}; }
    bool parseCommon(bool isAIFC, uint64_t body, uint64_t size);
    bool parseSoundData(uint64_t body, uint64_t size);
    bool isSoundId(uint32_t id) const;

    bool bigEndian_ = true;
    // Positions and lengths are kept in 64 bits so that no sum of 32-bit file fields can wrap.
    uint64_t dataStart_ = 0;
    uint64_t dataSize_ = 0;
};

} // namespace Kestrel::Decode::AIFF
