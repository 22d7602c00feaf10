/*
 * Runs the `perf` console command against real profilers and reads back what it produced: the
 * boxes collected by a fake surface and the text left on the clipboard. PerfConsole owns the
 * settings that the command and the profilers both receive. The command is not handed any
 * profiler, so constructing one in a test is enough for it to be found. Profilers have to be built
 * after the PerfConsole whose settings they take, and as later locals they are destroyed before
 * it.
 */
#include "ConsoleFixture.h"

#include "base/BufferProfiler.h"
#include "base/Clipboard.h"
#include "base/ConfigFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>

using ConsoleCommand::Manager;
using ConsoleCommand::MessageKind;
using DSP::BufferProfiler;

namespace {

const char* const kDomain = "com.halvorn.test-profiling";

/// Profiling settings of their own, read with logging on or off, and a console surface to show boxes on.
class PerfConsole {
public:
    // The flag goes into the configuration before the Settings are built, because an existing
    // Settings object does not follow later changes of it. That order is why `settings` is a
    // pointer filled here and not a plain member.
    explicit PerfConsole(bool logging)
    {
        Util::ConfigFile(kDomain).SetBool("EnablePerfLogging", logging);
        settings = std::make_unique<BufferProfiler::Settings>(kDomain);
    }

    // Returns the newest box only, so a command that shows two needs a look at `surface.messages`.
    // The reference points into that list; finish with it before the next run, which may add to
    // the list.
    const ConsoleTest::Message& run(const std::string& line)
    {
        Manager::consoleCommandPerf(&surface, String(line), *settings);
        EXPECT_FALSE(surface.messages.empty()) << line;
        // The expectation above does not end the function, so a command that showed nothing still
        // needs something to return. Being static, this blank message outlives the call.
        static const ConsoleTest::Message none{};
        return surface.messages.empty() ? none : surface.messages.back();
    }

    /// Records blocks of the given lengths.
    static void record(BufferProfiler& profiler, std::initializer_list<unsigned> frames)
    {
        // Each block is closed as soon as it is opened, so its elapsed time is whatever the
        // machine needed. Tests can check only the columns that follow from the length.
        for (unsigned length : frames) {
            profiler.BeginBlock(length, true);
            profiler.EndBlock();
        }
    }

    // Declared first, so it exists before the constructor body writes any configuration and goes
    // away last.
    TestSupport::TestHome home;
    ConsoleTest::FakeSurface surface;
    std::unique_ptr<BufferProfiler::Settings> settings;
};

/// Column `index` of every line from `first` on.
std::vector<std::string> column(const std::vector<std::string>& lines, std::size_t first, std::size_t index)
{
    std::vector<std::string> cells;
    for (std::size_t i = first; i < lines.size(); ++i) {
        std::size_t start = 0;
        // Steps over `index` tabs: for index 2 in "480\t0.01\t10.00\t0.02" it stops at "10.00".
        // Each line must hold at least that many tabs. In the last column the closing search finds
        // nothing, and the resulting huge length makes substr run to the end of the line.
        for (std::size_t c = 0; c < index; ++c)
            start = lines[i].find('\t', start) + 1;
        cells.push_back(lines[i].substr(start, lines[i].find('\t', start) - start));
    }
    return cells;
}

} // namespace

TEST(ConsolePerf, WithoutProfilersOnlyAnErrorIsShown)
{
    PerfConsole perf(false);
    const auto& message = perf.run("perf status");
    EXPECT_EQ(message.kind, MessageKind::Critical);
    EXPECT_EQ(message.title, "No Profilers Available");
}

TEST(ConsolePerf, OptionsChangeTheSettingsAndShowTheirBoxes)
{
    PerfConsole perf(true);
    BufferProfiler profiler("Voice", {}, 48000.0f, {}, *perf.settings);

    struct Case {
        const char* line;
        const char* title;
        const char* text; // empty: not checked
    };
    // The rows share one settings object and run in order, so each text includes what earlier rows
    // changed. "pause x" still reads paused because of the row before it, and "threshold lots"
    // keeps the 70 that 70.4 was shown as. Moving a row changes what the later ones must expect.
    const Case cases[] = {
        {"perf status", "Perf Usage", "Performance logging: on\nDropout threshold: 85%\nDropout alerts: off"},
        {"perf PAUSE 1", "Perf Usage", "Performance logging: paused\nDropout threshold: 85%\nDropout alerts: off"},
        {"perf pause x", "Perf Usage", "Performance logging: paused\nDropout threshold: 85%\nDropout alerts: off"},
        {"perf pause 0", "Perf Usage", "Performance logging: on\nDropout threshold: 85%\nDropout alerts: off"},
        {"perf threshold 70.4", "Perf Usage", "Performance logging: on\nDropout threshold: 70%\nDropout alerts: off"},
        {"perf threshold lots", "Perf Usage", "Performance logging: on\nDropout threshold: 70%\nDropout alerts: off"},
        {"perf showalerts 1", "Perf Usage", "Performance logging: on\nDropout threshold: 70%\nDropout alerts: on"},
        {"perf log 0", "Reinstantiation Required", "You must reinstantiate for logging enable/disable to take effect."},
        {"perf clearlog", "Logs Cleared", "Logged data has been cleared."},
        {"perf", "Perf Usage", ""},
        {"perf status now", "Perf Usage", ""},
    };
    for (const Case& c : cases) {
        const auto& message = perf.run(c.line);
        EXPECT_EQ(message.title, c.title) << c.line;
        if (*c.text != '\0') {
            EXPECT_EQ(message.text, c.text) << c.line;
        }
    }
    EXPECT_TRUE(perf.settings->IsEnabled()) << "the log option acts at the next start only";
    // The fallback is true, so a flag that was not written would fail here instead of passing for
    // off.
    EXPECT_FALSE(Util::ConfigFile(kDomain).GetBool("EnablePerfLogging", true));
    EXPECT_EQ(perf.run("perf").text.rfind("Halvorn inline profiler supported commands\n\nperf status | Shows", 0), 0u);
}

TEST(ConsolePerf, TheListFilesProfilersByGroupAndFlagsInconsistentParents)
{
    PerfConsole perf(false);
    BufferProfiler global("Transform", {}, 48000.0f, {}, *perf.settings);
    BufferProfiler voice("Voice", 0, 48000.0f, String("Transform"), *perf.settings);
    // Shares group 0 with Voice but names another parent. The list prints the parent of Voice for
    // the group and puts the warning behind this entry.
    BufferProfiler effects("Effects", 0, 48000.0f, String("Other"), *perf.settings);
    BufferProfiler meters("Meters", 3, {}, {}, *perf.settings);
    const auto& message = perf.run("perf list");
    EXPECT_EQ(message.title, "Profiler List");
    EXPECT_EQ(message.text,
        "These are all of the registered profilers.\n"
        "\nGlobal: Transform"
        "\nGroup 0 (parent Transform): Voice, Effects warning! inconsistent parent within group!"
        "\nGroup 3: Meters");
}

TEST(ConsolePerf, CopyingOneProfilerPutsItsBlocksOnTheClipboard)
{
    PerfConsole perf(true);
    BufferProfiler profiler("Voice", {}, 48000.0f, {}, *perf.settings);

    EXPECT_EQ(perf.run("perf copylog").title, "No Profiler Given");
    EXPECT_EQ(perf.run("perf copylog nobody").text, "'nobody' is not a valid profiler name or group index.");
    // The lower-case name still finds "Voice"; only the lack of recorded blocks stops the copy.
    const auto& empty = perf.run("perf copylog voice");
    EXPECT_EQ(empty.title, "No Events");
    EXPECT_NE(empty.text.find("the DSP must not have processed any buffers yet"), std::string::npos);

    PerfConsole::record(profiler, {480, 96});
    const auto& copied = perf.run("perf copylog Voice");
    EXPECT_EQ(copied.text, "Profiler Voice results are on the clipboard.");
    const std::vector<std::string> lines = ConsoleTest::ClipboardLines();
    // Four heading lines and one line for each of the two blocks.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Profiler Voice");
    EXPECT_EQ(lines[1], "Sampling rate 48000 Hz");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Samples\tElapsed (ms)\tBuffer Time (ms)\t% CPU");
    // 480 and 96 frames at 48 kHz last 10 ms and 2 ms.
    EXPECT_EQ(column(lines, 4, 0), (std::vector<std::string>{"480", "96"}));
    EXPECT_EQ(column(lines, 4, 2), (std::vector<std::string>{"10.00", "2.00"}));
}

TEST(ConsolePerf, AFullLogWarnsOfOverflowBeforeCopying)
{
    PerfConsole perf(true);
    BufferProfiler profiler("Voice", {}, 48000.0f, {}, *perf.settings);
    for (unsigned i = 0; i < BufferProfiler::kHistoryCapacity; ++i)
        PerfConsole::record(profiler, {64});
    perf.run("perf copylog voice");
    // One command shows both boxes, the warning first, so the value returned by run() would hide
    // it. The history is exactly full here, not past its end, and the copy still holds all of its
    // blocks.
    ASSERT_EQ(perf.surface.messages.size(), 2u);
    EXPECT_EQ(perf.surface.messages[0].title, "Overflow warning");
    EXPECT_EQ(perf.surface.messages[1].title, "Performance Logged");
    EXPECT_EQ(ConsoleTest::ClipboardLines().size(), 4u + BufferProfiler::kHistoryCapacity);
}

TEST(ConsolePerf, AGroupIsCopiedAgainstItsParentsBuffers)
{
    PerfConsole perf(true);
    BufferProfiler parent("Transform", {}, 48000.0f, {}, *perf.settings);
    BufferProfiler voice("Voice", 0, 48000.0f, String("Transform"), *perf.settings);
    BufferProfiler meters("Meters", 0, {}, String("Transform"), *perf.settings);
    PerfConsole::record(parent, {480, 240, 48});
    PerfConsole::record(voice, {960, 960});
    PerfConsole::record(meters, {7});

    const auto& message = perf.run("perf copylog 0");
    EXPECT_EQ(message.text, "Profiler group 0 results are on the clipboard.");
    const std::vector<std::string> lines = ConsoleTest::ClipboardLines();
    // Six heading lines and one row for each of the three parent blocks. Voice's own lengths of
    // 960 frames, 20 ms each, appear nowhere. Meters has no sampling rate and so gets no % CPU
    // column.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Profiler group 0: Voice, Meters");
    EXPECT_EQ(lines[1], "Parent profiler: Transform");
    EXPECT_EQ(lines[2], "Sampling rate 48000 Hz");
    EXPECT_EQ(lines[4], "Transform\t\t\t\tVoice\t\tMeters");
    EXPECT_EQ(lines[5], "Samples\tBuffer Time (ms)\tElapsed (ms)\t% CPU\tElapsed (ms)\t% CPU\tElapsed (ms)");
    // Buffer times are the parent's blocks: 480, 240 and 48 frames at 48 kHz.
    EXPECT_EQ(column(lines, 6, 1), (std::vector<std::string>{"10.00", "5.00", "1.00"}));
    EXPECT_EQ(column(lines, 6, 0), (std::vector<std::string>{"480", "240", "48"}));
    // Voice has two results and Meters one: their later cells stay empty.
    EXPECT_EQ(column(lines, 6, 4).back(), "");
    // The first cell is a measured time that cannot be predicted, so it is compared with itself;
    // the two empty cells are the real check.
    EXPECT_EQ(column(lines, 6, 6), (std::vector<std::string>{column(lines, 6, 6)[0], "", ""}));
}

TEST(ConsolePerf, GroupsNeedTheirParentAndOneRate)
{
    PerfConsole perf(true);
    BufferProfiler orphan("Orphan", 1, 48000.0f, String("Missing"), *perf.settings);
    // Nothing was recorded, yet the answer is about the parent and not about missing events: the
    // parent is looked up first.
    EXPECT_EQ(perf.run("perf copylog 1").text,
        "Profiler 'Orphan' gave 'Missing' as a parent, but 'Missing' cannot be found.");

    BufferProfiler fast("Fast", 2, 96000.0f, {}, *perf.settings);
    BufferProfiler slow("Slow", 2, 48000.0f, {}, *perf.settings);
    EXPECT_EQ(perf.run("perf copylog 2").title, "Multi-rate profiling");

    // Without a group of that index, the number is taken as a name.
    EXPECT_EQ(perf.run("perf copylog 5").title, "Profiler Not Found");
}
