#include "AdapterCommand.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace AdapterCommand;

namespace {

// Files written past 2 MB stop the command (SIGXFSZ): a render that ran when it should have been refused
// ends at once instead of filling the disk. And a command that waits where it should refuse is stopped.
const std::string kSmallFiles = "ulimit -f 2048; exec timeout 120 env ";

CommandRun bounded(const TestSupport::TestHome& home, const std::string& arguments)
{
    return tessaly(home, arguments, TESSALY_TESTING_MODULE, kSmallFiles);
}

/// Runs the command, which must refuse: exit status 1, one line that says `says`, and `out` as it was.
CommandRun expectRefused(const TestSupport::TestHome& home, const std::string& arguments, const std::string& says,
    const std::string& out, const std::string& outHeld)
{
    const CommandRun run = bounded(home, arguments);
    EXPECT_EQ(run.status, 1) << arguments << ": " << run.errors;
    EXPECT_TRUE(oneLine(run.errors)) << arguments << ": " << run.errors;
    EXPECT_NE(run.errors.find(says), std::string::npos) << arguments << ": " << run.errors;
    EXPECT_EQ(TestSupport::readFile(out), outHeld) << arguments;
    return run;
}

std::string bigEndian(std::uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string header(int format, int tracks, int division)
{
    return "MThd" + bigEndian(6, 4) + bigEndian(std::uint32_t(format), 2) + bigEndian(std::uint32_t(tracks), 2)
        + bigEndian(std::uint32_t(division), 2);
}

std::string track(const std::string& events, std::uint32_t length) { return "MTrk" + bigEndian(length, 4) + events; }

std::string track(const std::string& events) { return track(events, std::uint32_t(events.size())); }

const std::string kNote = std::string("\x00\x90\x3C\x64", 4);
const std::string kEnd = std::string("\x00\xFF\x2F\x00", 4);

std::size_t entriesIn(const std::string& folder)
{
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(TessalyCommandSafety, RefusesEveryDamagedMidiFileWithOneLine)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(out, "keep me");

    std::string manyHugeDeltas; // 40 deltas of 2^28 - 1 ticks: beyond any sum a 32-bit count can hold
    for (int i = 0; i < 40; ++i)
        manyHugeDeltas += std::string("\xFF\xFF\xFF\x7F\xB0\x07\x64", 7);
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"a header cut short", "MThd" + bigEndian(6, 4) + std::string("\x00\x00", 2), "ends inside its header"},
        {"a header of 2 bytes", "MThd" + bigEndian(2, 4) + std::string(6, '\0'), "header has 2 bytes"},
        {"no End-of-Track", header(0, 1, 480) + track(kNote), "ends without its End-of-Track"},
        {"a track length short of its events", header(0, 1, 480) + track(kNote + kEnd, 3), "middle of an event"},
        {"a 4 GB track length", header(0, 1, 480) + track(kNote + kEnd, 0xFFFFFFFF), "bytes where only 8 are left"},
        {"a track length past the end", header(0, 1, 480) + track(kNote + kEnd, 100), "where only 8 are left"},
        {"huge deltas", header(0, 1, 480) + track(kNote + manyHugeDeltas + kEnd), "beyond 24 hours"},
        {"a sysex length past the end", header(0, 1, 480) + track(std::string("\x00\xF0\x8F\x7F\x01", 5) + kEnd),
            "where only 5 are left"},
        {"a meta length past the end", header(0, 1, 480) + track(std::string("\x00\xFF\x01\x40", 4) + "ab" + kEnd),
            "where only 6 are left"},
        {"a number of 5 bytes", header(0, 1, 480) + track(std::string("\x81\x81\x81\x81\x01\x90\x3C\x64", 8) + kEnd),
            "longer than 4 bytes"},
        {"a data byte without a status", header(0, 1, 480) + track(std::string("\x00\x3C\x64", 3) + kEnd),
            "no status before it"},
        {"running status across a meta event",
            header(0, 1, 480) + track(kNote + std::string("\x00\xFF\x01\x01x\x00\x3E\x64", 8) + kEnd),
            "no status before it"},
        {"a status byte among the data", header(0, 1, 480) + track(std::string("\x00\x90\x3C\x90", 4) + kEnd),
            "status byte where"},
        {"a tempo of 0", header(0, 1, 480) + track(std::string("\x00\xFF\x51\x03\x00\x00\x00", 7) + kEnd),
            "0 microseconds"},
        {"a tempo of 2 bytes", header(0, 1, 480) + track(std::string("\x00\xFF\x51\x02\x07\xA1", 6) + kEnd),
            "tempo change of 2 bytes"},
        {"fewer tracks than the header gives", header(1, 3, 480) + track(kNote + kEnd), "after 1 of the 3 tracks"},
        {"no tracks", header(1, 0, 480), "holds no tracks"},
        {"format 2", header(2, 1, 480) + track(kNote + kEnd), "format 2"},
        {"SMPTE time", header(0, 1, 0xE728) + track(kNote + kEnd), "SMPTE"},
        {"0 ticks a beat", header(0, 1, 0) + track(kNote + kEnd), "0 ticks a beat"},
        {"a system message in a track", header(0, 1, 480) + track(std::string("\x00\xF8", 2) + kEnd), "0xF8"},
        {"no MIDI file at all", "RIFF....WAVE", "MThd"},
    };
    for (const Case& c : cases) {
        const std::string midi = work + "damaged.mid";
        TestSupport::writeFile(midi, c.bytes);
        SCOPED_TRACE(c.what);
        const CommandRun run
            = expectRefused(home, "render " + voice + " " + out + " --midi " + midi, c.says, out, "keep me");
        EXPECT_NE(run.errors.find("cannot read the MIDI file " + midi + ": "), std::string::npos) << run.errors;
    }
    EXPECT_EQ(entriesIn(work), 3u) << "voice, out and the MIDI file: nothing was left beside them";

    // Well formed, the same notes play: a track after an unknown chunk, and a note as far on as one delta
    // reaches (68 minutes at 32767 ticks a beat).
    TestSupport::writeFile(work + "good.mid",
        header(1, 1, 32767) + "XTRA" + bigEndian(2, 4) + "ab"
            + track(kNote + std::string("\xFF\xFF\xFF\x7F\x80\x3C\x00", 7) + kEnd));
    const CommandRun good = bounded(home, "render " + voice + " " + out + " --midi " + work + "good.mid");
    EXPECT_EQ(good.status, 0) << good.errors;
}

TEST(TessalyCommandSafety, RefusesAStateThatIsNoPlainFileOrTooLargeToBeOne)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(out, "keep me");
    TestSupport::writeFile(work + "huge.state", "");
    fs::resize_file(work + "huge.state", std::uintmax_t(100) << 20); // sparse: no disk is used
    fs::create_directories(work + "folder.state");
    ASSERT_EQ(::mkfifo((work + "pipe.state").c_str(), 0600), 0);

    // A device that never ends (/dev/zero) was read until the memory ran out; the tests take devices
    // that end, and a pipe that no one writes to.
    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"render " + voice + " " + out + " --state /dev/null", "no plain file"},
        {"render " + voice + " " + out + " --state " + work + "pipe.state", "no plain file"},
        {"render " + voice + " " + out + " --state " + work + "folder.state", "no plain file"},
        {"render " + voice + " " + out + " --state " + work + "huge.state", "larger than 64 MB"},
        {"render " + voice + " " + out + " --midi /dev/zero", "no plain file"},
        {"edit --state /dev/null", "no plain file"},
        {"edit --state " + work + "huge.state", "larger than 64 MB"},
    };
    for (const Case& c : cases)
        expectRefused(home, c.arguments, c.says, out, "keep me");
}

TEST(TessalyCommandSafety, ChecksEveryTargetAndBoundBeforeItRendersAndKeepsAllOrNothing)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const std::string side = writeVoice(work + "side.wav", 4800);
    const std::string out = work + "out.wav";
    TestSupport::writeFile(out, "keep me");
    TestSupport::writeFile(work + "notes.mid", header(0, 1, 480) + track(kNote + kEnd));
    fs::create_directories(work + "folder.wav");
    fs::create_directories(work + "folder.state");
    // A folder no one but its owner may write to, and for an owner who may write anywhere, one that no
    // file can be made in at all.
    fs::create_directories(work + "locked");
    ::chmod((work + "locked").c_str(), 0500);
    const std::string locked = ::geteuid() == 0 ? "/proc/" : work + "locked/";
    fs::create_hard_link(voice, work + "voice-link.wav");
    fs::create_symlink(side, work + "side-symlink.wav");
    fs::create_hard_link(work + "notes.mid", work + "notes-link.wav");
    const std::string voiceBytes = TestSupport::readFile(voice);
    const std::string sideBytes = TestSupport::readFile(side);
    const std::string notesBytes = TestSupport::readFile(work + "notes.mid");

    // A tail of ten minutes renders 28.8 million frames, far beyond the 2 MB that these runs may write: any
    // of them that rendered before refusing would be stopped by that limit instead.
    const std::string render
        = "render " + voice + " " + out + " --sidechain " + side + " --midi " + work + "notes.mid --tail 600 ";
    struct Case {
        std::string arguments;
        const char* says;
    };
    const Case cases[] = {
        {"render " + voice + " " + work + "folder.wav --tail 600", "is a folder"},
        {"render " + voice + " " + work + "missing/out.wav --tail 600", "missing or not writable"},
        {"render " + voice + " " + locked + "out.wav --tail 600", "writable"},
        {render + "--save-state " + work + "folder.state", "is a folder"},
        {render + "--save-state " + locked + "s.state", "writable"},
        {render + "--save-state " + work + "../work/voice.wav", "is the input"},
        {render + "--save-state " + work + "voice-link.wav", "is the input"},
        {render + "--save-state " + work + "side-symlink.wav", "is the side-chain"},
        {render + "--save-state " + work + "./notes.mid", "is the MIDI file"},
        {render + "--save-state " + out, "is OUT"},
        {"render " + voice + " " + work + "voice-link.wav --tail 600", "is the input"},
        {"render " + voice + " " + work + "../work/side-symlink.wav --sidechain " + side + " --tail 600",
            "is the side-chain"},
        {"render " + voice + " " + work + "notes-link.wav --midi " + work + "notes.mid --tail 600", "is the MIDI file"},
        {"render " + voice + " " + work + "new.wav --save-state " + work + "./new.wav", "is OUT"},
        {"render " + voice + " " + out + " --tail 601", "--tail takes 0 to 600 seconds"},
        {"render " + voice + " " + out + " --tail 1e12", "--tail takes 0 to 600 seconds"},
        {"edit " + voice + " --save-state " + work + "voice-link.wav", "is the voice file"},
        {"edit --save-state " + work + "folder.state", "is a folder"},
    };
    for (const Case& c : cases) {
        expectRefused(home, c.arguments, c.says, out, "keep me");
        EXPECT_EQ(TestSupport::readFile(voice), voiceBytes) << c.arguments;
        EXPECT_EQ(TestSupport::readFile(side), sideBytes) << c.arguments;
        EXPECT_EQ(TestSupport::readFile(work + "notes.mid"), notesBytes) << c.arguments;
        EXPECT_TRUE(fs::is_directory(work + "folder.state")) << c.arguments;
    }
    ::chmod((work + "locked").c_str(), 0700);
    EXPECT_FALSE(fs::exists(work + "new.wav"));
    EXPECT_EQ(entriesIn(work), 10u) << "nothing was left beside the files";

    // The same render with a name of its own for the state writes both.
    const CommandRun run = bounded(home, "render " + voice + " " + out + " --tail 1 --save-state " + work + "s.state");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(TestSupport::readFile(out), "keep me");
    EXPECT_TRUE(fs::exists(work + "s.state"));
}

namespace {

/// `seconds` of the test voice in `format`, at 48 kHz.
std::string writeVoiceIn(const std::string& path, int format, int seconds = 1)
{
    const int frames = 48000 * seconds;
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(std::size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = 0.5f * float(std::sin(2.0 * M_PI * 220.0 * i / 48000.0));
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
}

/// The frames a reader gets from `path` before its data stops, reading as far as it can.
sf_count_t framesThere(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> block(std::size_t(1024 * info.channels));
    sf_count_t total = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 1024)) > 0 && sf_error(file) == SF_ERR_NO_ERROR;)
        total += got;
    sf_close(file);
    return total;
}

void cutTo(const std::string& path, double fraction)
{
    fs::resize_file(path, std::uintmax_t(double(fs::file_size(path)) * fraction));
}

} // namespace

TEST(TessalyCommandSafety, RendersToWhereTheInputsDataEndsWhateverItsHeaderClaimsAndSaysSo)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    // Each file's header gives its length, or far more, and the data stops sooner: a WAV, an AIFF, an Ogg
    // and a FLAC file cut short, a WAV and an AIFF short of only the last byte of their last frame or of a
    // few frames, which end where a second rounds to the same figure as the header's, and a WAV that gives
    // the length a writer into a pipe gives (it cannot go back to mend it), read from a file and from a pipe.
    const std::string placeholder = writeVoiceIn(work + "placeholder.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        std::string bytes = TestSupport::readFile(placeholder);
        const std::size_t data = bytes.find("data");
        ASSERT_NE(data, std::string::npos);
        for (const std::size_t at : {std::size_t(4), data + 4})
            bytes.replace(at, 4, std::string("\x00\xF0\xFF\x7F", 4));
        TestSupport::writeFile(placeholder, bytes);
    }
    struct Case {
        std::string input;
        std::string pipedFrom; // empty: read from the file
        const char* says;
        double keep = 0.6; // of the file's bytes
        std::uintmax_t bytesOff = 0; // from the end, in place of keeping a part
    };
    const char* lastFrames = "(47999 frames), before the 48000 frames its header gives";
    const Case cases[] = {
        {writeVoiceIn(work + "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16), "", "before the 1.00 s its header gives"},
        {writeVoiceIn(work + "cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24), "", "before the 1.00 s its header gives"},
        {writeVoiceIn(work + "cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 5), "", "with no end marked", 0.85},
        {writeVoiceIn(work + "cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "", "cannot be read further"},
        {writeVoiceIn(work + "byte.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16), "", lastFrames, 1.0, 1},
        {writeVoiceIn(work + "byte.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24), "", lastFrames, 1.0, 1},
        {writeVoiceIn(work + "frames.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24), "",
            "(47996 frames), before the 48000 frames", 1.0, 12},
        {placeholder, "", "its header gives"},
        {"/dev/stdin", placeholder, "its header gives"},
    };
    for (const Case& c : cases)
        if (c.bytesOff > 0)
            fs::resize_file(c.input, fs::file_size(c.input) - c.bytesOff);
        else if (c.pipedFrom.empty() && c.input != placeholder)
            cutTo(c.input, c.keep);

    for (const Case& c : cases) {
        const std::string out = work + "out.wav";
        fs::remove(out);
        // A render that ran on to the length the header gives would be stopped by the 2 MB limit.
        const std::string prefix
            = c.pipedFrom.empty() ? kSmallFiles : "ulimit -f 2048; cat " + c.pipedFrom + " | timeout 120 env ";
        const CommandRun run
            = tessaly(home, "render " + c.input + " " + out + " --mono --tail 0.25", TESSALY_TESTING_MODULE, prefix);
        ASSERT_EQ(run.status, 0) << c.input << ": " << run.errors;
        EXPECT_TRUE(oneLine(run.errors)) << c.input << ": " << run.errors;
        EXPECT_NE(run.errors.find("ends at"), std::string::npos) << c.input << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.input << ": " << run.errors;
        const sf_count_t there = framesThere(c.pipedFrom.empty() ? c.input : c.pipedFrom);
        EXPECT_GT(there, 0) << c.input;
        EXPECT_LE(there, 5 * 48000) << c.input;
        int channels = 0;
        sf_count_t frames = 0;
        readSamples(out, channels, frames);
        EXPECT_EQ(frames, there + 12000) << c.input << ": what was there and the tail";
    }

    // A whole file renders whole, without a word.
    const std::string whole = writeVoiceIn(work + "whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const CommandRun run = bounded(home, "render " + whole + " " + work + "out.wav --mono");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    int channels = 0;
    sf_count_t frames = 0;
    readSamples(work + "out.wav", channels, frames);
    EXPECT_EQ(frames, 48000);
}

TEST(TessalyCommandSafety, ARenderLeavesTheUsersSettingsAsItFoundThem)
{
    TestSupport::TestHome home;
    const std::string work = workFolder(home);
    const std::string voice = writeVoice(work + "voice.wav", 4800);
    const auto product = [&home](const std::string& arguments) {
        return tessaly(home, arguments, TESSALY_PRODUCT_MODULE, kSmallFiles);
    };
    ASSERT_EQ(product("render " + voice + " " + work + "out.wav").status, 0);
    const std::string settingsFile = home.configFolder() + "halvorn/com.halvorn.audioplugins.Tessaly.json";
    const std::string found = TestSupport::readFile(settingsFile);
    ASSERT_NE(found, "");

    // An option of the editor's, kept in the settings file, given for one render.
    const CommandRun run
        = product("render " + voice + " " + work + "out.wav --set \"Loomcraft Talkbox Mode Latency Mode=minimal\"");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(TestSupport::readFile(settingsFile), found);
}

TEST(TessalyCommandSafety, ContentThatCannotBeInstalledIsSaidInOneLineAndTheCommandGoesOn)
{
    const std::string preset = R"(<?xml version="1.0" standalone="yes" ?>
<Tessaly PresetVer="1" PluginVer="1000" PluginBuild="14">
    <Amp Enabled="1">
        <Param ElementID="Amp" ParamID="Gain" Value="0.5" />
    </Amp>
</Tessaly>
)";
    // A "folder" that is a file cannot be written into, even by root; a read-only documents folder (a
    // read-only mount, or one that is not the user's) stops anyone else.
    struct Case {
        const char* fixture;
        std::function<void(const TestSupport::TestHome&)> make;
        const char* unwritable; // the folder the line names, below the home's root
        bool usersPreset; // the user's own preset stays listed
        bool evenForRoot = true;
    };
    const std::string users = "Halvorn/Tessaly/Global Presets/Mine.xml";
    const std::vector<Case> cases = {
        {"documents folder that is a file",
            [](const TestSupport::TestHome& home) {
                fs::remove_all(home.documentsFolder());
                TestSupport::writeFile(home.root() + "home/Documents", "not a folder");
            },
            "home/Documents/Halvorn/Tessaly", false},
        {"content folder that is a file",
            [&](const TestSupport::TestHome& home) {
                TestSupport::writeFile(home.documentsFolder() + users, preset);
                TestSupport::writeFile(home.dataFolder() + "Halvorn/Tessaly", "not a folder");
            },
            "data/Halvorn/Tessaly", true},
        {"read-only documents folder",
            [&](const TestSupport::TestHome& home) {
                TestSupport::writeFile(home.documentsFolder() + users, preset);
                for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.documentsFolder()))
                    if (entry.is_directory())
                        ::chmod(entry.path().c_str(), 0555);
                ::chmod(home.documentsFolder().c_str(), 0555);
            },
            "home/Documents/Halvorn/Tessaly", true, false},
    };
    for (const Case& c : cases) {
        if (!c.evenForRoot && ::geteuid() == 0)
            continue;
        TestSupport::TestHome home;
        const std::string work = workFolder(home);
        const std::string voice = writeVoice(work + "voice.wav", 4800);
        c.make(home);
        const CommandRun render = tessaly(home, "render " + voice + " " + work + "out.wav --preset \"Corrected Lead\"",
            TESSALY_PRODUCT_MODULE, kSmallFiles);
        const CommandRun presets = tessaly(home, "presets", TESSALY_PRODUCT_MODULE, kSmallFiles);
        if (fs::is_directory(home.documentsFolder())) { // writable again, to be removed
            ::chmod(home.documentsFolder().c_str(), 0700);
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(home.documentsFolder()))
                ::chmod(entry.path().c_str(), 0700);
        }
        for (const CommandRun* run : {&render, &presets}) {
            EXPECT_EQ(run->status, 0) << c.fixture << ": " << run->errors;
            EXPECT_TRUE(oneLine(run->errors)) << c.fixture << ": " << run->errors;
            EXPECT_NE(run->errors.find("cannot copy"), std::string::npos) << c.fixture << ": " << run->errors;
            EXPECT_NE(run->errors.find(home.root() + c.unwritable), std::string::npos)
                << c.fixture << ": " << run->errors;
        }
        EXPECT_NE(render.errors.find("rendering without it"), std::string::npos) << c.fixture << ": " << render.errors;
        int channels = 0;
        sf_count_t frames = 0;
        readSamples(work + "out.wav", channels, frames);
        EXPECT_EQ(frames, 4800) << c.fixture;
        // The factory's presets are listed from where they are, and the user's own beside them.
        EXPECT_NE(presets.output.find("Corrected Lead\t"), std::string::npos) << c.fixture << ": " << presets.output;
        EXPECT_EQ(presets.output.find("Mine\t" + home.documentsFolder() + users) != std::string::npos, c.usersPreset)
            << c.fixture << ": " << presets.output;
    }
}
