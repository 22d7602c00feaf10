/*
 * Checks how synth patches are parsed, written, listed from folders, applied to a mode's
 * parameters and saved to disk. Small helpers build the inputs: one assembles stored text by hand,
 * so that it can be wrong in a chosen place, and one fills a patch in memory. A fake parameter
 * source stands in for the element and hands out predictable indices and defaults, so that
 * expected results can be worked out by hand. The factory patch test reads installed content
 * instead, and the save test interrupts real writes in a temporary home folder.
 */
#include "dsp/product/SynthPatch.h"

#include "support/InterruptedWrites.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

using SynthPatch::Patch;

namespace {

/// A file in the stored form with one parameter entry per (key, type, JSON value).
std::string patchText(
    const std::string& version, const std::string& title, const std::string& parameters, bool finalNewline = true)
{
    // Nothing is escaped, so a quote in the title breaks the JSON. The parameters are pasted in as
    // ready-made entries separated by commas, and an empty string gives an empty dictionary.
    std::string text = "{\n";
    if (!version.empty())
        text += R"("version": {"Type": "String", "Value": ")" + version + "\"},\n";
    // An empty title is still written as an empty value, whereas an empty version leaves its whole
    // entry out.
    text += R"("title": {"Type": "String", "Value": ")" + title + "\"},\n";
    text += R"("parameters": {"Type": "Dictionary", "Value": {)" + parameters + "}}\n}";
    return finalNewline ? text + "\n" : text;
}

// -6.5 has an exact float form, so tests can compare it with plain equality after parsing.
const std::string kOneValue = R"("Osc 1 Gain": {"Type": "Float", "Value": -6.5})";

/// A complete patch of the kind the editor saves.
Patch fullPatch(const char* title)
{
    Patch patch;
    patch.title = String(title);
    // Each row gets its own value: row 0 holds 0.75, row 1 holds 1.25, and row n holds 0.25 + 0.5
    // * (n + 1). These are exact in binary, and a swap of two rows would show up.
    float value = 0.25f;
    for (const auto& row : SynthPatch::ParameterRows())
        patch.parameters[String(row.key)] = value += 0.5f;
    // These two overwrite the floats from the loop, so the patch carries a bool and an unsigned
    // value as well. The rows not named here stay floats.
    patch.parameters[String("Shape LFO Enabled")] = true;
    patch.parameters[String("Portamento Mode")] = 2u;
    for (unsigned n = 0; n < SynthPatch::kOscillatorCount; ++n)
        patch.parameters[SynthPatch::OscillatorWavetableKey(n)] = String("Saw.wavetable");
    patch.parameters[String(SynthPatch::kLFOWavetableKey)] = String("LFO Sine.wavetable");
    return patch;
}

std::string contentFolder()
{
    // A set variable wins, even an empty one. Callers append folder names directly, so both
    // results must end in a slash.
    if (const char* build = std::getenv("TESSALY_BUILD_DIR"))
        return std::string(build) + "/Tessaly/Content/";
    // This relies on Linux's /proc and climbs three folders above the one holding the program:
    // /b/x/y/z/test gives /b/Tessaly/Content/.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / "../../../Tessaly/Content/").lexically_normal().string();
}

/// The element's parameters as the conversions see them: every row's name gets its table position as
/// index, and the kinds of the mode's synthesizer parameters.
class FakeModeParameters final : public SynthPatch::ModeParameters {
public:
    explicit FakeModeParameters(const String& mode)
    {
        // Starting at 100 keeps an index from being mistaken for a row position: row 33 has index
        // 133.
        uint32_t index = 100;
        for (const auto& row : SynthPatch::ParameterRows())
            indices_[SynthPatch::ParameterName(row, mode).ToStdString()] = index++;
    }
    // An unknown name throws from at(), so a conversion that asks with the wrong mode or spelling
    // fails the test at once.
    uint32_t IndexForName(const String& name) const override { return indices_.at(name.ToStdString()); }
    SynthPatch::ParamKind KindOf(uint32_t index) const override
    {
        // These numbers are 100 plus the row position, so 111 is row 11. Inserting or moving a
        // table row shifts them, and they must then be changed to match.
        if (index == 109 || index == 111)
            return SynthPatch::ParamKind::Bool;
        if (index == 110 || index == 115 || index == 118)
            return SynthPatch::ParamKind::UInt;
        return SynthPatch::ParamKind::Float;
    }
    std::variant<float, bool, uint32_t> DefaultOf(uint32_t index) const override
    {
        // Float defaults are half the index, which makes them differ from row to row: index 100
        // gives 50 and index 133 gives 66.5.
        switch (KindOf(index)) {
        case SynthPatch::ParamKind::Bool:
            return true;
        case SynthPatch::ParamKind::UInt:
            return 1u;
        default:
            return static_cast<float>(index) * 0.5f;
        }
    }
    std::variant<float, bool, uint32_t> CurrentOf(uint32_t index) const override { return DefaultOf(index); }

private:
    std::map<std::string, uint32_t> indices_;
};

} // namespace

TEST(SynthPatch, AWrittenPatchReadsBackEqual)
{
    const Patch patch = fullPatch("round trip");
    const String text = Patch::Write(patch);
    ASSERT_EQ(text.ToStdString().back(), '\n');
    auto read = Patch::Read(text.ToStdString());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, patch);
    // The 44 entries are one per table row, one wavetable per oscillator and the LFO wavetable.
    // Adding a row changes this number here and in the applying test.
    EXPECT_EQ(read->parameters.size(), 44u);
    EXPECT_TRUE(std::holds_alternative<uint32_t>(read->parameters.at(String("Portamento Mode"))));
}

TEST(SynthPatch, FilesThatAreNotPatchesAreRefusedWithoutThrowing)
{
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // The refused cases built with patchText each depart from an accepted file in one place, so a
    // wrong result points at one rule.
    const Case cases[] = {
        {"version 0.9.1", patchText("0.9.1", "a", kOneValue), true},
        {"no final newline", patchText("0.0.0", "a", kOneValue, false), true},
        {"version 1", patchText("1.0.0", "a", kOneValue), false},
        {"no version", patchText("", "a", kOneValue), false},
        {"empty title", patchText("0.0.0", "", kOneValue), false},
        {"no parameters", patchText("0.0.0", "a", ""), false},
        {"not JSON", "{ \"title\": \n", false},
        {"empty file", "", false},
        {"text under UInt", patchText("0.0.0", "a", R"("Portamento Mode": {"Type": "UInt", "Value": "two"})"), false},
        {"negative UInt", patchText("0.0.0", "a", R"("Portamento Mode": {"Type": "UInt", "Value": -1})"), false},
    };
    for (const auto& c : cases) {
        // Declared outside the macro so that it stays empty if Read throws, and the next check
        // still has something to test.
        std::optional<Patch> patch;
        EXPECT_NO_THROW(patch = Patch::Read(c.text)) << c.what;
        EXPECT_EQ(patch.has_value(), c.accepted) << c.what;
    }
}

TEST(SynthPatch, OnlyFloatBoolUIntAndTextEntriesAreKept)
{
    // The Int entry is dropped on its own while the file is still accepted, unlike a UInt entry
    // with an unusable value, which makes the whole file refused.
    const auto patch = Patch::Read(patchText("0.0.0", "kinds",
        kOneValue
            + R"(, "Count": {"Type": "Int", "Value": -3},)"
              R"( "On": {"Type": "Bool", "Value": true},)"
              R"( "Mode": {"Type": "UInt", "Value": 2},)"
              R"( "Table": {"Type": "String", "Value": "Saw.wavetable"})"));
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->parameters.count(String("Count")), 0u);
    EXPECT_EQ(std::get<float>(patch->parameters.at(String("Osc 1 Gain"))), -6.5f);
    EXPECT_EQ(std::get<bool>(patch->parameters.at(String("On"))), true);
    EXPECT_EQ(std::get<uint32_t>(patch->parameters.at(String("Mode"))), 2u);
    EXPECT_EQ(std::get<String>(patch->parameters.at(String("Table"))), String("Saw.wavetable"));
}

TEST(SynthPatch, FolderScanSkipsBadFilesAndLetsTheLaterOfTwoTitlesWin)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Patches/Vocoder/";
    ASSERT_TRUE(TestSupport::writeFile(folder + "a.lcpatch", patchText("0.0.0", "twin", kOneValue)));
    // Same title as a.lcpatch but a gain of -1 instead of -6.5, so the value found later tells
    // which of the two files won.
    ASSERT_TRUE(TestSupport::writeFile(
        folder + "b.lcpatch", patchText("0.0.0", "twin", R"("Osc 1 Gain": {"Type": "Float", "Value": -1})")));
    ASSERT_TRUE(TestSupport::writeFile(folder + "c.lcpatch", patchText("0.0.0", "other", kOneValue, false)));
    ASSERT_TRUE(TestSupport::writeFile(folder + "d.lcpatch", "not a patch"));
    ASSERT_TRUE(TestSupport::writeFile(
        folder + "e.lcpatch", patchText("0.0.0", "mistyped", R"("Osc 1 Gain": {"Type": "UInt", "Value": "x"})")));
    ASSERT_TRUE(TestSupport::writeFile(folder + "f.json", patchText("0.0.0", "wrong extension", kOneValue)));
    std::string huge = patchText("0.0.0", "huge", kOneValue);
    // The spaces go in right after the opening brace, where JSON allows them. The text stays well
    // formed, so only its size, now above the limit, can keep it out of the list.
    huge.insert(1, Patch::kMaxFileBytes, ' ');
    ASSERT_TRUE(TestSupport::writeFile(folder + "g.lcpatch", huge));

    SynthPatch::PatchFolder patches{String(folder)};
    EXPECT_EQ(SynthPatch::ListPatchFiles(patches), (std::vector<String>{String("other"), String("twin")}));
    auto twin = patches.FindPatch(String("twin"));
    ASSERT_TRUE(twin);
    EXPECT_EQ(std::get<float>(twin->parameters.at(String("Osc 1 Gain"))), -1.0f);

    // A file added later is seen at the next look-up.
    ASSERT_TRUE(TestSupport::writeFile(folder + "h.lcpatch", patchText("0.0.0", "late", kOneValue)));
    EXPECT_TRUE(patches.FindPatch(String("late")));
    EXPECT_FALSE(patches.FindPatch(String("missing")));
    // A folder that does not exist lists as empty. Dereferencing the pointer gives a named-like
    // object that lives until the end of the full expression.
    EXPECT_TRUE(
        SynthPatch::ListPatchFiles(*std::make_unique<SynthPatch::PatchFolder>(String(folder + "none/"))).empty());
}

TEST(SynthPatch, ApplyingFillsEveryRowInOrderWithPatchValuesOrDefaults)
{
    const FakeModeParameters parameters{String("Talkbox")};
    Patch patch = fullPatch("apply");
    // These two entries are missing from the patch, the next two are present with the wrong type,
    // and the checks below tell the outcomes apart.
    patch.parameters.erase(String("Osc 2 Gain"));
    patch.parameters.erase(SynthPatch::OscillatorWavetableKey(1));
    patch.parameters[String("Decimate Pitch")] = String("yes"); // text under a bool key
    patch.parameters[String("Vibrato Rate")] = String("fast"); // text under a float key

    const auto data = SynthPatch::MakePatchData(patch, String("Talkbox"), parameters);
    ASSERT_EQ(data.params.size(), SynthPatch::kParameterRowCount);
    for (unsigned row = 0; row < SynthPatch::kParameterRowCount; ++row)
        EXPECT_EQ(data.params[row].index, 100 + row);
    // The default is 66.5, while fullPatch had put 17.25 in this row, so a value that survived the
    // erase would be noticed.
    EXPECT_EQ(std::get<float>(data.params[33].value), 133 * 0.5f); // "Osc 2 Gain" falls back to its default
    // The fake's default for a bool is true, so false shows that the text entry was converted
    // rather than replaced by the default.
    EXPECT_EQ(std::get<bool>(data.params[11].value), false);
    // Text under a float key arrives as a bool, which the float parameter will not take.
    EXPECT_EQ(data.params[1].Kind(), SynthPatch::ParamKind::Bool);
    EXPECT_EQ(std::get<uint32_t>(data.params[15].value), 2u);
    EXPECT_EQ(data.oscillatorTables[0], String("Saw.wavetable"));
    EXPECT_TRUE(data.oscillatorTables[1].IsEmpty());
    EXPECT_EQ(data.lfoTable, String("LFO Sine.wavetable"));

    // The values come from CurrentOf, not from the patch applied above: "Voice Detuning" is row 0
    // with index 100, hence 50.
    const Patch built
        = SynthPatch::MakePatch(String("saved"), String("Talkbox"), parameters, data.oscillatorTables, data.lfoTable);
    EXPECT_EQ(built.parameters.size(), 44u);
    EXPECT_EQ(std::get<float>(built.parameters.at(String("Voice Detuning"))), 50.0f);
    EXPECT_EQ(std::get<bool>(built.parameters.at(String("Shape LFO Enabled"))), true);
}

TEST(SynthPatch, FactoryPatchesSetEveryValueWithItsTypeAndNameInstalledWavetables)
{
    const std::string content = contentFolder();
    const std::set<std::string> bools{"Shape LFO Enabled", "Decimate Pitch"};
    const std::set<std::string> enums{"Shape LFO Mode", "Portamento Mode", "Noise Osc Mode"};
    const std::map<std::string, std::string> defaults{
        {"Vocoder", "classic bahns"}, {"Talkbox", "bass grater"}, {"CompuSpeak", "basic syntax"}};
    for (const auto& [mode, defaultTitle] : defaults) {
        SynthPatch::PatchFolder folder{String(content + "Patches/" + mode + "/")};
        const auto titles = SynthPatch::ListPatchFiles(folder);
        EXPECT_GE(titles.size(), 3u) << mode;
        EXPECT_TRUE(folder.FindPatch(String(defaultTitle))) << mode;
        for (const auto& [title, patch] : folder.GetPatches()) {
            for (const auto& row : SynthPatch::ParameterRows()) {
                auto found = patch.parameters.find(String(row.key));
                // This must stop the test on a missing key, because the next check dereferences
                // the iterator.
                ASSERT_NE(found, patch.parameters.end()) << title.c_str() << ": " << row.key;
                // The number is the position of the held type in the entry's variant: 1 for a
                // bool, 2 for an unsigned value, 0 for a float.
                const std::size_t wanted = bools.count(row.key) ? 1 : enums.count(row.key) ? 2 : 0;
                EXPECT_EQ(found->second.index(), wanted) << title.c_str() << ": " << row.key;
            }
            std::vector<String> tables;
            // A missing key or an entry that is not text throws here, which also fails the test.
            for (unsigned n = 0; n < SynthPatch::kOscillatorCount; ++n)
                tables.push_back(std::get<String>(patch.parameters.at(SynthPatch::OscillatorWavetableKey(n))));
            tables.push_back(std::get<String>(patch.parameters.at(String(SynthPatch::kLFOWavetableKey))));
            for (const String& table : tables)
                EXPECT_TRUE(std::filesystem::exists(content + "Wavetables/" + table.ToStdString()))
                    << title.c_str() << ": " << table.c_str();
        }
    }
}

TEST(SynthPatch, AFullDiskOrAKillDuringSaveLeavesTheEarlierPatchWhole)
{
    TestSupport::TestHome home;
    const std::string folder = home.dataFolder() + "Patches/Vocoder/";
    std::filesystem::create_directories(folder);
    const String path((folder + "Mine.lcpatch").c_str());
    // Reads the file afresh at each call. A missing file yields empty text, which Read refuses, so
    // it shows up as an empty result.
    const auto stored = [&] {
        std::ifstream in(path.ToStdString(), std::ios::binary);
        return Patch::Read(std::string(std::istreambuf_iterator<char>(in), {}));
    };
    ASSERT_TRUE(Patch::Save(path, fullPatch("Before")));

    // The disk fills up after a few dozen bytes of the new file.
    const int status
        = TestSupport::runWithFileSizeLimit(64, [&] { return Patch::Save(path, fullPatch("After")) ? 1 : 0; });
    EXPECT_EQ(status, 0) << "a save that could not be written must report failure";
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), fullPatch("Before"));
    // A failed save must also remove its temporary file.
    EXPECT_FALSE(std::filesystem::exists(folder + ".Mine.lcpatch.saving"));

    // Each pass kills the saving at a different point. The file may hold the first patch or one
    // from any earlier round, but comparing whole patches rules out a truncated or mixed one.
    for (int killAt = 1; killAt <= 12; ++killAt) {
        TestSupport::killDuringSaves(
            killAt, [&](int round) { (void)Patch::Save(path, fullPatch(round % 2 ? "Odd" : "Even")); });
        const auto patch = stored();
        ASSERT_TRUE(patch) << "killed in round " << killAt;
        EXPECT_TRUE(*patch == fullPatch("Before") || *patch == fullPatch("Odd") || *patch == fullPatch("Even"));
    }
}
