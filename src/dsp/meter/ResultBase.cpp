/*
 * Turns a record into a dictionary, taking the payload from the virtual `getValue`.
 */
#include "dsp/meter/ResultBase.h"

namespace DSP::Meter {

Util::DictionaryValue ResultBase::getValue() const { return Util::DictionaryValue(Util::Dictionary()); }

Util::Dictionary ResultBase::toDictionary() const
{
    Util::Dictionary dictionary;
    // Wraps modulo 2^32: a `time` of 4294967301 is written as 5.
    if (timeSet)
        dictionary.SetUInt("Time", static_cast<std::uint32_t>(static_cast<std::uint64_t>(time)));
    dictionary.Find("Value") = getValue();
    return dictionary;
}

} // namespace DSP::Meter
