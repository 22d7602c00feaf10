#pragma once

#include "base/HasAllocator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Util {
class Allocator;
}

namespace MIDI {

class MusicalScale;

/// Destroys a scale made by MusicalScale::Create and returns its memory to where it came from.
struct MusicalScaleDeleter {
    void operator()(MusicalScale* scale) const noexcept;
};
using MusicalScalePtr = std::unique_ptr<MusicalScale, MusicalScaleDeleter>;

/// A set of pitch classes with a root and a reference pitch: snaps detected frequencies to the nearest
/// note of the scale for the pitch correction and the automatic harmony. Built off the audio thread;
/// Quantize and Contains allocate nothing and may run on the audio thread.
class MusicalScale : public Util::HasAllocator {
public:
    enum class Type : int32_t { Chromatic = 0, Major = 1, Minor = 2, Custom = 3 };

    /// Makes a scale, from `allocator` when one is given. Null for an unknown type, a root above 11 or a
    /// custom scale without its twelve note flags (C first). A custom scale's root is its lowest note;
    /// with no note set it is the empty scale.
    static MusicalScalePtr Create(
        int32_t type, int32_t root, Util::Allocator* allocator, const bool* noteFlags, float referenceHz);

    ~MusicalScale() override = default;

    /// The nearest scale frequency; `degree`, when given, receives the index of the note in the scale.
    virtual float Quantize(float frequencyHz, int32_t* degree) const noexcept = 0;
    /// Whether the pitch class (0 = C ... 11 = B, absolute, not above the root) belongs to the scale.
    virtual bool Contains(int32_t pitchClass) const noexcept = 0;

    /// Fractional semitones above C0; sets the nearest pitch class and octave. Frequencies outside
    /// 15 to 48000 Hz come back unchanged and leave the outputs alone.
    float NoteFromFrequency(float frequencyHz, int32_t& pitchClass, int32_t& octave) const noexcept;
    float FrequencyOfNote(int32_t pitchClass, int32_t octave) const noexcept;
    float FrequencyOfSemitones(float semitones) const noexcept;

    int32_t GetRoot() const noexcept { return root_; }
    float GetReferenceHz() const noexcept { return referenceHz_; }
    float GetC0Hz() const noexcept { return c0Hz_; }

protected:
    MusicalScale(int32_t root, Util::Allocator* allocator, float referenceHz);

private:
    friend struct MusicalScaleDeleter;

    int32_t root_ = 0;
    float referenceHz_ = 440.0f;
    float c0Hz_ = 0.0f;
    float logC0_ = 0.0f;
    std::array<float, 12> semitonesHz_{};
    /// The allocator this object itself was placed in, or null for the heap.
    Util::Allocator* placement_ = nullptr;
};

/// Every pitch class.
class ChromaticScale final : public MusicalScale {
public:
    ChromaticScale(int32_t root, Util::Allocator* allocator, float referenceHz);
    float Quantize(float frequencyHz, int32_t* degree) const noexcept override;
    bool Contains(int32_t pitchClass) const noexcept override;
};

/// A root and degrees given in semitones above it.
class CustomScale : public MusicalScale {
public:
    CustomScale(
        int32_t root, const float* offsetsSemitones, uint32_t count, Util::Allocator* allocator, float referenceHz);
    float Quantize(float frequencyHz, int32_t* degree) const noexcept override;
    bool Contains(int32_t pitchClass) const noexcept override;

    /// One octave of scale frequencies from the root (octave 1), ascending, ending with the root an octave up.
    const std::vector<float, Util::AllocatorAdapter<float>>& GetDegrees() const noexcept { return degreesHz_; }

private:
    std::vector<float, Util::AllocatorAdapter<float>> degreesHz_;
    std::vector<float, Util::AllocatorAdapter<float>> logDegrees_;
    std::array<bool, 12> pitchClasses_{};
};

class MajorScale final : public CustomScale {
public:
    MajorScale(int32_t root, Util::Allocator* allocator, float referenceHz);
};

class MinorScale final : public CustomScale {
public:
    MinorScale(int32_t root, Util::Allocator* allocator, float referenceHz);
};

/// No notes: frequencies pass through.
class EmptyScale final : public MusicalScale {
public:
    EmptyScale(int32_t root, Util::Allocator* allocator, float referenceHz);
    float Quantize(float frequencyHz, int32_t* degree) const noexcept override;
    bool Contains(int32_t pitchClass) const noexcept override;
};

} // namespace MIDI
