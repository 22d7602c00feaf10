/*
 * Loads built wavetable files through a WavetableManager and checks them against the Fourier
 * series of the classic waveforms. Each test gets a fresh manager pointed at the folder
 * FactoryFolder finds, so the content must be built before the tests run. The saw, square, pulse
 * and triangle families load as sets of tables keyed by harmonic limit, and Harmonics measures
 * single tables from them. The LFO shapes load as single tables, checked by sample value or only
 * for presence.
 */
#include "dsp/voice/WavetableManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>

using Instrument::WavetableManager;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// The build's content folder: named by the test driver, or found from this program's place in the build tree.
std::string FactoryFolder()
{
    if (const char* build = std::getenv("TESSALY_BUILD_DIR"))
        return std::string(build) + "/Tessaly/Content/Wavetables/";
    // Linux only: the link names the running binary, so the result doesn't depend on the working
    // directory. A failed read throws.
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / "../../../Tessaly/Content/Wavetables/").lexically_normal().string();
}

/// Magnitudes of the first harmonics of one stored cycle, read at whole-sample positions.
std::vector<double> Harmonics(const Instrument::Wavetable& table, unsigned count)
{
    const unsigned n = table.length();
    // Indexed by harmonic number; entry 0 is never filled and stays 0.
    std::vector<double> magnitudes(count + 1, 0.0);
    for (unsigned k = 1; k <= count; ++k) {
        std::complex<double> sum = 0.0;
        for (unsigned i = 0; i < n; ++i)
            sum += static_cast<double>(table.sampleAt(0, i, 0.0)) * std::polar(1.0, -2.0 * kPi * k * i / n);
        // With this scale a sine of amplitude 1 reads as 1, for harmonics below n / 2. Taking the
        // magnitude drops the phase, so a partial's sign goes unchecked.
        magnitudes[k] = std::abs(sum) * 2.0 / n;
    }
    return magnitudes;
}

} // namespace

class FactoryWavetables : public testing::Test {
protected:
    WavetableManager manager{[] { return String(FactoryFolder()); }, 48000.0f};
};

TEST_F(FactoryWavetables, EachFamilyHoldsTheWholeHarmonicsLadder)
{
    for (const char* name : {"Saw.wavetable", "Square.wavetable", "Pulse.wavetable", "Triangle.wavetable"}) {
        const auto set = manager.loadWavetables(String(name));
        ASSERT_NE(set, nullptr) << name;
        std::vector<unsigned> keys;
        for (const auto& [harmonics, table] : *set) {
            keys.push_back(harmonics);
            EXPECT_EQ(table->shapeCount(), 1u);
            float peak = 0.0f;
            for (unsigned i = 0; i < table->length(); ++i)
                peak = std::max(peak, std::fabs(table->sampleAt(0, i, 0.0)));
            EXPECT_LE(peak, 1.0f) << name << " " << harmonics;
            // One normalisation per family: the sparse tables of a narrow pulse peak lower.
            EXPECT_GT(peak, 0.3f) << name << " " << harmonics;
        }
        // Compares in iteration order, so the set must also yield its keys ascending.
        EXPECT_EQ(keys, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512})) << name;
    }
}

TEST_F(FactoryWavetables, TablesHoldExactlyTheirHarmonics)
{
    const auto saw = manager.loadWavetables(String("Saw.wavetable"));
    const auto square = manager.loadWavetables(String("Square.wavetable"));
    const auto triangle = manager.loadWavetables(String("Triangle.wavetable"));
    ASSERT_TRUE(saw && square && triangle);

    // Reads past the limit of 16 to see the cut-off. Dividing by the fundamental cancels the
    // family's normalisation.
    const auto s = Harmonics(*saw->at(16), 24);
    for (unsigned k = 2; k <= 16; ++k)
        EXPECT_NEAR(s[k] / s[1], 1.0 / k, 2e-3) << "saw partial " << k;
    for (unsigned k = 17; k <= 24; ++k)
        EXPECT_LT(s[k], 1e-3 * s[1]) << "saw partial " << k << " is above its limit";

    const auto q = Harmonics(*square->at(8), 12);
    // A square has odd partials at 1/k. The ninth would be 1/9, but lies above this table's limit
    // of 8, so 0 is expected.
    for (auto [k, ratio] : {std::pair{2u, 0.0}, {3u, 1.0 / 3.0}, {4u, 0.0}, {7u, 1.0 / 7.0}, {9u, 0.0}})
        EXPECT_NEAR(q[k] / q[1], ratio, 2e-3) << "square partial " << k;

    // Triangle partials fall as 1/k²: 1/9 for the third, 1/25 for the fifth.
    const auto t = Harmonics(*triangle->at(8), 9);
    EXPECT_NEAR(t[3] / t[1], 1.0 / 9.0, 2e-3);
    EXPECT_NEAR(t[5] / t[1], 1.0 / 25.0, 2e-3);
}

TEST_F(FactoryWavetables, LFOShapesIncludeASine)
{
    const auto sine = manager.loadFromSource(String("LFO Sine.wavetable"));
    ASSERT_NE(sine, nullptr);
    const double quarter = sine->length() / 4.0;
    EXPECT_NEAR(sine->sampleAt(0, 0.0, 0.0), 0.0, 1e-4);
    EXPECT_NEAR(sine->sampleAt(0, quarter, 0.0), 1.0, 1e-4);
    EXPECT_NEAR(sine->sampleAt(0, 3.0 * quarter, 0.0), -1.0, 1e-4);
    for (const char* name : {"LFO Triangle.wavetable", "LFO Saw.wavetable", "LFO Ramp Down.wavetable",
             "LFO Square.wavetable", "Sine.wavetable"})
        EXPECT_NE(manager.loadFromSource(String(name)), nullptr) << name;
}
