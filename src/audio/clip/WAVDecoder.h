#pragma once

#include "audio/clip/FileDecoder.h"

namespace Kestrel::Decode::WAV {

/// The clip library's reader of RIFF and RF64 WAVE files. Every data chunk after the format chunk is taken,
/// in file order, and the chunks read as one run of frames. Any thread, as every file decoder.
class Decoder final : public FileDecoder {
public:
    /// Opens and parses `path`; `result` receives the outcome. `extraDataIds` are further chunk ids (as
    /// big-endian numbers of their four bytes) that hold sample data like "data".
    Decoder(const String& path, Result& result, const std::vector<int32_t>& extraDataIds);

    int32_t GetKind() override { return int32_t(Kind::WAV); }

private:
    Result parseHeader() override;
    StoredLayout storedLayout() const override { return {false, true}; }
    Result parseFormat();
    Result collectDataChunks();
    /// Steps over chunks to the next one of `id` (or, when `orExtra`, of an extra id), its size still unread.
    bool findChunk(uint32_t id, bool orExtra);
    bool readAt(uint32_t count, void* buffer);
    uint64_t bytesLeft();

    uint64_t ds64DataSize_ = 0;
    bool isRF64_ = false;
    uint64_t parsePosition_ = 0; ///< where the header parse stands
};

} // namespace Kestrel::Decode::WAV
