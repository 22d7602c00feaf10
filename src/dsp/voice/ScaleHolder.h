#pragma once

#include "base/PoolAllocator.h"
#include "dsp/blocks/MusicalScale.h"

#include <cstdint>

/// Keeps the scale that pitch correction and harmony snap to, built inside a small arena of its own so
/// that replacing it does not touch the general heap while the arena has room (a larger scale spills to
/// the heap and is given back when it is replaced). Called from the parameter setters on the audio
/// thread; readers of `getScale` must not run concurrently with `setScale`.
class ScaleHolder {
public:
    static constexpr uint32_t kDefaultArenaBytes = 512;

    explicit ScaleHolder(uint32_t arenaBytes = kDefaultArenaBytes);
    ~ScaleHolder();
    ScaleHolder(const ScaleHolder&) = delete;
    ScaleHolder& operator=(const ScaleHolder&) = delete;

    /// Null before the first successful `setScale`, and after an invalid one.
    MIDI::MusicalScale* getScale() const noexcept { return scale_.get(); }

    /// Replaces the scale: type 0 chromatic, 1 major, 2 minor, 3 custom from `customNotes` (C first).
    /// An unknown type, a root above 11 or a custom type without notes leaves no scale.
    void setScale(uint32_t type, uint32_t root, const bool customNotes[12], float referenceHz);

    /// Bytes of the arena in use, for checking that replacements reuse the same space.
    uint32_t arenaUsed() const { return arena_.GetPosition(); }

private:
    void release() noexcept;

    Util::PoolAllocator arena_;
    uint32_t mark_ = 0;
    // Declared after the arena, so that the scale is destroyed while its storage still exists.
    MIDI::MusicalScalePtr scale_;
};
