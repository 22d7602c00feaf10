#include "dsp/product/InputConditioner.h"

#include "dsp/framework/ElementDispatcher.h"
#include "support/TestElementHost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

namespace {

/// Stands in for the dynamics element: its parameter layout, with every DSP-side write recorded.
class FakeDynamics final : public DSP::ElementDispatcher {
public:
    static constexpr unsigned kParams = 28;

    FakeDynamics(DSP::ElementHost* host, DSP::ChannelConfig config)
        : DSP::ElementDispatcher(host, "Dynamics", 44100.0f, config)
    {
        static const char* const kLabels[] = {"A", "B", "C", "D", "E", "F", "G"};
        for (unsigned i = 0; i < kParams; ++i) {
            const String name = String("P%1").Arg(String(std::to_string(i)));
            // The split into bools, enums and floats has to match the one used where the held
            // values are compared below. Each index fills just one of the three arrays, so a
            // mismatch would read an entry that nothing writes.
            if (i == 8 || i == 9 || i == 12)
                RegisterBoolParamFn(i, name, false, &bools[i], [this, i](bool v) {
                    writes.push_back({i, v ? 1.0f : 0.0f});
                });
            else if (i == 13 || i == 15 || i == 17)
                RegisterEnumParamFn(i, name, {0u, 6u}, 3u, kLabels, &enums[i], [this, i](unsigned v) {
                    writes.push_back({i, static_cast<float>(v)});
                });
            else
                RegisterFloatParamFn(i, name, {-100.0f, 100.0f}, 50.0f, &floats[i], [this, i](float v) {
                    writes.push_back({i, v});
                });
        }
        CompleteParamRegistration();
        // Drops anything recorded during registration, so that the first entry is the first
        // setting made by the code under test.
        writes.clear();
    }

    std::array<float, kParams> floats{};
    std::array<bool, kParams> bools{};
    std::array<unsigned, kParams> enums{};
    // Index and value in the order written. Bools are kept as 0 or 1 and enums as their ordinal,
    // so one list can hold all three kinds.
    std::vector<std::pair<unsigned, float>> writes;
    unsigned processedBlocks = 0;

protected:
    // The samples are left alone; the count is enough to show whether audio was ever sent through
    // the compressor.
    void processInPlace(unsigned, float* const*) override { ++processedBlocks; }
    void ProcessLaneBlock(unsigned, unsigned, float* const*) override { ++processedBlocks; }
};

// Both callbacks capture this rig's address, and the children they build hold a pointer to its
// host. So the rig must stay where it is and outlive them, which is why each test declares it
// first.
struct DynamicsRig {
    TestSupport::TestElementHost host;
    std::vector<DSP::ChannelConfig> built;
    std::vector<DSP::ElementDispatcher*> registered;
    DSP::DynamicsFactory factory = [this](DSP::ChannelConfig config, const DSP::Dynamics::Dynamics::Options& options) {
        EXPECT_EQ(options.bandCount, 1u);
        EXPECT_TRUE(options.compPresent);
        EXPECT_FALSE(options.gatePresent || options.limPresent);
        EXPECT_EQ(options.holdMs, 600.0f);
        built.push_back(config);
        return std::make_unique<FakeDynamics>(&host, config);
    };
    // Keeps a plain pointer without ownership; it is good only while the conditioner or the
    // returned mode bus lives.
    DSP::ChildRegistration registration = [this](DSP::ElementDispatcher& child) { registered.push_back(&child); };
};

// Gain in dB for a sine, as the ratio of output to input energy. An output of half the amplitude
// has a quarter of the energy: 10 * log10(0.25) = -6.02 dB.
double gainDbAt(float sampleRate, double hz)
{
    DynamicsRig rig;
    auto conditioner = DSP::InputConditioner::Create(sampleRate, rig.factory, rig.registration);
    const unsigned frames = static_cast<unsigned>(sampleRate) * 2;
    std::vector<float> x(frames), y(frames);
    for (unsigned n = 0; n < frames; ++n)
        x[n] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * hz * n / sampleRate));
    conditioner->Process(x.data(), y.data(), frames);
    double in = 0.0, out = 0.0;
    // The first of the two seconds is left out so that the filter's start-up has died away. The
    // second that remains holds whole periods of any whole-numbered frequency, 50 of them at 50
    // Hz, so no cut-off cycle skews the sums.
    for (unsigned n = frames / 2; n < frames; ++n) {
        in += static_cast<double>(x[n]) * x[n];
        out += static_cast<double>(y[n]) * y[n];
    }
    return 10.0 * std::log10(out / in);
}

} // namespace

TEST(InputConditioner, CoefficientsComeFromTheCornerFrequencies)
{
    DynamicsRig rig;
    auto conditioner = DSP::InputConditioner::Create(48000.0f, rig.factory, rig.registration);
    // Within the tolerances these agree with tan(pi * 70 / 48000), about 0.00458, and with tan(pi
    // * 2000 / 48000) = 0.13165 times 10^(10/80) = 1.3335, about 0.17556.
    EXPECT_NEAR(conditioner->GetHighPassG(), 0.00458143, 1e-7);
    EXPECT_NEAR(conditioner->GetShelfG(), 0.175565, 1e-5);
}

TEST(InputConditioner, LowCutAndPresenceLiftShapeTheVoice)
{
    // Levels of the analogue prototype: high-pass 70 Hz at Q 0.2, then a 10 dB shelf at 2 kHz, Q 0.7071.
    struct Case {
        double hz, wantedDb;
    };
    // At 50 Hz the high-pass alone gives 0.510 / 3.605 = 0.1415, or -16.98 dB. At 2 kHz the shelf
    // is halfway up, at 5 dB, and the high-pass still takes 0.12 dB, which leaves 4.88.
    for (auto [hz, wantedDb] :
        {Case{50, -16.98}, Case{100, -10.97}, Case{1000, 0.22}, Case{2000, 4.88}, Case{10000, 9.99}})
        EXPECT_NEAR(gainDbAt(44100.0f, hz), wantedDb, 0.15) << hz << " Hz";
}

TEST(InputConditioner, DirectCurrentDiesAwayAndResetStartsAfresh)
{
    DynamicsRig rig;
    auto conditioner = DSP::InputConditioner::Create(44100.0f, rig.factory, rig.registration);
    // The output starts at 123 so that a sample left unwritten cannot pass for silence.
    std::vector<float> x(44100, 0.5f), y(44100, 123.0f);
    conditioner->Process(x.data(), y.data(), 44100);
    EXPECT_NEAR(y.back(), 0.0f, 1e-5f);
    const float first = y.front();
    conditioner->Reset();
    conditioner->Process(x.data(), y.data(), 1);
    // Exact equality is meant: memory left over from the second of constant input would change
    // this first sample.
    EXPECT_EQ(y.front(), first);
    // In place works as well.
    conditioner->Reset();
    conditioner->Process(x.data(), x.data(), 1);
    EXPECT_EQ(x.front(), first);
    // The compressor stays a child for its settings, but the voice is never run through it.
    EXPECT_EQ(static_cast<FakeDynamics&>(conditioner->GetCompressor()).processedBlocks, 0u);
}

TEST(InputConditioner, ABlockThatWasNotANumberLeavesNothingBehind)
{
    // The harmonies follow this signal: a poisoned filter memory would silence them for good.
    DynamicsRig rig;
    auto conditioner = DSP::InputConditioner::Create(48000.0f, rig.factory, rig.registration);
    auto fresh = DSP::InputConditioner::Create(48000.0f, rig.factory, rig.registration);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> poisoned(256, 0.25f), y(256);
        // The bad sample falls inside the block, so 155 good ones follow it and the filter has to
        // recover by the next block.
        poisoned[100] = bad;
        conditioner->Process(poisoned.data(), y.data(), 256);
        // Only the reference is reset, as it still carries the previous round's block. The
        // conditioner gets no reset, since recovering unaided is what is tested.
        fresh->Reset();
        std::vector<float> x(256, 0.25f), expected(256);
        conditioner->Process(x.data(), y.data(), 256);
        fresh->Process(x.data(), expected.data(), 256);
        // A NaN never equals itself, so one left in the output fails this comparison too.
        EXPECT_EQ(y, expected) << bad << ": the block after starts as a fresh filter";
    }
}

TEST(InputConditioner, BothCompressorsAreRegisteredChildrenWithTheirFixedSettings)
{
    DynamicsRig rig;
    auto conditioner = DSP::InputConditioner::Create(44100.0f, rig.factory, rig.registration);
    auto modeBus = DSP::CreateModeBusDynamics(3, rig.factory, rig.registration);
    // The conditioner asks the factory for configuration 0, while the mode bus passes on the one
    // it was given.
    ASSERT_EQ(rig.built, (std::vector<DSP::ChannelConfig>{0, 3}));
    ASSERT_EQ(rig.registered.size(), 2u);
    EXPECT_EQ(rig.registered[0], &conditioner->GetCompressor());
    EXPECT_EQ(rig.registered[1], modeBus.get());

    using Writes = std::vector<std::pair<unsigned, float>>;
    const Writes input{{1, 100}, {8, 1}, {2, 0}, {9, 0}, {12, 0}, {13, 1}, {15, 0}, {17, 0}, {23, -40}, {24, 2.2f},
        {25, 2}, {26, 60}, {27, 10}};
    // Differs from the input's settings in two places: parameter 0 is set to 11, and switch 8 is
    // off rather than on.
    const Writes bus{{1, 100}, {0, 11}, {8, 0}, {2, 0}, {9, 0}, {12, 0}, {13, 1}, {15, 0}, {17, 0}, {23, -40},
        {24, 2.2f}, {25, 2}, {26, 60}, {27, 10}};
    // Setters run only for values that change, so compare what each parameter holds, then the order.
    auto& inputChild = static_cast<FakeDynamics&>(conditioner->GetCompressor());
    auto& busChild = static_cast<FakeDynamics&>(*modeBus);
    for (auto [child, wanted] : {std::pair{&inputChild, &input}, std::pair{&busChild, &bus}}) {
        for (auto [index, value] : *wanted) {
            const float held = (index == 8 || index == 9 || index == 12) ? (child->bools[index] ? 1.0f : 0.0f)
                : (index == 13 || index == 15 || index == 17)            ? static_cast<float>(child->enums[index])
                                                                         : child->floats[index];
            EXPECT_EQ(held, value) << "parameter " << index;
        }
    }
    // The mix of 100 comes first and the gain of 11 second; both have to change the held value to
    // be recorded at all.
    EXPECT_EQ(busChild.writes.front(), (std::pair<unsigned, float>{1, 100.0f}));
    EXPECT_EQ(busChild.writes[1], (std::pair<unsigned, float>{0, 11.0f}));
}

TEST(InputConditioner, AnEmptyRegistrationIsAnError)
{
    DynamicsRig rig;
    // Calling an empty std::function throws this, so creation cannot quietly leave a compressor
    // unregistered.
    EXPECT_THROW(DSP::InputConditioner::Create(44100.0f, rig.factory, {}), std::bad_function_call);
    EXPECT_THROW(DSP::CreateModeBusDynamics(1, rig.factory, {}), std::bad_function_call);
}

TEST(InputConditioner, TheRealCompressorTakesTheFixedSettings)
{
    TestSupport::TestElementHost host;
    std::vector<DSP::ElementDispatcher*> registered;
    auto factory = DSP::MakeDynamicsFactory(&host, nullptr, 44100.0f);
    auto modeBus = DSP::CreateModeBusDynamics(
        DSP::ChannelConfigForCount(2), factory, [&](DSP::ElementDispatcher& c) { registered.push_back(&c); });
    // The cast relies on the real factory having built this type; with the rig's factory it would
    // be invalid.
    auto& dynamics = static_cast<DSP::Dynamics::Dynamics&>(*modeBus);
    using D = DSP::Dynamics::Dynamics;
    EXPECT_EQ(registered.size(), 1u);
    EXPECT_EQ(dynamics.GetNumChannels(), 2u);
    // No block has been processed yet, so the settings must already be in place on the DSP side
    // when creation returns.
    EXPECT_FLOAT_EQ(dynamics.GetFloatParamValue(DSP::kDSPThread, D::kGlobalGain), 11.0f);
    EXPECT_FLOAT_EQ(dynamics.GetFloatParamValue(DSP::kDSPThread, D::kGlobalMix), 100.0f);
    EXPECT_FLOAT_EQ(
        dynamics.GetFloatParamValue(DSP::kDSPThread, dynamics.bandParamIndex(0, D::kCompThreshold)), -40.0f);
    EXPECT_FLOAT_EQ(dynamics.GetFloatParamValue(DSP::kDSPThread, dynamics.bandParamIndex(0, D::kCompRatio)), 2.2f);
    EXPECT_FLOAT_EQ(dynamics.GetFloatParamValue(DSP::kDSPThread, dynamics.bandParamIndex(0, D::kCompRelease)), 60.0f);
    EXPECT_FLOAT_EQ(dynamics.GetFloatParamValue(DSP::kDSPThread, dynamics.bandParamIndex(0, D::kCompKnee)), 10.0f);
    EXPECT_EQ(dynamics.GetEnumParamValue(DSP::kDSPThread, D::kMode), static_cast<unsigned>(D::Digital));
    EXPECT_FALSE(dynamics.GetBoolParamValue(DSP::kDSPThread, D::kAutoGainCompensation));
}
