/*
 * Takes presets through their whole life on an instance of the product: written to a file, read
 * back, applied while audio runs, refused for a later version, and compared after a state restore.
 * ProductPresets owns the instance and refers to the file factory, binding and hub reached through
 * its transform. Values travel as PresetValues: the binding collects, applies and compares them
 * directly, while the hub loads files and can hold an apply back until the elements have faded
 * out.
 */
#include "InstanceDriver.h"

#include "dsp/effects/LoomcraftElement.h"
#include "dsp/product/PatchTitles.h"
#include "plugin/product/Transform.h"
#include "preset/FactoryPresetWriter.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetFileBase.h"
#include "preset/PresetFileFactoryBase.h"
#include "preset/PresetHubBase.h"
#include "support/CommandOutput.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

/// An instance of the product with its preset objects, and a folder for preset files.
struct ProductPresets {
    // The members are initialized in the order of their declaration, so instance has to stay
    // first: the references after it lead to objects reached through it.
    ProductPresets()
        : instance(48000.0f, TESSALY_CHANNELS_STEREO, true)
        , transform(*dynamic_cast<DSP::Transform*>(instance.plugin().getTransform()))
        , factory(*transform.getPresetFileFactory())
        , binding(*transform.getProductSet().GetPresetDSPInterface())
        , hub(*transform.getPresetHub())
        , folder(std::filesystem::temp_directory_path().string() + "/product-presets/")
    {
        // The folder has a fixed path and is emptied here, so building a second ProductPresets
        // removes the files of the first.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    /// Saves the instance's current values with one value changed; the path of the file.
    String saveWith(const char* name, const char* element, const char* param, const char* value)
    {
        std::shared_ptr<Preset::PresetFileBase> file = factory.newPresetFile();
        // The base values go in before the single change; the other way round they could overwrite
        // it.
        file->setDefaultValues();
        file->setParamValueText(String(element), String(param), String(value));
        const String path((folder + name).c_str());
        Preset::PresetValues values = file->getValues();
        EXPECT_TRUE(static_cast<bool>(file->save(path, values, true))) << name;
        return path;
    }

    InstanceTest::Instance instance;
    DSP::Transform& transform;
    Preset::PresetFileFactoryBase& factory;
    Preset::PresetDSPInterfaceBase& binding;
    Preset::PresetHubBase& hub;
    std::string folder;
};

bool xmllintAccepts(const String& path)
{
    // The echo runs only when xmllint exits with success, so its word is the whole verdict. A
    // machine without xmllint gives empty output as well, which reads as not accepted.
    return TestSupport::commandOutput(
               "xmllint --noout " + TestSupport::shellQuoted(path.c_str()) + " 2>/dev/null && echo valid")
        == "valid\n";
}

} // namespace

TEST(ProductPresets, ASavedPresetIsWellFormedAndReadsBackToTheSameValues)
{
    ProductPresets presets;
    const String path = presets.saveWith("Delayed.xml", "Delay", "Enabled", "1");
    EXPECT_TRUE(xmllintAccepts(path));

    // The expected values are built in memory by the same steps as in saveWith, so the file read
    // below is compared with something that never went through disk.
    std::shared_ptr<Preset::PresetFileBase> saved = presets.factory.newPresetFile();
    saved->setDefaultValues();
    saved->setParamValueText(String("Delay"), String("Enabled"), String("1"));
    std::shared_ptr<Preset::PresetFileBase> read = presets.factory.newPresetFile();
    ASSERT_TRUE(static_cast<bool>(read->read(path)));
    EXPECT_TRUE(presets.binding.compareValues(read->getValues(), saved->getValues(), false));
    // The counter-check: the same comparison must notice the one value that differs from the
    // defaults.
    EXPECT_FALSE(presets.binding.compareValues(read->getValues(), presets.binding.collectDefaultValues(), false))
        << "the changed value travelled";
}

TEST(ProductPresets, APresetAppliesDuringPlaybackBehindTheBypassFade)
{
    ProductPresets presets;
    const String path = presets.saveWith("Delayed.xml", "Delay", "Enabled", "1");
    std::vector<std::vector<float>> buffers(2);
    // A block has to be processed before the preset is applied, since the apply is held back only
    // when audio is running.
    presets.instance.processOnes(buffers, 256);

    std::shared_ptr<Preset::PresetFileBase> file = presets.hub.loadPreset(path);
    ASSERT_NE(file, nullptr);
    presets.hub.applyPreset(file, file->getValues());
    ASSERT_TRUE(presets.hub.isApplyPending()) << "audio runs, so the elements fade out first";
    auto* delay
        = dynamic_cast<DSP::LoomcraftElement*>(presets.transform.getProductSet().GetElement(String("Delay")).get());
    ASSERT_NE(delay, nullptr);
    // The bypass flag is already set while the apply is still pending, so the fade comes before
    // the new values.
    EXPECT_TRUE(delay->GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kPresetChangingBypass));

    // Each round processes a block and then runs the deferred work, so both sides of the apply can
    // move on. The limit of 400 blocks is 102400 frames, a little over two seconds at 48 kHz, and
    // turns a stuck apply into a failed test instead of an endless loop.
    for (int block = 0; block < 400 && presets.hub.isApplyPending(); ++block) {
        presets.instance.processOnes(buffers, 256);
        presets.instance.plugin().doDeferredWork();
    }
    EXPECT_FALSE(presets.hub.isApplyPending());
    EXPECT_TRUE(delay->GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled)) << "the preset's value";
    // Checks all product elements, not only the one the preset changes, because none may stay
    // bypassed.
    for (const auto& element : presets.transform.getProductSet().getProductElements())
        EXPECT_FALSE(element->GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kPresetChangingBypass))
            << element->GetName().c_str() << " is back in the signal";
}

TEST(ProductPresets, APresetOfALaterVersionIsRefusedAndLeftAsItWas)
{
    ProductPresets presets;
    const String path = presets.saveWith("Later.xml", "Delay", "Enabled", "1");
    std::string text = TestSupport::readFile(path.c_str());
    const std::string current = "PluginVer=\"1000\"";
    // Has to be an assertion that stops the test: replacing at npos would throw.
    ASSERT_NE(text.find(current), std::string::npos) << text.substr(0, 300);
    // One above the current 1000, the smallest step that counts as later.
    text.replace(text.find(current), current.size(), "PluginVer=\"1001\"");
    ASSERT_TRUE(TestSupport::writeFile(path.c_str(), text));

    std::shared_ptr<Preset::PresetFileBase> file = presets.factory.newPresetFile();
    // The refusal is checked on both ways in: the file object reports failure, and the hub returns
    // no file at all.
    EXPECT_FALSE(static_cast<bool>(file->read(path)));
    EXPECT_EQ(presets.hub.loadPreset(path), nullptr);
    EXPECT_EQ(TestSupport::readFile(path.c_str()), text);
}

TEST(ProductPresets, AFactoryPresetRestoredFromSavedStateIsNotModifiedUntilAPatchChanges)
{
    // Factory presets carry the synthesizer's default state ("{}"), a saved instance the three titles
    // it stands for; the two must still read as the same sound.
    ProductPresets presets;
    Preset::FactoryPresetWriter writer(presets.binding, presets.factory);
    ASSERT_TRUE(
        static_cast<bool>(writer.write(String(presets.folder.c_str()), Preset::FactoryPresetWriter::productPresets())));
    std::shared_ptr<Preset::PresetFileBase> harmony = presets.factory.newPresetFile();
    ASSERT_TRUE(static_cast<bool>(harmony->read(String((presets.folder + "Harmony.xml").c_str()))));
    // Applied straight through the binding and without any audio processed, so the values can be
    // collected again on the next line.
    presets.binding.applyValues(harmony->getValues());
    EXPECT_TRUE(presets.binding.compareValues(harmony->getValues(), presets.binding.collectValues(), true));

    // A second instance stands in for a new session and receives only the saved bytes. Its
    // constructor empties the shared folder, which does no harm because harmony has already been
    // read into memory.
    ProductPresets restored;
    ASSERT_TRUE(restored.instance.restore(presets.instance.save()));
    // Kept in a variable because the same values are compared now and then edited below for the
    // opposite result.
    Preset::PresetValues current = restored.binding.collectValues();
    EXPECT_TRUE(restored.binding.compareValues(harmony->getValues(), current, true))
        << "restored state reads as modified";

    // A different patch in one mode is a real change.
    bool changed = false;
    // Bound by reference so that the edit lands in current. Entries whose first title is empty are
    // passed over and keep their bytes.
    for (auto& [name, entry] : current.extraBytes) {
        const SynthPatch::ModeTitles titles = SynthPatch::ReadExtraStateTitles(entry.bytes);
        if (titles[0].IsEmpty())
            continue;
        // Only the first title changes and the others are carried over, so a single differing mode
        // has to be enough.
        SynthPatch::ModeTitles other = titles;
        other[0] = String("another patch");
        const std::string text = SynthPatch::BuildExtraStateText(other);
        entry.bytes.assign(text.begin(), text.end());
        changed = true;
    }
    // Makes sure the loop really edited something; otherwise the last check would fail without
    // saying why.
    ASSERT_TRUE(changed) << "no element saved patch titles";
    EXPECT_FALSE(restored.binding.compareValues(harmony->getValues(), current, true));
}
