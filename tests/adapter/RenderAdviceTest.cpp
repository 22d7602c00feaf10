/*
 * Checks the notices about settings that cannot be heard and the warning about clipped output.
 * Product stands in for the module: a parameter table plus a map of current values, which
 * RenderAdvice reads through a callback. The first test applies each case's settings to a fresh
 * Product and compares the notices in order. The second feeds samples to a ClipCount and checks
 * the gain advised from its peak.
 */
#include "RenderAdvice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using Adapter::ClipCount;
using Adapter::ParamInfo;
using Adapter::ParamTable;
namespace RenderAdvice = Adapter::RenderAdvice;

namespace {

// Spelled in full, because the values are stored under the complete name. The notices quote these
// names without the part in parentheses.
const char* const kWetDry = "Loomcraft Lead Voice Wet/Dry (Lead Voice Gain In TDSP)";
const char* const kLeadWet = "Loomcraft Lead Voice Wet Gain (how much of lead voice goes to wet signal)";

/// The product's parameters that decide what is heard, at the values of a render.
struct Product {
    // The table describes the parameters and values holds their current settings under the same
    // names. Changing a value leaves the table's default as it was.
    ParamTable table;
    std::map<std::string, float> values;

    Product()
    {
        std::vector<ParamInfo> params;
        // The value doubles as the parameter's default, from which the map is filled at the end.
        // The minimum follows from the kind and the maximum: a float with a maximum below 20 gets
        // -60, which here applies only to the output gain, and the others start at 0.
        auto add = [&params](const std::string& name, std::uint32_t kind, float maximum, float value) {
            params.push_back(ParamInfo{std::uint32_t(params.size()), name, "", {}, kind, 0,
                kind == TESSALY_PARAM_FLOAT && maximum < 20.0f ? -60.0f : 0.0f, maximum, value});
        };
        add("Loomcraft Enabled", TESSALY_PARAM_SWITCH, 1.0f, 1.0f);
        add("Loomcraft MIDI Mode", TESSALY_PARAM_SWITCH, 1.0f, 0.0f);
        add(kWetDry, TESSALY_PARAM_FLOAT, 100.0f, 100.0f);
        add(kLeadWet, TESSALY_PARAM_FLOAT, 100.0f, 0.0f);
        add("Loomcraft Sidechain Enabled", TESSALY_PARAM_SWITCH, 1.0f, 0.0f);
        // Only voices 1, 2 and 6 are in the table, yet the notice about silent harmony voices is
        // expected to speak of 1 to 6. Voice 1 alone has a gain above 0.
        for (const auto& [voice, gain] : {std::pair{1, 100.0f}, {2, 0.0f}, {6, 0.0f}})
            add("Loomcraft Auto-Harmony Voice " + std::to_string(voice) + " Gain", TESSALY_PARAM_FLOAT, 100.0f, gain);
        // The modules' defaults: every mode's gain 0 but the harmonizer's.
        for (const auto& [mode, on, gain] : {std::tuple{"Harmonizer", 1.0f, 100.0f}, {"Vocoder", 1.0f, 0.0f},
                 {"Talkbox", 0.0f, 0.0f}, {"CompuSpeak", 1.0f, 0.0f}}) {
            add(std::string("Loomcraft ") + mode + " Mode Enabled", TESSALY_PARAM_SWITCH, 1.0f, on);
            add(std::string("Loomcraft ") + mode + " Mode Gain", TESSALY_PARAM_FLOAT, 100.0f, gain);
        }
        for (const char* effect : {"Delay", "Distort", "Filter", "Shred", "Convolve"})
            add(std::string(effect) + " Enabled", TESSALY_PARAM_SWITCH, 1.0f, 0.0f);
        add("Gain Output Gain", TESSALY_PARAM_FLOAT, 10.0f, 0.0f);
        table = ParamTable(params);
        // Runs once the table is complete, so that every parameter has an entry and the lookup in
        // valueOf finds it.
        for (const ParamInfo& param : table.params())
            values[param.name] = param.defaultValue;
    }

    /// Sets the values as `--set` would and gives the notices.
    std::vector<std::string> notices(
        const std::map<std::string, float>& given, const std::string& midiFile = "", const std::string& sidechain = "")
    {
        std::vector<const ParamInfo*> params;
        // The map hands the settings over sorted by name, not in the order in which a case lists
        // them, so "Delay Enabled" comes before "Filter Enabled" in a notice about both. The
        // values stay changed afterwards.
        for (const auto& [name, value] : given) {
            values[name] = value;
            params.push_back(table.find(name));
        }
        return RenderAdvice::Unheard(table, valueOf(), params, midiFile, sidechain);
    }

    RenderAdvice::ValueOf valueOf() const
    {
        // Holds a pointer to this Product, so the callback must not outlive it. A name that is not
        // in the map makes at() throw.
        return [this](const ParamInfo& param) { return values.at(param.name); };
    }
};

} // namespace

TEST(RenderAdvice, SaysWhichGivenSettingsCannotBeHeard)
{
    // The talkbox is missing because it is off by default. With these three off, no voice mode is
    // left on.
    const std::map<std::string, float> modesOff = {{"Loomcraft Harmonizer Mode Enabled", 0.0f},
        {"Loomcraft Vocoder Mode Enabled", 0.0f}, {"Loomcraft CompuSpeak Mode Enabled", 0.0f}};
    auto with = [&modesOff](std::map<std::string, float> more) {
        // insert leaves existing keys alone, so what a case sets itself wins: a case that turns
        // the vocoder on keeps it at 1 although modesOff has it at 0.
        more.insert(modesOff.begin(), modesOff.end());
        return more;
    };
    // Start of the notice about complete silence; a case appends the reason it expects and then,
    // where it applies, the remedy.
    const std::string silence = "nothing is heard: \"Loomcraft Lead Voice Wet Gain\" is 0, ";
    const std::string remedy = "and \"Loomcraft Lead Voice Wet/Dry\" is 100, all wet, which leaves out the dry voice; "
                               "add --set \"Loomcraft Lead Voice Wet Gain=100\" for the corrected voice, or --set "
                               "\"Loomcraft Lead Voice Wet/Dry=0\" for the voice as it is";
    struct Case {
        const char* what;
        std::map<std::string, float> given;
        std::string midiFile;
        std::string sidechain;
        std::vector<std::string> says; // a part of each notice, in order; empty: none
    };
    // By default the harmonizer is on at 100 with voice 1 at 100, so something is heard. Turning
    // it off is enough for silence, since the vocoder and CompuSpeak are on but at gain 0. When
    // silence is reported, the effects get no notice of their own, but a mode that lacks its gain
    // still does, and it comes first. With "Loomcraft Enabled" at 0, even a harmonizer that is off
    // brings no notice.
    const Case cases[] = {
        {"the defaults", {}, "", "", {}},
        {"the voice alone with distortion", with({{kWetDry, 0.0f}, {"Distort Enabled", 1.0f}}), "", "",
            {"\"Distort Enabled\" is on, but the effects take only the wet voices, and nothing wet is heard "
             "(\"Loomcraft Lead Voice Wet/Dry\" is 0, all dry)"}},
        {"the harmonizer off, the rest as it was", {{"Loomcraft Harmonizer Mode Enabled", 0.0f}}, "", "",
            {silence + "no voice mode is on with its gain above 0, " + remedy}},
        {"every harmony voice at 0", {{"Loomcraft Auto-Harmony Voice 1 Gain", 0.0f}}, "", "",
            {silence
                + "the harmonizer is on, but every harmony voice is at gain 0 (\"Loomcraft Auto-Harmony Voice 1 "
                  "Gain\" to 6), and \"Loomcraft Lead Voice Wet/Dry\" is 100, all wet, which leaves out the dry voice; "
                  "add "
                  "--set \"Loomcraft Auto-Harmony Voice 1 Gain=100\" for the harmony, --set \"Loomcraft Lead Voice Wet "
                  "Gain=100\" for the corrected voice"}},
        {"the harmony voices at 0 and the harmonizer off",
            {{"Loomcraft Auto-Harmony Voice 1 Gain", 0.0f}, {"Loomcraft Harmonizer Mode Enabled", 0.0f}}, "", "",
            {silence + "no voice mode is on with its gain above 0, " + remedy}},
        {"a second harmony voice",
            {{"Loomcraft Auto-Harmony Voice 1 Gain", 0.0f}, {"Loomcraft Auto-Harmony Voice 6 Gain", 50.0f}}, "", "",
            {}},
        {"MIDI Mode without notes", {{"Loomcraft MIDI Mode", 1.0f}}, "", "",
            {silence + "the voice modes wait for the notes of a --midi file while \"Loomcraft MIDI Mode\" is on, "
                + remedy}},
        {"the lead in MIDI Mode without notes", {{"Loomcraft MIDI Mode", 1.0f}, {kLeadWet, 50.0f}}, "", "", {}},
        {"two effects with nothing heard, of which silence says all",
            with({{"Delay Enabled", 1.0f}, {"Filter Enabled", 1.0f}}), "", "", {silence + "no voice mode"}},
        {"two effects, every voice mode off, the lead heard dry",
            with({{"Delay Enabled", 1.0f}, {"Filter Enabled", 1.0f}, {kWetDry, 50.0f}}), "", "",
            {"\"Delay Enabled\", \"Filter Enabled\" are on, but the effects take only the wet voices, and nothing wet "
             "is heard (\"Loomcraft Lead Voice Wet Gain\" is 0 and no voice mode is heard)"}},
        {"an effect on the corrected lead", with({{kLeadWet, 100.0f}, {"Delay Enabled", 1.0f}}), "", "", {}},
        {"an effect on the harmony", {{"Delay Enabled", 1.0f}}, "", "", {}},
        {"a mode without its gain", with({{"Loomcraft Vocoder Mode Enabled", 1.0f}, {kWetDry, 50.0f}}), "", "",
            {"\"Loomcraft Vocoder Mode Enabled\" is on, but \"Loomcraft Vocoder Mode Gain\" is 0, so the mode is "
             "silent; add --set \"Loomcraft Vocoder Mode Gain=100\""}},
        {"the only mode without its gain", with({{"Loomcraft Vocoder Mode Enabled", 1.0f}}), "", "",
            {"\"Loomcraft Vocoder Mode Gain\" is 0, so the mode is silent", silence}},
        {"a mode with its gain",
            with({{"Loomcraft Talkbox Mode Enabled", 1.0f}, {"Loomcraft Talkbox Mode Gain", 80.0f}}), "", "", {}},
        {"a gain without its mode", with({{"Loomcraft Talkbox Mode Gain", 80.0f}, {kLeadWet, 100.0f}}), "", "",
            {"\"Loomcraft Talkbox Mode Gain\" is set, but the mode is off; add --set \"Loomcraft Talkbox Mode "
             "Enabled=1\""}},
        {"notes while MIDI Mode is off", {}, "chords.mid", "",
            {"the notes of chords.mid are not played while \"Loomcraft MIDI Mode\" is off; add --set \"Loomcraft MIDI "
             "Mode=1\""}},
        {"notes in MIDI Mode", {{"Loomcraft MIDI Mode", 1.0f}}, "chords.mid", "", {}},
        {"a side chain while it is off", {}, "", "carrier.wav",
            {"the side-chain carrier.wav is not used while \"Loomcraft Sidechain Enabled\" is off; add --set "
             "\"Loomcraft Sidechain "
             "Enabled=1\""}},
        {"a side chain while it is on", {{"Loomcraft Sidechain Enabled", 1.0f}}, "", "carrier.wav", {}},
        {"the voice passed by", {{"Loomcraft Enabled", 0.0f}, {"Loomcraft Harmonizer Mode Enabled", 0.0f}}, "", "", {}},
    };
    for (const Case& c : cases) {
        // A new one for each case, because notices() changes the values it is given.
        Product product;
        const std::vector<std::string> notices = product.notices(c.given, c.midiFile, c.sidechain);
        // Equal counts are needed before the loop below, which uses one index for both lists. A
        // mismatch ends the whole test, so later cases are not run.
        ASSERT_EQ(notices.size(), c.says.size()) << c.what << ": " << testing::PrintToString(notices);
        for (std::size_t i = 0; i < notices.size(); ++i)
            EXPECT_NE(notices[i].find(c.says[i]), std::string::npos) << c.what << ": " << notices[i];
    }
}

TEST(RenderAdvice, CountsWhatWentBeyondFullScaleAndAdvisesAnOutputGainThatKeepsItUnder)
{
    ClipCount clips;
    // Only 1.25 and -2 lie beyond full scale, which makes two samples. The peak is taken without
    // its sign, so -2 gives 2, and the NaN neither counts nor becomes the peak.
    const float block[] = {0.5f, -1.0f, 1.0f, 1.25f, -2.0f, std::nanf("")};
    clips.add(block, std::size(block));
    EXPECT_EQ(clips.samples, 2u) << "full scale itself is no clip";
    EXPECT_EQ(clips.peak, 2.0f);

    Product product;
    // Without clipped samples the warning is empty.
    EXPECT_EQ(RenderAdvice::ClipWarning("out.wav", ClipCount{}, product.table, product.valueOf()), "");
    // +6.02 dBFS, from an output gain of 0 and of -3 dB.
    EXPECT_EQ(RenderAdvice::ClipWarning("out.wav", clips, product.table, product.valueOf()),
        "out.wav clipped: 2 samples beyond full scale, peak +6.0 dBFS; --set \"Gain Output Gain=-6.2\" would have "
        "kept it under full scale");
    // The advice starts from the current gain: 6.2 dB below -3 is -9.2. A fixed -6.2 would be too
    // little here.
    product.values["Gain Output Gain"] = -3.0f;
    const std::string lower = RenderAdvice::ClipWarning("out.wav", clips, product.table, product.valueOf());
    EXPECT_NE(lower.find("\"Gain Output Gain=-9.2\""), std::string::npos) << lower;
    // The advised gain, applied to the peak, leaves it under full scale.
    EXPECT_LT(2.0 * std::pow(10.0, -6.2 / 20.0), 1.0);

    // A peak of 5000 is about 74 dB over full scale. Taken from the current -3 dB, that would need
    // a gain near -77, below the parameter's minimum of -60, so the advice turns to the input.
    ClipCount far;
    const float loud[] = {5000.0f};
    far.add(loud, 1);
    EXPECT_NE(RenderAdvice::ClipWarning("out.wav", far, product.table, product.valueOf()).find("lower the input"),
        std::string::npos);
    // An empty table has no output gain to name, so the warning gives the reduction itself, 6.2
    // dB, instead of a setting to type.
    EXPECT_EQ(RenderAdvice::ClipWarning("out.wav", clips, ParamTable{}, product.valueOf()),
        "out.wav clipped: 2 samples beyond full scale, peak +6.0 dBFS; 6.2 dB less level would have kept it under full "
        "scale");
}
