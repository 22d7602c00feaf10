#pragma once

#include "base/CheckedValue.h"
#include "base/Dictionary.h"

#include <cstdint>

namespace DSP::Meter {

class MeterDSPHolder;

/// The common part of every meter result record. Records live in a stream's pool: the audio thread
/// fills them, the UI thread reads them, and only one of the two touches a record at a time (the
/// command queue that carries them orders the hand-over). Records are reused, so a producer clears
/// `timeSet` and `tag` before it fills one.
class ResultBase {
public:
    ResultBase() = default;
    ResultBase(const ResultBase&) = default;
    ResultBase& operator=(const ResultBase&) = default;
    virtual ~ResultBase() = default;

    /// The memory the record stands for: a fixed figure per type plus its arrays. Pool sizes are
    /// derived from it, so the figures are fixed by type rather than by the compiler's layout.
    virtual std::uint32_t getByteSize() const = 0;
    /// The payload as one dictionary value; an empty nested dictionary for every record type.
    virtual Util::DictionaryValue getValue() const;
    /// "Time" (the low 32 bits, only once stamped) and "Value".
    virtual Util::Dictionary toDictionary() const;

    std::int64_t time = 0;
    bool timeSet = false;
    checked_value<unsigned int> tag;
    /// The holder of the stream whose pool owns the record; not owned.
    MeterDSPHolder* holder = nullptr;
};

} // namespace DSP::Meter
