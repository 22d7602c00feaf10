#include "AdapterError.h"
#include "VoiceLoop.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

using Adapter::AdapterError;
using Adapter::VoiceLoop;

namespace {

std::vector<float> sine(double hz, double rate, std::size_t frames)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return samples;
}

std::string writeFile(const std::string& path, int rate, int channels, const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, interleaved.data(), sf_count_t(interleaved.size() / std::size_t(channels)));
    sf_close(file);
    return path;
}

} // namespace

TEST(VoiceLoop, ConvertsRatesKeepingWhatTheNewRateCanHoldAndRemovingWhatItCannot)
{
    struct Case {
        double hz, fromRate, toRate;
        double expectedGain; // 1 inside the new band, 0 beyond its Nyquist frequency
        double tolerance;
    };
    const Case cases[] = {
        {1000.0, 44100.0, 48000.0, 1.0, 1e-3},
        {1000.0, 48000.0, 44100.0, 1.0, 1e-3},
        {8000.0, 48000.0, 22050.0, 1.0, 1e-2},
        {15000.0, 48000.0, 22050.0, 0.0, 1e-2}, // above 11025 Hz: it would fold down to 7050 Hz
    };
    for (const Case& c : cases) {
        const std::vector<float> converted = VoiceLoop::Resample(sine(c.hz, c.fromRate, 9600), c.fromRate, c.toRate);
        EXPECT_NEAR(double(converted.size()), 9600.0 * c.toRate / c.fromRate, 1.0);
        const std::vector<float> expected = sine(c.hz, c.toRate, converted.size());
        double worst = 0.0;
        // The ends lack half the interpolator's input; the middle must be exact.
        for (std::size_t i = 200; i + 200 < converted.size(); ++i)
            worst = std::max(worst, std::abs(double(converted[i]) - c.expectedGain * double(expected[i])));
        EXPECT_LT(worst, c.tolerance) << c.hz << " Hz from " << c.fromRate << " to " << c.toRate;
    }
}

TEST(VoiceLoop, FoldsAStereoFileToMonoAndPlaysItRoundAndRound)
{
    TestSupport::TestHome home;
    const std::string path = writeFile(home.root() + "v.wav", 48000, 2, {0.25f, 0.75f, 1.0f, 0.0f, -0.5f, -0.5f});
    VoiceLoop loop(path, 48000.0);
    ASSERT_EQ(loop.frames(), 3u);
    std::vector<float> out(7, 1.0f); // added to what is there
    loop.addTo(out.data(), 4);
    loop.addTo(out.data() + 4, 3);
    const std::vector<float> expected = {1.5f, 1.5f, 0.5f, 1.5f, 1.5f, 0.5f, 1.5f};
    EXPECT_EQ(out, expected);
}

TEST(VoiceLoop, RefusesFilesItCannotPlay)
{
    TestSupport::TestHome home;
    TestSupport::writeFile(home.root() + "text.wav", "not a sound");
    const std::string empty = writeFile(home.root() + "empty.wav", 48000, 1, {});
    const std::string wide = writeFile(home.root() + "wide.wav", 48000, 3, {0.0f, 0.0f, 0.0f});
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{home.root() + "text.wav", "is not a sound file this build reads; give a WAV"},
             Case{home.root() + "missing.wav", "missing.wav does not exist"}, Case{home.root(), "is a folder"},
             Case{empty, "holds no sound"}, Case{wide, "has more than two channels"}}) {
        try {
            VoiceLoop loop(c.path, 48000.0);
            ADD_FAILURE() << c.path << " was played";
        } catch (const AdapterError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}
