/*
 * Exercises parameters backed by a settings store, with a store that counts the writes reaching
 * it. Such a parameter reads its key while it is constructed, then works on a value in memory and
 * writes it back when destroyed; a bool parameter can also write on each change. Inner scopes end
 * a parameter's life before the next check, so that its final write is already counted.
 */
#include "base/ConfigFile.h"
#include "controller/BoolParamConfigFile.h"
#include "controller/FloatParamConfigFile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Settings that count the writes reaching them.
class CountingSettings final : public Util::ConfigFile {
public:
    CountingSettings()
        : ConfigFile("com.halvorn.tests.controller")
    {
    }
    void SetBool(const String& key, bool value) override
    {
        // Counts calls made by a test itself as well as those from a parameter, hence the resets
        // to 0 before a measured phase.
        ++boolWrites;
        ConfigFile::SetBool(key, value);
    }
    void SetFloat(const String& key, float value) override
    {
        ++floatWrites;
        ConfigFile::SetFloat(key, value);
    }
    int boolWrites = 0;
    int floatWrites = 0;
};

} // namespace

TEST(BoolParamConfigFile, StoresOnlyAtDestructionUnlessWritingOnChange)
{
    CountingSettings settings;
    settings.RemoveKey("Options/ShowBrowser");
    {
        // The last argument turns writing on change off: three real changes leave the counter at
        // 0.
        Controller::BoolParamConfigFile param(false, &settings, "Options/ShowBrowser", false);
        for (bool v : {true, false, true})
            param.Set(v);
        EXPECT_EQ(settings.boolWrites, 0);
    }
    EXPECT_EQ(settings.boolWrites, 1);
    EXPECT_TRUE(settings.GetBool("Options/ShowBrowser", false));

    settings.boolWrites = 0;
    {
        Controller::BoolParamConfigFile param(true, &settings, "Options/Magnifier", true);
        param.Set(false);
        param.Set(false);
        param.Set(true);
        EXPECT_EQ(settings.boolWrites, 2) << "one write per change, none for a repeated value";
    }
    // The destructor adds the third write, although the last change had already been stored.
    EXPECT_EQ(settings.boolWrites, 3);
}

TEST(BoolParamConfigFile, LoadsTheStoredValueWithinOneGesture)
{
    CountingSettings settings;
    settings.SetBool("Options/Grid", true);
    // Drops the setup write above, so that the 1 expected below can only come from the
    // constructor.
    settings.boolWrites = 0;
    int announced = 0;
    Controller::BoolParamConfigFile param(false, &settings, "Options/Grid", true);
    EXPECT_TRUE(param.Get());
    EXPECT_FALSE(param.IsGrabbed());
    EXPECT_EQ(settings.boolWrites, 1) << "the loaded value is written straight back";

    settings.RemoveKey("Options/Absent");
    Controller::BoolParamConfigFile fresh(true, &settings, "Options/Absent", false);
    fresh.ValueChangedSignal().connect([&](bool) { ++announced; });
    EXPECT_TRUE(fresh.Get());
    EXPECT_EQ(announced, 0);
}

TEST(FloatParamConfigFile, ClampsWhatItLoadsAndStoresTheClampedValue)
{
    CountingSettings settings;
    settings.SetFloat("Magnifier/Zoom", 7.0f);
    {
        // The stored 7 wins over the default 2 and is clamped to 5; leaving the scope replaces the
        // 7 in the store.
        Controller::FloatParamConfigFile param(&settings, "Magnifier/Zoom", 2.0f, {0, 5});
        EXPECT_EQ(param.Get(), 5.0f);
        EXPECT_TRUE(param.GetUnits().IsEmpty());
    }
    EXPECT_EQ(settings.GetFloat("Magnifier/Zoom", 0.0f), 5.0f);

    settings.RemoveKey("Magnifier/Ruler");
    Controller::FloatParamConfigFile fresh(&settings, "Magnifier/Ruler", 3.0f, {0, 5});
    EXPECT_EQ(fresh.Get(), 3.0f);
}

TEST(ConfigFileParams, WithoutSettingsTheyAreMemoryParameters)
{
    Controller::BoolParamConfigFile toggle(true, nullptr, "Any", true);
    toggle.Set(false);
    // Without a store the range still applies: 2 is held as 1.
    Controller::FloatParamConfigFile level(nullptr, "Any", 0.5f, {0, 1});
    level.Set(2.0f);
    EXPECT_FALSE(toggle.Get());
    EXPECT_EQ(level.Get(), 1.0f);
}
