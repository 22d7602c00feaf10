/*
 * Feeds hand-built time records to HostTime and checks what its getters make of them. A test fills
 * a TessalyTimeInfo, hands it to beginBlock and then reads position, tempo, transport or beat
 * distance, mostly as checked values that say whether the field is usable. One HostTime serves
 * several records within a test, so nothing from an earlier record may show through a later one.
 */
#include "plugin/HostTime.h"

#include <gtest/gtest.h>

namespace {

// Value-initialization zeroes every field not set here, so apart from the position each valid word
// starts out as 0.
TessalyTimeInfo Record(double position, double tempo = 120.0)
{
    TessalyTimeInfo record{};
    record.tempo = tempo;
    record.samplePosition = position;
    record.samplePositionValid = 1;
    return record;
}

} // namespace

TEST(HostTime, PositionsRoundHalfAwayFromZeroAndAdvanceOnlyInsideTheBlock)
{
    HostTime time;
    // The negative half tells the rounding rules apart: -10.5 must give -11, where floor(x + 0.5)
    // would give -10.
    for (auto [position, rounded] : {std::pair{10.5, 11LL}, {-10.5, -11LL}, {10.49, 10LL}, {0.0, 0LL}}) {
        const TessalyTimeInfo record = Record(position);
        time.beginBlock(&record);
        EXPECT_EQ(time.getSamplePosition(), checked_value<std::int64_t>(rounded)) << position;
    }
    const TessalyTimeInfo record = Record(1000.0);
    time.beginBlock(&record);
    // Advances accumulate within a block: 1000 + 2 * 8192 = 17384.
    time.advance(8192);
    time.advance(8192);
    EXPECT_EQ(time.getSamplePosition().Value(), 1000 + 16384);
    time.endBlock();
    EXPECT_EQ(time.getSamplePosition().Value(), 1000) << "outside a block: the block's start";

    // The position holds a plausible 5.0, but its valid word is cleared, and the word decides.
    TessalyTimeInfo invalid = Record(5.0);
    invalid.samplePositionValid = 0;
    time.beginBlock(&invalid);
    EXPECT_FALSE(time.getSamplePosition().IsValid());
}

TEST(HostTime, SamplesToTheNextBeatStayWithinOneBeatAndNeedAPositiveTempo)
{
    struct Case {
        double position;
        double tempo;
        bool valid;
        double expected;
    };
    // One beat at 120 bpm and 48 kHz is 24000 samples.
    const Case cases[] = {
        {30000.0, 120.0, true, 18000.0},
        {48000.0, 120.0, true, 0.0},
        {-6000.0, 120.0, true, 6000.0},
        {-24000.0, 120.0, true, 0.0},
        {30000.0, 0.0, false, 0.0},
        {30000.0, -120.0, false, 0.0},
    };
    // Position 30000 is 6000 samples into its beat, which leaves 24000 - 6000 = 18000. Position
    // -6000 is 6000 short of the beat at zero, so a plain remainder of a negative position would
    // not do. A position exactly on a beat gives 0, not a full 24000.
    HostTime time;
    for (const Case& c : cases) {
        const TessalyTimeInfo record = Record(c.position, c.tempo);
        time.beginBlock(&record);
        const checked_value<double> result = time.getSamplesToNextBeat(48000.0);
        EXPECT_EQ(result.IsValid(), c.valid) << c.position << " at " << c.tempo;
        if (c.valid) {
            EXPECT_DOUBLE_EQ(result.Value(), c.expected) << c.position;
            EXPECT_LT(result.Value(), 24000.0);
        }
    }
    // From position and tempo the answer would be 18000; a distance supplied by the host takes
    // precedence over that.
    TessalyTimeInfo own = Record(30000.0);
    own.samplesToNextBeat = 7.0;
    own.samplesToNextBeatValid = 1;
    time.beginBlock(&own);
    EXPECT_EQ(time.getSamplesToNextBeat(48000.0), checked_value<double>(7.0));
}

TEST(HostTime, FieldsAreValidOnlyAsTheirWordsSayAndANullRecordHasNone)
{
    HostTime time;
    // Before the first beginBlock the getters already answer as if there were no record.
    EXPECT_EQ(time.getTransportState(), 0u);
    EXPECT_FALSE(time.getTempo().IsValid());

    TessalyTimeInfo record = Record(100.0);
    // State 7 is not accepted and reads as 0 with no play state, unlike 1 and 3 further down.
    record.transportState = 7;
    // A denominator of 0 spoils the whole signature, including the usable numerator of 3.
    record.timeSigNumerator = 3;
    record.timeSigDenominator = 0;
    record.loopStart = 10.0;
    record.loopStartValid = 1;
    record.hostValue1 = 42;
    time.beginBlock(&record);
    EXPECT_EQ(time.getTransportState(), 0u);
    EXPECT_FALSE(time.getPlayState().IsValid());
    checked_value<int> numerator, denominator;
    time.getTimeSignature(numerator, denominator);
    EXPECT_FALSE(numerator.IsValid());
    EXPECT_FALSE(denominator.IsValid());
    // Both flags start as true, so a false loopingValid can only come from the call. The loop
    // bounds are judged separately: the start is valid while the end is not.
    bool looping = true, loopingValid = true;
    checked_value<float> start, end;
    time.getLoopRange(looping, loopingValid, start, end);
    EXPECT_FALSE(loopingValid);
    EXPECT_EQ(start, checked_value<float>(10.0f));
    EXPECT_FALSE(end.IsValid());
    EXPECT_FALSE(time.getHostTimeValue1().IsValid()) << "its valid word is 0";

    for (auto [state, playing] : {std::pair{1u, HostTime::PlayState::Stopped}, {3u, HostTime::PlayState::Playing}}) {
        record.transportState = state;
        time.beginBlock(&record);
        EXPECT_EQ(time.getPlayState(), checked_value<HostTime::PlayState>(playing));
    }

    // The previous record had a valid position and tempo; a null record must drop both.
    time.beginBlock(nullptr);
    EXPECT_FALSE(time.getSamplePosition().IsValid());
    EXPECT_FALSE(time.getTempo().IsValid());
    EXPECT_FALSE(time.getSamplesToNextBeat(48000.0).IsValid());
}
