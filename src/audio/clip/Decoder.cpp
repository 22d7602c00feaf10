/*
 * Supplies silence in place of a decoded file: both read methods go through one template that
 * checks the requested range and writes zeros, whether or not the decoder is open.
 */
#include "audio/clip/Decoder.h"

#include <algorithm>

namespace Kestrel::Decode::NoFile {

namespace {
constexpr int32_t kSilenceBits = 32;
}

Decoder::Decoder(int32_t channels, uint64_t frames, Result& result, float sampleRate)
    : channels_(channels)
    , sampleRate_(sampleRate)
    , frames_(frames)
{
    result = Result{};
}

void Decoder::GetSampleFormat(int32_t& bits, bool& isFloat)
{
    bits = kSilenceBits;
    isFloat = true;
}

template <typename Sample> bool Decoder::readSilence(uint64_t startFrame, uint32_t frames, Sample* out, int* error)
{
    // Subtracting after the first test avoids the overflow that startFrame + frames could have.
    // With 100 frames, a start of 90 accepts 10 frames and refuses 11, and nothing is written on
    // refusal.
    if (startFrame > frames_ || frames > frames_ - startFrame || channels_ < 0) {
        if (error)
            *error = kErrorRequestPastEnd;
        return false;
    }
    std::fill_n(out, uint64_t(frames) * uint64_t(channels_), Sample(0));
    return true;
}

bool Decoder::ReadFloat(uint64_t startFrame, uint32_t frames, float* out, int* error)
{
    return readSilence(startFrame, frames, out, error);
}

bool Decoder::ReadDouble(uint64_t startFrame, uint32_t frames, double* out, int* error)
{
    return readSilence(startFrame, frames, out, error);
}

Result Decoder::Reopen(const String&)
{
    open_ = true;
    return {};
}

} // namespace Kestrel::Decode::NoFile
