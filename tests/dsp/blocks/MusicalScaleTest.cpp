/*
 * Checks that a scale built by the factory snaps a frequency to the nearest note it contains, for
 * chromatic, major, minor and custom scales (types 0 to 3). Expected pitches are computed
 * separately, as semitones from A4, and compared with what Quantize returns; pitch classes count
 * from C whatever the root. Further tests cover requests the factory refuses, a custom scale with
 * no notes, and memory, where a counting allocator follows a scale from creation to destruction.
 */
#include "dsp/blocks/MusicalScale.h"

#include "base/DefaultAllocator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

/// Counts what passes through it, to show where a scale's memory comes from.
class CountingAllocator final : public Util::Allocator {
public:
    void* Allocate(std::uint32_t bytes) override
    {
        ++live;
        return heap.Allocate(bytes);
    }
    void Free(void* block) override
    {
        --live;
        heap.Free(block);
    }
    std::uint32_t MaxSize() const override { return kUnlimitedSize; }
    bool IsValid() const override { return true; }

    // Allocations less frees, so blocks already released no longer show; zero means the two
    // balance.
    int live = 0;
    Util::DefaultAllocator heap;
};

// Minus 9 gives C4, about 261.63 Hz, and minus 57 gives C0, about 16.35 Hz.
double equalTempered(int semitonesFromA4) { return 440.0 * std::exp2(semitonesFromA4 / 12.0); }

// Entries must lie in 0 to 11, since the array index is not checked.
std::array<bool, 12> flags(std::initializer_list<int> pitchClasses)
{
    std::array<bool, 12> f{};
    for (int p : pitchClasses)
        f[static_cast<size_t>(p)] = true;
    return f;
}

} // namespace

TEST(MusicalScale, ChromaticSnapsToEqualTemperamentAroundTheReference)
{
    auto scale = MIDI::MusicalScale::Create(0, 0, nullptr, nullptr, 440.0f);
    ASSERT_TRUE(scale);
    EXPECT_NEAR(scale->GetC0Hz(), 16.3516, 1e-4);
    int32_t pitchClass = -1, octave = -1;
    // Notes count in semitones from C0, so A4 is 4 * 12 + 9 = 57.
    EXPECT_NEAR(scale->NoteFromFrequency(440.0f, pitchClass, octave), 57.0, 1e-4);
    EXPECT_EQ(pitchClass, 9);
    EXPECT_EQ(octave, 4);
    for (auto [inHz, wantedHz, wantedClass] : {std::tuple{440.0f, 440.0, 9}, {265.0f, equalTempered(-9), 0},
             {452.0f, 440.0, 9}, {455.0f, equalTempered(1), 10}, {16.0f, equalTempered(-57), 0}}) {
        // 452 Hz is about 0.47 semitones above A4 and falls back to it; 455 Hz is about 0.58 above
        // and goes up to the next semitone.
        int32_t degree = -1;
        EXPECT_NEAR(scale->Quantize(inHz, &degree), wantedHz, wantedHz * 1e-6) << inHz;
        EXPECT_EQ(degree, wantedClass) << inHz;
    }
    // Outside the audible range nothing is snapped and the outputs stay as they were.
    for (float hz : {10.0f, 50000.0f, NAN}) {
        // No valid pitch class is -7, so finding it afterwards shows the output was not written.
        pitchClass = octave = -7;
        const float back = scale->NoteFromFrequency(hz, pitchClass, octave);
        EXPECT_TRUE(std::isnan(hz) ? std::isnan(back) : back == hz);
        EXPECT_EQ(pitchClass, -7);
        EXPECT_TRUE(std::isnan(hz) || scale->Quantize(hz, nullptr) == hz);
    }
    EXPECT_NEAR(scale->FrequencyOfSemitones(57.0f), 440.0, 1e-3);

    auto baroque = MIDI::MusicalScale::Create(0, 0, nullptr, nullptr, 415.0f);
    // With A4 at 440 Hz the nearest note would be about 415.30 Hz, outside this tolerance, so the
    // check fails if the reference is ignored.
    EXPECT_NEAR(baroque->Quantize(415.0f, nullptr), 415.0, 1e-3);
}

TEST(MusicalScale, MajorAndMinorContainTheirAbsolutePitchClasses)
{
    // D major: D E F# G A B C#; A minor: A B C D E F G. Pitch classes count from C.
    auto dMajor = MIDI::MusicalScale::Create(1, 2, nullptr, nullptr, 440.0f);
    auto aMinor = MIDI::MusicalScale::Create(2, 9, nullptr, nullptr, 440.0f);
    auto chromatic = MIDI::MusicalScale::Create(0, 5, nullptr, nullptr, 440.0f);
    const std::array<bool, 12> inDMajor = {false, true, true, false, true, false, true, true, false, true, false, true};
    const std::array<bool, 12> inAMinor = {true, false, true, false, true, true, false, true, false, true, false, true};
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(dMajor->Contains(p), inDMajor[p]) << p;
        EXPECT_EQ(aMinor->Contains(p), inAMinor[p]) << p;
        EXPECT_TRUE(chromatic->Contains(p));
    }
    for (auto* scale : {dMajor.get(), aMinor.get(), chromatic.get()}) {
        // Pitch classes do not wrap: 12 is not taken as 0, nor -1 as 11.
        EXPECT_FALSE(scale->Contains(12));
        EXPECT_FALSE(scale->Contains(-1));
    }
}

TEST(MusicalScale, MajorSnapsToTheNearestDegreeInAnyOctave)
{
    auto cMajor = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
    // C#4 and D#4 are not in C major; near-semitone inputs fall to the closer neighbour.
    for (auto [inSemisFromA4, wantedSemisFromA4] : {std::pair{0.3, 0}, {-8.4, -9}, {-7.6, -7}, {-6.4, -7}, {-5.6, -5},
             {2.45, 2}, {2.55, 3}, {-21.0, -21}, {15.2, 15}, {-33.9, -33}}) {
        // Minus 8.4 is 0.6 semitones above C4 but 1.4 below D4, so it goes to C4; minus 7.6 is the
        // mirror case and goes to D4.
        const auto inHz = static_cast<float>(equalTempered(0) * std::exp2(inSemisFromA4 / 12.0));
        EXPECT_NEAR(cMajor->Quantize(inHz, nullptr), equalTempered(static_cast<int>(wantedSemisFromA4)),
            0.01 * equalTempered(0))
            << inSemisFromA4;
    }
    // Just below the next octave's root the octave-up entry catches the frequency.
    int32_t degree = -1;
    const float justBelowC5 = static_cast<float>(equalTempered(3) * 0.99);
    EXPECT_NEAR(cMajor->Quantize(justBelowC5, &degree), equalTempered(3), 1e-2);
    // The seven degrees are 0 to 6, so 7 is the root an octave up; it is reported as such and not
    // folded back to 0.
    EXPECT_EQ(degree, 7);
}

TEST(MusicalScale, CustomScaleTakesItsRootFromTheLowestNote)
{
    const auto onlyD = flags({2});
    // The requested root 7 gives way to 2, the lowest flagged pitch class.
    auto d = MIDI::MusicalScale::Create(3, 7, nullptr, onlyD.data(), 440.0f);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetRoot(), 2);
    const auto& degrees = static_cast<MIDI::CustomScale&>(*d).GetDegrees();
    ASSERT_EQ(degrees.size(), 2u);
    // The table runs from D1 to D2: the one flagged note, then its octave.
    EXPECT_NEAR(degrees[0], equalTempered(-43), 1e-3);
    EXPECT_NEAR(degrees[1], equalTempered(-31), 1e-3);
    EXPECT_TRUE(d->Contains(2));
    EXPECT_FALSE(d->Contains(0));

    const auto eAndA = flags({4, 9});
    auto custom = MIDI::MusicalScale::Create(3, 0, nullptr, eAndA.data(), 440.0f);
    EXPECT_EQ(custom->GetRoot(), 4);
    // A#4 is one semitone from A4 and six from E5. Below, F#4 is two from E4 and three from A4, so
    // it drops to E4.
    EXPECT_NEAR(custom->Quantize(static_cast<float>(equalTempered(1)), nullptr), 440.0, 1e-3);
    EXPECT_NEAR(custom->Quantize(static_cast<float>(equalTempered(-3)), nullptr), equalTempered(-5), 1e-3);
}

TEST(MusicalScale, FactoryRefusesBadRequestsAndEmptyFlagsPassThrough)
{
    const auto none = flags({});
    // Refused in turn: an unknown type, a root above 11, and a custom scale without flags.
    EXPECT_FALSE(MIDI::MusicalScale::Create(4, 0, nullptr, nullptr, 440.0f));
    EXPECT_FALSE(MIDI::MusicalScale::Create(0, 12, nullptr, nullptr, 440.0f));
    EXPECT_FALSE(MIDI::MusicalScale::Create(3, 0, nullptr, nullptr, 440.0f));
    // Flags that are present but all false still make a scale. It ignores the root 5 and the 432
    // Hz passed in, reporting 0 and 440, and returns frequencies unchanged.
    auto empty = MIDI::MusicalScale::Create(3, 5, nullptr, none.data(), 432.0f);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetRoot(), 0);
    EXPECT_EQ(empty->GetReferenceHz(), 440.0f);
    EXPECT_EQ(empty->Quantize(123.4f, nullptr), 123.4f);
    for (int p = 0; p <= 12; ++p)
        EXPECT_FALSE(empty->Contains(p));
}

TEST(MusicalScale, TakesEveryAllocationFromTheGivenAllocator)
{
    // Declared outside the inner block because the scales free their memory through it when they
    // are destroyed.
    CountingAllocator allocator;
    {
        auto scale = MIDI::MusicalScale::Create(2, 4, &allocator, nullptr, 440.0f);
        ASSERT_TRUE(scale);
        EXPECT_EQ(allocator.live, 3); // the object and its two tables
        EXPECT_EQ(scale->GetAllocator(), &allocator);
        auto chromatic = MIDI::MusicalScale::Create(0, 4, &allocator, nullptr, 440.0f);
        // The chromatic scale adds one block, the object alone, with no tables.
        EXPECT_EQ(allocator.live, 4);
    }
    EXPECT_EQ(allocator.live, 0);

    // Without one, the scale makes and owns a heap allocator.
    auto own = MIDI::MusicalScale::Create(1, 0, nullptr, nullptr, 440.0f);
    ASSERT_NE(own->GetAllocator(), nullptr);
}
