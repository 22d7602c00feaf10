/*
 * Tests how element parameters are written to a dictionary, read back, compared and applied, and
 * how configuration parameters go to a settings file instead. A saved state passes through
 * WriteElementStates, optionally JSON text, ReadElementStates and ApplyElementStates. Saved
 * entries find their element by its stored name and not by their key, and an older version goes
 * through UpgradeParams before its values are applied. Comparison reports separately whether the
 * element matched and whether its values are equal.
 */
#include "dsp/framework/ElementState.h"
#include "TestSet.h"
#include "base/ConfigFile.h"
#include "base/DictionaryJSON.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using DSP::kUIThread;
using FrameworkTest::ProbeElement;
using FrameworkTest::TestSet;
using TestSupport::TestElementHost;

namespace {

/// An element with extra state and parameters of every kind.
class Stateful final : public DSP::ElementDispatcher {
public:
    Stateful(DSP::ElementHost* host, const String& name = "Stateful", unsigned version = 0)
        : DSP::ElementDispatcher(host, name, 44100.0f, 0)
        , version_(version)
    {
        // The first three parameters belong to the saved state. Those marked Config go to the
        // settings file, and the one marked Internal does not appear in the state either. Two
        // Config names contain a slash or a backslash to test how keys are formed.
        RegisterFloatParamFn(0, "Level", {-96.0f, 12.0f}, 0.0f, &level, {});
        RegisterBoolParam(1, "On", true, &on);
        RegisterEnumParam(2, "Shape", {0u, 3u}, 1u, nullptr, &shape);
        RegisterFloatParamFn(3, "Cutoff/Low", {20.0f, 20000.0f}, 100.0f, &cutoff, {}).Config();
        RegisterBoolParam(4, "A\\B", false, &ab).Config();
        RegisterEnumParam(5, "Quality", {0u, 2u}, 0u, nullptr, &quality).Config();
        RegisterFloatParamFn(6, "Meter", {0.0f, 1.0f}, 0.0f, &meter, {}).Internal();
        CompleteParamRegistration();
    }

    unsigned GetParamVersion() const override { return version_; }
    void UpgradeParams(DSP::ElementParamData& data) override
    {
        // Keeps the version found in the data, so a test can see that the upgrade ran and what it
        // was given.
        upgradedFrom = data.GetParamVersion();
        // Version 0 stored the level under an older name.
        if (auto old = data.GetFloat("Old Level"); old.m_bValid) {
            data.SetFloat("Level", old.m_val);
            data.RemoveParam("Old Level");
        }
    }
    // This size decides how large a buffer the writer gets; at zero, no extra bytes are stored at
    // all.
    unsigned GetExtraBytesSize() const override { return static_cast<unsigned>(extra.size()); }
    void WriteExtraBytes(std::span<std::uint8_t> buffer) override
    {
        // Copies without a bounds check, so the buffer must hold at least the size reported above.
        std::copy(extra.begin(), extra.end(), buffer.begin());
    }
    // Takes its length from the saved data, so the element may end up with more or fewer bytes
    // than it had.
    void ReadExtraBytes(std::span<const std::uint8_t> buffer) override { extra.assign(buffer.begin(), buffer.end()); }

    float level = 0, cutoff = 0, meter = 0;
    bool on = false, ab = false;
    unsigned shape = 0, quality = 0;
    std::vector<std::uint8_t> extra;
    // Starts at a number that no test saves as a version, so an upgrade that never ran cannot pass
    // for one.
    unsigned upgradedFrom = 99;

private:
    unsigned version_ = 0;
};

// Ignores the rate and channel configuration it is given; the constructor fixes its own.
std::shared_ptr<DSP::Element> MakeStateful(DSP::ElementHost* host, float, DSP::ChannelConfig)
{
    return std::make_shared<Stateful>(host);
}

// Key and name differ for both elements: "Main" holds one named "Stateful" and "Other" one named
// "Probe". A state matched by key instead of name would therefore go wrong visibly.
struct StateFixture : ::testing::Test {
    TestElementHost host;
    TestSet set{&host, {{"Main", MakeStateful}, {"Other", [](DSP::ElementHost* h, float r, DSP::ChannelConfig c) {
                                                     return std::shared_ptr<DSP::Element>(
                                                         std::make_shared<ProbeElement>(h, "Probe", r, c));
                                                 }}}};
    // The set has no elements before this call, so Main() depends on it.
    StateFixture() { set.SetAudioConfiguration(44100.0f, 0); }
    // Looks the element up each time. The reference belongs to the set and ends with the element,
    // for example at a rebuild.
    Stateful& Main() { return static_cast<Stateful&>(*set.GetElement("Main")); }
};

} // namespace

TEST_F(StateFixture, AStateRestoresIntoAFreshSetAndComparesEqualAtToleranceZero)
{
    // Neither -3.1 nor 0.123456789 has an exact binary form, so the text must carry enough digits
    // to give back the very same float at tolerance zero.
    Main().SetParamValue(kUIThread, "Level", -3.1f);
    Main().SetParamValue(kUIThread, "On", false);
    Main().SetParamValue(kUIThread, "Shape", 3u);
    Main().extra = {1, 2, 3, 250};
    set.GetElement("Other")->SetParamValue(kUIThread, "Gain", 0.123456789f);

    // Through the stored text form, as the instance keeps it.
    const std::string text = Util::DictionaryToJSON(DSP::WriteElementStates(set));
    checked_value<Util::Dictionary> parsed = Util::JSONToDictionary(text);
    ASSERT_TRUE(parsed.m_bValid);

    TestElementHost freshHost;
    TestSet fresh(
        &freshHost, {{"Main", MakeStateful}, {"Other", [](DSP::ElementHost* h, float r, DSP::ChannelConfig c) {
                                                  return std::shared_ptr<DSP::Element>(
                                                      std::make_shared<ProbeElement>(h, "Probe", r, c));
                                              }}});
    fresh.SetAudioConfiguration(44100.0f, 0);
    // The fresh set still has its defaults. This must report a difference, or the equality after
    // applying would prove nothing.
    EXPECT_FALSE(DSP::CompareElementStates(fresh, parsed.m_val, 0.0f).equal);
    // Reads from a copy, because the parsed state is needed again for the comparison below.
    std::vector<DSP::ElementParamData> states = DSP::ReadElementStates(Util::Dictionary(parsed.m_val));
    DSP::ApplyElementStates(fresh, states);

    const auto result = DSP::CompareElementStates(fresh, parsed.m_val, 0.0f);
    EXPECT_TRUE(result.equal);
    EXPECT_TRUE(result.matched);
    auto& restored = static_cast<Stateful&>(*fresh.GetElement("Main"));
    EXPECT_EQ(restored.GetFloatParamByName(kUIThread, "Level"), -3.1f);
    EXPECT_EQ(restored.extra, (std::vector<std::uint8_t>{1, 2, 3, 250}));
    EXPECT_EQ(fresh.GetElement("Other")->GetFloatParamByName(kUIThread, "Gain"), 0.123456789f);
}

TEST_F(StateFixture, TheSectionHoldsSavedParametersOnlyAndExtraBytesWhenThereAreAny)
{
    Util::Dictionary section = DSP::WriteElementStates(set);
    const Util::Dictionary* elements = section.Find("DSP Elements").AsDictionary();
    ASSERT_NE(elements, nullptr);
    // Entries are ordered by key, so "Main" comes before "Other" and is the first one.
    const Util::Dictionary* main = elements->begin()->second.AsDictionary();
    std::vector<String> keys;
    for (const auto& entry : *main)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<String>{"Element Name", "Level", "On", "Param Version", "Shape"}));
    EXPECT_EQ(*main->Lookup("Shape").m_val.AsUInt(), 1u) << "an enum is stored as its unsigned value";

    // The key list above had no "Extra Bytes" because the element had none; one byte is enough to
    // make the entry appear.
    Main().extra = {9};
    EXPECT_EQ(
        *DSP::WriteElementParamDictionary(Main()).Lookup("Extra Bytes").m_val.AsBytes(), Util::DictionaryBytes{9});
    // The default state has extra bytes of the same size, as the element's default writer fills them.
    const Util::Dictionary defaults = DSP::WriteElementDefaultParamDictionary(Main());
    EXPECT_EQ(*defaults.Lookup("Extra Bytes").m_val.AsBytes(), Util::DictionaryBytes{0});
    EXPECT_EQ(*defaults.Lookup("Level").m_val.AsFloat(), 0.0f);
}

TEST_F(StateFixture, SavedElementsAreMatchedByNameAndLaterDuplicatesWin)
{
    Util::Dictionary byName;
    byName.SetString("Element Name", "Stateful");
    byName.SetUInt("Param Version", 0);
    byName.SetFloat("Level", -6.0f);
    // Same element name with another level. It is stored under "B", after "A", so -9 is applied
    // last and replaces -6.
    Util::Dictionary later = byName;
    later.SetFloat("Level", -9.0f);
    Util::Dictionary stranger;
    stranger.SetString("Element Name", "Nobody");
    stranger.SetUInt("Param Version", 0);
    stranger.SetFloat("Gain", 0.0f);
    Util::Dictionary unversioned;
    unversioned.SetString("Element Name", "Stateful");
    unversioned.SetBool("On", false);

    Util::Dictionary elements;
    elements.SetDictionary("A", byName);
    elements.SetDictionary("B", later);
    elements.SetDictionary("Other", stranger); // the key of an element, but not its name
    elements.SetDictionary("Z", unversioned);
    elements.SetString("Junk", "skipped");
    Util::Dictionary state;
    state.SetDictionary("DSP Elements", elements);

    std::vector<DSP::ElementParamData> states = DSP::ReadElementStates(Util::Dictionary(state));
    // Five entries went in and the string was dropped, since it is no dictionary. The stranger and
    // the entry without a version are still read; they have no effect only when applied.
    EXPECT_EQ(states.size(), 4u);
    DSP::ApplyElementStates(set, states);
    EXPECT_EQ(Main().GetFloatParamByName(kUIThread, "Level"), -9.0f);
    // The entry without a version asked for false, yet the default true stands, so the whole entry
    // was passed over.
    EXPECT_TRUE(Main().GetBoolParamByName(kUIThread, "On"));
    EXPECT_EQ(set.GetElement("Other")->GetFloatParamByName(kUIThread, "Gain"), 1.0f);

    EXPECT_TRUE(DSP::CompareElementStates(set, Util::Dictionary(), 0.0f).equal) << "no section compares equal";
}

TEST_F(StateFixture, ComparisonIsExactAtToleranceZeroAndNeverEqualForNaN)
{
    Util::Dictionary element = DSP::WriteElementParamDictionary(Main());
    const float current = Main().GetFloatParamByName(kUIThread, "Level");
    struct Case {
        float saved;
        float tolerance;
        bool equal;
    };
    // The level is at its default 0, so the cases are: the same value; the next float above it,
    // which already differs at tolerance zero; a distance of 0.5 with tolerance 0.5, so the limit
    // itself counts as equal; and NaN, which no tolerance can bring near anything.
    for (const Case& c : {Case{current, 0.0f, true}, Case{std::nextafter(current, 1.0f), 0.0f, false},
             Case{current + 0.5f, 0.5f, true}, Case{std::numeric_limits<float>::quiet_NaN(), 1e9f, false}}) {
        // Only the level changes from case to case. All other entries were written from the
        // element itself, so the level alone decides the result.
        element.SetFloat("Level", c.saved);
        const auto result = DSP::CompareElementParamData(Main(), DSP::ElementParamData(element), c.tolerance);
        EXPECT_TRUE(result.matched);
        EXPECT_EQ(result.equal, c.equal) << c.saved << " within " << c.tolerance;
    }

    // Extra state saved by nobody differs from extra state that exists.
    Main().extra = {1};
    element = DSP::WriteElementParamDictionary(Main());
    // The parameters still agree, so the missing bytes are the only possible cause of the
    // difference.
    element.Remove("Extra Bytes");
    EXPECT_FALSE(DSP::CompareElementParamData(Main(), DSP::ElementParamData(element), 0.0f).equal);
    element.SetString("Element Name", "Someone");
    EXPECT_FALSE(DSP::CompareElementParamData(Main(), DSP::ElementParamData(element), 0.0f).matched);
}

TEST(ElementState, AnOlderVersionIsUpgradedBeforeItIsApplied)
{
    TestElementHost host;
    Stateful element(&host, "Stateful", 2);
    Util::Dictionary saved;
    saved.SetString("Element Name", "Stateful");
    saved.SetUInt("Param Version", 1);
    saved.SetFloat("Old Level", -12.0f);
    // A leftover under the new name. If the upgrade ran after the values were applied, or did not
    // replace this one, the level would not end at -12.
    saved.SetFloat("Level", 50.0f);
    DSP::ElementParamData data(saved);
    DSP::ApplyElementParamData(element, data);
    EXPECT_EQ(element.upgradedFrom, 1u);
    EXPECT_EQ(element.GetFloatParamByName(kUIThread, "Level"), -12.0f);

    DSP::ElementParamData typed;
    typed.SetFloat("x", 1.0f);
    // A missing name gives an invalid result, but asking for an existing one as another type
    // throws. Callers must know the type of what they stored.
    EXPECT_FALSE(typed.GetFloat("y").m_bValid);
    EXPECT_THROW(typed.GetBool("x"), std::bad_variant_access);
}

TEST(ElementState, ConfigurationParametersLiveInTheSettingsUnderTheirKeys)
{
    TestSupport::TestHome home;
    TestElementHost host;
    Stateful element(&host);
    // The key joins owner, kind and name with dots, and slashes and backslashes inside the pieces
    // become dashes: "X/Y" and "A\B" give "X-Y" and "A-B".
    EXPECT_EQ(DSP::ElementConfigParamKey("Filter", "Float", "Cutoff/Low"), "Params.Filter.Float.Cutoff-Low");
    EXPECT_EQ(DSP::ElementConfigParamKey("X/Y", "Bool", "A\\B"), "Params.X-Y.Bool.A-B");
    // Names are taken as they stand, never as placeholders for the pieces after them.
    EXPECT_EQ(DSP::ElementConfigParamKey("Key %3", "Enum", "%4"), "Params.Key %3.Enum.%4");

    Util::ConfigFile settings("com.halvorn.audioplugins.Tessaly");
    // Each value differs from its default of 100, false and 0, so the reloaded element can have
    // them only from the settings.
    element.SetParamValue(kUIThread, "Cutoff/Low", 440.0f);
    element.SetParamValue(kUIThread, "A\\B", true);
    element.SetParamValue(kUIThread, "Quality", 2u);
    element.SetParamValue(kUIThread, "Level", -1.0f);
    DSP::SaveElementConfigParams("X/Y", element, settings);
    EXPECT_EQ(settings.GetFloat("Params.X-Y.Float.Cutoff-Low", 0.0f), 440.0f);
    EXPECT_TRUE(settings.GetBool("Params.X-Y.Bool.A-B", false));
    EXPECT_EQ(settings.GetInt("Params.X-Y.Enum.Quality", 0), 2);
    // The fallback 123 is neither the level's default nor its current -1, so getting it back shows
    // that no such key was written.
    EXPECT_EQ(settings.GetFloat("Params.X-Y.Float.Level", 123.0f), 123.0f) << "saved parameters stay out";

    Stateful reloaded(&host);
    DSP::LoadElementConfigParams("X/Y", reloaded, settings);
    EXPECT_EQ(reloaded.GetFloatParamByName(kUIThread, "Cutoff/Low"), 440.0f);
    EXPECT_TRUE(reloaded.GetBoolParamByName(kUIThread, "A\\B"));
    EXPECT_EQ(reloaded.GetEnumParamByName(kUIThread, "Quality"), 2u);

    Stateful missing(&host);
    // No keys exist under this owner. Loading must then leave the parameter at its default instead
    // of setting it to zero.
    DSP::LoadElementConfigParams("Elsewhere", missing, settings);
    EXPECT_EQ(missing.GetFloatParamByName(kUIThread, "Cutoff/Low"), 100.0f);
}
