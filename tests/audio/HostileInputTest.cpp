#include "AudioFixtures.h"

#include "audio/clip/AIFFDecoder.h"
#include "audio/clip/Clip.h"
#include "audio/clip/WAVDecoder.h"
#include "audio/decode/AIFFDecoder.h"
#include "audio/decode/WAVDecoder.h"

#include "support/TestHome.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <random>

// Damaged files of every kind: both reader families and the clip must answer each one with an error or with
// frames that the file really holds, and never read or write outside their buffers (run under AddressSanitizer
// to see the latter). The damage is drawn from a fixed seed, so a failure repeats.
using namespace AudioFixtures;

namespace {

constexpr uint32_t kSeed = 0x7e55a1u;
constexpr int kMutationsPerFixture = 400;
// Reads are capped so that a damaged size cannot make the sweep slow; the bound checks still run at the cap.
constexpr uint32_t kMaxFramesRead = 4096;

std::string wavFixture()
{
    std::string cue;
    putLE(cue, 2, 4);
    for (uint32_t id : {1u, 2u}) {
        putLE(cue, id, 4);
        putLE(cue, id * 3, 4);
        cue += "data";
        putLE(cue, 0, 4);
        putLE(cue, 0, 4);
        putLE(cue, id * 3, 4);
    }
    std::string label;
    putLE(label, 1, 4);
    label += std::string("one\0", 4);
    std::string adtl = "adtl" + riffChunk("labl", label);
    std::string bext(602, '\0');
    bext.replace(256, 5, "take1");
    return riffFile(riffChunk("fmt ", wavExtensibleBody(2, 8000, 24, 1)) + riffChunk("bext", bext)
        + riffChunk("data", std::string(30, '\x21')) + riffChunk("cue ", cue) + riffChunk("LIST", adtl));
}

std::string aiffFixture()
{
    std::string mark;
    putBE(mark, 2, 2);
    for (uint16_t id : {1, 2}) {
        putBE(mark, id, 2);
        putBE(mark, id * 2u, 4);
        mark += char(2);
        mark += "m" + std::to_string(id);
        mark += '\0';
    }
    std::string comment;
    putBE(comment, 1, 2);
    putBE(comment, 0, 4);
    putBE(comment, 1, 2);
    putBE(comment, 4, 2);
    comment += "note";
    std::string application = "abcd" + std::string("xy");
    return formFile(aiffChunk("COMM", commonBody(2, 5, 16, 8000, "NONE")) + aiffChunk("MARK", mark)
            + aiffChunk("COMT", comment) + aiffChunk("APPL", application)
            + aiffChunk("SSND", soundBody(std::string(20, '\x33'), 2)),
        "AIFC");
}

/// The fixture with a few random bytes replaced, or a few bits flipped, chosen by `random`.
std::string damage(const std::string& file, std::mt19937& random)
{
    std::string out = file;
    std::uniform_int_distribution<size_t> where(0, out.size() - 1);
    const int edits = 1 + int(random() % 4);
    const bool flipBits = random() % 2 == 0;
    for (int i = 0; i < edits; ++i) {
        const size_t at = where(random);
        if (flipBits)
            out[at] = char(uint8_t(out[at]) ^ uint8_t(1u << (random() % 8)));
        else
            out[at] = char(random() & 0xFF);
    }
    // Now and then cut the tail as well, so that damage meets a short file.
    if (random() % 4 == 0)
        out.resize(where(random));
    return out;
}

template <class StreamDecoder> void sweepStream(const String& path, size_t fileBytes)
{
    StreamDecoder decoder(path);
    Audio::Decode::Result<Audio::Decode::StreamFormat> synced = decoder.Sync();
    std::vector<uint8_t> body;
    for (uint32_t i = 0; i < decoder.GetChunkCount(); ++i)
        (void)decoder.ReadChunk(i, body);
    std::vector<Audio::Decode::MarkerRecord> markers;
    (void)decoder.GetMarkers(markers);
    if (!synced)
        return;
    const Audio::Decode::StreamFormat format = synced.Value();
    ASSERT_GT(format.channels, 0u);
    const uint64_t frames = decoder.GetTotalFrames();
    ASSERT_LE(frames * format.channels, fileBytes) << "more samples than the file has bytes";
    const uint32_t want = uint32_t(std::min<uint64_t>(frames + 1, kMaxFramesRead));
    std::vector<float> floats(size_t(want) * format.channels);
    uint32_t read = 0;
    (void)decoder.ReadFloatInterleaved(want, floats.data(), &read);
    EXPECT_LE(read, want);
    std::vector<int16_t> int16s(size_t(want) * format.channels);
    (void)decoder.Seek(0);
    read = 0;
    (void)decoder.ReadInt16Interleaved(want, int16s.data(), &read);
    EXPECT_LE(read, want);
    (void)decoder.Close();
}

void sweepClipDecoder(
    std::unique_ptr<Kestrel::Decode::Decoder> decoder, const Kestrel::Decode::Result& result, size_t fileBytes)
{
    if (result.code != 0)
        return;
    const uint64_t frames = decoder->GetFrameCount();
    const uint32_t channels = decoder->GetChannelCount();
    ASSERT_GT(channels, 0u);
    ASSERT_LE(frames * channels, fileBytes) << "more samples than the file has bytes";
    const uint32_t want = uint32_t(std::min<uint64_t>(frames, kMaxFramesRead));
    // One spare frame after the buffer's end shows a read that overruns it.
    std::vector<float> out(size_t(want + 1) * channels, -7.0f);
    if (want > 0) {
        EXPECT_TRUE(decoder->ReadFloat(0, want, out.data(), nullptr));
    }
    EXPECT_EQ(out.back(), -7.0f);
    // The header's frame count may stop short of the sound data, which stays readable; but no frame can start
    // beyond the file's last byte.
    EXPECT_FALSE(decoder->ReadFloat(fileBytes, 1, out.data(), nullptr));
}

/// True when the clip opened, so that the sweep can tell that damage still left readable files.
bool sweepClip(const String& path, const String& tempFolder, int type)
{
    Util::OperationStatus errors{String("clip")};
    Kestrel::Clip clip(&errors, {}, path, tempFolder, type, 0, 0, std::vector<int32_t>{});
    if (clip.GetVersionCount() == 0)
        return false;
    const uint32_t channels = clip.GetChannelCount();
    const uint32_t want = uint32_t(std::min<uint64_t>(clip.GetFrameCount(), kMaxFramesRead));
    std::vector<float> out(size_t(want + 1) * std::max(channels, 1u), -7.0f);
    std::unique_ptr<Kestrel::PlayCursor> cursor(clip.CreatePlayCursor(clip.GetVersionCount() - 1));
    cursor->setPosition(0);
    uint32_t read = 0;
    (void)clip.ReadInterleaved(cursor.get(), want, out.data(), &read, nullptr);
    EXPECT_LE(read, want);
    EXPECT_EQ(out.back(), -7.0f);
    return true;
}

} // namespace

TEST(HostileInput, DamagedFilesGiveErrorsOrOnlyTheFramesTheyHold)
{
    TestSupport::TestHome home;
    const String tempFolder(home.tempFolder().c_str());
    const std::string path = home.tempFolder() + "damaged";
    const String filePath(path.c_str());
    std::mt19937 random(kSeed);
    for (const bool isWAV : {true, false}) {
        const std::string fixture = isWAV ? wavFixture() : aiffFixture();
        // The undamaged fixture must read in every family, or the damage below would test nothing.
        ASSERT_TRUE(TestSupport::writeFile(path, fixture));
        Kestrel::Decode::Result intact;
        std::unique_ptr<Kestrel::Decode::Decoder> clipDecoder;
        if (isWAV)
            clipDecoder = std::make_unique<Kestrel::Decode::WAV::Decoder>(filePath, intact, std::vector<int32_t>{});
        else
            clipDecoder = std::make_unique<Kestrel::Decode::AIFF::Decoder>(filePath, intact, std::vector<int32_t>{});
        ASSERT_EQ(intact.code, 0) << intact.message;
        ASSERT_EQ(clipDecoder->GetFrameCount(), 5u);
        std::unique_ptr<Audio::Decode::Stream> stream;
        if (isWAV)
            stream = std::make_unique<Audio::Decode::WAV::Decoder>(filePath);
        else
            stream = std::make_unique<Audio::Decode::AIFF::Decoder>(filePath);
        ASSERT_TRUE(stream->Sync());
        std::vector<Audio::Decode::MarkerRecord> markers;
        ASSERT_TRUE(stream->GetMarkers(markers));
        EXPECT_EQ(markers.size(), 2u);
        clipDecoder.reset();
        stream.reset();

        int opened = 0;

        for (int n = 0; n < kMutationsPerFixture; ++n) {
            const std::string bytes = damage(fixture, random);
            ASSERT_TRUE(TestSupport::writeFile(path, bytes));
            SCOPED_TRACE(::testing::Message() << (isWAV ? "WAV" : "AIFF") << " mutation " << n);
            Kestrel::Decode::Result result;
            if (isWAV) {
                sweepStream<Audio::Decode::WAV::Decoder>(filePath, bytes.size());
                sweepClipDecoder(
                    std::make_unique<Kestrel::Decode::WAV::Decoder>(filePath, result, std::vector<int32_t>{}), result,
                    bytes.size());
            } else {
                sweepStream<Audio::Decode::AIFF::Decoder>(filePath, bytes.size());
                sweepClipDecoder(
                    std::make_unique<Kestrel::Decode::AIFF::Decoder>(filePath, result, std::vector<int32_t>{}), result,
                    bytes.size());
            }
            opened += sweepClip(filePath, tempFolder, isWAV ? 2 : 3) ? 1 : 0;
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Damage that lands in the samples leaves a readable file; those must still read to the end.
        EXPECT_GT(opened, kMutationsPerFixture / 10) << (isWAV ? "WAV" : "AIFF");
    }
}

// Inputs that once broke a reader, each kept with what the readers must now do with it.
TEST(HostileInput, RatesBeyondAnyIntegerAreRefusedWithTheirMessage)
{
    TestSupport::TestHome home;
    const std::string path = home.tempFolder() + "huge-rate.aiff";
    // An extended rate with the largest finite exponent: about 1e4932 Hz, and also its negative and the
    // infinity pattern. Converting any of these to an integer for the message was undefined.
    for (const uint16_t signAndExponent :
        {uint16_t(0x7FFE), uint16_t(0xFFFE), uint16_t(0x7FFF), uint16_t(0x4340), uint16_t(0x43FF)}) {
        std::string common;
        putBE(common, 2, 2);
        putBE(common, 4, 4);
        putBE(common, 16, 2);
        putBE(common, signAndExponent, 2);
        putBE(common, 0xC000000000000000ull, 8);
        ASSERT_TRUE(TestSupport::writeFile(
            path, formFile(aiffChunk("COMM", common) + aiffChunk("SSND", soundBody(std::string(16, '\x10'))))));
        Audio::Decode::AIFF::Decoder decoder{String(path.c_str())};
        const auto synced = decoder.Sync();
        ASSERT_FALSE(synced) << std::hex << signAndExponent;
        EXPECT_NE(synced.GetError().GetText().ToStdString().find("Bad sampling rate"), std::string::npos);
        Kestrel::Decode::Result result;
        Kestrel::Decode::AIFF::Decoder clipDecoder(String(path.c_str()), result, {});
        EXPECT_NE(result.code, Kestrel::Decode::Result::kOk) << std::hex << signAndExponent;
    }
}
