/*
 * Checks how preset files are read, listed and located, and how the extra data stored with an
 * element is compared. The tests write real files into a TestHome folder, then go through
 * PresetFile::Read to get assignments for a parameter table, or through List and Locate to get
 * from a typed name to a path. Failures are expected as AdapterError, and failureOf turns them
 * into text to search. The last test needs no files: it feeds strings directly to SameChoices and
 * DecodeBase64 from SavedState.
 */
#include "PresetFile.h"
#include "AdapterError.h"
#include "SavedState.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using Adapter::AdapterError;
using Adapter::ParamInfo;
using Adapter::ParamTable;
using Adapter::PresetFile;

namespace {

// As the preset browser saves it: a category per element, Enabled="0" where the category is not stored.
const char* const kPreset = R"(<?xml version="1.0" standalone="yes" ?>
<Tessaly PresetVer="1" PluginVer="1000" PluginBuild="14" Comments="A test&apos;s preset">
    <Delay Enabled="1">
        <Param ElementID="Delay" ParamID="Time" Value="250.00000000" />
        <Param ElementID="Delay" ParamID="Mix" Value="140" />
        <Param ElementID="Delay" ParamID="Gone Since" Value="1" />
        <Param ElementID="Delay" ParamID="Sync" Value="fast" />
    </Delay>
    <Filter Enabled="0">
        <Param ElementID="Filter" ParamID="Cutoff" Value="300" />
    </Filter>
    <Loomcraft Enabled="1">
        <Param ElementID="Loomcraft" ParamID="Scale Type" Value="1" />
        <ExtraBytes ElementID="Loomcraft" Data="e30A" />
    </Loomcraft>
</Tessaly>
)";

// Has an entry for "Delay Sync", so that the preset's "fast" fails for its value and not for an
// unknown name, while "Delay Gone Since" is left out on purpose. The last name extends "Loomcraft
// Scale Type", so a lookup that went by the start alone would find two.
ParamTable sampleTable()
{
    return ParamTable({ParamInfo{0, "Delay Time", "ms", {}, TESSALY_PARAM_FLOAT, 0, 0.1f, 1000.0f, 145.0f},
        ParamInfo{1, "Delay Mix", "%", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 100.0f, 25.0f},
        ParamInfo{2, "Delay Sync", "", {}, TESSALY_PARAM_SWITCH, 0, 0.0f, 1.0f, 0.0f},
        ParamInfo{3, "Filter Cutoff", "Hz", {}, TESSALY_PARAM_FLOAT, 0, 20.0f, 20000.0f, 1000.0f},
        ParamInfo{4, "Loomcraft Scale Type", "", {"chromatic", "major"}, TESSALY_PARAM_CHOICE, 0, 0.0f, 1.0f, 0.0f},
        ParamInfo{5, "Loomcraft Scale Type Extra", "", {}, TESSALY_PARAM_FLOAT, 0, 0.0f, 1.0f, 0.0f}});
}

// Runs the action and gives the text of its AdapterError, or an empty string if it finishes.
// Whatever the action returns is dropped.
std::string failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const AdapterError& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(PresetFile, GivesTheStoredValuesThatTheModuleHasInsideTheirRanges)
{
    TestSupport::TestHome home;
    const std::string path = home.root() + "Echo.xml";
    TestSupport::writeFile(path, kPreset);
    // A parameter's name is its ElementID and ParamID joined by a space. Values come out in the
    // preset's order and fit the range: a mix of 140 ends at the maximum, 100, and "250.00000000"
    // is shortened to 250.
    const PresetFile preset = PresetFile::Read(path);
    EXPECT_TRUE(preset.choicesBeyondParameters().empty()) << "an empty dictionary chooses nothing";
    // The filter's category is not stored; a value the module lacks, or that is no number, is passed over.
    EXPECT_EQ(preset.assignments(sampleTable()),
        (std::vector<std::string>{"Delay Time=250", "Delay Mix=100", "Loomcraft Scale Type=1"}));

    // Swaps the stored data for a dictionary with one entry. The file is written again under the
    // same path, and the second Read has to report that entry under its element's name.
    std::string withPatch = kPreset;
    // {"Vocoder Patch":"Choir"}
    withPatch.replace(withPatch.find("e30A"), 4, "eyJWb2NvZGVyIFBhdGNoIjoiQ2hvaXIifQ==");
    TestSupport::writeFile(path, withPatch);
    EXPECT_EQ(PresetFile::Read(path).choicesBeyondParameters(),
        (std::map<std::string, std::string>{{"Loomcraft", "{\"Vocoder Patch\":\"Choir\"}"}}));
}

TEST(PresetFile, RefusesWhatIsNoPresetInOneLine)
{
    TestSupport::TestHome home;
    TestSupport::writeFile(home.root() + "broken.xml", "<Tessaly><Delay Enabled=\"1\">");
    TestSupport::writeFile(home.root() + "other.xml", "<?xml version=\"1.0\" ?><Layout />");
    // Nested deep enough that the parser, descending a level of the stack for each, would end the process.
    constexpr int kLevels = 60000;
    // The file is well formed and has the right root, with as many closing tags as opening ones,
    // so its depth is the only reason left to refuse it.
    std::string deep = "<?xml version=\"1.0\"?>\n<Tessaly PresetVer=\"1\">";
    for (int level = 0; level < kLevels; ++level)
        deep += "<a>";
    for (int level = 0; level < kLevels; ++level)
        deep += "</a>";
    TestSupport::writeFile(home.root() + "deep.xml", deep + "</Tessaly>\n");
    struct Case {
        std::string path;
        const char* says;
    };
    // Each file fails at a different step: it is absent, it is cut off before its closing tags,
    // its root is another element, it is nested too deeply, or the path is a folder.
    const Case cases[] = {
        {home.root() + "missing.xml", "does not exist"},
        {home.root() + "broken.xml", "cannot read the preset"},
        {home.root() + "other.xml", "is not a Tessaly preset"},
        {home.root() + "deep.xml", "cannot read the preset"},
        {home.root(), "cannot read the preset"},
    };
    for (const Case& c : cases) {
        const std::string message = failureOf([&c] { PresetFile::Read(c.path); });
        EXPECT_NE(message.find(c.says), std::string::npos) << c.path << ": " << message;
    }
}

TEST(PresetFile, FindsAPresetByItsWholeNameOrItsOwnNameAndNeverChoosesBetweenTwoSilently)
{
    TestSupport::TestHome home;
    const std::string user = home.root() + "user/";
    const std::string factory = home.root() + "factory/";
    TestSupport::writeFile(user + "Vocoder.xml", kPreset); // the factory's, installed
    TestSupport::writeFile(user + "Mine/Vocoder.xml", kPreset);
    TestSupport::writeFile(user + "Mine/Warm Lead.xml", kPreset);
    TestSupport::writeFile(user + "Live/Warm Lead.xml", kPreset);
    TestSupport::writeFile(user + "Live/Shout.xml", kPreset);
    TestSupport::writeFile(factory + "Vocoder.xml", kPreset);
    TestSupport::writeFile(factory + "Talkbox.xml", kPreset);
    TestSupport::writeFile(factory + "Notes.txt", "not a preset");
    // Order sets precedence: the user's folder is searched before the factory's, so its "Vocoder"
    // hides the factory's in the list.
    const std::vector<std::string> folders = {user, factory};

    std::vector<std::string> listed;
    // An entry's name is its path below the folder without the ending, so presets in subfolders
    // carry the subfolder in their names. Within a folder the names come sorted, and "Notes.txt"
    // is passed over.
    for (const PresetFile::Entry& entry : PresetFile::List(folders))
        listed.push_back(entry.name + " " + entry.path);
    EXPECT_EQ(listed,
        (std::vector<std::string>{"Live/Shout " + user + "Live/Shout.xml",
            "Live/Warm Lead " + user + "Live/Warm Lead.xml", "Mine/Vocoder " + user + "Mine/Vocoder.xml",
            "Mine/Warm Lead " + user + "Mine/Warm Lead.xml", "Vocoder " + user + "Vocoder.xml",
            "Talkbox " + factory + "Talkbox.xml"}))
        << "the user's first; the factory's only where the user lacks the name";

    struct Case {
        const char* typed;
        std::string path;
        std::vector<std::string> others;
    };
    // Case is ignored throughout. "vocoder" equals one whole name and is also the last part of
    // "Mine/Vocoder"; the first is taken and the second reported. Typing the subfolder leaves
    // nothing to report.
    const Case cases[] = {
        {"vocoder", user + "Vocoder.xml", {"Mine/Vocoder"}}, // the whole name wins, and the other is told
        {"Mine/Vocoder", user + "Mine/Vocoder.xml", {}},
        {"mine/warm lead", user + "Mine/Warm Lead.xml", {}},
        {"Shout", user + "Live/Shout.xml", {}}, // the only one of its own name, in a subfolder
        {"Talkbox", factory + "Talkbox.xml", {}},
    };
    for (const Case& c : cases) {
        const PresetFile::Located found = PresetFile::Locate(c.typed, folders);
        EXPECT_EQ(found.path, c.path) << c.typed;
        EXPECT_EQ(found.othersOfTheName, c.others) << c.typed;
    }
    // A full path reaches the factory's file even though the list hides it behind the user's.
    EXPECT_EQ(PresetFile::Locate(factory + "Vocoder.xml", folders).path, factory + "Vocoder.xml") << "a path as it is";

    struct Refusal {
        std::string typed;
        const char* says;
    };
    // The ending .xml or a leading slash makes the text a path, and a missing file is then
    // reported as such. "Mine/Vocodr" has a slash but neither of these, so it is treated as a name
    // and gets a suggestion.
    const Refusal refusals[] = {
        {"Warm Lead",
            "\"Warm Lead\" names 2 presets, \"Live/Warm Lead\", \"Mine/Warm Lead\"; give --preset one of those names"},
        {"Vocodr", "no preset is named \"Vocodr\"; nearest: \"Vocoder\""},
        {"Mine/Vocodr", "nearest: \"Mine/Vocoder\""},
        {"gone/Vocoder.xml", "the preset file gone/Vocoder.xml does not exist"},
        {"/gone/Vocoder", "the preset file /gone/Vocoder does not exist"},
    };
    for (const Refusal& r : refusals) {
        const std::string message = failureOf([&r, &folders] { PresetFile::Locate(r.typed, folders); });
        EXPECT_NE(message.find(r.says), std::string::npos) << r.typed << ": " << message;
        // The text file in the factory folder must not turn up among the suggestions.
        EXPECT_EQ(message.find("Notes"), std::string::npos) << message;
    }
    // With a folder that does not exist there is nothing to suggest, and the message says so
    // instead.
    EXPECT_NE(
        failureOf([&home] { PresetFile::Locate("Vocoder", {home.root() + "none/"}); }).find("there are no presets"),
        std::string::npos);
}

TEST(PresetFile, ChoicesThatDifferOnlyInTheirLayoutAreTheSame)
{
    using Adapter::SavedState::SameChoices;
    const std::string held
        = "{\n   \"Vocoder Patch\" : {\n      \"Type\" : \"String\",\n      \"Value\" : \"classic\"\n   }\n}\n";
    struct Case {
        std::string preset;
        bool same;
    };
    // Zero bytes after the JSON do not count, nor does white space, but a changed value does. The
    // explicit length of 3 keeps the zero byte, at which a string built from the bare literal
    // would end.
    const Case cases[] = {
        {"{\"Vocoder Patch\": {\"Type\": \"String\", \"Value\": \"classic\"}}", true},
        {held + std::string(3, '\0'), true},
        {"{\"Vocoder Patch\": {\"Type\": \"String\", \"Value\": \"choir\"}}", false}, {"{}", false},
        {std::string("\x01\x02\0", 3), false}, // bytes that are no JSON are compared as bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameChoices(c.preset, held), c.same) << c.preset;
    // Trailing zero bytes are ignored for data that is no JSON, too.
    EXPECT_TRUE(SameChoices(std::string("\x01\x02\0", 3), "\x01\x02"));
    // Four Base64 characters hold three bytes, and decoding keeps the final zero; dropping it is
    // left to the comparison.
    EXPECT_EQ(Adapter::SavedState::DecodeBase64("e30A"), std::string("{}\0", 3));
}
