#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"
#include "dsp/voice/Wavetable.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Instrument {

/// Reads wavetable files from the product's Wavetables folder and keeps every loaded set, by the
/// name asked for, for as long as anybody holds it. A file holds one or more band-limited variants
/// of a waveform keyed by their number of harmonics. Failures give null, never an exception.
///
/// Threads: UI thread only; the tables it hands out are then read on the audio thread.
class WavetableManager {
public:
    using HarmonicsMap = std::map<unsigned, std::shared_ptr<Wavetable>>;
    using FolderProvider = std::function<String()>;

    static constexpr std::uint32_t kMagic = 0xFFF7AB1E;

    WavetableManager(FolderProvider folder, float sampleRate);
    virtual ~WavetableManager();

    /// The variants of the named file, null when it cannot be read or parsed or the name could leave the folder.
    std::shared_ptr<const HarmonicsMap> loadWavetables(const String& name);
    /// The richest variant of the named file, null when there is none.
    std::shared_ptr<Wavetable> loadFromSource(const String& name);
    static checked_value<HarmonicsMap> parseWavetables(const std::vector<std::uint8_t>& bytes, float sampleRate);
    /// Forgets sets that only the cache still holds, tables and all.
    void purgeReleased();

    std::size_t cachedCount() const { return cache_.size(); }

    /// False for a name that is empty, holds a separator or is "..": names come from patches and
    /// host state and must stay inside the folder.
    static bool IsSafeName(const String& name);

private:
    std::map<String, std::shared_ptr<const HarmonicsMap>> cache_;
    FolderProvider folder_;
    float sampleRate_ = 0.0f;
};

} // namespace Instrument
