/*
 * Snaps a frequency in Hz to the nearest note of a scale, working on logarithms so that distance
 * is counted in pitch. Create picks the concrete scale and records where its memory came from,
 * which the deleter reads to give it back. The base constructor derives C0 and twelve octave-0
 * frequencies from the reference pitch. The chromatic scale rounds to an entry of that table,
 * while custom, major and minor scales search a sorted one-octave list built in their constructor.
 */
#include "dsp/blocks/MusicalScale.h"

#include "base/DefaultAllocator.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace MIDI {

namespace {

constexpr float kLowestHz = 15.0f;
constexpr float kHighestHz = 48000.0f;
constexpr float kSemitonesPerNeper = 17.31234f; // 12 / ln 2
constexpr float kOctavesPerNeper = 1.44269502f; // 1 / ln 2
constexpr float kSemitoneRatio = 1.0594631f;
constexpr double kTinyMagnitude = 1e-36;
constexpr float kLogOfTiny = -1e35f;
constexpr double kC0BelowA4 = 0.03716272234383503; // 2^(-57/12)

// The root is left out of both tables; the CustomScale constructor adds it, together with its
// octave.
constexpr float kMajorOffsets[] = {2, 4, 5, 7, 9, 11};
constexpr float kMinorOffsets[] = {2, 3, 5, 7, 8, 10};

/// Natural logarithm that stays finite for values at or near zero.
float safeLog(double x) noexcept
{
    return std::abs(x) <= kTinyMagnitude ? kLogOfTiny : static_cast<float>(std::log(x));
}

int32_t roundHalfAway(float x) noexcept { return static_cast<int32_t>(std::lround(x)); }

template <typename Scale, typename... Args> MusicalScalePtr make(Util::Allocator* allocator, Args&&... args)
{
    if (!allocator)
        return MusicalScalePtr(new Scale(std::forward<Args>(args)...));
    void* memory = allocator->Allocate(sizeof(Scale));
    if (!memory)
        throw std::bad_alloc();
    try {
        auto* scale = new (memory) Scale(std::forward<Args>(args)...);
        return MusicalScalePtr(scale);
    } catch (...) {
        // Placement new does not release the block when the constructor throws, so it goes back to
        // the allocator before the exception travels on.
        allocator->Free(memory);
        throw;
    }
}

} // namespace

void MusicalScaleDeleter::operator()(MusicalScale* scale) const noexcept
{
    if (!scale)
        return;
    // Must be read before the destructor runs: the field ends with the object, but the block still
    // has to be freed.
    Util::Allocator* placement = scale->placement_;
    if (!placement) {
        delete scale;
        return;
    }
    scale->~MusicalScale();
    placement->Free(scale);
}

MusicalScalePtr MusicalScale::Create(
    int32_t type, int32_t root, Util::Allocator* allocator, const bool* noteFlags, float referenceHz)
{
    if (type < 0 || type > 3 || root < 0 || root > 11)
        return nullptr;
    MusicalScalePtr scale;
    switch (static_cast<Type>(type)) {
    case Type::Chromatic:
        scale = make<ChromaticScale>(allocator, root, allocator, referenceHz);
        break;
    case Type::Major:
        scale = make<MajorScale>(allocator, root, allocator, referenceHz);
        break;
    case Type::Minor:
        scale = make<MinorScale>(allocator, root, allocator, referenceHz);
        break;
    case Type::Custom: {
        if (!noteFlags)
            return nullptr;
        const bool* first = std::find(noteFlags, noteFlags + 12, true);
        if (first == noteFlags + 12) {
            scale = make<EmptyScale>(allocator, 0, allocator, 440.0f);
            break;
        }
        // The lowest set flag replaces the `root` argument, which must still have passed the 0 to
        // 11 check above.
        const auto lowest = static_cast<int32_t>(first - noteFlags);
        float offsets[11];
        uint32_t count = 0;
        // Flags at 2, 6 and 9 give lowest 2 and offsets 4 and 7. The root itself is not stored, so
        // eleven entries are enough.
        for (int32_t j = 1; j < 12; ++j)
            if (noteFlags[(lowest + j) % 12])
                offsets[count++] = static_cast<float>(j);
        scale = make<CustomScale>(allocator, lowest, offsets, count, allocator, referenceHz);
        break;
    }
    }
    // Until this is set the deleter would use plain delete, so nothing that can throw may come
    // between make and this line.
    if (scale)
        scale->placement_ = allocator;
    return scale;
}

MusicalScale::MusicalScale(int32_t root, Util::Allocator* allocator, float referenceHz)
    : HasAllocator(allocator, allocator ? nullptr : std::make_unique<Util::DefaultAllocator>())
    , root_(root)
    , referenceHz_(referenceHz)
{
    // C0 lies 57 semitones below the reference: 440 Hz gives about 16.35 Hz.
    c0Hz_ = static_cast<float>(static_cast<double>(referenceHz) * kC0BelowA4);
    logC0_ = safeLog(c0Hz_);
    for (int k = 0; k < 12; ++k)
        semitonesHz_[k] = static_cast<float>(static_cast<double>(c0Hz_) * std::exp2(k / 12.0));
}

float MusicalScale::NoteFromFrequency(float frequencyHz, int32_t& pitchClass, int32_t& octave) const noexcept
{
    // The negated range test also catches NaN, for which both comparisons are false.
    if (!(frequencyHz >= kLowestHz && frequencyHz <= kHighestHz))
        return frequencyHz;
    const float semitones = (safeLog(frequencyHz) - logC0_) * kSemitonesPerNeper;
    // 440 Hz gives 57, hence pitch class 9 and octave 4. 15 Hz lies about 1.5 semitones below C0:
    // the note is held at 0, while the returned value stays negative.
    const int32_t note = roundHalfAway(std::max(0.0f, semitones));
    pitchClass = note % 12;
    octave = note / 12;
    return semitones;
}

float MusicalScale::FrequencyOfNote(int32_t pitchClass, int32_t octave) const noexcept
{
    // Class 9 in octave 4 is 27.5 * 2^4 = 440 Hz. The class indexes the table unchecked, so it
    // must be 0 to 11.
    return std::ldexp(semitonesHz_[static_cast<size_t>(pitchClass)], octave);
}

float MusicalScale::FrequencyOfSemitones(float semitones) const noexcept
{
    // Inverse of the value NoteFromFrequency returns for an in-range frequency: 57 gives the
    // reference pitch again.
    return c0Hz_ * static_cast<float>(std::exp2(static_cast<double>(semitones) / 12.0));
}

ChromaticScale::ChromaticScale(int32_t root, Util::Allocator* allocator, float referenceHz)
    : MusicalScale(root, allocator, referenceHz)
{
}

float ChromaticScale::Quantize(float frequencyHz, int32_t* degree) const noexcept
{
    int32_t pitchClass = 0;
    int32_t octave = 0;
    // NoteFromFrequency leaves both outputs at 0 for such input, which would come out as C0
    // without this check.
    if (!(frequencyHz >= kLowestHz && frequencyHz <= kHighestHz))
        return frequencyHz;
    NoteFromFrequency(frequencyHz, pitchClass, octave);
    // Counted from C, whatever the root.
    if (degree)
        *degree = pitchClass;
    return FrequencyOfNote(pitchClass, octave);
}

bool ChromaticScale::Contains(int32_t pitchClass) const noexcept { return pitchClass >= 0 && pitchClass <= 11; }

CustomScale::CustomScale(
    int32_t root, const float* offsetsSemitones, uint32_t count, Util::Allocator* allocator, float referenceHz)
    : MusicalScale(root, allocator, referenceHz)
    , degreesHz_(Util::AllocatorAdapter<float>(GetAllocator()))
    , logDegrees_(Util::AllocatorAdapter<float>(GetAllocator()))
{
    // Two entries more than the offsets: the root and the root an octave up.
    degreesHz_.assign(count + 2, 0.0f);
    logDegrees_.assign(count + 2, 0.0f);
    const float rootHz = FrequencyOfNote(root, 1);
    degreesHz_[0] = rootHz;
    pitchClasses_[static_cast<size_t>(root)] = true;
    for (uint32_t i = 0; i < count; ++i) {
        const float offset = offsetsSemitones[i];
        float g = std::pow(kSemitoneRatio, offset) * rootHz;
        // Folds negative offsets into the octave above the root; -1 ends up 11 semitones above it.
        while (g < rootHz)
            g *= 2.0f;
        degreesHz_[i + 1] = g;
        // The remainder keeps the sign of its dividend, so root 0 with offset -1 gives -1 first
        // and 11 after the second step.
        const int32_t pitchClass = ((roundHalfAway(offset) + root) % 12 + 12) % 12;
        pitchClasses_[static_cast<size_t>(pitchClass)] = true;
    }
    degreesHz_[count + 1] = 2.0f * rootHz;
    // Quantize walks upwards and stops at the first entry that is farther away, so the order must
    // be ascending.
    std::sort(degreesHz_.begin(), degreesHz_.end());
    for (size_t i = 0; i < degreesHz_.size(); ++i)
        logDegrees_[i] = safeLog(degreesHz_[i]);
}

float CustomScale::Quantize(float frequencyHz, int32_t* degree) const noexcept
{
    const float rootHz = degreesHz_[0];
    // For root A at 55 Hz, 450 Hz lies 3.03 octaves up: the factor is 8, the folded frequency
    // 56.25 Hz, the nearest degree 55 Hz and the result 440 Hz.
    const float octaves = safeLog(frequencyHz / rootHz) * kOctavesPerNeper;
    // Limits keep the exponent an integer for absurd inputs; the power itself may then be 0 or infinite.
    const auto exponent = static_cast<int32_t>(std::clamp(std::floor(octaves), -1000.0f, 1000.0f));
    const auto octaveFactor = static_cast<float>(std::ldexp(1.0, exponent));
    const float folded = safeLog(frequencyHz / octaveFactor);

    // A tie moves to the higher note. An input of 0 makes the factor 0 and `folded` NaN, so the
    // walk never starts and the result is 0 Hz.
    size_t index = 0;
    while (index + 1 < logDegrees_.size()
        && std::abs(folded - logDegrees_[index + 1]) <= std::abs(folded - logDegrees_[index]))
        ++index;
    // This can be the last entry, the upper root: in a major scale the index is then 7, not 0.
    if (degree)
        *degree = static_cast<int32_t>(index);
    return octaveFactor * degreesHz_[index];
}

bool CustomScale::Contains(int32_t pitchClass) const noexcept
{
    return pitchClass >= 0 && pitchClass <= 11 && pitchClasses_[static_cast<size_t>(pitchClass)];
}

MajorScale::MajorScale(int32_t root, Util::Allocator* allocator, float referenceHz)
    : CustomScale(root, kMajorOffsets, 6, allocator, referenceHz)
{
}

MinorScale::MinorScale(int32_t root, Util::Allocator* allocator, float referenceHz)
    : CustomScale(root, kMinorOffsets, 6, allocator, referenceHz)
{
}

EmptyScale::EmptyScale(int32_t root, Util::Allocator* allocator, float referenceHz)
    : MusicalScale(root, allocator, referenceHz)
{
}

// `degree` is left unwritten, as there is no note to index.
float EmptyScale::Quantize(float frequencyHz, int32_t* degree) const noexcept { return frequencyHz; }

bool EmptyScale::Contains(int32_t) const noexcept { return false; }

} // namespace MIDI
