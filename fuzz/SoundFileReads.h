/*
 * Drives a decoder through its read calls and mostly ignores what comes back, so the calls
 * themselves are the test. The stream routine syncs first, walks markers and chunks whatever the
 * outcome, then reads frames only if a usable format came back, and ends with a seek, one more
 * read and a close. The clip routine addresses frames by absolute position instead. Both size
 * their buffers from the channel count and one shared number of frames per call.
 */
#pragma once

// What the WAV and AIFF fuzzers do with a file once it is on disk: everything a caller may ask of a
// stream decoder and of a clip decoder, bounded so that one input stays quick.

#include "audio/clip/Decoder.h"
#include "audio/decode/Stream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace FuzzInput {

/// At most this many frames are read from one input; enough to cross a few chunk boundaries.
constexpr uint32_t kMaxFramesRead = 4096;
// Not a divisor of the frame limit, so the limit is passed rather than hit: full reads total 4000
// after eight calls, and a ninth brings them to 4500.
constexpr uint32_t kFramesPerRead = 500;

inline void ExerciseStream(Audio::Decode::Stream& stream)
{
    const auto format = stream.Sync();
    std::vector<Audio::Decode::MarkerRecord> markers;
    (void)stream.GetMarkers(markers);
    std::vector<uint8_t> chunk;
    for (uint32_t i = 0; i < stream.GetChunkCount(); ++i) {
        uint32_t id = 0;
        bool afterData = false;
        stream.GetChunkInfo(i, &id, &afterData);
        (void)stream.ReadChunk(i, chunk);
        (void)stream.HasChunk(id);
    }
    // Without a format there is no channel count to size the buffers below; the marker and chunk
    // calls above need none.
    if (!format)
        return;
    const uint32_t channels = format.Value().channels;
    // The count comes from the input, so it is capped before it multiplies allocations: 64
    // channels give 32000 samples per interleaved buffer.
    if (channels == 0 || channels > 64)
        return;
    std::vector<float> floats(size_t(kFramesPerRead) * channels);
    std::vector<double> doubles(size_t(kFramesPerRead) * channels);
    std::vector<int16_t> shorts(size_t(kFramesPerRead) * channels);
    // A sample size of zero counts as one byte, which keeps the buffer from being empty.
    std::vector<uint8_t> raw(size_t(kFramesPerRead) * channels * std::max<uint32_t>(format.Value().bytesPerSample, 1));
    std::vector<float*> floatPlanes(channels);
    std::vector<int16_t*> shortPlanes(channels);
    std::vector<std::vector<float>> floatStore(channels, std::vector<float>(kFramesPerRead));
    std::vector<std::vector<int16_t>> shortStore(channels, std::vector<int16_t>(kFramesPerRead));
    // The plane pointers refer into the stores, which must not be resized while reads use them.
    for (uint32_t c = 0; c < channels; ++c) {
        floatPlanes[c] = floatStore[c].data();
        shortPlanes[c] = shortStore[c].data();
    }
    uint32_t total = 0;
    // Each pass takes the next of six read calls on the same stream, so sample types and layouts
    // alternate mid-file.
    for (int kind = 0; total < kMaxFramesRead; kind = (kind + 1) % 6) {
        uint32_t got = 0;
        bool ok = false;
        switch (kind) {
        case 0:
            ok = stream.ReadFloatInterleaved(kFramesPerRead, floats.data(), &got).IsOk();
            break;
        case 1:
            ok = stream.ReadFloatInterleaved(kFramesPerRead, doubles.data(), &got).IsOk();
            break;
        case 2:
            ok = stream.ReadFloatDeinterleaved(kFramesPerRead, floatPlanes.data(), &got).IsOk();
            break;
        case 3:
            ok = stream.ReadInt16Interleaved(kFramesPerRead, shorts.data(), &got).IsOk();
            break;
        case 4:
            ok = stream.ReadInt16Deinterleaved(kFramesPerRead, shortPlanes.data(), &got).IsOk();
            break;
        default:
            ok = stream.ReadRawInterleaved(kFramesPerRead, raw.data(), &got).IsOk();
            break;
        }
        // A successful read of no frames must also stop the loop, since the total would never
        // grow.
        if (!ok || got == 0)
            break;
        total += got;
    }
    (void)stream.Seek(stream.GetTotalFrames() / 2);
    uint32_t got = 0;
    (void)stream.ReadFloatInterleaved(kFramesPerRead, floats.data(), &got);
    (void)stream.Close();
}

inline void ExerciseClipDecoder(Kestrel::Decode::Decoder& decoder)
{
    const uint32_t channels = decoder.GetChannelCount();
    if (channels == 0 || channels > 64)
        return;
    const uint64_t frames = decoder.GetFrameCount();
    std::vector<float> floats(size_t(kFramesPerRead) * channels);
    std::vector<double> doubles(size_t(kFramesPerRead) * channels);
    int error = 0;
    for (uint64_t start = 0; start < std::min<uint64_t>(frames, kMaxFramesRead); start += kFramesPerRead) {
        // The last block is cut to what remains: 1200 frames are read as 500, 500 and 200.
        const auto count = uint32_t(std::min<uint64_t>(kFramesPerRead, frames - start));
        if (!decoder.ReadFloat(start, count, floats.data(), &error))
            break;
    }
    // With no frames, the subtraction would wrap to a huge unsigned position.
    if (frames > 0) {
        const uint64_t last = frames - 1;
        (void)decoder.ReadDouble(last, 1, doubles.data(), &error);
    }
    // Requests past the end must be refused, not read.
    (void)decoder.ReadFloat(frames, 1, floats.data(), &error);
}

} // namespace FuzzInput
