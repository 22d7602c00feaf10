/*
 * Exercises the convolution effect from impulse files on disk up to processed audio. Helpers write
 * small WAV and box-model files into a temporary folder, some deliberately malformed, and an alert
 * recorder captures what the loader reports about them. The loading tests check the returned
 * samples or the refusal; the later ones install impulses in convolvers, or run the whole effect
 * block by block. Tests that start with the host's audio running alternate ProcessBlock with
 * ProcessUICommands, because a new impulse arrives through that exchange and not during
 * construction. Expected values follow from tiny impulses or from a convolution summed directly in
 * the test.
 */
#include "dsp/effects/Convolve.h"
#include "EffectBlock.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "plugin/product/BoxModelsLoader.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using DSP::Convolve;
using DSP::Impulse;
using EffectsTest::Block;

namespace {
constexpr DSP::ChannelConfig kStereo = 1;
constexpr DSP::ChannelConfig kMono = 0;
constexpr float kRate = 48000.0f;

// Plays both alert roles: as the source it hands out itself as the target, so a loader given its
// address reports here. The two vectors grow together, one entry per message, and keep growing
// until a test clears them.
class RecordingAlerts final : public DSP::ImpulseAlertTarget, public DSP::ImpulseAlertSource {
public:
    void ShowMessage(const String& title, const String& message) override
    {
        titles.emplace_back(title.c_str());
        messages.emplace_back(message.c_str());
    }
    DSP::ImpulseAlertTarget* GetAlertTarget() override { return this; }
    std::vector<std::string> titles;
    std::vector<std::string> messages;
};

/// A WAV file field by field, so that a test can get any of them wrong.
struct WavFields {
    // The tests use 1 for integer PCM and 3 for floating point; any other value stands for a
    // format the reader has to refuse.
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    std::vector<char> data;
    // With 800 bytes of data and an extra of 100000, the chunk claims 100800 bytes while the file
    // still holds 800.
    std::int64_t declaredExtra = 0; ///< added to the data chunk's declared size
    bool withData = true;
    // The cut comes after every size field is filled in, so the header goes on describing the full
    // file.
    std::size_t cutBytes = 0; ///< taken off the end of the file
};

// Builds the file in memory: a 44-byte header when the data chunk is present, then the samples.
// Nothing is validated, so contradictory fields reach the disk as given. Numbers are copied
// straight from memory, which gives the little-endian order WAV needs on a little-endian host.
void WriteRawWav(const std::string& path, const WavFields& f)
{
    std::vector<char> bytes;
    auto put = [&](const void* p, std::size_t n) { bytes.insert(bytes.end(), (const char*)p, (const char*)p + n); };
    auto u32 = [&](std::uint32_t v) { put(&v, 4); };
    auto u16 = [&](std::uint16_t v) { put(&v, 2); };
    put("RIFF", 4);
    // Holds the place of the RIFF size, which is known once the rest has been appended and is
    // patched in below.
    u32(0);
    put("WAVEfmt ", 8);
    u32(16);
    u16(f.tag);
    u16(f.channels);
    u32(f.rate);
    // Bits round up to whole bytes: 7 bits take one byte, 12 take two, 24 take three and 0 take
    // none. The product is then narrowed to 16 bits, so 65535 channels of 16 bits, 131070 bytes,
    // are stored as 65534.
    const std::uint16_t align = static_cast<std::uint16_t>(f.channels * ((f.bits + 7) / 8));
    u32(f.rate * align);
    u16(align);
    u16(f.bits);
    if (f.withData) {
        put("data", 4);
        // The sum is made in signed 64-bit arithmetic before narrowing, so an extra of either sign
        // can be added to the unsigned size.
        u32(static_cast<std::uint32_t>(static_cast<std::int64_t>(f.data.size()) + f.declaredExtra));
        put(f.data.data(), f.data.size());
    }
    // The RIFF size leaves out the first eight bytes, the tag and the size itself: 400 mono 16-bit
    // samples make 844 bytes, and 836 is stored.
    const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riff, 4);
    // Must stay after the size is patched, or the header would agree with the shortened file. The
    // cut may not exceed the file's length, since the subtraction is unsigned.
    bytes.resize(bytes.size() - f.cutBytes);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // loader can open the file straight away. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copies the samples' memory as it lies, so T has to be a plain arithmetic type.
template <typename T> std::vector<char> SampleBytes(const std::vector<T>& samples)
{
    std::vector<char> bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

/// 16-bit PCM, so that the samples read back exactly as k / 32768.
void WriteWav(const std::string& path, const std::vector<std::vector<std::int16_t>>& channels, std::uint32_t rate)
{
    WavFields fields;
    fields.channels = static_cast<std::uint16_t>(channels.size());
    fields.rate = rate;
    std::vector<std::int16_t> interleaved;
    // Frames are interleaved, one sample from each channel in turn. The first channel sets the
    // length, so the others must be at least as long; the emptiness check comes first because it
    // guards channels[0].
    for (std::size_t i = 0; !channels.empty() && i < channels[0].size(); ++i)
        for (const auto& channel : channels)
            interleaved.push_back(channel[i]);
    fields.data = SampleBytes(interleaved);
    WriteRawWav(path, fields);
}

// Repeatable noise: the same seed gives the same samples. The envelope falls from 1 to about e^-4,
// or 0.018, and the peak is at most half of level. A level of 1.8 therefore stays within 0.9 of
// full scale; above 2 the conversion to 16 bits could overflow.
std::vector<std::int16_t> DecayingNoise(std::uint32_t frames, std::uint32_t seed, double level)
{
    std::vector<std::int16_t> v(frames);
    std::uint32_t state = seed;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps at 2^32, which is the modulus this generator relies on.
        state = state * 1664525u + 1013904223u;
        // Dividing by 2^32 gives a value from 0 up to but excluding 1, and subtracting a half
        // centres it on zero.
        const double x = (static_cast<double>(state) / 4294967296.0 - 0.5) * level * std::exp(-4.0 * i / frames);
        v[i] = static_cast<std::int16_t>(std::lround(x * 32767.0));
    }
    return v;
}

// Layout: magic, version, name length and name, then for each model a float, a sample count and
// that many floats. The cut shortens the last model while its count still gives the full length.
void WriteBoxModels(const std::string& path, std::uint32_t version, const std::vector<std::vector<float>>& models,
    std::size_t cutBytes = 0)
{
    std::vector<char> bytes;
    auto put = [&](const void* p, std::size_t n) { bytes.insert(bytes.end(), (const char*)p, (const char*)p + n); };
    const std::uint32_t magic = 7321432;
    put(&magic, 4);
    put(&version, 4);
    const std::uint32_t nameLength = 3;
    put(&nameLength, 4);
    put("box", 3);
    for (const auto& model : models) {
        const float unused = 1.0f;
        const auto n = static_cast<std::uint32_t>(model.size());
        put(&unused, 4);
        put(&n, 4);
        put(model.data(), n * 4);
    }
    bytes.resize(bytes.size() - cutBytes);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
/// A temporary folder for impulse files, and a loader whose alerts are recorded.
class ImpulseFiles : public ::testing::Test {
protected:
    ImpulseFiles() { std::filesystem::create_directories(folder); }

    // Declaration order matters here: folder is initialised from home, and loader from the address
    // of alerts. Destruction runs in reverse, so the recorder outlives the loader that points to
    // it.
    TestSupport::TestHome home;
    const std::string folder = home.tempFolder();
    RecordingAlerts alerts;
    DSP::BoxModelsLoader::BoxModelsLoader loader{&alerts};
};
} // namespace

TEST_F(ImpulseFiles, AudioFilesLoadConvertAndNormalise)
{

    // A quiet mono file at the target rate comes back unchanged.
    const auto quiet = DecayingNoise(1000, 1, 0.05);
    WriteWav(folder + "quiet.wav", {quiet}, 48000);
    // The DSP:: prefix is needed inside these tests, because the plain name ImpulseFiles means the
    // fixture.
    Impulse mono = DSP::ImpulseFiles::LoadAudioFileImpulse(&loader, String(folder + "quiet.wav"), 288000, kRate);
    ASSERT_EQ(mono.size(), 1u);
    ASSERT_EQ(mono[0].size(), 1000u);
    // Exact equality is deliberate. A 16-bit integer divided by 32768 is representable in a float,
    // and at this rate and level the loader neither resamples nor scales.
    EXPECT_EQ(mono[0][10], quiet[10] / 32768.0f);

    // A loud stereo file at 48 kHz for 44.1 kHz: n x 44100 / 48000 frames, loudest channel at norm 1.
    WriteWav(folder + "loud.wav", {DecayingNoise(4800, 2, 1.8), DecayingNoise(4800, 3, 0.9)}, 48000);
    Impulse stereo = DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "loud.wav"), 0, 288000, 44100.0f);
    // The frame count is 4800 x 44100 / 48000 = 4410 for both channels.
    ASSERT_EQ(stereo.size(), 2u);
    EXPECT_EQ(stereo[0].size(), 4410u);
    EXPECT_EQ(stereo[1].size(), 4410u);
    // The norm is the square root of the summed squares. Channel 0 was written at twice the level
    // of channel 1, so it is the loudest one and the one that must end at 1.
    double energy = 0.0;
    for (float v : stereo[0])
        energy += double(v) * v;
    EXPECT_NEAR(std::sqrt(energy), 1.0, 1e-4);

    // A long file is cut to the limit.
    WriteWav(folder + "long.wav", {std::vector<std::int16_t>(300000, 10)}, 48000);
    EXPECT_EQ(DSP::ImpulseFiles::LoadAudioFileImpulse(&loader, String(folder + "long.wav"), 288000, kRate)[0].size(),
        288000u);
    // Everything loaded so far was acceptable, cutting and scaling included, so no alert may have
    // been raised.
    EXPECT_TRUE(alerts.titles.empty());

    struct Refusal {
        std::string file;
        std::string title;
        std::string message;
    };
    // Each of these files breaks one limit: four channels where two are the most, and 4000 Hz
    // where 6 kHz is the least.
    WriteWav(folder + "four.wav", {quiet, quiet, quiet, quiet}, 48000);
    WriteWav(folder + "slow.wav", {quiet}, 4000);
    // A name that promises audio is taken at its word by detection; this one promises nothing.
    std::ofstream(folder + "text.txt") << "not audio at all";
    for (const Refusal& refusal : {Refusal{"four.wav", "Channel Format Not Supported",
                                       "This audio file has 4 channels. We only support convolution files that are "
                                       "mono or stereo."},
             Refusal{"slow.wav", "Invalid sampling rate",
                 "This audio file has a sampling rate of 4000 Hz. We only support sampling rates between 6 kHz and "
                 "192 kHz."},
             Refusal{"text.txt", "Invalid Audio File", "The format of file 'text.txt' is not supported."}}) {
        alerts.titles.clear();
        alerts.messages.clear();
        EXPECT_TRUE(
            DSP::ImpulseFiles::LoadAudioFileImpulse(&loader, String(folder + refusal.file), 288000, kRate).empty());
        // Exactly one alert per refusal. The assertion stops the test here, so the indexing below
        // cannot run on an empty vector.
        ASSERT_EQ(alerts.titles.size(), 1u) << refusal.file;
        EXPECT_EQ(alerts.titles[0], refusal.title);
        EXPECT_EQ(alerts.messages[0], refusal.message);
    }

    // Silent refusals: no extension, a box-model extension, a missing file, and any failure without an interface.
    alerts.titles.clear();
    // Of the three names tried next this one alone exists on disk. The box-model name is turned
    // down because this function reads audio files, and the missing one because there is nothing
    // to open.
    std::ofstream(folder + "plain") << "x";
    for (const char* file : {"plain", "x.wrackbox", "missing.wav"})
        EXPECT_TRUE(DSP::ImpulseFiles::LoadAudioFileImpulse(&loader, String(folder + file), 288000, kRate).empty())
            << file;
    // The four-channel file raised an alert above; with no alert source the same refusal shows up
    // as an empty impulse and nothing else.
    DSP::BoxModelsLoader::BoxModelsLoader silent(nullptr);
    EXPECT_TRUE(DSP::ImpulseFiles::LoadAudioFileImpulse(&silent, String(folder + "four.wav"), 288000, kRate).empty());
    EXPECT_TRUE(alerts.titles.empty());
}

// Each table entry starts from the same good mono file and changes what it needs to break it. The
// file is then loaded, and the result must be an empty impulse together with exactly one alert of
// the expected title.
TEST_F(ImpulseFiles, RefusesFilesThatCannotBePlayedAsTheyAre)
{

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 400 samples of two bytes, 800 in all; the cuts in the table depend on this. Taking 301 bytes
    // off the 844-byte file leaves 499 bytes of samples, ending halfway through one, while taking
    // 820 leaves 24 bytes, which end inside the format chunk.
    const std::vector<char> pcm = SampleBytes(std::vector<std::int16_t>(400, 1000));
    // A single bad value among 400 ordinary ones, well away from either end, so a check of just
    // the first or last samples would miss it.
    auto floats = [](float bad) {
        std::vector<float> v(400, 0.01f);
        v[123] = bad;
        return SampleBytes(v);
    };
    // Files the clip cannot open, and files without a whole frame, keep the alerts they always had; the
    // rest open but cannot be played as they are.
    const std::string invalid = "Invalid Audio File", unreadable = "File Read Error", empty = "Empty File";
    // The title is a reference to one of the three strings above, so those have to outlive the
    // table.
    struct Broken {
        const char* name;
        std::function<void(WavFields&)> change;
        const std::string& title;
    };
    // Of the entries expecting an empty file, two have no samples at all. With 65535 channels a
    // frame of 16-bit samples needs 131070 bytes, so the 800 present do not make even one. The
    // 12-bit entry keeps the 16-bit data, as 12 bits also occupy two bytes.
    const Broken broken[] = {
        {"nan",
            [&](WavFields& f) {
                f.tag = 3;
                f.bits = 32;
                f.data = floats(nan);
            },
            invalid},
        {"plus infinity",
            [&](WavFields& f) {
                f.tag = 3;
                f.bits = 32;
                f.data = floats(inf);
            },
            invalid},
        {"minus infinity",
            [&](WavFields& f) {
                f.tag = 3;
                f.bits = 32;
                f.data = floats(-inf);
            },
            invalid},
        {"cut inside the samples", [](WavFields& f) { f.cutBytes = 301; }, invalid},
        {"declared beyond the file", [](WavFields& f) { f.declaredExtra = 100000; }, invalid},
        {"cut inside the header", [](WavFields& f) { f.cutBytes = 800 + 20; }, unreadable},
        {"header only", [&](WavFields& f) { f.withData = false; }, empty},
        {"empty data", [&](WavFields& f) { f.data = {}; }, empty},
        {"no channels", [&](WavFields& f) { f.channels = 0; }, unreadable},
        {"rate zero", [&](WavFields& f) { f.rate = 0; }, unreadable},
        {"65535 channels", [&](WavFields& f) { f.channels = 65535; }, empty},
        {"7-bit samples",
            [&](WavFields& f) {
                // Seven bits round up to one byte per sample, so the data is rebuilt as single
                // bytes to give 400 proper frames; the width is then the one thing left to object
                // to.
                f.bits = 7;
                f.data = SampleBytes(std::vector<std::int8_t>(400, 100));
            },
            invalid},
        {"12-bit samples", [&](WavFields& f) { f.bits = 12; }, invalid},
        {"no bits", [&](WavFields& f) { f.bits = 0; }, unreadable},
        {"unknown format", [&](WavFields& f) { f.tag = 0x55; }, unreadable},
        {"24-bit float",
            [&](WavFields& f) {
                // The 800 bytes of PCM stay in place and hold 266 whole three-byte frames, so the
                // file is refused for its format and not for being empty.
                f.tag = 3;
                f.bits = 24;
            },
            unreadable},
    };
    for (const Broken& file : broken) {
        const std::string path = folder + "broken.wav";
        WavFields fields;
        fields.data = pcm;
        // Runs after the good data is set, so that an entry can replace or empty it.
        file.change(fields);
        WriteRawWav(path, fields);
        alerts.titles.clear();
        alerts.messages.clear();
        EXPECT_TRUE(DSP::ImpulseFiles::LoadImpulseFile(&loader, String(path), 0, 288000, kRate).empty()) << file.name;
        // Comparing whole vectors also fails on a second alert or on none.
        EXPECT_EQ(alerts.titles, std::vector<std::string>{file.title}) << file.name;
        if (file.title == invalid) {
            EXPECT_EQ(alerts.messages, std::vector<std::string>{"The format of file 'broken.wav' is not supported."})
                << file.name;
        }
    }

    // The same writer, with nothing wrong, is read: so what is refused above is the fault alone.
    WavFields pcm16;
    pcm16.data = pcm;
    WavFields float32 = pcm16;
    float32.tag = 3;
    float32.bits = 32;
    float32.data = floats(0.5f);
    WavFields pcm8 = pcm16;
    pcm8.bits = 8;
    // WAV stores 8-bit samples unsigned around 128, hence the unsigned type; 200 is a positive
    // sample of 72 steps.
    pcm8.data = SampleBytes(std::vector<std::uint8_t>(400, 200));
    for (const WavFields& fields : {pcm16, float32, pcm8}) {
        WriteRawWav(folder + "good.wav", fields);
        alerts.titles.clear();
        const Impulse impulse
            = DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "good.wav"), 0, 288000, kRate);
        ASSERT_EQ(impulse.size(), 1u) << fields.bits << " bits";
        EXPECT_EQ(impulse[0].size(), 400u);
        EXPECT_TRUE(alerts.titles.empty());
    }
}

// Covers choosing a model by index, the two refusals that alert, the damaged or out-of-range cases
// that must yield an empty impulse, and the length limit.
TEST(ImpulseLoading, BoxModelsSelectByIndexAndFailEmpty)
{
    TestSupport::TestHome home;
    const std::string folder = home.tempFolder();
    std::filesystem::create_directories(folder);
    RecordingAlerts alerts;
    DSP::BoxModelsLoader::BoxModelsLoader loader(&alerts);

    const std::vector<std::vector<float>> models = {{1.0f, 2.0f}, {0.5f, 0.25f, 0.125f}};
    WriteBoxModels(folder + "a.wrackbox", 2, models);
    // Index 1 picks the second model, whose three floats must come back bit for bit. The two
    // models differ in length and content, so a wrong index cannot pass.
    Impulse second = DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "a.wrackbox"), 1, 288000, 44100.0f);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], models[1]);

    // The same models under version 1 are refused with an alert; the file above differs from this
    // one in its version field alone.
    WriteBoxModels(folder + "old.wrackbox", 1, models);
    EXPECT_TRUE(
        DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "old.wrackbox"), 0, 288000, 44100.0f).empty());
    ASSERT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(alerts.titles[0], "Error Reading File");

    // A model cut short, or one past the end, gives no impulse at all, so the one in use stays.
    WriteBoxModels(folder + "cut.wrackbox", 2, models, 4);
    // Four bytes less removes the last float of the second model, which still announces three. The
    // call after it asks for index 5 in a file of two models.
    EXPECT_TRUE(
        DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "cut.wrackbox"), 1, 288000, 44100.0f).empty());
    EXPECT_TRUE(
        DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "a.wrackbox"), 5, 288000, 44100.0f).empty());

    // Long models are cut to the convolver's capacity.
    WriteBoxModels(folder + "long.wrackbox", 2, {std::vector<float>(300000, 0.001f)});
    EXPECT_EQ(
        DSP::ImpulseFiles::LoadImpulseFile(&loader, String(folder + "long.wrackbox"), 0, 288000, 44100.0f)[0].size(),
        288000u);

    // Alerts from the refusals above are still recorded, so they are cleared before the count is
    // checked again.
    alerts.titles.clear();
    // A missing box-model file does raise an alert here, unlike the missing WAV file, which is
    // turned down silently.
    EXPECT_TRUE(DSP::ImpulseFiles::LoadBoxModelFile(&loader, String(folder + "none.wrackbox"), 0, 44100.0f).empty());
    ASSERT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(alerts.titles[0], "File Not Found");
}

// The number of convolvers in the array decides what happens to a stereo impulse: one receives the
// mean of the channels, two receive a channel each, and three receive nothing.
TEST(ImpulseLoading, InstallsChannelsByConvolverCount)
{
    TestSupport::TestElementHost host;
    DSP::PartConvNoLock a(1024, 1, 1, 7, 9, &host, true);
    DSP::PartConvNoLock b(1024, 1, 1, 7, 9, &host, true);
    DSP::PartConvNoLock c(1024, 1, 1, 7, 9, &host, true);
    // Sends a single 1 followed by zeros through the convolver, in place, so the result is the
    // first four samples of the installed impulse. The reset clears what earlier calls left
    // behind.
    auto response = [](DSP::PartConvNoLock& convolver) {
        std::vector<float> x(4, 0.0f);
        x[0] = 1.0f;
        float* p = x.data();
        convolver.Reset();
        convolver.Process(4, &p, &p);
        return x;
    };
    // The channels differ at the first two samples but average to 0.5 at each of the three: (1 +
    // 0) / 2, (0 + 1) / 2 and (0.5 + 0.5) / 2. Picking one channel instead of the mean would give
    // a 0 or a 1.
    Impulse stereo = {{1.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.5f}};
    DSP::PartConvNoLock* one[] = {&a};
    Convolve::SetImpulse(one, stereo);
    const std::vector<float> mean = response(a);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_NEAR(mean[i], i < 3 ? 0.5f : 0.0f, 1e-6) << "the mean of both channels, at " << i;

    // Each channel has its 1 at a different position, so swapped channels would be noticed.
    Impulse pair = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    DSP::PartConvNoLock* two[] = {&a, &b};
    Convolve::SetImpulse(two, pair);
    EXPECT_NEAR(response(a)[0], 1.0f, 1e-6);
    EXPECT_NEAR(response(b)[1], 1.0f, 1e-6);

    Impulse another = {{0.25f}, {0.75f}};
    DSP::PartConvNoLock* three[] = {&a, &b, &c};
    Convolve::SetImpulse(three, another);
    // The first convolver still answers with the 1 from the previous pair; had the new impulse
    // been installed, 0.25 would appear here.
    EXPECT_NEAR(response(a)[0], 1.0f, 1e-6) << "two channels for three convolvers install nothing";
}

// Compares the effect with a convolution summed sample by sample, for blocks of one frame, an odd
// size and 512. The result may not depend on how the input is divided.
TEST(Convolve, MatchesDirectConvolutionAtFullSpreadForAnyBlockSize)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Impulses/";
    // The effect is given the parent folder and finds its files in the Convolve folder below it;
    // Allston.wav is the one it loads by default.
    std::filesystem::create_directories(folder + "Convolve");
    // Quiet enough (norm below 1) that the loader keeps the samples as they are.
    const auto left = DecayingNoise(3000, 11, 0.1);
    const auto right = DecayingNoise(3000, 12, 0.1);
    WriteWav(folder + "Convolve/Allston.wav", {left, right}, 48000);

    for (unsigned block : {1u, 127u, 512u}) {
        TestSupport::TestElementHost host;
        Convolve convolve(&host, kStereo, DSP::ImpulseFiles::ReaderFor(nullptr), String(folder), nullptr, kRate);
        ASSERT_TRUE(convolve.AreConvolversReady()) << "the first impulse loads while the host is idle";
        convolve.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
        convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kWetDry, 100.0f);
        convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kSpread, 100.0f);
        // About 0.2 s of silence lets the changes to the enabled state, mix and spread settle, so
        // that no fade is left in the measured output. The reset afterwards clears the history the
        // comparison assumes to be zero.
        for (unsigned b = 0; b < 20; ++b) {
            Block silence(2, 512);
            convolve.ProcessBlock(512, silence.data());
        }
        convolve.Reset();

        constexpr unsigned kFrames = 6000;
        // The channels carry different frequencies, so crosstalk between them would show as an
        // error.
        std::vector<std::vector<float>> input(2, std::vector<float>(kFrames));
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < kFrames; ++i)
                input[c][i] = static_cast<float>(std::sin(0.01 * i * (c + 1)) * 0.5 + 0.1 * std::cos(0.37 * i));
        // Processing overwrites its buffer, so the untouched input is kept for the reference sum.
        auto output = input;
        for (unsigned at = 0; at < kFrames; at += block) {
            float* pointers[2] = {output[0].data() + at, output[1].data() + at};
            // The last block may be short: with 127 frames a block, 47 blocks cover 5969 frames
            // and 31 remain.
            convolve.ProcessBlock(std::min(block, kFrames - at), pointers);
        }
        double worst = 0.0;
        for (unsigned c = 0; c < 2; ++c) {
            const auto& h = c == 0 ? left : right;
            for (unsigned i = 0; i < kFrames; ++i) {
                // Output i is compared with the sum for the same i, so any added delay counts as
                // an error. The k <= i bound treats the input before the start as silence.
                double want = 0.0;
                for (unsigned k = 0; k <= i && k < h.size(); ++k)
                    want += input[c][i - k] * (h[k] / 32768.0);
                worst = std::max(worst, std::fabs(want - output[c][i]));
            }
        }
        EXPECT_LT(worst, 1e-4) << block << " frames a block";
    }
}

// With no impulse file present the effect still applies its spread, which makes the narrowing
// visible on its own.
TEST(Convolve, SpreadNarrowsOnlyStereoAndMissingFilesChangeNothing)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Impulses/";
    RecordingAlerts alerts;
    auto loader = std::make_shared<DSP::BoxModelsLoader::BoxModelsLoader>(&alerts);
    TestSupport::TestElementHost host;
    Convolve convolve(&host, kStereo, DSP::ImpulseFiles::ReaderFor(loader), String(folder), nullptr, kRate);
    EXPECT_TRUE(convolve.GetRegistrationProblems().empty());
    EXPECT_FALSE(convolve.AreConvolversReady()) << "no file: the signal stays unconvolved";
    EXPECT_TRUE(alerts.titles.empty());
    EXPECT_STREQ(Convolve::ImpulseFileName(1), "Bass.wav") << "\"oxford\" loads Bass.wav";

    convolve.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kWetDry, 100.0f);
    convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kSpread, 0.0f);
    convolve.Reset();
    // Declared outside the loop so that the last processed block is still there for the checks
    // below.
    Block block(2, 512);
    for (unsigned b = 0; b < 20; ++b) {
        // The block is processed in place, so the input has to be written afresh each time.
        block = Block(2, 512);
        std::fill(block.samples[0].begin(), block.samples[0].end(), 0.6f);
        std::fill(block.samples[1].begin(), block.samples[1].end(), 0.2f);
        convolve.ProcessBlock(512, block.data());
    }
    // The mid is (0.6 + 0.2) / 2 = 0.4, and with the difference between the channels removed both
    // carry it.
    EXPECT_NEAR(block.samples[0][100], 0.4f, 1e-6) << "spread 0 leaves the mid in both channels";
    EXPECT_NEAR(block.samples[1][100], 0.4f, 1e-6);

    Convolve mono(&host, kMono, DSP::ImpulseFiles::ReaderFor(loader), String(folder), nullptr, kRate);
    mono.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    mono.SetFloatParamValue(DSP::kUIThread, Convolve::kSpread, 0.0f);
    Block single(1, 512, 0.6f);
    for (unsigned b = 0; b < 20; ++b) {
        single = Block(1, 512, 0.6f);
        mono.ProcessBlock(512, single.data());
    }
    // A single channel has no difference signal to remove, so a spread of 0 leaves the 0.6 alone.
    EXPECT_NEAR(single.samples[0][100], 0.6f, 1e-6);
}

TEST(Convolve, LoadsThroughTheUIThreadAndSwapsBehindADryCrossfade)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Impulses/";
    std::filesystem::create_directories(folder + "Convolve");
    // One sample of 16384 / 32768 is a plain gain of 0.5, so a constant input of 1 reads as 1 when
    // dry and 0.5 when convolved.
    std::vector<std::int16_t> half(1, 16384);
    WriteWav(folder + "Convolve/Allston.wav", {half}, 48000);

    TestSupport::TestElementHost host;
    // Has to come before the effect is constructed. With the host idle the first impulse loads
    // during construction; with audio running it must wait for the exchange in the loop below.
    host.SetAudioRunning(true);
    Convolve convolve(&host, kMono, DSP::ImpulseFiles::ReaderFor(nullptr), String(folder), nullptr, kRate);
    convolve.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kWetDry, 100.0f);
    EXPECT_FALSE(convolve.AreConvolversReady()) << "nothing is loaded on the constructing call";

    float lowest = 1.0f;
    float last = 0.0f;
    // Stops once the convolvers are ready and the output has moved towards 0.5. The limit of 40
    // blocks, about 0.43 s, keeps a load that does not arrive from hanging the test.
    for (unsigned b = 0; b < 40 && !(convolve.AreConvolversReady() && last < 0.6f); ++b) {
        Block block(1, 512, 1.0f);
        convolve.ProcessBlock(512, block.data());
        convolve.ProcessUICommands();
        // Tracks the minimum over every sample, because a short dip through silence would be
        // missed by looking at block ends.
        lowest = std::min(lowest, *std::min_element(block.samples[0].begin(), block.samples[0].end()));
        last = block.samples[0][511];
    }
    EXPECT_TRUE(convolve.AreConvolversReady());
    // The loop above may stop in the middle of the fade, so twenty more blocks let it finish
    // before the exact value is checked.
    for (unsigned b = 0; b < 20; ++b) {
        Block block(1, 512, 1.0f);
        convolve.ProcessBlock(512, block.data());
        last = block.samples[0][511];
    }
    EXPECT_NEAR(last, 0.5f, 1e-6) << "the impulse of one half sample";
    EXPECT_GT(lowest, 0.49f) << "the change fades to the dry signal, never through silence";
}

// Follows two impulse changes sample by sample. The output divided by the input shows the state: 1
// is dry, 0.5 the first impulse, 0.25 the second, and values between belong to a fade.
TEST(Convolve, ASwapFadesThroughEachChannelsOwnDrySignalInBlocksOfAnySize)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Impulses/";
    std::filesystem::create_directories(folder + "Convolve");
    // Impulses of one sample: a half for the first file, a quarter for the second.
    WriteWav(folder + "Convolve/" + Convolve::ImpulseFileName(0), {std::vector<std::int16_t>(1, 16384)}, 48000);
    WriteWav(folder + "Convolve/" + Convolve::ImpulseFileName(1), {std::vector<std::int16_t>(1, 8192)}, 48000);

    TestSupport::TestElementHost host;
    host.SetAudioRunning(true);
    Convolve convolve(&host, kStereo, DSP::ImpulseFiles::ReaderFor(nullptr), String(folder), nullptr, kRate);
    convolve.SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, true);
    convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kWetDry, 100.0f);
    convolve.SetFloatParamValue(DSP::kUIThread, Convolve::kSpread, 100.0f);

    // A fade stays between the impulse's output and the channel's input, and a gap is that input exactly,
    // wherever in a block either begins. Blocks of 77 frames put the states' edges inside blocks.
    std::mt19937 generator(5);
    // No input is smaller than 0.1, so the division below is well defined. The random signs and
    // sizes make a delayed sample, or one from the other channel, push the ratio out of its range.
    // The fixed seed repeats the same run.
    std::uniform_real_distribution<float> magnitude(0.1f, 1.0f);
    unsigned dryFrames = 0, fadeFrames = 0, quarterFrames = 0;
    // Ends after 2000 samples of the second impulse, counted over both channels; the block limit
    // ends the run if that impulse is not heard.
    for (unsigned b = 0; b < 2000 && quarterFrames < 2000; ++b) {
        // By then 53900 frames, over a second, have passed, which leaves the first load time to
        // finish before the second is requested.
        if (b == 700)
            convolve.SetEnumParamValue(DSP::kUIThread, Convolve::kImpulse, 1);
        Block block(2, 77);
        for (auto& channel : block.samples)
            for (float& x : channel)
                x = (generator() % 2 ? 1.0f : -1.0f) * magnitude(generator);
        const Block input = block;
        convolve.ProcessBlock(77, block.data());
        convolve.ProcessUICommands();
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 77; ++i) {
                const float x = input.samples[c][i];
                const float ratio = block.samples[c][i] / x;
                ASSERT_GE(ratio, 0.25f - 1e-5f) << "block " << b << ", channel " << c << ", frame " << i;
                ASSERT_LE(ratio, 1.0f + 1e-5f) << "block " << b << ", channel " << c << ", frame " << i;
                // Equality without a tolerance: in the gap the input has to pass through bit for
                // bit.
                if (block.samples[c][i] == x)
                    ++dryFrames;
                else if (std::fabs(ratio - 0.5f) > 1e-4f && std::fabs(ratio - 0.25f) > 1e-4f)
                    ++fadeFrames;
                // Counted only after the switch, and within a tighter tolerance than the fade test
                // above, so samples still approaching 0.25 are mostly left out.
                if (b > 700 && std::fabs(ratio - 0.25f) <= 1e-5f)
                    ++quarterFrames;
            }
    }
    EXPECT_GT(dryFrames, 77u) << "each swap passes the dry signal for a while";
    EXPECT_GT(fadeFrames, 4000u) << "fades to and from it";
    EXPECT_GE(quarterFrames, 2000u) << "and the second impulse is heard after its swap";
}
