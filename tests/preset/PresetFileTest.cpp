/*
 * Exercises preset files on disk: what a save writes, what a read accepts, and what remains after
 * either fails. Tests save values collected from the rig or write XML by hand, then read it
 * through a file object and compare the values, the message or the raw text. The later tests make
 * saves fail or kill them midway, and rely on the new text being written to a file beside the
 * preset, so that the preset itself is whole at every moment.
 */
#include "PresetRig.h"

#include "preset/LegacyPresetFileHandlerBase.h"
#include "support/CommandOutput.h"
#include "support/InterruptedWrites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace PresetTest;

namespace {

// A hand-written preset of this product, as another instance would have saved it.
std::string PresetText(const std::string& root, const std::string& versions, const std::string& body)
{
    // The version attributes go in as raw text, so a case can leave one out altogether.
    return "<?xml version=\"1.0\" standalone=\"yes\" ?>\n<" + root + " " + versions + ">" + body + "</" + root + ">\n";
}

// Names both categories, since a file lacking one is refused for that alone and would hide the
// fault a case is about.
const std::string kBody = "<Level Enabled=\"1\"><Param ElementID=\"Amp\" ParamID=\"Gain\" Value=\"2.5\"/></Level>"
                          "<Tone Enabled=\"1\"/>";

} // namespace

TEST(PresetFile, SavedPresetIsValidXmlAndReadsBackTheSameValues)
{
    Rig rig;
    Preset::PresetValues values = rig.binding.collectValues();
    // One value of each kind is changed: float, bool and unsigned. 0.25 is exact in binary, so it
    // survives the trip through text without rounding.
    std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = 0.25f;
    std::get<1>(*values.findParam(String("Tone"), String("Mute"))).value = true;
    std::get<2>(*values.findParam(String("Tone"), String("Shape"))).value = 3u;
    rig.set.notes().setCurrentPresetPath(String("kept/with/the/preset"));
    // The path was set after `values` had been collected, so the bytes are collected again;
    // otherwise the older state would be saved.
    values.extraBytes[String("Notes")] = rig.binding.collectValues().extraBytes[String("Notes")];
    // Tone is switched off although two of its values were changed. The comparison after loading
    // shows that a disabled category still keeps its values in the file.
    values.categories[String("Tone")] = false;

    const std::string path = TestSupport::tempPath("round/trip/Lead.tpreset");
    auto saved = rig.newFile();
    // These characters have a meaning in XML and must be escaped, or the checker below would
    // reject the file.
    saved->setMetadata(String("Comments"), String("a <b> & \"c\""));
    ASSERT_TRUE(saved->save(String(path.c_str()), values, true)) << "save";
    EXPECT_NE(saved->getLastModified(), 0u);

    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" standalone=\"yes\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Tessaly PresetVer=\"1\" PluginVer=\"1000\" PluginBuild=\"14\""), std::string::npos) << text;
    EXPECT_NE(text.find("Value=\"0.25000000\""), std::string::npos) << text;
    // An independent XML checker must accept the file.
    const std::string lint
        = TestSupport::commandOutput("xmllint --noout " + TestSupport::shellQuoted(path) + " 2>&1; echo status=$?");
    EXPECT_EQ(lint, "status=0\n") << lint;

    auto loaded = rig.newFile();
    ASSERT_TRUE(loaded->read(String(path.c_str()))) << loaded->read(String(path.c_str())).GetText();
    // Nothing in the test sets a name; "Lead" is the file name without its extension.
    EXPECT_EQ(loaded->getName(), String("Lead"));
    EXPECT_EQ(loaded->getMetadata(String("Comments")), String("a <b> & \"c\""));
    EXPECT_EQ(loaded->getParamsVersion(), checked_value<std::uint32_t>(1u));
    EXPECT_TRUE(rig.binding.compareValues(values, loaded->getValues(), false));
    EXPECT_FALSE(loaded->getValues().categories.at(String("Tone")));
}

TEST(PresetFile, RefusesFilesOfOtherVersionsAndProducts)
{
    struct Case {
        std::string text;
        const char* message;
    };
    const std::string ok = "PresetVer=\"1\" PluginVer=\"1000\"";
    // Each row has one fault, and the message shows which check caught it. The plugin version must
    // match exactly, as both 999 and 1001 are refused, and a missing one counts as 0. The last row
    // breaks off inside a tag, so it has no fixed message and only the type of its error is
    // checked.
    const Case cases[] = {
        {"<Tessaly " + ok + ">" + kBody + "</Tessaly>", "Invalid xml version, . Expected 1.0."},
        {PresetText("Tessaly", "PresetVer=\"1\" PluginVer=\"1001\"", kBody), "Invalid plugin version, 1001"},
        {PresetText("Tessaly", "PresetVer=\"1\" PluginVer=\"999\"", kBody), "Invalid plugin version, 999"},
        {PresetText("Tessaly", "PresetVer=\"1\"", kBody), "Invalid plugin version, 0"},
        {PresetText("Tessaly", "PresetVer=\"2\" PluginVer=\"1000\"", kBody), "Invalid params version, 2"},
        {PresetText("Othersynth", ok, kBody), "Invalid preset file type, Othersynth"},
        {PresetText("Tessaly", ok, "<Level Enabled=\"1\"/>"), "Missing category: Tone"},
        {PresetText("Tessaly", ok, "<Sliders><Slider SliderID=\"1\" Scale=\"4\"/></Sliders>" + kBody),
            "Invalid scale type."},
        {PresetText("Tessaly", ok, "<Sliders><Slider Scale=\"-1\"/></Sliders>" + kBody), "Invalid scale type."},
        {PresetText(
             "Tessaly", ok, "<Sliders><Slider Min=\"x\" Max=\"1\" Default=\"0\" Value=\"0\"/></Sliders>" + kBody),
            "Invalid min."},
        {PresetText("Tessaly", ok, "<CheckBoxes><CheckBox Value=\"true\"/></CheckBoxes>" + kBody),
            "Invalid boolean value."},
        {"<?xml version=\"1.0\" ?><Tessaly", nullptr},
    };
    Rig rig;
    for (const Case& c : cases) {
        const std::string path = TestSupport::tempPath("refused.tpreset");
        WriteText(path, c.text);
        auto file = rig.newFile();
        Preset::PresetResult result = file->read(String(path.c_str()));
        ASSERT_FALSE(result) << c.text;
        if (c.message)
            EXPECT_EQ(result.GetText(), String(c.message)) << c.text;
        else
            EXPECT_TRUE(result.GetError().Holds<Util::File::Error>()) << result.GetText();
        EXPECT_EQ(ReadText(path), c.text) << "a refused file is left as it was";
    }
}

TEST(PresetFile, EveryReadStartsFromTheFactoryDefaults)
{
    Rig rig;
    const std::string first = TestSupport::tempPath("first.tpreset");
    const std::string second = TestSupport::tempPath("second.tpreset");
    // Layout version 0 is older than the current 1 and is accepted, whereas the refusal test shows
    // that 2 is not. Tone is switched off here so that the second read has something to undo.
    WriteText(first,
        PresetText("Tessaly", "PresetVer=\"0\" PluginVer=\"1000\"",
            "<Sliders><Slider Name=\"Drive\" Min=\"0\" Max=\"1\" Default=\"0\" Value=\"0.5\"/></Sliders>"
            "<Level Enabled=\"1\"><Param ElementID=\"Amp\" ParamID=\"Gain\" Value=\"2.5\"/></Level>"
            "<Tone Enabled=\"0\"/>"));
    // Three odd values in one group: a decimal comma is read as a point, giving 0.75; an unknown
    // parameter is passed over; "12abc" is dropped whole, not read as 12, so Latency stays at 0.
    WriteText(second,
        PresetText("Tessaly", "PresetVer=\"1\" PluginVer=\"1000\"",
            "<Sliders><Slider Name=\"Drive\" Min=\"0\" Max=\"1\" Default=\"0\" Value=\"0.5\"/></Sliders>"
            "<Level Enabled=\"1\"/><Tone Enabled=\"1\"><Param ElementID=\"Tone\" ParamID=\"Gain\" "
            "Value=\"0,75\"/><Param ElementID=\"Tone\" ParamID=\"Nothing\" Value=\"1\"/>"
            "<Param ElementID=\"Tone\" ParamID=\"Latency\" Value=\"12abc\"/></Tone>"));

    // Both presets go through this one object. With a new object for each, values left over from
    // the first read could not show up.
    auto file = rig.newFile();
    ASSERT_TRUE(file->read(String(first.c_str()))) << file->read(String(first.c_str())).GetText();
    EXPECT_EQ(file->getValues().sliders.size(), 1u);
    EXPECT_FALSE(file->getValues().categories.at(String("Tone")));

    // The second file's "Tone" group is read although the first disabled it; the first file's Amp
    // gain does not linger; sliders are not doubled.
    ASSERT_TRUE(file->read(String(second.c_str()))) << file->read(String(second.c_str())).GetText();
    const Preset::PresetValues& values = file->getValues();
    EXPECT_EQ(values.sliders.size(), 1u);
    EXPECT_TRUE(values.categories.at(String("Tone")));
    // The default, not the 2.5 of the first file: the second file has no Amp entry, so nothing
    // else could have reset it.
    EXPECT_EQ(std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value, 1.0f);
    EXPECT_EQ(std::get<0>(*values.findParam(String("Tone"), String("Gain"))).value, 0.75f);
    EXPECT_EQ(std::get<0>(*values.findParam(String("Tone"), String("Latency"))).value, 0.0f)
        << "unreadable values are ignored";
}

TEST(PresetFile, WritesOnlyChangedValuesClampedIntoRange)
{
    Rig rig;
    Preset::PresetValues values = rig.binding.collectDefaultValues();
    // The default is 1.0. A difference this small counts as unchanged, so no Amp entry is expected
    // in the text.
    std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = 1.000001f; // within the tolerance
    std::get<0>(*values.findParam(String("Tone"), String("Gain"))).value = 7.25f; // range 0..4
    const std::string path = TestSupport::tempPath("sparse.tpreset");
    auto file = rig.newFile();
    ASSERT_TRUE(file->save(String(path.c_str()), values, false));
    const std::string text = ReadText(path);
    EXPECT_EQ(text.find("ElementID=\"Amp\""), std::string::npos) << text;
    EXPECT_NE(text.find("ParamID=\"Gain\" Value=\"4.00000000\""), std::string::npos) << text;
    // Saving also leaves the limited value in the file object, so it agrees with the text on disk:
    // 7.25 became 4 in both.
    EXPECT_EQ(std::get<0>(*file->getValues().findParam(String("Tone"), String("Gain"))).value, 4.0f);
    EXPECT_EQ(text.find("LastModified"), std::string::npos) << "empty metadata writes no attribute";

    // Verbose files list unchanged parameters too, with their units and range. These values are
    // all defaults, so the sparse form above would have left them out.
    file->setVerbose(true);
    ASSERT_TRUE(file->save(String(path.c_str()), rig.binding.collectDefaultValues(), false));
    EXPECT_NE(ReadText(path).find("ElementID=\"Amp\" ParamID=\"Gain\" Units=\"x\" Min=\"0.000000\" Max=\"4.000000\""),
        std::string::npos)
        << ReadText(path);
}

TEST(PresetFile, FailedSaveLeavesTheEarlierPresetWhole)
{
    Rig rig;
    const std::string folder = TestSupport::tempPath("keep/");
    const std::string path = folder + "Mine.tpreset";
    auto file = rig.newFile();
    ASSERT_TRUE(file->save(String(path.c_str()), rig.binding.collectValues(), false));
    const std::string before = ReadText(path);

    // Block the file that a save writes beside the preset.
    std::filesystem::create_directories(folder + ".Mine.tpreset.saving");
    Preset::PresetValues changed = rig.binding.collectValues();
    std::get<0>(*changed.findParam(String("Amp"), String("Gain"))).value = 3.0f;
    // A directory now holds the name of the side file, so the save cannot open it for writing. It
    // has to fail before touching the preset, and the message names the preset's path, not the
    // side file's.
    Preset::PresetResult result = file->save(String(path.c_str()), changed, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.GetText(), String("Unable to save the file to ") + String(path.c_str()));
    EXPECT_EQ(ReadText(path), before);
}

TEST(PresetFile, TypedSettersVersionsAndMergingLeaveOtherStateAlone)
{
    Rig rig;
    auto file = rig.newFile();
    EXPECT_FALSE(file->getParamsVersion().IsValid());
    const Preset::LegacyPresetFileHandlerBase* handler = file->getOlderLayoutHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getRootElementName(), String(""));
    // The handler may be replaced here, so the pointer taken above is not used again; the next
    // check asks for a new one.
    file->createOlderLayoutHandler();
    EXPECT_NE(file->getOlderLayoutHandler(), nullptr);

    file->setFloatParamValue(String("Tone"), String("Mute"), 1.0f); // a bool record: ignored
    EXPECT_EQ(std::get<1>(*file->getValues().findParam(String("Tone"), String("Mute"))).value, false);
    file->setFloatParamValue(String("Amp"), String("Gain"), 2.0f);

    // "Notes" already exists under Tone. Asking for it with another category finds the existing
    // entry and does not refile it.
    file->findOrAddExtraBytes(String("Other"), String("Notes"));
    EXPECT_EQ(file->getValues().extraBytes.at(String("Notes")).category, String("Tone"));

    const Preset::PresetValues working = rig.binding.collectValues();
    // The result is a separate set of values: the file's gain of 2.0 wins in it, while `working`
    // keeps its 1.0.
    Preset::PresetValues combined = file->combineValues(working, 1);
    EXPECT_EQ(std::get<0>(*combined.findParam(String("Amp"), String("Gain"))).value, 2.0f);
    EXPECT_EQ(std::get<0>(*working.findParam(String("Amp"), String("Gain"))).value, 1.0f);

    // A save writes the current layout version whatever was set here. Had 3 been written, the read
    // below would refuse the file.
    file->setParamsVersion(3);
    const std::string path = TestSupport::tempPath("versions.xml");
    ASSERT_TRUE(file->save(String(path.c_str()), file->getValues(), false));
    EXPECT_NE(ReadText(path).find("PresetVer=\"1\""), std::string::npos);
    ASSERT_TRUE(file->read(String(path.c_str())));
    EXPECT_EQ(file->getParamsVersion(), checked_value<std::uint32_t>(1u));
}

namespace {

/// The Amp gain that the preset at `path` holds, or nothing when it does not read.
std::optional<float> SavedGain(Rig& rig, const std::string& path)
{
    // A new file object for each look, so the gain can only come from the disk and not from an
    // earlier read.
    auto file = rig.newFile();
    if (!file->read(String(path.c_str())))
        return std::nullopt;
    return std::get<0>(*file->getValues().findParam(String("Amp"), String("Gain"))).value;
}

// Changes only the collected copy. The rig's elements keep their gain, so calls do not influence
// one another.
Preset::PresetValues WithGain(Rig& rig, float gain)
{
    Preset::PresetValues values = rig.binding.collectValues();
    std::get<0>(*values.findParam(String("Amp"), String("Gain"))).value = gain;
    return values;
}

} // namespace

TEST(PresetFile, AFullDiskOrAKillDuringSaveLeavesAWholePreset)
{
    Rig rig;
    const std::string folder = TestSupport::tempPath("interrupted/");
    // Clears what an earlier run may have left, above all a side file, whose absence is checked
    // later.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "Mine.tpreset";
    ASSERT_TRUE(rig.newFile()->save(String(path.c_str()), WithGain(rig, 0.25f), false));
    const std::string before = ReadText(path);

    // The disk fills up after a few dozen bytes of the new file.
    const int status = TestSupport::runWithFileSizeLimit(48, [&] {
        auto file = rig.newFile();
        file->setMetadata(String("Comments"), String(std::string(4000, 'c').c_str()));
        return file->save(String(path.c_str()), WithGain(rig, 3.0f), true) ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "a save that could not be written must report failure";
    EXPECT_EQ(ReadText(path), before);
    EXPECT_FALSE(std::filesystem::exists(folder + ".Mine.tpreset.saving"));

    // Killed at different points of a stream of saves, alternating between two presets.
    for (int killAt = 1; killAt <= 12; ++killAt) {
        // Rounds differ in gain and length: round 1 writes 3.0 with a comment of 2097 characters,
        // round 2 writes 0.25 with 2194. A mixture of two saves would therefore not go unnoticed
        // as easily as with equal files.
        TestSupport::killDuringSaves(killAt, [&](int round) {
            auto file = rig.newFile();
            file->setMetadata(String("Comments"), String(std::string(size_t(2000 + 97 * round), 'k').c_str()));
            (void)file->save(String(path.c_str()), WithGain(rig, round % 2 ? 3.0f : 0.25f), true);
        });
        // Whether the kill came before or after the preset was replaced is open, so both gains are
        // right. A kill before the first finished save leaves the 0.25 written at the start. What
        // must not happen is a file that cannot be read.
        const std::optional<float> gain = SavedGain(rig, path);
        ASSERT_TRUE(gain) << "killed in round " << killAt;
        EXPECT_TRUE(*gain == 0.25f || *gain == 3.0f) << *gain;
    }
}

TEST(PresetFile, TextEndingInsideAMultiByteSequenceIsRefused)
{
    Rig rig;
    const std::string path = TestSupport::tempPath("cut-sequence.tpreset");
    // The first byte of a two-, three- or four-byte sequence as the last byte of a name: the parser once
    // stepped over the whole announced sequence, past the end of the text.
    for (const char* ending :
        {"<Tessaly \xE9", "<Tessaly \xF0", "<Tessaly a\xC3", "<\xE9", "<Tessaly PresetVer=\"1\" \xEF\xBB"}) {
        // The cut falls in an element name, at the start of an attribute name, within one, and
        // after a complete attribute. \xF0 announces four bytes with none following; \xEF\xBB has
        // two of its three. Nothing comes after the ending, so the sequence cannot be completed.
        WriteText(path, std::string("<?xml version=\"1.0\" standalone=\"yes\" ?>\n") + ending);
        EXPECT_FALSE(rig.newFile()->read(String(path.c_str()))) << ending;
    }
}
