/*
 * Checks RateConverter against computed sine waves, whole and in pieces, and VoiceLoop against
 * small sound files written for the purpose into a TestHome folder. The short stereo file is
 * played by calling addTo directly. The longer voices go through takeReady, which waits until the
 * loop reports a full block, so a missing frame cannot be blamed on the test asking too early.
 * Notices come from takeNotices, and files that cannot be played must throw AdapterError from the
 * constructor.
 */
#include "VoiceLoop.h"
#include "AdapterError.h"
#include "RateConverter.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using Adapter::AdapterError;
using Adapter::RateConverter;
using Adapter::VoiceLoop;

namespace {

// The phase is zero at frame 0 whatever the rate, so a converted sine can be compared frame by
// frame with one computed at the new rate; a delay in the converter would show as an error.
std::vector<float> sine(double hz, double rate, std::size_t frames)
{
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = float(std::sin(2.0 * M_PI * hz * double(i) / rate));
    return samples;
}

// The default float format stores the samples as they are, so tests can compare exact values. A
// file that cannot be opened fails the test, yet the path is still returned.
std::string writeFile(const std::string& path, int rate, int channels, const std::vector<float>& interleaved,
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file) {
        // libsndfile counts frames here, not samples: six interleaved stereo values are three
        // frames.
        sf_writef_float(file, interleaved.data(), sf_count_t(interleaved.size() / std::size_t(channels)));
        sf_close(file);
    }
    return path;
}

/// Takes the next block of the loop into `played` once the reader has it ready, as a session's blocks
/// would take it from a reader that keeps up; false when it never comes.
bool takeReady(VoiceLoop& loop, std::vector<float>& played)
{
    constexpr std::uint32_t kBlock = 256;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loop.framesReady() < kBlock && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asks again instead of trusting the clock: the block may have become ready just as the
    // deadline passed.
    if (loop.framesReady() < kBlock)
        return false;
    const std::size_t at = played.size();
    // The new frames must be zero because addTo adds to what the buffer holds.
    played.resize(at + kBlock, 0.0f);
    loop.addTo(played.data() + at, kBlock);
    return true;
}

} // namespace

TEST(RateConverter, ConvertsRatesKeepingWhatTheNewRateCanHoldAndRemovingWhatItCannot)
{
    struct Case {
        double hz;
        int fromRate, toRate;
        double expectedGain; // 1 inside the new band, 0 beyond its Nyquist frequency
        double tolerance;
    };
    const Case cases[] = {
        {1000.0, 44100, 48000, 1.0, 1e-3},
        {1000.0, 48000, 44100, 1.0, 1e-3},
        {8000.0, 48000, 22050, 1.0, 1e-2},
        {15000.0, 48000, 22050, 0.0, 1e-2}, // above 11025 Hz: it would fold down to 7050 Hz
        {1000.0, 8000, 768000, 1.0, 1e-3},
    };
    for (const Case& c : cases) {
        const std::vector<float> converted = RateConverter::Convert(sine(c.hz, c.fromRate, 9600), c.fromRate, c.toRate);
        // The length is rounded down: 9600 frames from 44100 to 48000 Hz make 10448, not 10448.98.
        // The product needs 64 bits, since 9600 times 768000 is beyond 32.
        EXPECT_EQ(converted.size(), std::size_t(9600ll * c.toRate / c.fromRate));
        const std::vector<float> expected = sine(c.hz, c.toRate, converted.size());
        double worst = 0.0;
        // The ends lack half the interpolator's input; the middle must be exact.
        const std::size_t margin = converted.size() / 48;
        // With a gain of 0 the expected signal vanishes, so the worst difference is then the
        // loudest sample that leaked through. The margin is 1/48 of the output, the share that 200
        // of the 9600 input frames take, whatever the two rates are.
        for (std::size_t i = margin; i + margin < converted.size(); ++i)
            worst = std::max(worst, std::abs(double(converted[i]) - c.expectedGain * double(expected[i])));
        EXPECT_LT(worst, c.tolerance) << c.hz << " Hz from " << c.fromRate << " to " << c.toRate;
    }
}

TEST(RateConverter, AStreamInPiecesOfAnySizeGivesWhatTheWholeSignalGives)
{
    const std::vector<float> input = sine(440.0, 44100, 20000);
    for (const auto& [fromRate, toRate] : {std::pair{44100, 48000}, {48000, 44100}, {96000, 8000}, {48000, 48000}}) {
        const std::vector<float> whole = RateConverter::Convert(input, fromRate, toRate);
        // Single frames, a size that divides neither the input nor the usual rates evenly, and a
        // large block whose last piece is short: 20000 frames are four pieces of 4096 and one of
        // 3616.
        for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
            RateConverter converter(fromRate, toRate);
            std::vector<float> streamed;
            for (std::size_t at = 0; at < input.size(); at += piece) {
                const std::size_t count = std::min(piece, input.size() - at);
                const std::size_t before = streamed.size();
                converter.push(input.data() + at, count, streamed);
                // push appends to the vector, so the growth is this piece's output. mostOutputFor
                // must bound it for each piece, as a caller may size its buffer by it.
                EXPECT_LE(streamed.size() - before, converter.mostOutputFor(count));
            }
            // What has come out so far is what the whole signal gives there.
            ASSERT_LE(streamed.size(), whole.size());
            // Nothing tells the converter that the input has ended, so the last frames, which need
            // input still to come, stay inside. The shortest whole output is 1666 frames (96000 to
            // 8000 Hz), so the unsigned subtraction cannot wrap.
            EXPECT_GT(streamed.size(), whole.size() - 600) << "it lags by more than its reach";
            // The samples must be equal, not merely close: how the input is cut may not change the
            // arithmetic.
            EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), whole.begin()))
                << fromRate << " to " << toRate << " in pieces of " << piece;
        }
    }
}

TEST(VoiceLoop, FoldsAStereoFileToMonoAndPlaysItRoundAndRound)
{
    TestSupport::TestHome home;
    const std::string path = writeFile(home.root() + "v.wav", 48000, 2, {0.25f, 0.75f, 1.0f, 0.0f, -0.5f, -0.5f});
    VoiceLoop loop(path, 48000.0);
    std::vector<float> out(7, 1.0f); // added to what is there
    loop.addTo(out.data(), 4);
    loop.addTo(out.data() + 4, 3);
    // The frames fold to their channels' mean, 0.5, 0.5 and -0.5, and each is added to the 1.0
    // already there. The second call goes on at the loop's second frame, where the first one
    // stopped after four.
    const std::vector<float> expected = {1.5f, 1.5f, 0.5f, 1.5f, 1.5f, 0.5f, 1.5f};
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(loop.takeNotices().empty());
}

TEST(VoiceLoop, PlaysAVoiceLongerThanItKeepsByReadingItAgainOrByLoopingTheStartOfAPipe)
{
    TestSupport::TestHome home;
    // A ramp, so that every sample tells where in the file it came from; 16-bit samples hold it exactly.
    constexpr int kRate = 8000;
    // At 8000 Hz the file lasts 1.5 s and the loop may keep 0.5 s of it, the times the notices
    // quote below.
    constexpr std::size_t kFrames = 12000, kKept = 4000;
    std::vector<float> ramp(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
        ramp[i] = float(int(i % 20000) - 10000) / 32768.0f;
    const std::string path = writeFile(home.root() + "long.wav", kRate, 1, ramp, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // The same file through a pipe, with the length a writer into a pipe gives: none.
    std::string bytes = TestSupport::readFile(path);
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The four bytes after the tag are the length of the WAV data chunk; all ones stand for a
    // length not known.
    bytes.replace(data + 4, 4, std::string(4, '\xFF'));
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // A pipe holds only so much, so the writing needs its own thread while the loop reads. One
    // write may take just part of the bytes, hence the loop, and closing the end afterwards is
    // what lets the reader see the end of the voice.
    std::thread writer([&bytes, in = pipeEnds[1]] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t wrote = ::write(in, bytes.data() + at, bytes.size() - at);
            if (wrote <= 0)
                break;
            at += std::size_t(wrote);
        }
        ::close(in);
    });
    const std::string piped = "/dev/fd/" + std::to_string(pipeEnds[0]);

    for (const bool throughPipe : {false, true}) {
        SCOPED_TRACE(throughPipe ? "through a pipe" : "from a file");
        VoiceLoop loop(throughPipe ? piped : path, kRate, kKept);
        // Round more than twice, taking only what the reader has ready, as a session takes blocks.
        std::vector<float> played;
        // 29000 frames are asked for and whole blocks of 256 make 29184: over two rounds of the
        // file, or the whole pipe once and then more than four rounds of the 4000 frames kept.
        while (played.size() < 2 * kFrames + 5000)
            ASSERT_TRUE(takeReady(loop, played)) << "nothing more came after " << played.size();
        EXPECT_EQ(loop.framesMissed(), 0u);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < played.size(); ++i) {
            // A pipe plays whole once; after that, what was kept of its start.
            const std::size_t from = !throughPipe ? i % kFrames : i < kFrames ? i : (i - kFrames) % kKept;
            wrong += played[i] != ramp[from];
        }
        EXPECT_EQ(wrong, 0u);
        const std::vector<std::string> notices = loop.takeNotices();
        if (throughPipe) {
            ASSERT_EQ(notices.size(), 2u);
            EXPECT_NE(notices[0].find(" ends at 1.50 s"), std::string::npos) << notices[0];
            EXPECT_NE(
                notices[1].find("comes through a pipe and is longer than the 0.50 s kept of it"), std::string::npos)
                << notices[1];
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
    // The writer is joined before the reading end closes; writing to a pipe nobody can read raises
    // SIGPIPE, which would end the whole test program.
    writer.join();
    ::close(pipeEnds[0]);
}

TEST(VoiceLoop, PlaysWhatACutFileHoldsAndSaysWhereItEnds)
{
    TestSupport::TestHome home;
    // Cut, an Ogg file gives no end at all: a loop that believed it would take all the memory there is.
    const std::string whole = writeFile(
        home.root() + "whole.ogg", 48000, 1, sine(220.0, 48000, 4 * 48000), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const std::string cut = home.root() + "cut.ogg";
    const std::string bytes = TestSupport::readFile(whole);
    ASSERT_TRUE(TestSupport::writeFile(cut, bytes.substr(0, bytes.size() * 9 / 10)));
    VoiceLoop loop(cut, 48000.0);
    std::vector<float> played;
    std::vector<std::string> notices;
    // The notice comes only once the reader has reached the cut, so blocks are played until it
    // appears. Ten seconds of frames, more than twice the uncut file, bound the wait.
    while (notices.empty() && played.size() < 10 * 48000) {
        ASSERT_TRUE(takeReady(loop, played)) << "nothing more came after " << played.size();
        notices = loop.takeNotices();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("cut.ogg ends at "), std::string::npos) << notices[0];
    EXPECT_NE(
        notices[0].find("with no end marked: it is cut short; the session plays what is there"), std::string::npos)
        << notices[0];
    // The sine peaks near 1, so this tells real sound from blocks of silence.
    EXPECT_GT(*std::max_element(played.begin(), played.end()), 0.5f);
    EXPECT_EQ(loop.framesMissed(), 0u);
}

TEST(VoiceLoop, RefusesFilesItCannotPlay)
{
    TestSupport::TestHome home;
    TestSupport::writeFile(home.root() + "text.wav", "not a sound");
    const std::string empty = writeFile(home.root() + "empty.wav", 48000, 1, {});
    const std::string wide = writeFile(home.root() + "wide.wav", 48000, 3, {0.0f, 0.0f, 0.0f});
    // The files with a bad rate hold two frames of sound, so that only the rate can be the reason
    // to refuse them.
    const std::string slow = writeFile(home.root() + "slow.wav", 1, 1, {0.5f, 0.5f});
    const std::string fast = writeFile(home.root() + "fast.wav", 1000000, 1, {0.5f, 0.5f});
    struct Case {
        std::string path;
        const char* says;
    };
    for (const Case& c : {Case{home.root() + "text.wav", "is not a sound file this build reads; give a WAV"},
             Case{home.root() + "missing.wav", "missing.wav does not exist"}, Case{home.root(), "is a folder"},
             Case{empty, "holds no sound"}, Case{wide, "has 3 channels; give a mono or stereo file"},
             Case{slow, "runs at 1 Hz, and Tessaly runs at 8000 to 768000 Hz"},
             Case{fast, "runs at 1000000 Hz, and Tessaly runs at 8000 to 768000 Hz"}}) {
        try {
            VoiceLoop loop(c.path, 48000.0);
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << c.path << " was played";
        } catch (const AdapterError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}
