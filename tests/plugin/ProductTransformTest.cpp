/*
 * Runs whole plugin instances through the operations a host calls and checks what the product
 * transform makes of them: side-chain detection, the rebuild on a new configuration, meters and
 * folders, the two bypasses and the talkbox impulse. Most tests create an instance at 48 kHz,
 * reach its DSP set through productTransform, act on it by a call or a block, and read the
 * elements back. Parameters are read and written for a named thread side, UI or DSP, so a test has
 * to ask the side it means. The impulse test works on real files and clears the impulses folder
 * before and after itself.
 */
#include "InstanceDriver.h"

#include "dsp/effects/GlobalElement.h"
#include "dsp/effects/LoomcraftElement.h"
#include "dsp/framework/ElementParam.h"
#include "dsp/meter/Level.h"
#include "dsp/meter/Spectrum.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/product/LoomcraftDSPImpl.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "plugin/product/Transform.h"
#include "preset/PresetState.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace {

// The cast holds for instances created with true as the third constructor argument, as the callers
// here do. The reference points into the instance, so it must not be kept longer than that
// instance.
DSP::Transform& productTransform(InstanceTest::Instance& instance)
{
    return *dynamic_cast<DSP::Transform*>(instance.plugin().getTransform());
}

} // namespace

TEST(ProductTransform, ASideBusCountsOnlyWhenEveryChannelHasSamples)
{
    float left[4] = {}, right[4] = {};
    float* both[2] = {left, right};
    float* firstMissing[2] = {nullptr, right};
    float* secondMissing[2] = {left, nullptr};
    // The two tables with a gap have it at different ends, so a check of only the first or only
    // the last pointer fails one of the rows.
    const struct {
        const char* what;
        std::uint32_t channels;
        float* const* pointers;
        bool present;
    } cases[] = {
        {"two channels with samples", 2, both, true},
        {"one of them", 1, both, true},
        {"no channels", 0, both, false},
        {"a count but no pointer table", 2, nullptr, false},
        {"a count with the first pointer null", 2, firstMissing, false},
        {"a count with the second pointer null", 2, secondMissing, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DSP::Transform::HasSideChain(c.channels, c.pointers), c.present) << c.what;
}

TEST(ProductTransform, TheSideChainFlagSaysAfterEveryBlockWhetherItHadASideChain)
{
    InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
    DSP::LoomcraftElements::Global& global = *productTransform(instance).getProductSet().getGlobal();
    // Reads the DSP side's value, the same side on which the loop below forces the flag before a
    // block.
    const auto flag = [&global] {
        return global.GetBoolParamValue(DSP::kDSPThread, DSP::LoomcraftElements::Global::kMayHaveSideChain);
    };
    std::vector<float> l(64), r(64), sideL(64), sideR(64);
    float* channels[2] = {l.data(), r.data()};
    float* side[2] = {sideL.data(), sideR.data()};
    // Each block: whether the host gives a side chain, and a value the flag is set to on the audio side
    // before it (as anything else could), if any.
    enum class Before { Left, True, False };
    struct Case {
        bool sideChain;
        Before before;
    };
    // The flag carries over from block to block, so the order matters. The first four blocks go
    // off, off, on, on. The fifth has a side chain like the fourth, but the flag is forced to
    // false before it: a transform that wrote the flag only when its own last answer changed would
    // leave it false there.
    for (const Case& c : {Case{false, Before::Left}, {false, Before::Left}, {true, Before::Left}, {true, Before::Left},
             {true, Before::False}, {false, Before::Left}, {false, Before::True}, {false, Before::True},
             {true, Before::True}, {true, Before::False}}) {
        if (c.before != Before::Left)
            global.SetBoolParamValue(
                DSP::kDSPThread, DSP::LoomcraftElements::Global::kMayHaveSideChain, c.before == Before::True);
        TessalyProcessBlock block{};
        block.frames = 64;
        block.channels = channels;
        // Without a side chain the zeroed block stands as it is, with a side bus count of 0.
        if (c.sideChain) {
            block.sideBusCount = 1;
            block.sideBuses[0] = side;
            block.sideBusChannels[0] = 2;
        }
        ASSERT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
        EXPECT_EQ(flag(), c.sideChain) << "side chain " << c.sideChain << ", set before " << int(c.before);
    }
}

TEST(ProductTransform, ReconfiguringRebuildsEveryElementButThePresetState)
{
    InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
    DSP::DSPSet& set = productTransform(instance).getProductSet();
    // Plain addresses, kept only for comparison. The configuration replaces the elements behind
    // them, so they must not be dereferenced afterwards.
    std::map<String, DSP::Element*> before;
    for (const auto& [key, element] : set.GetElements())
        before[key] = element.get();
    DSP::PresetState::PresetState* state = set.getPresetState();

    // Only the rate changes here; the layout stays stereo.
    instance.configure(44100.0f, TESSALY_CHANNELS_STEREO);

    EXPECT_EQ(set.getPresetState(), state);
    EXPECT_EQ(set.GetElement(String("PresetState")).get(), state);
    ASSERT_EQ(set.GetElements().size(), before.size());
    for (const auto& [key, element] : set.GetElements()) {
        if (key != String("PresetState")) {
            EXPECT_NE(element.get(), before[key]) << key.c_str() << " is rebuilt";
        }
    }

    // Comparing whole vectors checks the order as well as the names, and the vocal element has to
    // be the first one.
    std::vector<std::string> productNames;
    for (const auto& element : set.getProductElements())
        productNames.push_back(element->GetName().c_str());
    EXPECT_EQ(
        productNames, (std::vector<std::string>{"Loomcraft", "Convolve", "LCDelay", "Shred", "Distort", "Filter"}));
    EXPECT_EQ(set.getVocal(), set.getProductElements().front().get());
}

TEST(ProductTransform, TheMetersAndFoldersAreSetUpAsTheEditorExpects)
{
    InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
    DSP::DSPSet& set = productTransform(instance).getProductSet();
    // The first pass sees the set as it was created, the second sees it after the rebuild at 96
    // kHz mono. Settings made only once, at creation, would be lost by then.
    for (int configuration = 0; configuration < 2; ++configuration) {
        EXPECT_EQ(set.getOutputLevel()->GetNumChannels(), 1u) << "one mixed-down channel on a stereo instance";
        using Spectrum = DSP::Meter::SpectrumMeter::Spectrum;
        EXPECT_EQ(set.getSpectrum()->GetEnumParamValue(DSP::kDSPThread, Spectrum::kWindowSize), 0u);
        EXPECT_EQ(set.getSpectrum()->GetParamInfo(String("Spectrum Window Size")).GetKind(),
            DSP::ElementParamInfo::kKindInternal);
        instance.configure(96000.0f, TESSALY_CHANNELS_MONO);
    }

    std::map<unsigned, std::string> folders;
    for (const auto& [mode, folder] : set.getPatchFolders())
        folders[mode] = DSP::DSPSet::getPatchFolder(mode).c_str();
    ASSERT_EQ(folders.size(), 3u);
    // The root is found by cutting the 11 characters of "Wavetables/" off the end of the
    // wavetables folder. The other folders are compared with that root, so the test holds whatever
    // home directory lies in front of it.
    const std::string base = std::string(DSP::DSPSet::getWavetablesFolder().c_str());
    const std::string root = base.substr(0, base.size() - std::string("Wavetables/").size());
    EXPECT_EQ(root.substr(root.size() - std::string("Halvorn/Tessaly/").size()), "Halvorn/Tessaly/");
    EXPECT_EQ(folders[1], root + "Patches/Vocoder/");
    EXPECT_EQ(folders[2], root + "Patches/Talkbox/");
    EXPECT_EQ(folders[3], root + "Patches/CompuSpeak/");
    EXPECT_EQ(std::string(DSP::DSPSet::getImpulsesFolder().c_str()), root + "Impulses/");
}

TEST(ProductTransform, ThePresetBypassHoldsEveryProductElement)
{
    InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
    DSP::Transform& transform = productTransform(instance);
    ASSERT_NE(transform.getPresetHub(), nullptr) << "the set has its preset state";
    // Both values are needed: a bypass that could be set but not lifted would pass with true
    // alone.
    for (bool bypass : {true, false}) {
        transform.setPresetChangingBypass(bypass);
        for (const auto& element : transform.getProductSet().getProductElements())
            EXPECT_EQ(element->GetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kPresetChangingBypass), bypass)
                << element->GetName().c_str();
    }
}

TEST(ProductTransform, GlobalBypassPassesTheVoiceThroughEvenOverScratchFullOfNaN)
{
    InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
    DSP::DSPSet& set = productTransform(instance).getProductSet();
    set.getVocal()->SetParamValue(DSP::kUIThread, String("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)"), 50.0f);
    set.getGlobal()->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElements::Global::kGlobalBypass, true);

    // Whatever the elements take from the instance's scratch memory starts out as NaN.
    Plugin& plugin = instance.plugin();
    constexpr std::uint32_t kChunk = 4096;
    std::vector<void*> chunks;
    // Takes chunks until one does not start exactly 4096 bytes after the one before it, which
    // means that it no longer comes from the reserved buffer. The first chunk has no predecessor
    // and is taken as it comes.
    for (void* chunk = plugin.allocateScratch(kChunk);; chunk = plugin.allocateScratch(kChunk)) {
        if (!chunks.empty() && chunk != static_cast<char*>(chunks.back()) + kChunk) {
            // This chunk was never added to the list, so it has to be released here and is not
            // released again below.
            plugin.releaseScratch(chunk, kChunk); // past the reserved buffer
            break;
        }
        std::fill_n(static_cast<float*>(chunk), kChunk / sizeof(float), std::numeric_limits<float>::quiet_NaN());
        chunks.push_back(chunk);
    }
    // Released last first, the reverse of the order in which they were taken.
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
        plugin.releaseScratch(*chunk, kChunk);

    // The bypassed voice comes out late by the latency of this element, so the comparison below
    // has to shift by it.
    const std::uint32_t latency
        = instance.plugin().getDSPSet()->GetElement(String("Loomcraft"))->GetLatency(DSP::kDSPThread);
    // 94 blocks of 256 are 24064 samples, about half a second at 48 kHz.
    std::vector<float> input(94 * 256), left, right;
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * float(std::sin(0.03 * double(i)));
    for (std::size_t start = 0; start < input.size(); start += 256) {
        // Both channels get the same input. The block is processed in place, so after the call l
        // and r hold the output.
        std::vector<float> l(input.begin() + long(start), input.begin() + long(start + 256)), r = l;
        float* channels[2] = {l.data(), r.data()};
        TessalyProcessBlock block{};
        block.frames = 256;
        block.channels = channels;
        ASSERT_EQ(instance.call(TESSALY_OP_PROCESS, 0, &block), TESSALY_OK);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }
    double worst = 0.0;
    // Input sample i is expected at output i + latency. The loop stops early because the last
    // latency input samples have not come out yet.
    for (std::size_t i = 0; i + latency < input.size(); ++i)
        worst = std::max(
            {worst, std::abs(double(left[i + latency]) - input[i]), std::abs(double(right[i + latency]) - input[i])});
    EXPECT_LT(worst, 1e-6) << "latency " << latency;
}

namespace {

/// A 16-bit stereo WAV of `frames` frames with a unit click at the start, as bytes.
std::string clickWav(std::uint32_t frames)
{
    // Writes the lowest byte first, as WAV files need: le(48000, 4) is 0xBB80 and gives the bytes
    // 80 BB 00 00.
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    // A frame is two channels of two bytes.
    const std::uint32_t dataBytes = frames * 4;
    // The RIFF size counts what follows its own field: 36 header bytes and the data. For 2048
    // frames that is 36 + 8192 = 8228.
    std::string wav = "RIFF" + le(36 + dataBytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(48000, 4)
        + le(48000 * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(dataBytes, 4);
    // The click is full scale on the left and half scale on the right; each later frame is four
    // zero bytes.
    for (std::uint32_t i = 0; i < frames; ++i)
        wav += i == 0 ? le(0x7FFF, 2) + le(0x4000, 2) : le(0, 4);
    return wav;
}

} // namespace

TEST(ProductTransform, TheTalkboxSpeakerReadsItsImpulseWithTheConvolutionReader)
{
    const std::string impulse = std::string(DSP::DSPSet::getImpulsesFolder().c_str()) + "Talkbox/talkboximpulse.wav";
    TestSupport::removeTree(std::string(DSP::DSPSet::getImpulsesFolder().c_str()));
    // The pass without the file has to come first, since the second pass writes it and it stays
    // until the end of the test.
    for (bool present : {false, true}) {
        if (present) {
            ASSERT_TRUE(TestSupport::writeFile(impulse, clickWav(2048)));
        }
        // A new instance for each pass, created only once the file is or is not in place.
        InstanceTest::Instance instance(48000.0f, TESSALY_CHANNELS_STEREO, true);
        DSP::LoomcraftDSP& vocal = *productTransform(instance).getProductSet().getVocal();
        EXPECT_EQ(vocal.GetImpl().talkbox->GetSpeakerStage().IsImpulseInstalled(), present);
    }
    TestSupport::removeTree(std::string(DSP::DSPSet::getImpulsesFolder().c_str()));
}
