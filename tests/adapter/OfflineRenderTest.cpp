#include "OfflineRender.h"
#include "AdapterError.h"
#include "FileBeside.h"
#include "MidiFile.h"
#include "WavHeader.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using Adapter::AdapterError;
using Adapter::OfflineRender;

TEST(OfflineRender, ChoosesTheOutputFormatFromTheName)
{
    const int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const int pcm16Wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    struct Case {
        const char* name;
        int input;
        int format;
    };
    const Case cases[] = {
        {"out.wav", floatWav, floatWav},
        {"OUT.WAV", floatWav, floatWav},
        {"out.wav", pcm16Wav, pcm16Wav},
        {"out.aiff", floatWav, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.aif", pcm16Wav, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"out.w64", floatWav, SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        // FLAC holds no floats, so it gets 24-bit samples.
        {"out.flac", floatWav, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.ogg", floatWav, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfflineRender::OutputFormat(c.name, c.input, 2, 48000), c.format) << c.name;
    for (const char* unknown : {"out.mp4", "out"}) {
        try {
            OfflineRender::OutputFormat(unknown, floatWav, 2, 48000);
            ADD_FAILURE() << unknown;
        } catch (const AdapterError& error) {
            EXPECT_NE(
                std::string(error.what()).find(".wav, .aif or .aiff, .flac, .ogg, .caf or .w64"), std::string::npos)
                << error.what();
        }
    }
}

TEST(OfflineRender, AFloatWavHeaderCarriesTheExtensionOfItsFormatChunkAndTheSamplesStayPut)
{
    // sox warns of a damaged header when a float format chunk lacks its extension; it speaks for the readers.
    const TestSupport::TestHome home;
    struct Case {
        int format;
        int channels;
        std::uint32_t formatChunkBytes; // after the mending
        float tolerance; // of the samples read back
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 18, 0.0f}, {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 18, 0.0f},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16, 1.0f / 32768.0f}, // integers need no extension: left alone
    };
    for (const Case& c : cases) {
        const std::string path
            = home.root() + "out" + std::to_string(c.format) + "-" + std::to_string(c.channels) + ".wav";
        const std::string label = path;
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = c.channels;
        info.format = OfflineRender::OutputFormat(path, c.format, c.channels, 48000);
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<float> samples(std::size_t(1000 * c.channels));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(int(i % 200) - 100) / 128.0f;
        sf_writef_float(file, samples.data(), 1000);
        sf_close(file);
        const std::size_t length = TestSupport::readFile(path).size();

        ASSERT_TRUE(Adapter::WavHeader::AddFormatExtension(path)) << label;
        const std::string bytes = TestSupport::readFile(path);
        EXPECT_EQ(bytes.size(), length) << label;
        ASSERT_EQ(bytes.substr(12, 4), "fmt ") << label;
        EXPECT_EQ(std::uint8_t(bytes[16]), c.formatChunkBytes) << label;
        EXPECT_EQ(
            TestSupport::commandOutput("sox " + TestSupport::shellQuoted(path) + " -n stat 2>&1 | grep -c WARN"), "0\n")
            << label;
        SF_INFO back{};
        file = sf_open(path.c_str(), SFM_READ, &back);
        ASSERT_NE(file, nullptr) << label;
        std::vector<float> read(samples.size() + 2);
        EXPECT_EQ(sf_readf_float(file, read.data(), 1001), 1000) << label;
        sf_close(file);
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_NEAR(read[i], samples[i], c.tolerance) << label << " at " << i;
    }
}

TEST(OfflineRender, ReadsChannelMessagesOfAMidiFileAtTheirFrames)
{
    TestSupport::TestHome home;
    // One track, 480 ticks a beat, the default tempo of 120: a note on at beat 1 and off at beat 2, with a
    // tempo meta event that must not reach the module.
    const unsigned char file[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
        21, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
        0x20, // tempo 500000 us a beat
        0x83, 0x60, 0x90, 60,
        100, // after 480 ticks: note on
        0x83, 0x60, 0x80, 60,
        0, // after 480 more: note off
        0x00, 0xFF, 0x2F, 0x00};
    const std::string path = home.root() + "notes.mid";
    ASSERT_TRUE(TestSupport::writeFile(path, std::string(reinterpret_cast<const char*>(file), sizeof file)));

    const auto events = OfflineRender::ReadMidiFile(path, 48000.0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 24000u);
    EXPECT_EQ(std::uint32_t(events[0].message), 0x903C6400u);
    EXPECT_EQ(events[1].frame, 48000u);
    EXPECT_EQ(std::uint32_t(events[1].message), 0x803C0000u);

    EXPECT_THROW(OfflineRender::ReadMidiFile(home.root() + "missing.mid", 48000.0), AdapterError);
}

TEST(OfflineRender, PlaysAllTracksOfAMidiFileUnderItsTempoChangesInOrder)
{
    // 96 ticks a beat. The first track halves the beat's length at beat 1 and plays a note at beat 2; the
    // second plays at 0, at beat 1 (where the tempo changes), at beat 2 with running status after a system
    // exclusive message and a controller, and a program change at beat 3.
    const std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96, 'M', 'T', 'r', 'k', 0, 0,
        0, 22, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1,
        0x20, // 500000 us a beat
        0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0,
        0x90, // at beat 1: 250000 us a beat
        0x60, 0x92, 50,
        60, // at beat 2
        0x00, 0xFF, 0x2F, 0x00, 'M', 'T', 'r', 'k', 0, 0, 0, 28, 0x00, 0x91, 60, 100, 0x60, 0x91, 62, 100, 0x60, 0xF0,
        0x03, 0x7E, 0x01,
        0xF7, // at beat 2: a system exclusive message
        0x00, 0xB1, 7, 90, 0x00, 64,
        127, // a controller twice, the second by running status
        0x60, 0xC1,
        5, // at beat 3
        0x00, 0xFF, 0x2F, 0x00};
    const auto events = Adapter::MidiFile::Parse(file, 48000.0);
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> expected = {
        {0, 0x913C6400u},
        {24000, 0x913E6400u},
        {36000, 0x92323C00u},
        {36000, 0xB1075A00u},
        {36000, 0xB1407F00u},
        {48000, 0xC1050000u},
    };
    ASSERT_EQ(events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].frame, expected[i].first) << i;
        EXPECT_EQ(std::uint32_t(events[i].message), expected[i].second) << i;
    }
}

TEST(OfflineRender, AStateThatCannotBeWrittenLeavesOutAsItWasToo)
{
    namespace fs = std::filesystem;
    using Adapter::FileBeside;
    struct Case {
        const char* what;
        bool outExisted;
        bool bytesFail; // the instance gives no state; otherwise the disk refuses it
    };
    for (const Case& c :
        {Case{"no state from the instance", true, true}, Case{"no state from the instance, new OUT", false, true},
            Case{"the state refused by the disk", true, false},
            Case{"the state refused by the disk, new OUT", false, false}}) {
        TestSupport::TestHome home;
        const std::string folder = home.root() + "work/";
        fs::create_directories(folder);
        if (c.outExisted)
            TestSupport::writeFile(folder + "out.wav", "old output");
        TestSupport::writeFile(folder + "song.state", "old state");
        {
            FileBeside output(folder + "out.wav");
            FileBeside state(folder + "song.state");
            output.write({'n', 'e', 'w'});
            if (!c.bytesFail) {
                // Its hidden file turns into a folder, which no one, root included, can write as a file.
                fs::remove(state.path());
                fs::create_directory(state.path());
            }
            EXPECT_THROW(OfflineRender::KeepOutputs(output, &state,
                             [&c]() -> std::vector<std::uint8_t> {
                                 if (c.bytesFail)
                                     throw AdapterError("the instance could not save its state");
                                 return {'s'};
                             }),
                AdapterError)
                << c.what;
        }
        if (c.outExisted)
            EXPECT_EQ(TestSupport::readFile(folder + "out.wav"), "old output") << c.what;
        else
            EXPECT_FALSE(fs::exists(folder + "out.wav")) << c.what;
        EXPECT_EQ(TestSupport::readFile(folder + "song.state"), "old state") << c.what;
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().front(), '.') << c.what << ": " << entry.path() << " is left";
    }
}
