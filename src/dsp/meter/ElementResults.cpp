/*
 * Turns one sampled value into a dictionary, writing time and channel only when present and
 * keeping just the low 32 bits of the time.
 */
#include "dsp/meter/ElementResults.h"

namespace DSP::Meter {

Util::Dictionary SingleValueResult::toDictionary() const
{
    Util::Dictionary dictionary;
    if (timeSet)
        dictionary.SetUInt("Time", static_cast<std::uint32_t>(static_cast<std::uint64_t>(time)));
    dictionary.SetFloat("Value", value);
    dictionary.SetUInt("Sample Frames", sampleFrames);
    if (channel.IsValid())
        dictionary.SetUInt("Channel", channel.Value());
    return dictionary;
}

} // namespace DSP::Meter
