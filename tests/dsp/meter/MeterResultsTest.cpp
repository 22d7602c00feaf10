/*
 * Checks the meter records themselves, without an element or a host. The byte sizes matter because
 * they decide how many records a pool holds. The other cases pin down what a record writes to a
 * dictionary before and after it is stamped, the values fresh level records start with, and what
 * moving a spectrum record does to its source.
 */
#include "dsp/meter/ElementResults.h"
#include "dsp/meter/LevelResults.h"
#include "dsp/meter/SpectrumMeterResult.h"

#include <gtest/gtest.h>

using namespace DSP::Meter;

TEST(MeterResults, ByteSizesAreTheFixedFiguresPlusTheArrays)
{
    SpectrumMeter::SpectrumMeterResult spectrum;
    EXPECT_EQ(spectrum.getByteSize(), 176u);
    // The size counts all five arrays at four bytes a value, so arrays 0 and 4 together add 4 *
    // (257 + 3) = 1040 bytes to the fixed 176.
    spectrum.spectra[0].resize(257);
    spectrum.spectra[4].resize(3);
    AudioStreamer::MinMaxResult minMax;
    EXPECT_EQ(minMax.getByteSize(), 116u);
    minMax.minima.resize(2);
    minMax.maxima.resize(2);
    const std::pair<const ResultBase*, std::uint32_t> cases[] = {
        {new Level::LevelResult, 72u + 24u * 240u},
        {new Level::LoudnessHistoryResult, 96u + 4u * 4u},
        {new Level::SurroundResult, 80u + 24u * 4u},
        {new TraceResult, 48u},
        {new SingleValueResult, 56u},
        {&spectrum, 176u + 4u * 260u},
        {&minMax, 116u + 16u},
    };
    for (auto [result, expected] : cases)
        EXPECT_EQ(result->getByteSize(), expected) << expected;
    // Only the first five records were made with new; the last two entries point to locals and
    // must not be deleted. Deleting through a ResultBase pointer requires its destructor to be
    // virtual.
    for (int i = 0; i < 5; ++i)
        delete cases[i].first;
}

TEST(MeterResults, DictionariesCarryTheLowTimeWordOnlyOnceStamped)
{
    SingleValueResult value;
    value.value = 0.5f;
    value.sampleFrames = 50;
    Util::Dictionary plain = value.toDictionary();
    EXPECT_EQ(plain.Size(), 2u);
    EXPECT_EQ(plain.Find("Value"), Util::DictionaryValue(0.5f));
    EXPECT_EQ(plain.Find("Sample Frames"), Util::DictionaryValue(50u));

    // Bit 32 is set so that the low word, 5, differs from the full time. The dictionary carries
    // just that word, so times 2^32 frames apart look the same there.
    value.time = (std::int64_t(1) << 32) + 5;
    value.timeSet = true;
    value.channel = 3u;
    Util::Dictionary stamped = value.toDictionary();
    EXPECT_EQ(stamped.Size(), 4u);
    EXPECT_EQ(stamped.Find("Time"), Util::DictionaryValue(5u));
    EXPECT_EQ(stamped.Find("Channel"), Util::DictionaryValue(3u));

    TraceResult trace;
    // A fresh trace record writes one entry, an empty dictionary under "Value"; the sample's
    // number does not appear in it.
    Util::Dictionary base = trace.toDictionary();
    EXPECT_EQ(base.Size(), 1u) << "no Time before stamping";
    EXPECT_EQ(base.Find("Value"), Util::DictionaryValue(Util::Dictionary()));
}

TEST(MeterResults, ChannelLevelsStartAtTheirDefaultsAndCopyPositionsWithTheirFlags)
{
    Level::ChannelLevels levels;
    // These five start at -400 rather than 0, while peak starts at 0. Code that looks for a
    // maximum can therefore begin from the defaults.
    for (float v : {levels.lraLow, levels.lraHigh, levels.momentaryMax, levels.shortTermMax, levels.integratedMax})
        EXPECT_EQ(v, -400.0f);
    EXPECT_EQ(levels.peak, 0.0f);
    EXPECT_FALSE(levels.maxTruePeakPos.IsValid());
    // The position needs more than 32 bits, so a copy that narrowed it would show. The other
    // position stays unset, and the copy has to keep that flag too.
    levels.maxSamplePeakPos = std::int64_t(123456789012);
    Level::ChannelLevels copy = levels;
    EXPECT_EQ(copy.maxSamplePeakPos, checked_value<std::int64_t>(123456789012));
    EXPECT_FALSE(copy.maxTruePeakPos.IsValid());
    Level::LevelResult result;
    EXPECT_EQ(result.channels.size(), 24u);
    EXPECT_FALSE(Level::LoudnessHistoryResult().streamIndex.IsValid());
}

TEST(MeterResults, MovingASpectrumTakesItsArraysAndCopiesTheRest)
{
    SpectrumMeter::SpectrumMeterResult source;
    for (auto& spectrum : source.spectra)
        spectrum.assign(10, 1.0f);
    source.binCount = 10;
    source.sequence = 4;
    source.fftSize = 512;
    source.time = 99;
    source.timeSet = true;
    SpectrumMeter::SpectrumMeterResult target;
    // The vectors are handed over and leave the source empty, so a moved-from record has no room
    // for values until it is given new arrays. The counts, the time and its flag must arrive as
    // well.
    target = std::move(source);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(source.spectra[i].empty());
        EXPECT_EQ(target.spectra[i].size(), 10u);
    }
    EXPECT_EQ(target.binCount, 10u);
    EXPECT_EQ(target.sequence, 4u);
    EXPECT_EQ(target.fftSize, 512u);
    EXPECT_EQ(target.time, 99);
    EXPECT_TRUE(target.timeSet);
}
