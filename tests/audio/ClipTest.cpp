/*
 * Opens clips on small sound files, on silence and on deliberately bad input, then checks samples,
 * error texts and the files left on disk. Fixture helpers write a source or build a clip, and most
 * reads go through a play cursor made from one version of the clip's edit list. Later tests move a
 * clip from its source to a scratch file or a data file and read again, so that the segments of
 * the edit list decide where the samples come from. Scratch files live in the test's temp folder,
 * which is why several tests list that folder or look for a path after a clip is gone.
 */
#include "AudioFixtures.h"

#include "audio/clip/Clip.h"
#include "audio/clip/File.h"
#include "base/File.h"

#include "support/TestHome.h"

#include <cerrno>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace AudioFixtures;
using Kestrel::Clip;
using Kestrel::EditList;
using Kestrel::PlayCursor;
using Kestrel::SegmentKind;

namespace {

// Type codes handed to Clip; they agree with the codes that DetectFileType gives for RIFF/WAVE and
// FORM/AIFF headers in FileTypeTest.
constexpr int kWAV = 2;
constexpr int kAIFF = 3;

// Names starting with a dot are skipped, which drops "." and ".." as well as hidden files. A
// folder that can't be opened gives an empty list, the same answer as a folder with nothing in it.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// GoogleTest builds a new fixture for each test, so no folder or error state carries over. Clips
// are locals of the test body and die before `errors`, whose address they were given.
struct ClipTest : ::testing::Test {
    TestSupport::TestHome home;
    Util::OperationStatus errors{String("clip")};

    std::string sourceFolder() const { return home.root() + "sources/"; }
    String write(const std::string& bytes, const std::string& name = "impulse.wav")
    {
        // Sources stay out of the temp folder, so a listing of that folder shows what clips left
        // there and not the test's own input.
        const std::string path = sourceFolder() + name;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and won't
        // compile in a function that returns a String.
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return String(path.c_str());
    }
    String temp() const { return String(home.tempFolder().c_str()); }
    // Leaving out `id` makes a clip without a number. Errors go to the shared `errors`, so a test
    // should check HasFailed() before it relies on the clip.
    std::unique_ptr<Clip> open(const String& path, int type, checked_value<int> id = {})
    {
        return std::make_unique<Clip>(&errors, id, path, temp(), type, 0, 0, std::vector<int32_t>{});
    }
    // No source path is set here: a channel count together with a sample rate and no path is what
    // asks for silence. The invalid combinations are tested further down.
    std::unique_ptr<Clip> silent(int channels, uint64_t frames, checked_value<int> id = {})
    {
        Kestrel::OpenSettings settings;
        settings.errors = &errors;
        settings.tempFolder = temp();
        settings.channels = channels;
        settings.sampleRate = 48000.0f;
        settings.frames = frames;
        return std::make_unique<Clip>(settings, id, 0);
    }
};

// The impulse loader's road: one cursor on the last version, at 0, and one read of every frame.
std::vector<float> loadLikeTheImpulseLoader(Clip& clip)
{
    const uint64_t frames = clip.GetFrameCount();
    // The extra last element is a guard. For 3 stereo frames the buffer has 7 floats, the read may
    // fill 6, and the seventh must still be -7, a value outside the normal sample range.
    std::vector<float> out(frames * clip.GetChannelCount() + 1, -7.0f);
    // Needs a clip with at least one version: with none, the unsigned subtraction would wrap round
    // to a huge index.
    std::unique_ptr<PlayCursor> cursor(clip.CreatePlayCursor(clip.GetVersionCount() - 1));
    cursor->setPosition(0);
    uint32_t read = 0;
    EXPECT_TRUE(clip.ReadInterleaved(cursor.get(), uint32_t(frames), out.data(), &read, nullptr));
    EXPECT_EQ(read, frames);
    EXPECT_EQ(out.back(), -7.0f) << "the read wrote past its frames";
    // Drops the guard, so callers can compare the result directly with the expected samples.
    out.pop_back();
    return out;
}

} // namespace

TEST_F(ClipTest, AWavFileOpensAsOneVersionAndReadsWhole)
{
    const std::string data = samples16({100, -100, 200, -200, 300, -300}, false);
    auto clip = open(write(wavFile(1, 2, 48000, 16, data)), kWAV);
    ASSERT_FALSE(errors.HasFailed()) << errors.GetMessage();
    EXPECT_EQ(clip->GetSourceKind(), int(Kestrel::SourceKind::WAV));
    EXPECT_EQ(clip->GetSampleRate(), 48000.0f);
    EXPECT_EQ(clip->GetVersionCount(), 1u);
    EXPECT_EQ(clip->GetVersionFrameCount(0), 3u);
    const EditList::Version version = clip->GetEditList()->GetVersion(0);
    ASSERT_EQ(version.segments.size(), 1u);
    EXPECT_EQ(version.segments[0].length, 3u);

    // Dividing by 32768, a power of two, is exact for 16-bit values in a float, so these
    // comparisons need no tolerance.
    const std::vector<float> expected{
        100 / 32768.0f, -100 / 32768.0f, 200 / 32768.0f, -200 / 32768.0f, 300 / 32768.0f, -300 / 32768.0f};
    EXPECT_EQ(loadLikeTheImpulseLoader(*clip), expected);

    // Asking for more than the version holds gives what there is; doubles read the same samples.
    std::unique_ptr<PlayCursor> cursor(clip->CreatePlayCursor(0));
    // Room for the 10 stereo frames asked for, though only 3 exist; the count returned in `read`
    // is what tells the caller where the samples end.
    std::vector<double> doubles(20);
    uint32_t read = 0;
    EXPECT_TRUE(clip->ReadInterleaved(cursor.get(), 10, doubles.data(), &read, nullptr));
    EXPECT_EQ(read, 3u);
    // Index 5 is the right sample of the third frame, -300 / 32768. Widening a float to double
    // loses nothing, so equality holds here too.
    EXPECT_EQ(doubles[5], double(expected[5]));
}

TEST_F(ClipTest, OpenFailuresAreReportedOnce)
{
    struct Case {
        const char* what;
        String path;
        int type;
        const char* message;
    };
    // The file itself is sound: 4 bytes make two 16-bit mono frames. Cases that use it therefore
    // fail through the type they pass and not through its contents.
    const String wav = write(wavFile(1, 1, 8000, 16, "abcd"));
    // Messages are compared whole, so the missing file must give the bare prefix with nothing
    // after it. Type 9 makes a decoder in FileTypeTest's CreateDecoder, but Clip refuses it.
    const std::vector<Case> cases{
        {"unknown type", wav, 9, "Decode error: Unsupported file format"},
        {"missing file", String((sourceFolder() + "absent.wav").c_str()), kWAV, "Decode error: "},
        {"WAV opened as AIFF", wav, kAIFF, "Decode error: Invalid AIFF header"},
    };
    for (const Case& c : cases) {
        // A new status for each case, declared before the clip so that it outlives it; a shared
        // one would still show the failure of the case before.
        Util::OperationStatus status{String("clip")};
        Clip clip(&status, {}, c.path, temp(), c.type, 0, 0, {});
        EXPECT_TRUE(status.HasFailed()) << c.what;
        EXPECT_EQ(status.GetMessage(), c.message) << c.what;
        // The constructor can't return an error, so a clip that failed to open is also
        // recognisable by having no versions.
        EXPECT_EQ(clip.GetVersionCount(), 0u) << c.what;
    }
    Util::OperationStatus status{String("clip")};
    Clip unknown(&status, {}, wav, temp(), 9, 0, 0, {});
    EXPECT_EQ(unknown.GetSourceKind(), int(Kestrel::SourceKind::None));
    EXPECT_EQ(unknown.GetChannelCount(), 0u);
}

TEST_F(ClipTest, AnInvalidSourceCombinationIsReportedAndMakesNothing)
{
    const String wav = write(wavFile(1, 1, 8000, 16, "abcd"));
    struct Case {
        const char* what;
        String path;
        checked_value<int> channels;
        checked_value<float> rate;
    };
    // Two combinations are valid elsewhere in these tests: a path alone, or no path with both
    // channels and rate. Each case here breaks that rule in a different way.
    const std::vector<Case> cases{
        {"empty path alone", String(""), {}, {}},
        {"path with a silent format", wav, 2, 48000.0f},
        {"empty path with channels only", String(""), 2, {}},
        {"empty path with a rate only", String(""), {}, 48000.0f},
    };
    for (const Case& c : cases) {
        Util::OperationStatus status{String("clip")};
        Kestrel::OpenSettings settings;
        settings.errors = &status;
        settings.sourcePath = c.path;
        settings.tempFolder = temp();
        settings.fileType = kWAV;
        settings.channels = c.channels;
        settings.sampleRate = c.rate;
        Clip clip(settings, {}, 0);
        EXPECT_TRUE(status.HasFailed()) << c.what;
        // Both pointers are null after a refusal, so code that holds such a clip must check them
        // before going through them.
        EXPECT_EQ(clip.GetScratchFile(), nullptr) << c.what;
        EXPECT_EQ(clip.GetEditList(), nullptr) << c.what;
        EXPECT_EQ(clip.GetChannelCount(), 0u) << c.what;
    }
    EXPECT_TRUE(listFolder(home.tempFolder()).empty());
}

TEST_F(ClipTest, ASilentClipReadsZeros)
{
    auto clip = silent(2, 1000);
    ASSERT_FALSE(errors.HasFailed()) << errors.GetMessage();
    EXPECT_EQ(clip->GetSourceKind(), int(Kestrel::SourceKind::None));
    std::unique_ptr<PlayCursor> cursor(clip->CreatePlayCursor(0));
    // Filled with ones, so the zeros compared below must have been written by the read and can't
    // be left over from the buffer's creation.
    std::vector<float> out(2000, 1.0f);
    uint32_t read = 0;
    ASSERT_TRUE(clip->ReadInterleaved(cursor.get(), 1000, out.data(), &read, nullptr));
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(out, std::vector<float>(2000, 0.0f));
}

TEST_F(ClipTest, TheScratchFileIsPrivateAndLivesAsLongAsTheClip)
{
    {
        // The inner scope matters: the clip has to be destroyed before the folder is listed below.
        auto clip = silent(1, 10, 7);
        ASSERT_NE(clip->GetScratchFile(), nullptr);
        const std::string path = clip->GetScratchFile()->GetPath().ToStdString();
        const std::string name = path.substr(home.tempFolder().size());
        EXPECT_EQ(path.substr(0, home.tempFolder().size()), home.tempFolder());
        // `rfind` with position 0 matches only at the start, so this is a prefix test. The 7 in
        // the prefix is the clip number passed above.
        EXPECT_EQ(name.rfind("HvKestrel.7.", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
        struct stat status { };
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        // The mask keeps just the permission bits; 0600 lets the owner read and write and gives
        // group and others nothing.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(listFolder(home.tempFolder()).empty());

    std::string kept;
    {
        auto clip = silent(1, 10);
        // With this flag set the destructor leaves the file behind. This part comes after the
        // empty-folder check, which the kept file would otherwise fail.
        clip->SetKeepScratchFile(true);
        kept = clip->GetScratchFile()->GetPath().ToStdString();
    }
    EXPECT_TRUE(Util::File::Exists(String(kept.c_str())));
}

TEST_F(ClipTest, AFileAlreadyAtAScratchNameIsLeftAloneAndAnotherNameTaken)
{
    // Every name a clip may pick differs only in its random suffix; plant a file at the first one a clip
    // picked, then keep opening until a clip's choice collides with nothing we planted.
    std::string first;
    {
        // Ending this clip removes its file, which frees the name for the planted one. The same
        // number, 3, is used again below so that the later names share its prefix.
        auto clip = silent(1, 10, 3);
        first = clip->GetScratchFile()->GetPath().ToStdString();
    }
    ASSERT_TRUE(TestSupport::writeFile(first, "someone else's"));
    for (int i = 0; i < 20; ++i) {
        auto clip = silent(1, 10, 3);
        ASSERT_NE(clip->GetScratchFile(), nullptr);
        EXPECT_NE(clip->GetScratchFile()->GetPath().ToStdString(), first);
    }
    // Unchanged contents show more than a different path would: no clip opened, truncated or
    // deleted the planted file along the way.
    EXPECT_EQ(TestSupport::readFile(first), "someone else's");
}

TEST_F(ClipTest, AnUnwritableTempFolderIsReported)
{
    // The source is valid and the folder simply doesn't exist, so the failure comes from creating
    // the scratch file and carries the system's ENOENT.
    Util::OperationStatus status{String("clip")};
    Clip clip(&status, {}, write(wavFile(1, 1, 8000, 16, "abcd")), String((home.root() + "no/such/").c_str()), kWAV, 0,
        0, {});
    EXPECT_TRUE(status.HasFailed());
    EXPECT_EQ(status.GetMessage(), "Opening temp file");
    EXPECT_EQ(status.GetCode().Value(), ENOENT);
}

namespace {

// Stands in for a progress display: it records every fraction and can cancel at a chosen poll.
struct CountingSink : Kestrel::ProgressSink {
    int calls = 0;
    int cancelAt = -1;
    std::vector<float> fractions;
    // The count goes up before the comparison, so polls are numbered from 1. The default
    // `cancelAt` of -1 never matches, which makes a sink that doesn't cancel.
    bool IsCancelled() override { return ++calls == cancelAt; }
    void SetProgress(float fraction) override { fractions.push_back(fraction); }
};

// Left samples are the even values and right samples the odd ones, so swapped channels or a
// misplaced block change the result. The modulus keeps values within int16_t: 20000 frames give
// 40000 values, which start again from 0 at frame 15000.
std::string stereoRamp(int frames)
{
    std::vector<int16_t> values;
    for (int i = 0; i < frames * 2; ++i)
        values.push_back(int16_t(i % 30000));
    return samples16(values, false);
}

} // namespace

TEST_F(ClipTest, RenderingCopiesEveryFrameIntoTheScratchFileInBlocks)
{
    const String path = write(wavFile(1, 2, 48000, 16, stereoRamp(20000)));
    auto clip = open(path, kWAV);
    ASSERT_FALSE(errors.HasFailed());
    const std::vector<float> before = loadLikeTheImpulseLoader(*clip);

    CountingSink cancelling;
    // The first poll lets the work go on and the second stops it, so the cancel arrives after
    // rendering has begun.
    cancelling.cancelAt = 2;
    bool cancelled = false;
    EXPECT_FALSE(clip->RenderToScratch(&cancelling, &cancelled, nullptr));
    EXPECT_TRUE(cancelled);
    // A cancelled render must leave the segments on the source; pointing them at a scratch file
    // that was only partly written would lose samples.
    EXPECT_EQ(clip->GetEditList()->GetVersion(0).segments[0].kind, SegmentKind::Source);

    // A second clip on the same file, so nothing that the cancelled render wrote can help this one
    // pass.
    auto fresh = open(path, kWAV);
    CountingSink sink;
    ASSERT_TRUE(fresh->RenderToScratch(&sink, nullptr, nullptr));
    EXPECT_TRUE(fresh->IsRendered());
    // Blocks are 8192 frames, and progress is the share done before each block: 0, 8192 and 16384
    // of 20000. The last block has 3616 frames, and 1.0 is not reported after it.
    EXPECT_EQ(sink.fractions, (std::vector<float>{0.0f, 8192.0f / 20000.0f, 16384.0f / 20000.0f}));
    // The scratch file holds interleaved 4-byte floats even though the source is 16-bit: 20000
    // frames of 2 channels make 160000 bytes.
    EXPECT_EQ(fresh->GetScratchFile()->GetSize(), 20000u * 2 * 4);
    for (const auto& segment : fresh->GetEditList()->GetVersion(0).segments)
        EXPECT_EQ(segment.kind, SegmentKind::ScratchFile);

    // The rendered clip no longer needs its source.
    fresh->CloseFiles();
    EXPECT_FALSE(fresh->IsSourceOpen());
    EXPECT_EQ(loadLikeTheImpulseLoader(*fresh), before);
}

TEST_F(ClipTest, SwitchingScratchFilesNeedsTheSameSize)
{
    auto clip = silent(1, 10);
    const String original = clip->GetScratchFile()->GetPath();
    const std::string other = home.tempFolder() + "other.tmp";
    // A silent clip has written nothing to its scratch file, so its size is 0. Four bytes are
    // refused and the old path stays in use, while the empty file written next is accepted.
    ASSERT_TRUE(TestSupport::writeFile(other, "four"));
    EXPECT_FALSE(clip->SwitchScratchFile(String(other.c_str())));
    EXPECT_EQ(clip->GetScratchFile()->GetPath(), original);
    ASSERT_TRUE(TestSupport::writeFile(other, ""));
    EXPECT_TRUE(clip->SwitchScratchFile(String(other.c_str())));
    EXPECT_EQ(clip->GetScratchFile()->GetPath(), String(other.c_str()));
}

TEST_F(ClipTest, AdoptingAScratchFileChecksItsSegmentsAndKeepsTheAdoptedFile)
{
    auto clip = silent(2, 100);
    const String original = clip->GetScratchFile()->GetPath();
    const std::string adopted = home.tempFolder() + "adopted.tmp";
    // 10 stereo float frames are 80 bytes; a 16-bit view of the same segment would need only 40.
    ASSERT_TRUE(TestSupport::writeFile(adopted, std::string(79, '\0')));
    // The depth is set to 16 on purpose: the size check must count scratch samples as 4-byte
    // floats whatever depth the version states.
    EditList::Version version;
    version.totalFrames = 10;
    version.bitsPerSample = 16;
    // The fields are start frame, length in frames, kind and offset; for a scratch segment the
    // offset counts bytes.
    version.segments = {{0, 10, SegmentKind::ScratchFile, 0}};
    // At 79 bytes the file is one short of what the segment needs, and the refusal must leave the
    // present scratch file in place.
    EXPECT_FALSE(clip->AdoptScratchFile(String(adopted.c_str()), {version}, 0));
    EXPECT_EQ(clip->GetScratchFile()->GetPath(), original);

    ASSERT_TRUE(TestSupport::writeFile(adopted, std::string(80, '\0')));
    EXPECT_TRUE(clip->AdoptScratchFile(String(adopted.c_str()), {version}, 0));
    EXPECT_EQ(clip->GetVersionFrameCount(0), 10u);
    EXPECT_FALSE(Util::File::Exists(original)) << "the old scratch file goes";

    // Adopting the file it already has must not delete it.
    EXPECT_TRUE(clip->AdoptScratchFile(String(adopted.c_str()), {}, 0));
    EXPECT_TRUE(Util::File::Exists(String(adopted.c_str())));
    // The last adoption passed no versions, so getting 10 frames here shows that the earlier
    // version was kept and that the file is still open for reading.
    std::unique_ptr<PlayCursor> cursor(clip->CreatePlayCursor(0));
    std::vector<float> out(20, 1.0f);
    uint32_t read = 0;
    EXPECT_TRUE(clip->ReadInterleaved(cursor.get(), 10, out.data(), &read, nullptr));
    EXPECT_EQ(read, 10u);
}

TEST_F(ClipTest, ReopeningKeepsTheOldDecoderWhenTheNewOneFailsOrIsWider)
{
    const String mono = write(wavFile(1, 1, 8000, 16, samples16({1000, 2000}, false)), "mono.wav");
    const String stereo = write(wavFile(1, 2, 8000, 16, samples16({1, 2, 3, 4}, false)), "stereo.wav");
    const String broken = write("not audio at all", "broken.wav");
    auto clip = open(mono, kWAV);
    ASSERT_FALSE(errors.HasFailed());

    // Three refusals in a row: more channels than the clip has, data that doesn't decode, and an
    // unknown type. The mono samples read afterwards show that none of them replaced the working
    // decoder.
    EXPECT_NE(clip->ReopenSource(stereo, kWAV).code, 0);
    EXPECT_NE(clip->ReopenSource(broken, kWAV).code, 0);
    EXPECT_NE(clip->ReopenSource(mono, 9).code, 0);
    EXPECT_EQ(clip->GetChannelCount(), 1u);
    EXPECT_EQ(loadLikeTheImpulseLoader(*clip), (std::vector<float>{1000 / 32768.0f, 2000 / 32768.0f}));

    EXPECT_EQ(clip->ReopenSource(mono, kWAV).code, 0);
    // An empty path with type 0 means the source the clip already has.
    EXPECT_EQ(clip->ReopenSource(String(), 0).code, 0);

    // The same file grown wider in place: the reopened decoder is refused and reads fail cleanly.
    write(wavFile(1, 2, 8000, 16, samples16({1, 2, 3, 4}, false)), "mono.wav");
    // Unlike the refusals above, the clip's own file has changed here, so there is no old decoder
    // to fall back on and the read below has to fail.
    EXPECT_NE(clip->ReopenSource(String(), 0).code, 0);
    std::unique_ptr<PlayCursor> cursor(clip->CreatePlayCursor(0));
    std::vector<float> out(2);
    uint32_t read = 0;
    EXPECT_FALSE(clip->ReadInterleaved(cursor.get(), 2, out.data(), &read, nullptr));
}

TEST_F(ClipTest, ReadingFromADataFileOnly)
{
    auto clip = open(write(wavFile(1, 1, 8000, 16, samples16({1, 2}, false))), kWAV);
    const std::string dataPath = home.tempFolder() + "data.f32";
    const float values[2] = {0.5f, -0.25f};
    // The data file has no header, just the 8 bytes of the two floats in the machine's own byte
    // order.
    ASSERT_TRUE(TestSupport::writeFile(dataPath, std::string(reinterpret_cast<const char*>(values), sizeof values)));
    ASSERT_TRUE(clip->UseDataFileOnly(String(dataPath.c_str()), nullptr));
    EXPECT_EQ(clip->GetSourceKind(), int(Kestrel::SourceKind::DataFile));

    EditList::Version version;
    // Changing the file doesn't by itself point the edit list at it, so the test installs a
    // version whose segment is of the DataFile kind, starting at byte 0.
    version.totalFrames = 2;
    version.segments = {{0, 2, SegmentKind::DataFile, 0}};
    clip->GetEditList()->ReplaceVersions({version}, 0);
    std::unique_ptr<PlayCursor> cursor(clip->CreatePlayCursor(0));
    std::vector<float> out(2);
    uint32_t read = 0;
    ASSERT_TRUE(clip->ReadInterleaved(cursor.get(), 2, out.data(), &read, nullptr));
    // The WAV file holds 1 and 2 as 16-bit samples, so these values can have come only from the
    // data file.
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f}));
}

TEST_F(ClipTest, RealtimeBuffersNeedAClipNumber)
{
    // A clip without a number gets null, so callers must be ready for that answer.
    EXPECT_EQ(silent(2, 10)->GetRealtimeBuffers(), nullptr);
    auto clip = silent(2, 10, 5);
    Kestrel::RealtimeBuffersHolder* holder = clip->GetRealtimeBuffers();
    ASSERT_NE(holder, nullptr);
    // The buffers are made once and the same holder is handed out again, so pointers into it stay
    // good across calls.
    EXPECT_EQ(clip->GetRealtimeBuffers(), holder);
    EXPECT_EQ(holder->buffers->name, "Clip 5 Realtime Process Buffers");
    ASSERT_EQ(holder->buffers->slots.size(), 5u);
    const auto& slot = *holder->buffers->slots[0];
    ASSERT_EQ(slot.channels.size(), 2u);
    // The channels of a slot lie one after the other in a single block, 100000 floats each. The
    // last float of the second channel is read next to show that the whole block exists and is
    // zeroed.
    EXPECT_EQ(slot.channels[1] - slot.channels[0], 100000);
    EXPECT_EQ(slot.channels[1][99999], 0.0f);
}
