/*
 * Follows parameter values between live elements and a preset. The metadata decides which category
 * a parameter belongs to, or that it stays out; the binding uses this to collect values from the
 * rig's elements, compare and validate them, and apply them again category by category. State that
 * is not a parameter travels along as extra bytes under the same category switches.
 */
#include "PresetRig.h"

#include <gtest/gtest.h>

using namespace PresetTest;

namespace {

// Gives a reference into `values`, so a test can assign or add through it. A record without a
// value is set to 0 first. The parameter must exist and be a float, as neither is checked.
float& FloatValue(Preset::PresetValues& values, const char* element, const char* param)
{
    auto& record = std::get<0>(*values.findParam(String(element), String(param)));
    if (!record.value)
        record.value = 0.0f;
    return *record.value;
}

} // namespace

TEST(PresetMetadata, FilesOrdinaryParametersUnderTheirElementsCategory)
{
    Rig rig;
    // The set sorts the names, so the expected list does not depend on the order the metadata
    // returns them in.
    const std::set<String> categories(rig.metadata.getCategories());
    EXPECT_EQ(std::vector<String>(categories.begin(), categories.end()),
        (std::vector<String>{String("Level"), String("Tone")}));
    EXPECT_EQ(rig.metadata.getParamEntry(String("Amp"), String("Gain")), checked_value<String>(String("Level")));
    EXPECT_FALSE(rig.metadata.hasParamEntry(String("Amp"), String("Remembered")))
        << "configuration parameters stay out";
    // An entry can exist and still hold no valid category, so hasParamEntry() alone does not show
    // that a parameter can be filed.
    rig.metadata.setParamEntry(String("Amp"), String("Odd"), checked_value<String>(String("x"), false));
    EXPECT_TRUE(rig.metadata.hasParamEntry(String("Amp"), String("Odd")));
    EXPECT_FALSE(rig.metadata.getParamEntry(String("Amp"), String("Odd")).IsValid());
    rig.metadata.excludeElement(rig.set.GetElement(String("Tone")).get(), String("Tone"));
    EXPECT_FALSE(rig.metadata.hasParamEntry(String("Tone"), String("Gain")));
    EXPECT_FALSE(rig.metadata.hasElementEntry(String("Tone")));
}

TEST(PresetMetadata, ProductTableKeepsSessionSettingsOut)
{
    TestSupport::TestElementHost host;
    // Supplies two elements of the same class under names the product's table treats differently.
    // With the class equal, only the name can explain why one is filed and the other left out.
    struct NamedSet final : DSP::DSPSetImpl {
        using DSPSetImpl::DSPSetImpl;
        void SetAudioConfiguration(float rate, DSP::ChannelConfig config) override
        {
            for (const char* key : {"Distort", "Spectrum"})
                AddElement(
                    String(key), std::make_shared<TestSupport::TestGainElement>(GetHost(), String(key), rate, config));
        }
    } set(&host);
    // This call adds the elements, so it has to come before the metadata is built from the set.
    set.SetAudioConfiguration(48000.0f, kStereo);
    Preset::LCPresetMetadata metadata(set);
    EXPECT_EQ(metadata.getCategories().size(), 8u);
    EXPECT_EQ(*metadata.getCategories().begin(), String("Convolve"));
    EXPECT_EQ(metadata.getParamEntry(String("Distort"), String("Gain")).Value(), String("Distortion"));
    EXPECT_FALSE(metadata.hasParamEntry(String("Spectrum"), String("Gain")));
    EXPECT_FALSE(metadata.hasElementEntry(String("Global")));
}

TEST(PresetBinding, CollectsComparesAndValidates)
{
    Rig rig;
    Preset::PresetValues current = rig.binding.collectValues();
    EXPECT_EQ(current.params.size(), 8u) << "four ordinary parameters of each gain element";
    EXPECT_TRUE(rig.binding.compareValues(current, current, false));

    Preset::PresetValues copy = current;
    // Near 1.0 floats lie about 1.2e-7 apart, so adding 1e-6 gives a different value, and this
    // comparison must notice it.
    FloatValue(copy, "Tone", "Gain") += 1e-6f;
    EXPECT_FALSE(rig.binding.compareValues(current, copy, false));
    EXPECT_EQ(FloatValue(current, "Tone", "Gain"), 1.0f) << "a copy is independent";

    Preset::PresetValues missing = current;
    missing.params.erase(missing.params.begin());
    EXPECT_FALSE(rig.binding.validateValues(missing));
    EXPECT_FALSE(rig.binding.compareValues(missing, current, false));
    EXPECT_FALSE(rig.binding.compareValues(Preset::PresetValues(), current, false));

    // A filter does not shorten the list: all eight parameters are collected, and only the
    // category switches differ.
    Preset::PresetValues filtered = rig.binding.collectValues(String("Tone"));
    EXPECT_EQ(filtered.params.size(), 8u);
    EXPECT_FALSE(filtered.categories.at(String("Level")));
    EXPECT_TRUE(filtered.categories.at(String("Tone")));

    Preset::PresetValues moved = std::move(copy);
    EXPECT_TRUE(copy.params.empty());
    EXPECT_EQ(moved.params.size(), 8u);
}

TEST(PresetBinding, AppliesByCategoryAndMergesAroundSliders)
{
    Rig rig;
    Preset::PresetValues values = rig.binding.collectValues();
    FloatValue(values, "Amp", "Gain") = 2.0f;
    FloatValue(values, "Tone", "Gain") = 3.0f;
    // Level is not in the map and counts as off, so Amp keeps its 1.0 while Tone goes to 3.0.
    rig.binding.applyValuesFiltered(values, {{String("Tone"), true}});
    EXPECT_EQ(rig.set.amp().GetFloatParamValue(DSP::kUIThread, 0), 1.0f);
    EXPECT_EQ(rig.set.tone().GetFloatParamValue(DSP::kUIThread, 0), 3.0f);
    rig.binding.applyValues(values);
    EXPECT_EQ(rig.set.amp().GetFloatParamValue(DSP::kUIThread, 0), 2.0f);

    // Both gains start at 1.0 here and `values` offers 2.0 and 3.0. Only Amp takes its new value,
    // since the slider ID set on Tone's gain shields it from the merge.
    Preset::PresetValues target = rig.binding.collectDefaultValues();
    std::get<0>(*target.findParam(String("Tone"), String("Gain"))).sliderID = 4;
    rig.binding.mergeValues(values, target);
    EXPECT_EQ(FloatValue(target, "Amp", "Gain"), 2.0f);
    EXPECT_EQ(FloatValue(target, "Tone", "Gain"), 1.0f) << "a parameter that follows a slider keeps its value";
}

TEST(PresetBinding, ExtraStateTravelsWithItsCategory)
{
    Rig rig;
    rig.set.notes().setCurrentPresetPath(String("stored"));
    Preset::PresetValues values = rig.binding.collectValues();
    rig.set.notes().setCurrentPresetPath(String("changed"));
    // The same snapshot is applied twice and only this switch differs, so the switch alone decides
    // whether the stored path comes back.
    values.categories[String("Tone")] = false;
    rig.binding.applyValues(values);
    EXPECT_EQ(rig.set.notes().getCurrentPresetPath(), String("changed"));
    values.categories[String("Tone")] = true;
    rig.binding.applyValues(values);
    EXPECT_EQ(rig.set.notes().getCurrentPresetPath(), String("stored"));
}
