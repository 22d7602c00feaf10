/*
 * Puts a small plugin transform under test control: two gain elements run in series over the same
 * channel buffers, and each notes the blocks it gets. Configuring the transform makes the set
 * build fresh elements and, the first time, loads the parameter list that names them. `process`
 * then goes through the set's cached pointers, so a configuration must have come before the first
 * block. `UseTestTransform` decides whether the plugin factory makes this transform for new
 * instances.
 */
#include "support/TestTransform.h"

#include <algorithm>

#include "plugin/ParamSetImpl.h"
#include "plugin/Plugin.h"
#include "plugin/PluginFactoryImpl.h"
#include "preset/PresetHubBase.h"

#include <cstring>

namespace TestSupport {

namespace {

const char* const kShapeNames[] = {"Sine", "Square", "Saw", "Noise"};
// One row a parameter: its full name, the element's key and the parameter's name, parted by tabs.
// The keys are those of the set ("Amp"), not the element names ("Amp Element").
const char kTestParamList[]
    = "Amp Gain\tAmp\tGain\nAmp Mute\tAmp\tMute\nTone Shape\tTone\tShape\nTone Gain\tTone\tGain\n";

} // namespace

TestGainElement::TestGainElement(
    DSP::ElementHost* host, const String& name, float sampleRate, DSP::ChannelConfig config)
    : DSP::ElementDispatcher(host, name, sampleRate, config)
{
    RegisterFloatParam(kGain, "Gain", {0.0f, 4.0f}, 1.0f, &gain).Units("x");
    RegisterBoolParam(kMute, "Mute", false, &mute);
    RegisterEnumParam(kShape, "Shape", {0u, 3u}, 1u, kShapeNames, &shape);
    RegisterFloatParam(kLatency, "Latency", {0.0f, 4096.0f}, 0.0f, &latencyFrames);
    RegisterFloatParam(kRemembered, "Remembered", {0.0f, 100.0f}, 0.0f, &remembered).Config();
    CompleteParamRegistration();
}

unsigned TestGainElement::OnGetLatency(DSP::ElementThreadID side) const
{
    // The DSP thread reads the member bound to the parameter; another side asks for its own value
    // of it. The cast drops the fraction, so 256.9 gives 256 frames.
    return static_cast<unsigned>(side == DSP::kDSPThread ? latencyFrames : GetFloatParamValue(side, kLatency));
}

void TestGainElement::processInPlace(unsigned int frames, float* const* channels)
{
    if (frames == 0 || channels == nullptr)
        return;
    // The count goes on past the records: after 70 blocks it is 70, while only indices 0 to 63
    // hold anything.
    if (blockCount_ < kFrameRecords) {
        blockFrames_[blockCount_] = frames;
        // Keeps the address, not the samples, to show which buffer the block ran in.
        firstSamples_[blockCount_] = channels[0];
    }
    ++blockCount_;
    const float factor = mute ? 0.0f : gain;
    for (unsigned c = 0; c < GetNumChannels(); ++c)
        if (channels[c])
            for (unsigned i = 0; i < frames; ++i)
                channels[c][i] *= factor;
    if (onBlock)
        onBlock(frames);
}

TestDSPSet::TestDSPSet(DSP::ElementHost* host)
    : DSP::DSPSetImpl(host)
{
}

void TestDSPSet::SetAudioConfiguration(float sampleRate, DSP::ChannelConfig config)
{
    for (const char* key : {"Amp", "Tone"}) {
        if (GetElement(String(key)))
            RemoveElement(String(key));
        AddElement(
            String(key), std::make_shared<TestGainElement>(GetHost(), String(key) + " Element", sampleRate, config));
    }
    // The elements these pointers named before were just removed, so both are fetched again at
    // each configuration.
    amp_ = static_cast<TestGainElement*>(GetElement(String("Amp")).get());
    tone_ = static_cast<TestGainElement*>(GetElement(String("Tone")).get());
}

TestTransform::TestTransform(Plugin* plugin)
    : DSP::StudioTransformBase(plugin, 200)
    , set_(&plugin->getElementHost())
{
    // Called from this constructor's body because only now does `set_` exist and do virtual calls
    // reach this class's overrides.
    setAudioConfiguration(plugin->getChannelConfig(), plugin->getSampleRate());
}

TestTransform::~TestTransform() = default;

void TestTransform::applyAudioConfiguration(DSP::ChannelConfig config, float sampleRate)
{
    DSP::StudioTransformBase::applyAudioConfiguration(config, sampleRate);
    // A later configuration finds the list filled and leaves it alone. `strlen` keeps the
    // terminating null out of the data.
    if (getParamSetImpl().GetAutomatableParams().empty())
        getParamSetImpl().loadParamList(set_,
            std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(kTestParamList), std::strlen(kTestParamList)));
}

void TestTransform::process(std::uint32_t frames, float* const* channels)
{
    if (recordChannelTable)
        std::copy(channels, channels + lastChannelTable.size(), lastChannelTable.begin());
    set_.amp()->ProcessBlock(frames, channels);
    set_.tone()->ProcessBlock(frames, channels);
}

std::unique_ptr<Preset::PresetFileFactoryBase> TestTransform::createPresetFileFactory() { return nullptr; }
std::unique_ptr<Preset::PresetHubBase> TestTransform::createPresetHub() { return nullptr; }

void UseTestTransform(bool on)
{
    PluginFactoryImpl& factory = PluginFactoryImpl::getInstance();
    if (on)
        factory.setTransformMaker([](Plugin* plugin) -> DSP::TransformBase* { return new TestTransform(plugin); });
    else
        factory.setTransformMaker({});
}

} // namespace TestSupport
