#include "dsp/voice/modes/SynthBank.h"
#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/voice/modes/ModeCarrierStage.h"
#include "dsp/voice/modes/OscillatorMath.h"
#include "dsp/voice/modes/SynthLFO.h"
#include "support/AllocationCounter.h"
#include "support/TestElementHost.h"

#include "ModeTestTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <vector>

using namespace DSP;

namespace {

constexpr float kRate = 44100.0f;

/// Per-voice control signals of constant value for a bank of `voices`.
struct Controls {
    Controls(uint32_t voices, uint32_t frames, float hz, float amplitude, float level = 0.0f)
        : pitch(voices, std::vector<float>(frames, hz))
        , gain(voices, std::vector<float>(frames, amplitude))
        , levels(frames, level)
    {
        for (uint32_t v = 0; v < voices; ++v) {
            pitchPointers.push_back(pitch[v].data());
            gainPointers.push_back(gain[v].data());
        }
    }
    MultichannelBufferView<float> Pitch()
    {
        return {static_cast<uint32_t>(pitch.size()), Frames(), pitchPointers.data()};
    }
    MultichannelBufferView<float> Gain() { return {static_cast<uint32_t>(gain.size()), Frames(), gainPointers.data()}; }
    uint32_t Frames() const { return static_cast<uint32_t>(levels.size()); }

    std::vector<std::vector<float>> pitch, gain;
    std::vector<float> levels;
    std::vector<float*> pitchPointers, gainPointers;
};

std::shared_ptr<const WavetableSet> SetOf(
    std::initializer_list<std::pair<float, std::shared_ptr<Instrument::Wavetable>>> entries)
{
    auto set = std::make_shared<WavetableSet>();
    for (const auto& [key, table] : entries)
        (*set)[key] = table;
    return set;
}

void Install(SynthBank& bank, uint32_t oscillator, std::shared_ptr<const WavetableSet> set)
{
    bank.SetOscillatorSet(oscillator, set);
}

std::vector<float> Render(SynthBank& bank, Controls& controls, TestSupport::TestElementHost& host)
{
    std::vector<float> out(controls.Frames(), 0.0f);
    bank.Render(out.data(), controls.Frames(), controls.Pitch(), controls.Gain(), controls.levels.data(), host);
    return out;
}

/// Rising zero crossings per second.
double MeasuredHz(const std::vector<float>& x, size_t skip, double rate = kRate)
{
    size_t first = 0, last = 0, count = 0;
    for (size_t i = skip + 1; i < x.size(); ++i)
        if (x[i - 1] <= 0.0f && x[i] > 0.0f) {
            const size_t at = i;
            if (count == 0)
                first = at;
            last = at;
            ++count;
        }
    return count < 2 ? 0.0 : (count - 1) * rate / static_cast<double>(last - first);
}

/// Two shapes a table position can tell apart: a sine, then its third harmonic.
std::shared_ptr<Instrument::Wavetable> TwoShapeTable(unsigned length = 2048)
{
    auto sample = std::make_shared<Instrument::Sample>(2 * length, 1, kRate);
    std::vector<float> values(2 * length);
    for (unsigned i = 0; i < length; ++i) {
        values[i] = static_cast<float>(std::sin(2.0 * ModeTest::kPi * i / length));
        values[length + i] = static_cast<float>(std::sin(6.0 * ModeTest::kPi * i / length));
    }
    const float* channels[1] = {values.data()};
    sample->setChannelData(channels);
    auto table = std::make_shared<Instrument::Wavetable>(length, kRate);
    table->setSample(sample, 2);
    return table;
}

/// A table of `shapes` shapes (harmonic h + 1 in shape h) whose sample runs at `sampleRate` and is read at
/// `outputRate`: unequal rates give branches of 17 and 18 taps instead of 16 and 17.
std::shared_ptr<Instrument::Wavetable> ShapedTable(
    unsigned shapes, float sampleRate, float outputRate, unsigned length = 512)
{
    auto sample = std::make_shared<Instrument::Sample>(shapes * length, 1, sampleRate);
    std::vector<float> values(shapes * length);
    for (unsigned h = 0; h < shapes; ++h)
        for (unsigned i = 0; i < length; ++i)
            values[h * length + i] = static_cast<float>(std::sin(2.0 * ModeTest::kPi * (h + 1) * i / length));
    const float* channels[1] = {values.data()};
    sample->setChannelData(channels);
    auto table = std::make_shared<Instrument::Wavetable>(length, outputRate);
    table->setSample(sample, static_cast<int>(shapes));
    return table;
}

/// The oscillator read one frame at a time, each frame's value taken on its own from its table: what
/// the oscillator's grouped reads must reproduce to the bit.
class FrameByFrameOscillator {
public:
    explicit FrameByFrameOscillator(float sampleRate)
        : samplePeriod_(1.0f / sampleRate)
    {
    }

    void Render(const WavetableSet& set, float* sum, uint32_t frames, const float* frequency, const float* amplitude,
        const float* lfo, const float* level, float ratio, const SynthBankSettings::Oscillator& s)
    {
        constexpr float kSilent = 1e-6f;
        if (s.gain < kSilent || set.empty() || frames == 0)
            return;
        if (!current_)
            current_ = FindWavetable(set, frequency[0]);
        const Instrument::Wavetable* pending = FindWavetable(set, frequency[0]);
        int countdown = 100;
        const float step = samplePeriod_ * std::exp2(s.octave) * ratio;
        for (uint32_t k = 0; k < frames; ++k) {
            float f = frequency[k];
            if (s.pitchLfoAmount > 0.0f)
                f = OscillatorMath::FastExp(
                    OscillatorMath::FastLog(frequency[k]) + s.pitchLfoAmount * (2.0f * lfo[k] - 1.0f));
            const float morph
                = std::clamp(level[k] * s.waveshapeFollow + lfo[k] * s.waveshapeLfoAmount + s.waveshape, 0.0f, 1.0f);
            if (countdown > 0) {
                --countdown;
            } else {
                pending = FindWavetable(set, frequency[k]);
                countdown = 100;
            }
            phase_ += step * f;
            if (OscillatorMath::WrapPhase(phase_) && current_ != pending)
                current_ = pending;
            if (!(f > kSilent && amplitude[k] > kSilent))
                continue;
            const double position = static_cast<double>(phase_) * current_->length();
            sum[k] += amplitude[k] * s.gain * current_->sampleAt(0, position, static_cast<double>(morph));
        }
    }

    float phase_ = 0.0f;
    const Instrument::Wavetable* current_ = nullptr;

private:
    float samplePeriod_;
};

} // namespace

TEST(SynthBank, AnLfoNoAmountReadsSoundsTheSameAndStaysInStep)
{
    // `heard` reads its LFO through a one-shape oscillator, where the table position changes nothing;
    // `skipped` has every amount at zero and only moves its LFO on. Both must sound alike, crushed noise
    // included, and once amounts rise on both their LFOs must still agree, to the bit.
    for (uint32_t mode : {0u, 1u, 2u}) {
        TestSupport::TestElementHost host;
        SynthBank heard(1, kRate), skipped(1, kRate);
        for (SynthBank* bank : {&heard, &skipped}) {
            Install(*bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate)}}));
            Install(*bank, 1, SetOf({{0.0f, TwoShapeTable()}}));
            std::shared_ptr<Instrument::Wavetable> lfo = ModeTest::MakeTable(kRate);
            bank->SetLfoTable(lfo);
            SynthBankSettings& s = bank->Settings();
            s.lfoEnabled = true;
            s.lfoMode = mode;
            s.lfoFrequencyHz = 3.7f;
            s.oscillators[0].gain = 0.5f;
            s.oscillators[1].gain = 0.5f;
            s.noiseGain = 0.25f;
            s.noiseMode = static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush);
            s.noiseCrushFrequencyHz = 900.0f;
        }
        heard.Settings().oscillators[0].waveshapeLfoAmount = 0.8f;
        Controls controls(1, 1000, 220.0f, 1.0f);
        for (int block = 0; block < 3; ++block)
            ASSERT_EQ(Render(heard, controls, host), Render(skipped, controls, host)) << "mode " << mode;
        for (SynthBank* bank : {&heard, &skipped}) {
            SynthBankSettings& s = bank->Settings();
            s.oscillators[1].waveshapeLfoAmount = 0.9f;
            s.oscillators[1].pitchLfoAmount = 0.1f;
            s.noiseLfoAmount = 0.7f;
        }
        for (int block = 0; block < 2; ++block)
            EXPECT_EQ(Render(heard, controls, host), Render(skipped, controls, host)) << "mode " << mode;
    }
}

TEST(SynthBank, TheLfoMovesTheShapeOfEveryHeardVoice)
{
    // The LFO's reach is worked out once for a bank's voices: each heard voice must still have its table
    // position moved by it, whichever voice of the bank it is.
    TestSupport::TestElementHost host;
    SynthBank moved(3, kRate), still(3, kRate);
    for (SynthBank* bank : {&moved, &still}) {
        Install(*bank, 0, SetOf({{0.0f, TwoShapeTable()}}));
        std::shared_ptr<Instrument::Wavetable> lfo = ModeTest::MakeTable(kRate);
        bank->SetLfoTable(lfo);
        bank->Settings().lfoEnabled = true;
        bank->Settings().lfoFrequencyHz = 6.0f;
        bank->Settings().oscillators[0].gain = 0.5f;
        bank->Settings().oscillators[0].waveshape = 0.3f;
    }
    moved.Settings().oscillators[0].waveshapeLfoAmount = 0.9f;
    for (uint32_t voice = 0; voice < 3; ++voice) {
        Controls controls(3, 8000, 220.0f, 0.0f);
        std::fill(controls.gain[voice].begin(), controls.gain[voice].end(), 0.8f);
        EXPECT_NE(Render(moved, controls, host), Render(still, controls, host)) << "voice " << voice;
    }
}

TEST(SynthBank, AnLfoWithoutATableReadsAsZeroLikeAnLfoSwitchedOff)
{
    // In table mode with no table the LFO writes nothing: its voices must read zeros, as with the LFO
    // off, whatever the scratch memory held before (here a block of loud voices).
    TestSupport::TestElementHost host;
    SynthBank tableless(2, kRate), off(2, kRate);
    for (SynthBank* bank : {&tableless, &off}) {
        Install(*bank, 0, SetOf({{0.0f, TwoShapeTable()}}));
        SynthBankSettings& s = bank->Settings();
        s.lfoMode = 0;
        s.oscillators[0].gain = 0.5f;
        s.oscillators[0].waveshape = 0.2f;
        s.oscillators[0].waveshapeLfoAmount = 0.9f;
        s.oscillators[0].pitchLfoAmount = 0.3f;
    }
    tableless.Settings().lfoEnabled = true;
    for (int block = 0; block < 3; ++block) {
        Controls controls(2, 256, 330.0f, 0.9f, 0.5f);
        ASSERT_EQ(Render(tableless, controls, host), Render(off, controls, host)) << "block " << block;
    }
}

TEST(SynthBank, AnIdleVoiceKeepsItsPhaseAndTableInStep)
{
    // A voice silent all block only moves its oscillators on. One that was barely heard at the block's
    // last frame went the reading way; both must play the next block alike, table changes included:
    // at a gliding pitch, and at a steady one that a sample-and-hold LFO keeps from resting, where the
    // idle voice's phase moves on in stretches of equal steps, after a block at a pitch of the other table.
    TestSupport::TestElementHost host;
    const auto tables = SetOf({{0.0f, ModeTest::MakeTable(kRate, 8)}, {500.0f, ModeTest::MakeTable(kRate, 2)}});
    for (bool steady : {false, true}) {
        SynthBank idle(1, kRate), barely(1, kRate);
        for (SynthBank* bank : {&idle, &barely}) {
            Install(*bank, 0, tables);
            bank->Settings().oscillators[0].gain = 1.0f;
            bank->Settings().oscillators[0].octave = 1.0f;
            bank->Settings().lfoEnabled = steady;
            bank->Settings().lfoMode = static_cast<uint32_t>(SynthLFO::Mode::SampleAndHold);
        }
        Controls before(1, 100, 300.0f, 0.8f), first(1, 700, 0.0f, 0.0f), second(1, 300, 640.0f, 0.8f);
        for (uint32_t k = 0; k < 700; ++k)
            first.pitch[0][k] = steady ? 1234.5f : 300.0f + 0.5f * float(k); // crosses the second table's key
        if (steady) {
            Render(idle, before, host);
            Render(barely, before, host);
        }
        Render(idle, first, host);
        first.gain[0].back() = 2e-6f;
        Render(barely, first, host);
        const WavetableOscillator& a = idle.GetVoice(0).GetOscillator(0);
        const WavetableOscillator& b = barely.GetVoice(0).GetOscillator(0);
        EXPECT_EQ(a.GetPhase(), b.GetPhase()) << steady;
        EXPECT_EQ(a.GetCurrentTable(), b.GetCurrentTable()) << steady;
        EXPECT_EQ(Render(idle, second, host), Render(barely, second, host)) << steady;
    }
}

TEST(SynthBank, VoicesRestingAndResumingSoundAsWithoutTheSilentShortcut)
{
    // Three voices come and go block by block: resting at exactly zero, resting barely above zero (under
    // the silence threshold, where the noise is still weighed in), and heard. A bank whose silent voices
    // take the shortcut must give every block to the bit as one that adds everything, with white and
    // crushed noise, an LFO steering a pitch, and oscillators that hand tables over while they rest.
    struct Case {
        uint32_t noiseMode;
        float pitchLfoAmount;
    };
    for (const Case c : {Case{0, 0.0f}, Case{1, 0.0f}, Case{1, 0.2f}}) {
        TestSupport::TestElementHost host;
        SynthBank fast(3, kRate), plain(3, kRate);
        plain.SetSilentShortcut(false);
        const auto tables = SetOf({{0.0f, ModeTest::MakeTable(kRate, 8)}, {400.0f, ModeTest::MakeTable(kRate, 2)}});
        for (SynthBank* bank : {&fast, &plain}) {
            Install(*bank, 0, tables);
            Install(*bank, 1, SetOf({{0.0f, TwoShapeTable()}}));
            std::shared_ptr<Instrument::Wavetable> lfo = ModeTest::MakeTable(kRate);
            bank->SetLfoTable(lfo);
            SynthBankSettings& s = bank->Settings();
            s.lfoEnabled = true;
            s.lfoFrequencyHz = 2.9f;
            s.oscillators[0].gain = 0.5f;
            s.oscillators[0].pitchLfoAmount = c.pitchLfoAmount;
            s.oscillators[1].gain = 0.4f;
            s.oscillators[1].octave = 1.0f;
            s.oscillators[1].waveshapeFollow = 0.7f;
            s.detuneCents = 9.0f;
            s.noiseGain = 0.3f;
            s.noiseMode = c.noiseMode;
            s.noiseCrushFrequencyHz = 1200.0f;
        }
        // Per block: its length, then each voice's amplitude (0, barely, heard) for the whole block.
        const struct {
            uint32_t frames;
            float amplitude[3];
        } blocks[] = {
            {64, {0.0f, 0.0f, 0.8f}},
            {32, {0.0f, 5e-7f, 0.8f}},
            {77, {0.6f, 5e-7f, 0.0f}},
            {32, {0.0f, 0.0f, 0.0f}},
            {300, {0.0f, 0.0f, 0.0f}},
            {33, {0.9f, 0.7f, 0.5f}},
            {1, {0.0f, 0.3f, 0.0f}},
            {128, {0.2f, 0.0f, 5e-7f}},
        };
        float hz = 250.0f;
        for (const auto& block : blocks) {
            Controls controls(3, block.frames, 0.0f, 0.0f, 0.5f);
            for (uint32_t v = 0; v < 3; ++v)
                for (uint32_t k = 0; k < block.frames; ++k) {
                    // Rising pitches cross the second table's key while some voices rest.
                    controls.pitch[v][k] = hz * (1.0f + 0.25f * float(v)) + 0.4f * float(k);
                    controls.gain[v][k] = block.amplitude[v];
                }
            hz += 20.0f;
            ASSERT_EQ(Render(fast, controls, host), Render(plain, controls, host))
                << "noise mode " << c.noiseMode << ", block of " << block.frames;
        }
    }
}

TEST(SynthBank, VoicesRestingAtSteadyPitchesComeBackAsIfEveryBlockHadMovedThemOn)
{
    // Silent voices at a steady pitch a block (the pitch may step between blocks, as a held note's does)
    // put off moving their phases until they are heard or something changes. A bank whose voices do
    // must give every block to the bit as one that moves them each block, through setting and table
    // changes, a reset and modes that cannot wait, all made while voices rest, and its oscillators must
    // end in the same phases and tables.
    TestSupport::TestElementHost host;
    SynthBank fast(3, kRate), plain(3, kRate);
    plain.SetSilentShortcut(false);
    // The banks share their tables, so that their oscillators' choices can be compared.
    const auto tables = SetOf({{0.0f, ModeTest::MakeTable(kRate, 8)}, {400.0f, ModeTest::MakeTable(kRate, 2)}});
    const auto shapes = SetOf({{0.0f, ShapedTable(16, kRate, kRate)}}); // the LFO's value shows in the shape
    const auto third = SetOf({{0.0f, ModeTest::MakeTable(kRate, 4)}});
    const auto replacement = SetOf({{0.0f, ModeTest::MakeTable(kRate, 3)}});
    const std::shared_ptr<Instrument::Wavetable> lfoTable = TwoShapeTable(512);
    for (SynthBank* bank : {&fast, &plain}) {
        Install(*bank, 0, tables);
        Install(*bank, 1, shapes);
        Install(*bank, 2, third);
        std::shared_ptr<Instrument::Wavetable> lfo = lfoTable;
        bank->SetLfoTable(lfo);
        SynthBankSettings& s = bank->Settings();
        s.lfoEnabled = true;
        s.lfoFrequencyHz = 3.3f;
        s.oscillators[0].gain = 0.5f;
        s.oscillators[0].octave = 1.0f;
        s.oscillators[1].gain = 0.4f;
        s.oscillators[1].waveshapeLfoAmount = 0.8f; // the LFO reaches heard voices only
        s.detuneCents = 7.0f;
        s.noiseGain = 0.2f;
    }
    using Change = std::function<void(SynthBank&)>;
    const Change none = [](SynthBank&) {};
    // Per block: a change made to both banks before it, its length, each voice's amplitude, the pitch
    // it holds, and whether voice 0's pitch moves within the block (all of a block of 32, else its last
    // frame).
    const struct {
        const char* name;
        Change change;
        uint32_t frames;
        float amplitude[3];
        float hz;
        bool glide;
    } blocks[] = {
        {"heard", none, 64, {0.8f, 0.6f, 0.7f}, 300.0f, false},
        {"rests", none, 32, {0.0f, 0.0f, 0.7f}, 300.0f, false},
        {"same pitch", none, 32, {0.0f, 0.0f, 0.7f}, 300.0f, false},
        {"pitch steps", none, 32, {0.0f, 0.0f, 0.7f}, 301.5f, false},
        {"across the key", none, 16, {0.0f, 0.0f, 0.7f}, 420.0f, false},
        {"one frame", none, 1, {0.0f, 0.0f, 0.7f}, 421.0f, false},
        {"back under", none, 40, {0.0f, 0.0f, 0.7f}, 390.0f, false},
        {"heard again", none, 32, {0.9f, 0.5f, 0.7f}, 390.0f, false},
        {"long rest", none, 300, {0.0f, 0.0f, 0.7f}, 350.0f, false},
        {"detune while resting", [](SynthBank& b) { b.Settings().detuneCents = -12.0f; }, 32, {0.0f, 0.0f, 0.7f},
            350.0f, false},
        {"octave while resting", [](SynthBank& b) { b.Settings().oscillators[0].octave = 0.0f; }, 77,
            {0.0f, 0.0f, 0.0f}, 350.5f, false},
        {"turned down", [](SynthBank& b) { b.Settings().oscillators[0].gain = 0.0f; }, 32, {0.0f, 0.0f, 0.0f}, 351.0f,
            false},
        {"turned up", [](SynthBank& b) { b.Settings().oscillators[0].gain = 0.5f; }, 32, {0.0f, 0.0f, 0.0f}, 352.0f,
            false},
        {"third oscillator", [](SynthBank& b) { b.Settings().oscillators[2].gain = 0.3f; }, 32, {0.0f, 0.0f, 0.7f},
            353.0f, false},
        {"lfo rate", [](SynthBank& b) { b.Settings().lfoFrequencyHz = 11.0f; }, 32, {0.0f, 0.0f, 0.7f}, 353.0f, false},
        {"heard after the changes", none, 32, {0.7f, 0.7f, 0.7f}, 353.0f, false},
        {"glide", none, 32, {0.0f, 0.0f, 0.7f}, 360.0f, true},
        {"glide in the last frame", none, 37, {0.0f, 0.0f, 0.7f}, 360.0f, true},
        {"sample and hold", [](SynthBank& b) { b.Settings().lfoMode = 1; }, 32, {0.0f, 0.0f, 0.7f}, 360.0f, false},
        {"table lfo", [](SynthBank& b) { b.Settings().lfoMode = 0; }, 32, {0.0f, 0.0f, 0.7f}, 360.0f, false},
        {"pitch lfo", [](SynthBank& b) { b.Settings().oscillators[0].pitchLfoAmount = 0.2f; }, 32, {0.0f, 0.0f, 0.7f},
            360.0f, false},
        {"no pitch lfo", [](SynthBank& b) { b.Settings().oscillators[0].pitchLfoAmount = 0.0f; }, 32,
            {0.0f, 0.0f, 0.7f}, 361.0f, false},
        {"rests again", none, 48, {0.0f, 0.0f, 0.7f}, 362.0f, false},
        {"lfo off", [](SynthBank& b) { b.Settings().lfoEnabled = false; }, 32, {0.0f, 0.0f, 0.7f}, 363.0f, false},
        {"pitch amount, lfo off", [](SynthBank& b) { b.Settings().oscillators[0].pitchLfoAmount = 0.3f; }, 32,
            {0.0f, 0.0f, 0.7f}, 363.0f, false},
        {"no pitch amount", [](SynthBank& b) { b.Settings().oscillators[0].pitchLfoAmount = 0.0f; }, 32,
            {0.0f, 0.0f, 0.7f}, 363.5f, false},
        {"crushed noise", [](SynthBank& b) { b.Settings().noiseMode = 1; }, 32, {0.0f, 0.0f, 0.7f}, 364.0f, false},
        {"lfo on", [](SynthBank& b) { b.Settings().lfoEnabled = true; }, 32, {0.0f, 0.0f, 0.7f}, 365.0f, false},
        {"heard before the tables change", none, 32, {0.8f, 0.6f, 0.7f}, 365.0f, false},
        {"lfo table taken away",
            [](SynthBank& b) {
                std::shared_ptr<Instrument::Wavetable> none;
                b.SetLfoTable(none);
            },
            32, {0.0f, 0.0f, 0.7f}, 361.0f, false},
        {"lfo table back",
            [&](SynthBank& b) {
                std::shared_ptr<Instrument::Wavetable> lfo = lfoTable;
                b.SetLfoTable(lfo);
            },
            32, {0.0f, 0.0f, 0.7f}, 361.0f, false},
        {"heard with the lfo", none, 64, {0.6f, 0.8f, 0.7f}, 361.0f, false},
        {"new tables", [&](SynthBank& b) { Install(b, 1, replacement); }, 32, {0.0f, 0.0f, 0.7f}, 365.0f, false},
        {"heard with new tables", none, 32, {0.8f, 0.8f, 0.7f}, 365.0f, false},
        {"rests before a reset", none, 64, {0.0f, 0.0f, 0.7f}, 366.0f, false},
        {"reset, resting above the key", [](SynthBank& b) { b.Reset(); }, 16, {0.0f, 0.0f, 0.7f}, 420.0f, false},
        {"heard after the reset", none, 32, {0.8f, 0.8f, 0.7f}, 366.0f, false},
    };
    float step = 0.0f;
    for (const auto& block : blocks) {
        for (SynthBank* bank : {&fast, &plain})
            block.change(*bank);
        Controls controls(3, block.frames, 0.0f, 0.0f, 0.5f);
        // Nine short blocks at pitches that step a little each time fill more than one rest.
        for (int repeat = 0; repeat < (block.frames == 32 ? 9 : 1); ++repeat) {
            step += 0.01f;
            for (uint32_t v = 0; v < 3; ++v)
                for (uint32_t k = 0; k < block.frames; ++k) {
                    const float hz = block.hz * (1.0f + 0.3f * float(v)) + (v == 1 ? step : 0.0f);
                    const bool moves = v == 0 && block.glide && (block.frames == 32 || k + 1 == block.frames);
                    controls.pitch[v][k] = moves ? hz + 0.5f * float(k) : hz;
                    controls.gain[v][k] = block.amplitude[v];
                }
            ASSERT_EQ(Render(fast, controls, host), Render(plain, controls, host))
                << block.name << ", repeat " << repeat;
        }
    }
    for (uint32_t v = 0; v < 3; ++v)
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fast.GetVoice(v).GetOscillator(i).GetPhase(), plain.GetVoice(v).GetOscillator(i).GetPhase())
                << "voice " << v << ", oscillator " << i;
            EXPECT_EQ(fast.GetVoice(v).GetOscillator(i).GetCurrentTable(),
                plain.GetVoice(v).GetOscillator(i).GetCurrentTable())
                << "voice " << v << ", oscillator " << i;
        }
}

TEST(SynthBank, OneFrameHeardOrOffZeroAnywhereInTheBlockIsRenderedAsWithoutTheSilentShortcut)
{
    // A voice is silent but for one frame, at every position of a block of 32 and of 37 (vector steps
    // and the frames after them): heard there, its oscillators must read (the noise is off, so only they
    // can sound); barely off zero, its noise must still be weighed in. Each block must equal a bank that
    // never takes the shortcut.
    struct Kind {
        const char* name;
        float amplitude;
        float noiseGain;
    };
    for (const Kind kind :
        {Kind{"heard", 0.7f, 0.0f}, Kind{"barely off zero", 5e-7f, 0.4f}, Kind{"negative, barely", -5e-7f, 0.4f}}) {
        for (const uint32_t frames : {32u, 37u}) {
            TestSupport::TestElementHost host;
            SynthBank fast(2, kRate), plain(2, kRate);
            plain.SetSilentShortcut(false);
            for (SynthBank* bank : {&fast, &plain}) {
                Install(*bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate, 8)}}));
                Install(*bank, 2, SetOf({{0.0f, TwoShapeTable()}}));
                SynthBankSettings& s = bank->Settings();
                s.oscillators[0].gain = 0.5f;
                s.oscillators[2].gain = 0.3f;
                s.noiseGain = kind.noiseGain;
            }
            for (uint32_t at = 0; at < frames; ++at) {
                Controls controls(2, frames, 310.0f, 0.0f);
                controls.gain[1][at] = kind.amplitude;
                const std::vector<float> got = Render(fast, controls, host);
                ASSERT_EQ(got, Render(plain, controls, host)) << kind.name << ", frame " << at << " of " << frames;
                EXPECT_NE(got[at], 0.0f) << kind.name << ", frame " << at << " of " << frames;
            }
        }
    }
}

TEST(SynthBank, AVoiceThatCannotHearItsLfoLeavesTheSharedRunAtZero)
{
    // Voices share one LFO run in turn. One whose LFO reaches nothing moves it on and leaves the run
    // reading zero for the next, whether a voice before it wrote the run (table mode) or its own move
    // writes it (the sample-and-hold modes).
    constexpr uint32_t kFrames = 40;
    for (const uint32_t mode : {0u, 1u, 2u}) {
        SynthBankVoice writer(kRate), silent(kRate);
        for (SynthBankVoice* voice : {&writer, &silent})
            voice->SetTables(
                {SetOf({{0.0f, ModeTest::MakeTable(kRate, 4)}}), nullptr, nullptr}, ModeTest::MakeTable(kRate));
        SynthBankSettings settings;
        settings.lfoEnabled = true;
        settings.lfoMode = mode;
        settings.lfoFrequencyHz = 700.0f;
        settings.oscillators[0].gain = 0.5f;
        settings.oscillators[0].waveshapeLfoAmount = 0.6f; // heard in a heard voice's table position only
        std::vector<float> out(kFrames, 0.0f), sum(kFrames), lfo(kFrames, 0.0f), pitch(kFrames, 220.0f);
        const std::vector<float> heard(kFrames, 0.8f), quiet(kFrames, 0.0f), level(kFrames, 0.0f);
        SynthBankVoice::Scratch scratch{sum.data(), lfo.data()};
        const SynthBankVoice::LfoReach reach = SynthBankVoice::ReachOf(settings);
        ASSERT_TRUE(reach.audible && !reach.silent);
        writer.Render(out.data(), kFrames, pitch.data(), heard.data(), level.data(), settings, reach, scratch);
        ASSERT_TRUE(std::any_of(lfo.begin(), lfo.end(), [](float x) { return x != 0.0f; })) << "mode " << mode;
        for (int round = 0; round < 2; ++round) {
            silent.Render(out.data(), kFrames, pitch.data(), quiet.data(), level.data(), settings, reach, scratch);
            EXPECT_EQ(lfo, std::vector<float>(kFrames, 0.0f)) << "mode " << mode << ", round " << round;
        }
    }
}

TEST(SynthBank, TheLfoReachesASilentVoiceOnlyThroughAPitchOrTheCrushedNoisesRate)
{
    // A heard voice hears the LFO wherever an oscillator that sounds has an amount for it; a silent one
    // only where it steers a phase (an oscillator's pitch, the crushed noise's rate). Turned-down
    // oscillators and noise reach nothing.
    struct Case {
        const char* name;
        void (*set)(SynthBankSettings&);
        bool audible, silent;
    };
    const Case cases[] = {
        {"no amounts", [](SynthBankSettings&) {}, false, false},
        {"shape", [](SynthBankSettings& s) { s.oscillators[0].waveshapeLfoAmount = 0.5f; }, true, false},
        {"negative shape", [](SynthBankSettings& s) { s.oscillators[1].waveshapeLfoAmount = -0.3f; }, true, false},
        {"shape, turned down",
            [](SynthBankSettings& s) {
                s.oscillators[2].gain = 0.0f;
                s.oscillators[2].waveshapeLfoAmount = 0.5f;
            },
            false, false},
        {"pitch", [](SynthBankSettings& s) { s.oscillators[1].pitchLfoAmount = 0.2f; }, true, true},
        {"pitch, turned down",
            [](SynthBankSettings& s) {
                s.oscillators[0].gain = 1e-7f;
                s.oscillators[0].pitchLfoAmount = 0.2f;
            },
            false, false},
        {"shape first, pitch last",
            [](SynthBankSettings& s) {
                s.oscillators[0].waveshapeLfoAmount = 0.5f;
                s.oscillators[2].pitchLfoAmount = 0.1f;
            },
            true, true},
        {"crushed noise",
            [](SynthBankSettings& s) {
                s.noiseGain = 0.3f;
                s.noiseMode = static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush);
                s.noiseLfoAmount = -0.4f;
            },
            true, true},
        {"white noise",
            [](SynthBankSettings& s) {
                s.noiseGain = 0.3f;
                s.noiseLfoAmount = 0.4f;
            },
            false, false},
        {"crushed noise at silence",
            [](SynthBankSettings& s) {
                s.noiseGain = 1e-6f;
                s.noiseMode = static_cast<uint32_t>(SynthBankSettings::NoiseMode::Crush);
                s.noiseLfoAmount = 0.4f;
            },
            false, false},
    };
    for (const Case& c : cases) {
        SynthBankSettings settings;
        for (SynthBankSettings::Oscillator& o : settings.oscillators)
            o.gain = 0.5f;
        c.set(settings);
        const SynthBankVoice::LfoReach reach = SynthBankVoice::ReachOf(settings);
        EXPECT_EQ(reach.audible, c.audible) << c.name;
        EXPECT_EQ(reach.silent, c.silent) << c.name;
    }
}

TEST(SynthLFO, SampleAndHoldChangesTwicePerPeriodWithinItsRange)
{
    SynthLFO lfo(48000.0f);
    std::vector<float> out(48000);
    lfo.Render(out.data(), 48000, 1, 5.0f);
    std::set<size_t> changes;
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_GE(out[i], 0.0f);
        EXPECT_LE(out[i], 0.9f);
        if (out[i] != out[i - 1])
            changes.insert(i);
    }
    for (size_t at : changes) {
        const size_t offset = at % 4800;
        EXPECT_TRUE(offset <= 1 || offset >= 4799) << at; // float phase: within a frame of each half period
    }
    EXPECT_GE(changes.size(), 8u); // ten draws, a repeated value now and then is possible
}

TEST(SynthLFO, SmoothModeFollowsWithoutAGlideAfterReset)
{
    SynthLFO lfo(kRate);
    std::vector<float> out(1000);
    lfo.Render(out.data(), 1000, 2, 0.0f); // no rate: held value, no smoothing
    for (float v : out)
        EXPECT_EQ(v, lfo.GetHeldValue());
    lfo.Reset();
    lfo.Render(out.data(), 1000, 2, 0.0f);
    EXPECT_EQ(out.front(), lfo.GetHeldValue());

    std::vector<float> untouched(64, 7.0f);
    lfo.Render(untouched.data(), 64, 0, 5.0f); // wavetable mode without a table
    EXPECT_EQ(untouched, std::vector<float>(64, 7.0f));
}

TEST(SynthLFO, WavetableModeMapsMinusOneToOneOntoZeroToOne)
{
    SynthLFO lfo(kRate);
    lfo.SetWavetable(ModeTest::MakeTable(kRate));
    std::vector<float> out(44100);
    lfo.Render(out.data(), 44100, 0, 10.0f);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*low, 0.0f, 1e-3f);
    EXPECT_NEAR(*high, 1.0f, 1e-3f);
    size_t crossings = 0;
    for (size_t i = 1; i < out.size(); ++i)
        crossings += out[i - 1] <= 0.5f && out[i] > 0.5f;
    EXPECT_NEAR(static_cast<double>(crossings), 10.0, 1.0);
}

TEST(SynthLFO, BlocksMovedOnUnreadLeaveEveryModeWhereRenderingWouldHave)
{
    // A silent voice moves its LFO on without reading the table; once heard again it must be in step
    // with one that rendered throughout, to the bit.
    for (uint32_t mode : {0u, 1u, 2u}) {
        SynthLFO rendered(kRate);
        SynthLFO advanced(kRate);
        rendered.SetWavetable(ModeTest::MakeTable(kRate));
        advanced.SetWavetable(ModeTest::MakeTable(kRate));
        std::vector<float> a(1000), b(1000);
        for (int block = 0; block < 5; ++block) {
            rendered.Render(a.data(), 1000, mode, 7.3f);
            if (block % 2 == 1)
                advanced.Advance(b.data(), 1000, mode, 7.3f);
            else
                advanced.Render(b.data(), 1000, mode, 7.3f);
        }
        EXPECT_EQ(a, b) << "mode " << mode;
    }
}

TEST(OscillatorMath, SteppingAPhaseAtOnceLeavesWhatEveryStepWouldHaveLeft)
{
    // Against the loop it stands for, to the bit and with its count of wraps, with denormals kept and
    // flushed: steps that tie halfway between two multiples of a binade's spacing (where the rounding
    // follows each phase's last bit), steps too small to move a phase at all, phases that land exactly
    // on the next binade's first value, a phase at 0 and at 1, the largest step taken in stretches and
    // the smallest one not, rates of an LFO and of voices, and a sweep of phases, steps and counts.
    struct Case {
        float phase;
        float step;
        uint32_t count;
    };
    std::vector<Case> cases = {{0.75f, 0x1.8p-24f, 5000}, {0.3f, 0x1.8p-26f, 5000}, {0.6f, 0x1.4p-22f, 4000},
        {0.9f, 0x1p-26f, 3000}, {0.7f, 1e-9f, 1000}, {0.0f, 1.0f / 48000.0f, 100000}, {1.0f, 0.01f, 300},
        {0.5f, 0x1p-6f, 2000}, {0.5f, 0x1.000002p-6f, 2000}, {0.2f, 0.3f, 50}, {0.01f, 220.0f / 48000.0f, 20000},
        {1e-20f, 2e-19f, 3000}, {0.999f, 0x1p-23f, 1000}, {0.4f, 0.0f, 100}, {0.0f, 0x1p-61f, 100},
        {0.5f, 0x1p-8f, 300}, {0.25f, 0x1p-10f, 1000}, {0.375f, 0x1p-9f, 1000}};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 3000; ++i) {
        const int exponent = -1 - static_cast<int>(random() % 24);
        // Every third step is an odd multiple of a half spacing of some binade: a tie there.
        const float step = i % 3 == 0 ? std::ldexp(static_cast<float>(2 * (random() % 64) + 1), exponent - 24)
                                      : std::ldexp(unit(random), exponent);
        cases.push_back({unit(random), step, static_cast<uint32_t>(random() % 2000)});
    }
    for (bool flushed : {false, true}) {
        std::optional<Util::ScopedFloatingPointGuard> guard;
        if (flushed)
            guard.emplace();
        for (const Case& c : cases) {
            float want = c.phase;
            uint32_t wantWraps = 0;
            for (uint32_t k = 0; k < c.count; ++k) {
                want += c.step;
                wantWraps += OscillatorMath::WrapPhase(want) ? 1 : 0;
            }
            uint32_t wraps = 0;
            const float got = OscillatorMath::StepPhase(c.phase, c.step, c.count, wraps);
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
                << c.phase << " by " << c.step << " x " << c.count << (flushed ? ", flushed" : "");
            ASSERT_EQ(wraps, wantWraps) << c.phase << " by " << c.step << " x " << c.count;
        }
    }
}

TEST(WavetableSet, KeysHandOverBeforeAnyPartialAliasesBelowTheUpperLimit)
{
    Instrument::WavetableManager::HarmonicsMap family;
    auto rich = ModeTest::MakeTable(kRate, 1, 256);
    auto poor = ModeTest::MakeTable(kRate, 1, 256);
    family[64] = rich;
    family[32] = poor;
    const WavetableSet set = MakeWavetableSet(family, 18000.0f);
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.begin()->first, 0.0f);
    EXPECT_EQ(set.begin()->second, rich);
    // min(18000 / 33, (2 * 22050 - 18000) / 64)
    EXPECT_FLOAT_EQ(std::next(set.begin())->first, 407.8125f);
    EXPECT_EQ(std::next(set.begin())->second, poor);

    EXPECT_EQ(FindWavetable(set, 100.0f), rich.get());
    EXPECT_EQ(FindWavetable(set, 407.8125f), rich.get());
    EXPECT_EQ(FindWavetable(set, 500.0f), poor.get());
    EXPECT_TRUE(MakeWavetableSet({}).empty());
}

TEST(WavetableSet, EveryFrequencyInTheRangeGivenFindsTheTableItsOwnSearchFinds)
{
    // Every frequency in the range a look-up gives back must find the same table by its own search:
    // probed at the range's ends and middle, from the keys, values a step to either side of them, the
    // far ends and what is not a number. The range holds the frequency looked up, if it is finite.
    const auto a = ModeTest::MakeTable(kRate), b = ModeTest::MakeTable(kRate), c = ModeTest::MakeTable(kRate);
    const auto set = SetOf({{0.0f, a}, {200.0f, b}, {800.0f, c}});
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> probes = {-inf, -1.0f, -0.0f, 0.0f, 1e-30f, 150.0f, 200.0f, 201.0f, 799.0f, 800.0f, 5e4f, inf,
        std::numeric_limits<float>::quiet_NaN()};
    for (float key : {0.0f, 200.0f, 800.0f})
        for (float near : {std::nextafter(key, -inf), std::nextafter(key, inf)})
            probes.push_back(near);
    for (const float hz : probes) {
        float above = 0.0f, upTo = 0.0f;
        const Instrument::Wavetable* found = FindWavetable(*set, hz, above, upTo);
        EXPECT_EQ(found, FindWavetable(*set, hz)) << hz;
        if (std::isfinite(hz)) {
            EXPECT_TRUE(above < hz && hz <= upTo) << hz;
        }
        for (const float inside :
            {std::nextafter(above, inf), upTo, 0.5f * (std::max(above, -1e30f) + std::min(upTo, 1e30f))}) {
            if (above < inside && inside <= upTo) {
                EXPECT_EQ(FindWavetable(*set, inside), found) << hz << " then " << inside;
            }
        }
    }
    float above = 0.0f, upTo = 0.0f;
    EXPECT_EQ(FindWavetable(WavetableSet{}, 100.0f, above, upTo), nullptr);
}

TEST(SynthBank, OscillatorsAreDetunedAndShiftedButChooseTablesByVoicePitch)
{
    TestSupport::TestElementHost host;
    auto low = ModeTest::MakeTable(kRate);
    auto high = ModeTest::MakeTable(kRate);
    SynthBank bank(1, kRate);
    for (uint32_t i = 0; i < 3; ++i)
        Install(bank, i, SetOf({{0.0f, low}, {150.0f, high}}));
    SynthBankSettings& s = bank.Settings();
    s.detuneCents = 100.0f;
    for (auto& o : s.oscillators)
        o.gain = 1.0f;
    s.oscillators[0].octave = -1.0f;

    Controls controls(1, 1000, 220.0f, 1.0f);
    Render(bank, controls, host);
    const double ratios[3] = {std::exp2(100.0 / 1200.0), std::exp2(15.0 / 1200.0), std::exp2(-70.0 / 1200.0)};
    const double octave[3] = {0.5, 1.0, 1.0};
    double cycles[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        cycles[i] = 1000.0 * 220.0 * octave[i] * ratios[i] / kRate;
        EXPECT_NEAR(bank.GetVoice(0).GetOscillator(i).GetPhase(), cycles[i] - std::floor(cycles[i]), 1e-3) << i;
        // 110 Hz would take the low table; the choice is made at 220 Hz.
        EXPECT_EQ(bank.GetVoice(0).GetOscillator(i).GetCurrentTable(), high.get()) << i;
    }
    // A new detune and octave take effect from the next block on.
    s.detuneCents = 40.0f;
    s.oscillators[0].octave = 1.0f;
    Render(bank, controls, host);
    const double moved[3] = {std::exp2(40.0 / 1200.0), std::exp2(6.0 / 1200.0), std::exp2(-28.0 / 1200.0)};
    for (uint32_t i = 0; i < 3; ++i) {
        cycles[i] += 1000.0 * 220.0 * (i == 0 ? 2.0 : 1.0) * moved[i] / kRate;
        EXPECT_NEAR(bank.GetVoice(0).GetOscillator(i).GetPhase(), cycles[i] - std::floor(cycles[i]), 2e-3) << i;
    }
}

TEST(SynthBank, PlaysTheVoicePitchAtTheVoiceAmplitude)
{
    // Each voice reads its own pitch and amplitude channel; the other, silent, adds nothing.
    for (uint32_t heard : {0u, 1u}) {
        TestSupport::TestElementHost host;
        SynthBank bank(2, kRate);
        Install(bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate)}}));
        bank.Settings().oscillators[0].gain = 0.5f;
        const double hz[2] = {220.0, 330.0};
        Controls controls(2, 44100, 0.0f, 0.0f);
        for (uint32_t v = 0; v < 2; ++v)
            controls.pitch[v].assign(44100, static_cast<float>(hz[v]));
        controls.gain[heard].assign(44100, 1.0f);
        const auto out = Render(bank, controls, host);
        EXPECT_NEAR(MeasuredHz(out, 100), hz[heard], 0.05) << "voice " << heard;
        EXPECT_NEAR(ModeTest::ToneAmplitude(out.data(), out.size(), hz[heard], kRate), 0.5, 0.01) << "voice " << heard;
        EXPECT_LT(ModeTest::ToneAmplitude(out.data(), out.size(), hz[1 - heard], kRate), 1e-4) << "voice " << heard;
    }
}

TEST(SynthBank, DisabledLfoPullsPitchDownByTheModulationDepth)
{
    TestSupport::TestElementHost host;
    SynthBank bank(1, kRate);
    Install(bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate)}}));
    bank.Settings().oscillators[0].gain = 1.0f;
    bank.Settings().oscillators[0].pitchLfoAmount = std::log(2.0f); // e^-p halves the pitch
    Controls controls(1, 44100, 440.0f, 1.0f);
    // The bit-pattern exp and log are coarse: within a few percent.
    EXPECT_NEAR(MeasuredHz(Render(bank, controls, host), 100), 220.0, 220.0 * 0.04);
}

TEST(SynthBank, CrushedNoiseHoldsAtTwiceItsRateAndFollowsTheAmplitude)
{
    TestSupport::TestElementHost host;
    SynthBank bank(1, kRate);
    SynthBankSettings& s = bank.Settings();
    s.noiseGain = 1.0f;
    s.noiseMode = 1;
    s.noiseCrushFrequencyHz = 8000.0f;
    Controls controls(1, 44100, 220.0f, 1.0f);
    const auto out = Render(bank, controls, host);
    size_t changes = 0;
    for (size_t i = 1; i < out.size(); ++i)
        changes += out[i] != out[i - 1];
    // The first sample steps at 16000 holds per second, the rest at 2 x 7999.
    EXPECT_NEAR(static_cast<double>(changes), 15998.0, 2.0);

    // A broken pitch signal must not stall the noise or the oscillators.
    Install(bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate)}}));
    s.oscillators[0].gain = 1.0f;
    Controls broken(1, 64, std::numeric_limits<float>::infinity(), 1.0f);
    for (float v : Render(bank, broken, host))
        EXPECT_FALSE(std::isnan(v));
    s.oscillators[0].gain = 0.0f;

    s.noiseMode = 0;
    Controls silent(1, 1000, 220.0f, 0.0f);
    EXPECT_EQ(Render(bank, silent, host), std::vector<float>(1000, 0.0f));
}

TEST(SynthBank, TableExchangeHandsTheOldSetBackAndRendersWithoutAllocating)
{
    TestSupport::TestElementHost host;
    host.ReserveScratch(SynthBank::ScratchBytes(512));
    SynthBank bank(6, kRate);
    auto first = SetOf({{0.0f, ModeTest::MakeTable(kRate)}});
    Install(bank, 0, first);
    for (auto& o : bank.Settings().oscillators)
        o.gain = 0.3f;
    bank.Settings().lfoEnabled = true;
    bank.Settings().lfoMode = 2;
    bank.Settings().lfoFrequencyHz = 3.0f;
    bank.Settings().noiseGain = 0.1f;
    bank.Settings().noiseMode = 1;
    Controls controls(6, 512, 220.0f, 0.5f, 0.3f);
    Render(bank, controls, host);

    std::shared_ptr<const WavetableSet> incoming = SetOf({{0.0f, ModeTest::MakeTable(kRate, 3)}});
    const WavetableSet* incomingAddress = incoming.get();
    std::vector<float> out(512);
    {
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < 20; ++block)
            bank.Render(out.data(), 512, controls.Pitch(), controls.Gain(), controls.levels.data(), host);
        bank.SetOscillatorSet(0, incoming);
        bank.Render(out.data(), 512, controls.Pitch(), controls.Gain(), controls.levels.data(), host);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.releases(), 0u);
    }
    EXPECT_EQ(incoming.get(), first.get()); // the replaced set comes back to the caller
    EXPECT_NE(incoming.get(), incomingAddress);
    EXPECT_EQ(bank.GetVoice(3).GetOscillator(0).GetCurrentTable(), incomingAddress->begin()->second.get());
}

TEST(ModeCarrierStage, VoiceFollowIsTheSingerAgainstItsReferenceWithinZeroToOne)
{
    TestSupport::TestElementHost host;
    ModeCarrierStage stage;
    stage.Init(2, 1, kRate);
    const uint32_t frames = 12000;
    Controls voices(2, frames, 220.0f, 0.0f);
    std::vector<float> gains = {0.7f, 0.0f};
    ModeVoiceBlock block;
    block.pitch = voices.Pitch();
    block.level = voices.levels.data();
    block.levelFrames = frames;
    block.voiceGains = gains.data();
    block.voiceCount = 2;
    std::vector<float> singer(frames, 0.5f), reference(frames, 0.9f);
    std::fill(reference.begin(), reference.begin() + 4000, 0.0005f);
    std::fill(reference.begin() + 8000, reference.end(), 0.1f);

    for (uint16_t flags : {uint16_t{0}, ModeSynthFlags::kKazoo}) {
        ModeCarrierControl control;
        stage.BuildCarrierControl(control, block, flags, reference.data(), frames, singer.data(), frames, host);
        EXPECT_EQ(control.voiceFollow[3000], 0.0f); // reference below 0.001
        EXPECT_NEAR(control.voiceFollow[7000], 0.9f * 0.5f / 0.9f, 1e-4);
        EXPECT_EQ(control.voiceFollow[9000], 1.0f); // limited
        for (uint32_t k : {3000u, 7000u, 9000u}) {
            if (flags & ModeSynthFlags::kKazoo) {
                EXPECT_EQ(control.amplitude.GetChannel(0)[k], control.voiceFollow[k]);
                EXPECT_EQ(control.amplitude.GetChannel(1)[k], 0.0f);
            } else {
                EXPECT_EQ(control.amplitude.GetChannel(0)[k], 0.7f);
                EXPECT_EQ(control.amplitude.GetChannel(1)[k], 0.0f);
            }
        }
    }
    EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
}

TEST(ModeCarrierStage, RenderingTheCarrierPlaysWhatItsControlSignalsPlayInTheBank)
{
    // RenderCarrier hands the bank the block's own views; the same stage state driven through
    // BuildCarrierControl and the bank must give the same samples and held pitches, block after block,
    // for note voices, voice gains, the kazoo switch and pitch decimation, and return all its scratch.
    // The rendering stage follows the singer in its own memory for blocks of up to 77 frames and in
    // scratch beyond; the other always in scratch.
    struct Case {
        bool notes;
        uint16_t flags;
        bool decimation;
    };
    for (const Case c : {Case{true, 0, false}, Case{false, 0, false}, Case{false, ModeSynthFlags::kKazoo, false},
             Case{false, 0, true}}) {
        TestSupport::TestElementHost host;
        ModeCarrierStage rendered, built;
        rendered.Init(3, 1, kRate, 77);
        built.Init(3, 1, kRate);
        for (ModeCarrierStage* stage : {&rendered, &built}) {
            stage->Reset();
            stage->SetPitchDecimation(c.decimation);
            stage->SetPitchDecimationRate(900.0f);
            Install(stage->GetSynth(), 0, SetOf({{0.0f, ModeTest::MakeTable(kRate, 4)}}));
            stage->GetSynth().Settings().oscillators[0].gain = 0.6f;
            stage->GetSynth().Settings().noiseGain = 0.1f;
        }
        std::vector<float> gains = {0.7f, 0.0f, 0.4f};
        uint32_t at = 0;
        for (const uint32_t frames : {64u, 32u, 77u, 1u, 256u, 78u, 40u}) {
            Controls voices[2] = {Controls(3, frames, 0.0f, 0.0f), Controls(3, frames, 0.0f, 0.0f)};
            std::vector<float> singer(frames), reference(frames, 0.6f);
            for (uint32_t k = 0; k < frames; ++k) {
                singer[k] = 0.5f + 0.4f * std::sin(0.01f * float(at + k));
                for (Controls& v : voices) {
                    v.levels[k] = singer[k];
                    for (uint32_t n = 0; n < 3; ++n) {
                        v.pitch[n][k] = 180.0f * float(n + 1) + 0.3f * float(at + k);
                        v.gain[n][k] = n == 1 ? 0.0f : 0.5f + 0.001f * float(k);
                    }
                }
            }
            std::vector<float> out[2] = {std::vector<float>(frames, 1.0f), std::vector<float>(frames, 2.0f)};
            for (uint32_t i = 0; i < 2; ++i) {
                ModeVoiceBlock block;
                if (c.notes)
                    block.noteAmplitude = voices[i].Gain();
                block.pitch = voices[i].Pitch();
                block.level = voices[i].levels.data();
                block.levelFrames = frames;
                block.voiceGains = gains.data();
                block.voiceCount = 3;
                if (i == 0) {
                    rendered.RenderCarrier(
                        out[0].data(), frames, block, c.flags, reference.data(), frames, singer.data(), frames, host);
                } else {
                    ModeCarrierControl control;
                    built.BuildCarrierControl(
                        control, block, c.flags, reference.data(), frames, singer.data(), frames, host);
                    built.GetSynth().Render(
                        out[1].data(), frames, control.pitch, control.amplitude, control.voiceFollow, host);
                }
            }
            ASSERT_EQ(out[0], out[1]) << "case " << c.notes << c.flags << c.decimation << ", block of " << frames;
            ASSERT_EQ(voices[0].pitch, voices[1].pitch) << "held pitches, block of " << frames;
            EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](float x) { return x != 0.0f; }));
            at += frames;
        }
        EXPECT_EQ(host.GetScratchBytesInUse(), 0u);
    }
}

TEST(ModeCarrierStage, PitchDecimationStepsAndFreezesWhileTheSingerIsQuiet)
{
    TestSupport::TestElementHost host;
    ModeCarrierStage stage;
    stage.Init(1, 1, kRate);
    stage.Reset(); // phases stand at 1: the first loud frame samples at once
    stage.SetPitchDecimation(true);
    stage.SetPitchDecimationRate(441.0f); // a new sample every 100 frames
    const uint32_t frames = 1000;
    Controls voices(1, frames, 0.0f, 1.0f, 0.5f);
    for (uint32_t k = 0; k < frames; ++k)
        voices.pitch[0][k] = 100.0f + k;
    std::fill(voices.levels.begin() + 500, voices.levels.end(), 0.1f); // at or below the 0.2 threshold
    ModeVoiceBlock block;
    block.pitch = voices.Pitch();
    block.level = voices.levels.data();
    block.levelFrames = frames;
    const float gain = 1.0f;
    block.voiceGains = &gain;
    block.voiceCount = 1;
    std::vector<float> singer(frames, 0.1f), reference(frames, 0.1f);
    ModeCarrierControl control;
    stage.BuildCarrierControl(control, block, 0, reference.data(), frames, singer.data(), frames, host);
    const float* held = control.pitch.GetChannel(0);
    EXPECT_EQ(held[0], 100.0f);
    EXPECT_EQ(held[99], 100.0f);
    EXPECT_EQ(held[101], 201.0f); // float phase steps: the second sample falls on frame 100 or 101
    EXPECT_EQ(held[999], held[499]);
}

TEST(ModeCarrierStage, SidechainMixDownIsTheChannelMeanInEveryChannel)
{
    std::vector<float> a = {1.0f, 2.0f}, b = {3.0f, -2.0f}, c = {2.0f, 0.0f};
    const float* side[3] = {a.data(), b.data(), c.data()};
    std::vector<float> k0(2, 0.0f), k1(2, 9.0f);
    float* carrier[2] = {k0.data(), k1.data()};
    ModeCarrierStage::MixDownSidechain(
        MultichannelBufferView<const float>(3, 2, side), MultichannelBufferView<float>(2, 2, carrier));
    EXPECT_EQ(k0, (std::vector<float>{2.0f, 0.0f}));
    EXPECT_EQ(k1, k0);
}

TEST(WavetableOscillator, ReadsEachFrameAsASingleTableReadWould)
{
    // Every way a frame can be read or skipped: steady, sweeping and jumping pitch (table hand-overs
    // inside a run of frames, and at the frames where the table is looked up), a pitch LFO, the table position moved by
    // level and LFO, pushed past either end and not a number, frames and whole blocks that are silent or have no pitch,
    // tables whose branches have 17 and 18 taps, and block sizes that split runs anywhere.
    constexpr uint32_t kFrames = 3000;
    struct Case {
        const char* name;
        uint32_t block;
        float pitchLfo, follow, lfoAmount, offset;
        float (*pitch)(uint32_t);
        float (*amplitude)(uint32_t);
        float (*level)(uint32_t);
        bool unequalRates;
        bool unequalLengths = false; ///< each table of the set has a length of its own
    };
    auto steady = [](uint32_t) { return 220.0f; };
    auto high = [](uint32_t) { return 450.0f; }; // the set's table of one shape
    auto sweep = [](uint32_t k) { return 150.0f + 0.19f * static_cast<float>(k); };
    auto jumping = [](uint32_t k) { return k % 7 < 3 ? 250.0f : 450.0f; };
    auto alternating = [](uint32_t k) { return k % 2 == 0 ? 250.0f : 450.0f; };
    auto heldPerBlock = [](uint32_t k) {
        constexpr float kHz[] = {250.0f, 450.0f, 350.0f, 250.0f, 250.0f, 120.0f};
        return kHz[(k / 32) % 6];
    };
    auto gapped = [](uint32_t k) { return (k / 37) % 5 == 3 ? 0.0f : 180.0f + 0.1f * static_cast<float>(k % 700); };
    auto on = [](uint32_t) { return 0.8f; };
    auto gaps = [](uint32_t k) { return (k % 97 < 9 || (k >= 1200 && k < 1800)) ? 0.0f : 0.6f; };
    auto flat = [](uint32_t) { return 0.25f; };
    auto moving = [](uint32_t k) { return 0.5f + 0.7f * static_cast<float>(std::sin(0.01 * k)); };
    auto broken = [](uint32_t k) { return k % 211 == 5 ? std::numeric_limits<float>::quiet_NaN() : 0.3f; };
    const Case cases[] = {
        {"steady", 256, 0.0f, 0.0f, 0.0f, 0.0f, steady, on, flat, false},
        {"sweep across tables", 64, 0.0f, 0.0f, 0.0f, 0.5f, sweep, on, flat, false},
        {"sweep, odd blocks", 37, 0.0f, 0.0f, 0.0f, 0.5f, sweep, on, flat, false},
        {"pitch held a block at a time", 32, 0.0f, 0.0f, 0.0f, 0.5f, heldPerBlock, on, flat, false},
        {"pitch jumping between tables", 256, 0.0f, 0.0f, 0.0f, 0.5f, jumping, on, flat, false},
        {"pitch lfo", 256, 0.3f, 0.0f, 0.0f, 0.0f, sweep, on, flat, false},
        {"level and lfo move the shape", 100, 0.0f, 0.9f, 0.4f, 0.1f, steady, on, moving, false},
        {"shape past its ends", 256, 0.0f, 1.3f, 0.0f, -0.2f, sweep, on, moving, false},
        {"shape not a number", 64, 0.0f, 1.0f, 0.0f, 0.0f, steady, on, broken, false},
        {"one shape, not a number", 64, 0.0f, 1.0f, 0.0f, 0.0f, high, on, broken, false},
        {"one shape, moved", 64, 0.0f, 0.9f, 0.4f, 0.1f, high, gaps, moving, false},
        {"silent frames and blocks", 64, 0.1f, 0.5f, 0.2f, 0.0f, gapped, gaps, moving, false},
        {"alternating through silent blocks", 256, 0.0f, 0.0f, 0.0f, 0.5f, alternating, gaps, flat, false},
        {"unequal rates", 256, 0.0f, 0.6f, 0.0f, 0.2f, sweep, gaps, moving, true},
        {"single frames", 1, 0.0f, 0.3f, 0.0f, 0.3f, steady, gaps, moving, true},
        {"tables of unequal lengths", 64, 0.0f, 0.0f, 0.0f, 0.5f, sweep, on, flat, false, true},
        {"unequal lengths, pitch jumping", 32, 0.0f, 0.6f, 0.0f, 0.2f, jumping, gaps, moving, false, true},
    };
    for (const Case& c : cases) {
        const float outputRate = kRate;
        const float tableRate = c.unequalRates ? 48000.0f : kRate;
        WavetableSet set;
        set[0.0f] = ShapedTable(4, tableRate, outputRate);
        set[300.0f] = ShapedTable(3, tableRate, outputRate, c.unequalLengths ? 256 : 512);
        set[420.0f] = ShapedTable(1, tableRate, outputRate, c.unequalLengths ? 1024 : 512);
        auto shared = std::make_shared<const WavetableSet>(set);
        SynthBankSettings::Oscillator s;
        s.gain = 0.7f;
        s.octave = 1.0f;
        s.pitchLfoAmount = c.pitchLfo;
        s.waveshapeFollow = c.follow;
        s.waveshapeLfoAmount = c.lfoAmount;
        s.waveshape = c.offset;
        std::vector<float> pitch(kFrames), amplitude(kFrames), level(kFrames), lfo(kFrames);
        for (uint32_t k = 0; k < kFrames; ++k) {
            pitch[k] = c.pitch(k);
            amplitude[k] = c.amplitude(k);
            level[k] = c.level(k);
            lfo[k] = 0.5f + 0.5f * static_cast<float>(std::sin(0.003 * k));
        }
        WavetableOscillator oscillator(outputRate);
        oscillator.SetSet(shared);
        FrameByFrameOscillator reference(outputRate);
        std::vector<float> got(kFrames, 0.1f), want(kFrames, 0.1f);
        const float ratio = 1.013f;
        for (uint32_t k = 0; k < kFrames; k += c.block) {
            const uint32_t n = std::min(c.block, kFrames - k);
            oscillator.Render(
                got.data() + k, n, pitch.data() + k, amplitude.data() + k, lfo.data() + k, level.data() + k, ratio, s);
            reference.Render(set, want.data() + k, n, pitch.data() + k, amplitude.data() + k, lfo.data() + k,
                level.data() + k, ratio, s);
        }
        for (uint32_t k = 0; k < kFrames; ++k)
            ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
                << c.name << ", frame " << k << ": " << got[k] << " against " << want[k];
        EXPECT_EQ(oscillator.GetPhase(), reference.phase_) << c.name;
        EXPECT_EQ(oscillator.GetCurrentTable(), reference.current_) << c.name;
    }

    // Steps of exactly a quarter cycle land the phase on 1, the table's far end, every fourth frame:
    // such a frame lies outside the positions a whole chunk may read at once.
    constexpr float kPowerOfTwoRate = 32768.0f;
    WavetableSet set;
    set[0.0f] = ShapedTable(2, kPowerOfTwoRate, kPowerOfTwoRate);
    auto shared = std::make_shared<const WavetableSet>(set);
    SynthBankSettings::Oscillator s;
    s.gain = 0.7f;
    s.waveshape = 0.3f;
    WavetableOscillator oscillator(kPowerOfTwoRate);
    oscillator.SetSet(shared);
    FrameByFrameOscillator reference(kPowerOfTwoRate);
    const std::vector<float> pitch(256, kPowerOfTwoRate / 4.0f), amplitude(256, 0.8f), level(256, 0.0f), lfo(256, 0.0f);
    std::vector<float> got(256, 0.0f), want(256, 0.0f);
    for (uint32_t k = 0; k < 256; k += 64) {
        oscillator.Render(
            got.data() + k, 64, pitch.data() + k, amplitude.data() + k, lfo.data() + k, level.data() + k, 1.0f, s);
        reference.Render(set, want.data() + k, 64, pitch.data() + k, amplitude.data() + k, lfo.data() + k,
            level.data() + k, 1.0f, s);
    }
    EXPECT_EQ(reference.phase_, 1.0f);
    for (uint32_t k = 0; k < 256; ++k)
        ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k])) << "quarter steps, frame " << k;
}

TEST(WavetableOscillator, ASwappedSetIsReadFromItsFirstFrame)
{
    // The same pitch before and after the swap: the new set's table for it must be the one read, not
    // whatever the old set gave for that pitch.
    constexpr uint32_t kBlock = 32, kBlocks = 40;
    WavetableSet before, after;
    before[0.0f] = ShapedTable(4, kRate, kRate);
    before[300.0f] = ShapedTable(1, kRate, kRate);
    after[0.0f] = ShapedTable(2, kRate, kRate);
    after[200.0f] = ShapedTable(3, kRate, kRate);
    SynthBankSettings::Oscillator s;
    s.gain = 0.7f;
    s.waveshape = 0.6f;
    std::vector<float> pitch(kBlock, 330.0f), amplitude(kBlock, 0.8f), level(kBlock, 0.0f), lfo(kBlock, 0.0f);
    WavetableOscillator oscillator(kRate);
    oscillator.SetSet(std::make_shared<const WavetableSet>(before));
    std::vector<float> out(kBlock);
    for (uint32_t b = 0; b < kBlocks; ++b)
        oscillator.Render(out.data(), kBlock, pitch.data(), amplitude.data(), lfo.data(), level.data(), 1.0f, s);
    oscillator.SetSet(std::make_shared<const WavetableSet>(after));
    FrameByFrameOscillator reference(kRate);
    for (uint32_t b = 0; b < kBlocks; ++b) {
        std::vector<float> got(kBlock, 0.0f), want(kBlock, 0.0f);
        oscillator.Render(got.data(), kBlock, pitch.data(), amplitude.data(), lfo.data(), level.data(), 1.0f, s);
        reference.Render(after, want.data(), kBlock, pitch.data(), amplitude.data(), lfo.data(), level.data(), 1.0f, s);
        ASSERT_EQ(got, want) << "block " << b << " after the swap";
    }
    EXPECT_EQ(oscillator.GetCurrentTable(), after.at(200.0f).get());
}

TEST(SynthBank, EachVoiceSoundsAsItsOscillatorsRenderedOneByOne)
{
    // The bank reads a short block's oscillators together where their tables allow: every block must
    // still be the voice's oscillators rendered one after another into its sum, and the sums added
    // voice by voice. Blocks of one chunk and longer, tables that share a length and one that does not,
    // hand-overs while the pitch sweeps across a key, a pitch LFO, and frames that are not heard.
    struct Case {
        const char* name;
        std::vector<uint32_t> blocks;
        unsigned thirdLength; ///< the third oscillator's table length; the others read 512
        float pitchLfo; ///< on the first oscillator
        bool gaps; ///< the first voice has frames that are not heard
    };
    const Case cases[] = {
        {"blocks of 32", {32}, 512, 0.0f, false},
        {"blocks of 64 and 1", {64, 64, 1, 64}, 512, 0.0f, false},
        {"a table of another length", {32, 17, 64}, 256, 0.0f, false},
        {"pitch lfo", {32, 48}, 512, 0.3f, false},
        {"frames not heard", {32, 7, 64}, 256, 0.2f, true},
        {"longer blocks", {65, 100, 256}, 256, 0.2f, true},
    };
    constexpr uint32_t kVoices = 2;
    constexpr uint32_t kFrames = 4000;
    for (const Case& c : cases) {
        std::array<std::shared_ptr<const WavetableSet>, 3> sets{
            SetOf({{0.0f, ShapedTable(4, kRate, kRate)}, {330.0f, ShapedTable(2, kRate, kRate)}}),
            SetOf({{0.0f, ShapedTable(3, kRate, kRate)}}),
            SetOf({{0.0f, ShapedTable(2, kRate, kRate, c.thirdLength)}, {300.0f, ShapedTable(1, kRate, kRate, 512)}}),
        };
        TestSupport::TestElementHost host;
        SynthBank bank(kVoices, kRate);
        std::array<SynthBankSettings::Oscillator, 3> oscillators{};
        const float gains[] = {0.7f, 0.45f, 0.3f};
        for (uint32_t i = 0; i < 3; ++i) {
            Install(bank, i, sets[i]);
            oscillators[i].gain = gains[i];
            oscillators[i].octave = static_cast<float>(i) - 1.0f;
            oscillators[i].waveshapeFollow = 0.3f * static_cast<float>(i + 1);
            oscillators[i].waveshape = 0.1f;
        }
        oscillators[0].pitchLfoAmount = c.pitchLfo;
        bank.Settings().oscillators = oscillators;
        std::vector<std::array<WavetableOscillator, 3>> reference(
            kVoices, {WavetableOscillator(kRate), WavetableOscillator(kRate), WavetableOscillator(kRate)});
        for (auto& voice : reference)
            for (uint32_t i = 0; i < 3; ++i)
                voice[i].SetSet(sets[i]);
        uint32_t frame = 0;
        for (size_t b = 0; frame < kFrames; ++b) {
            const uint32_t n = std::min(c.blocks[b % c.blocks.size()], kFrames - frame);
            Controls controls(kVoices, n, 0.0f, 0.0f);
            for (uint32_t k = 0; k < n; ++k) {
                const auto t = static_cast<float>(frame + k);
                controls.levels[k] = 0.5f + 0.5f * std::sin(0.002f * t);
                for (uint32_t v = 0; v < kVoices; ++v) {
                    // Rising and falling across the first and third sets' keys.
                    controls.pitch[v][k] = 320.0f + 70.0f * std::sin(0.004f * t + static_cast<float>(v));
                    const bool heard = !(c.gaps && v == 0 && (frame + k) % 90 < 20);
                    controls.gain[v][k] = heard ? 0.5f + 0.1f * static_cast<float>(v) : 0.0f;
                }
            }
            const std::vector<float> got = Render(bank, controls, host);
            std::vector<float> want(n, 0.0f);
            const std::vector<float> lfo(n, 0.0f);
            for (uint32_t v = 0; v < kVoices; ++v) {
                std::vector<float> sum(n, 0.0f);
                for (uint32_t i = 0; i < 3; ++i)
                    reference[v][i].Render(sum.data(), n, controls.pitch[v].data(), controls.gain[v].data(), lfo.data(),
                        controls.levels.data(), 1.0f, oscillators[i]);
                for (uint32_t k = 0; k < n; ++k)
                    want[k] += sum[k];
            }
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
                    << c.name << ", frame " << frame + k << ": " << got[k] << " against " << want[k];
            frame += n;
        }
    }
}

TEST(SynthBank, VoicesDrawingTheirNoiseTogetherSoundAsEachDrawingItsOwn)
{
    // Voices whose noise stands at one place in the sequence draw it once for all. Each must still sound
    // as a voice alone drawing its own: heard, silent and with gaps, in white and crushed noise, through
    // blocks that leave voices out and settings that set their noise apart (a crushed rate following the
    // voice's pitch or LFO) and back.
    struct Step {
        uint32_t blocks;
        uint32_t mode;
        float follow; ///< the crushed rate's pitch following
        float lfoAmount;
        uint32_t rendered; ///< voices the block's views hold
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"white", {{40, 0, 0.0f, 0.0f, 4}}},
        {"crushed at one rate", {{40, 1, 0.0f, 0.0f, 4}}},
        {"crushed, following the pitch", {{10, 1, 0.0f, 0.0f, 4}, {10, 1, 0.7f, 0.0f, 4}, {20, 0, 0.0f, 0.0f, 4}}},
        {"crushed, moved by the lfo", {{10, 0, 0.0f, 0.0f, 4}, {10, 1, 0.0f, 0.4f, 4}, {10, 1, 0.0f, 0.0f, 4}}},
        {"voices left out",
            {{10, 0, 0.0f, 0.0f, 4}, {5, 0, 0.0f, 0.0f, 2}, {10, 1, 0.0f, 0.0f, 3}, {10, 0, 0.0f, 0.0f, 4}}},
    };
    constexpr uint32_t kVoices = 4;
    const uint32_t lengths[] = {64, 17, 300, 1};
    for (const Case& c : cases) {
        TestSupport::TestElementHost host;
        SynthBank bank(kVoices, kRate);
        std::vector<SynthBankVoice> alone;
        for (uint32_t v = 0; v < kVoices; ++v)
            alone.emplace_back(kRate);
        SynthBankSettings& s = bank.Settings();
        s.noiseGain = 0.5f;
        s.noiseCrushFrequencyHz = 3000.0f;
        uint32_t frame = 0;
        size_t block = 0;
        for (const Step& step : c.steps) {
            s.noiseMode = step.mode;
            s.noiseVoiceFollow = step.follow;
            s.noiseLfoAmount = step.lfoAmount;
            for (uint32_t b = 0; b < step.blocks; ++b, ++block) {
                const uint32_t n = lengths[block % std::size(lengths)];
                Controls controls(step.rendered, n, 0.0f, 0.0f);
                for (uint32_t k = 0; k < n; ++k)
                    for (uint32_t v = 0; v < step.rendered; ++v) {
                        const uint32_t t = frame + k;
                        controls.pitch[v][k]
                            = 150.0f + 60.0f * static_cast<float>(v) + 0.01f * static_cast<float>(t % 500);
                        // Voice 0 heard throughout, 1 heard in stretches, 2 with short gaps, 3 silent.
                        const bool heard = v == 0 || (v == 1 && t % 2000 < 700) || (v == 2 && t % 97 > 10);
                        controls.gain[v][k] = heard ? 0.3f + 0.2f * static_cast<float>(v) : 0.0f;
                    }
                const std::vector<float> got = Render(bank, controls, host);
                std::vector<float> want(n, 0.0f), sum(n), lfo(n, 0.0f);
                for (uint32_t v = 0; v < step.rendered; ++v) {
                    SynthBankVoice::Scratch scratch{sum.data(), lfo.data()};
                    alone[v].Render(want.data(), n, controls.pitch[v].data(), controls.gain[v].data(),
                        controls.levels.data(), s, scratch);
                }
                for (uint32_t k = 0; k < n; ++k)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
                        << c.name << ", frame " << frame + k << ": " << got[k] << " against " << want[k];
                frame += n;
            }
        }
    }
}

TEST(SynthBank, VoicesKnownSilentSoundAsWhenTheirAmplitudeIsRead)
{
    // The element tells the bank which voices' amplitudes are +0 all block, so that it need not read
    // them: it must come out as reading them would, through rests at steady and moving pitches, white
    // and crushed noise, and voices coming back.
    struct Case {
        const char* name;
        uint32_t noiseMode;
        float noiseGain;
        bool sweep; ///< the silent voices' pitch moves within blocks
    };
    const Case cases[] = {
        {"oscillators alone", 0, 0.0f, false},
        {"white noise", 0, 0.4f, false},
        {"crushed noise", 1, 0.4f, false},
        {"moving pitches", 0, 0.4f, true},
    };
    constexpr uint32_t kVoices = 3;
    const uint32_t lengths[] = {64, 64, 32, 100};
    for (const Case& c : cases) {
        TestSupport::TestElementHost host;
        SynthBank told(kVoices, kRate), reading(kVoices, kRate);
        for (SynthBank* bank : {&told, &reading}) {
            Install(*bank, 0, SetOf({{0.0f, ModeTest::MakeTable(kRate)}}));
            SynthBankSettings& s = bank->Settings();
            s.oscillators[0].gain = 0.6f;
            s.noiseMode = c.noiseMode;
            s.noiseGain = c.noiseGain;
            s.noiseCrushFrequencyHz = 2500.0f;
        }
        uint32_t frame = 0;
        for (uint32_t b = 0; b < 60; ++b) {
            const uint32_t n = lengths[b % std::size(lengths)];
            Controls controls(kVoices, n, 0.0f, 0.0f);
            uint32_t silent = 0;
            for (uint32_t v = 0; v < kVoices; ++v) {
                // Voice 0 always heard, the others silent in turns of a few blocks.
                const bool heard = v == 0 || (b / (3 + v)) % 2 == 1;
                silent |= heard ? 0u : 1u << v;
                for (uint32_t k = 0; k < n; ++k) {
                    const float drift = c.sweep ? 0.05f * static_cast<float>(k) : 0.0f;
                    controls.pitch[v][k] = 180.0f + 90.0f * static_cast<float>(v) + drift;
                    controls.gain[v][k] = heard ? 0.5f : 0.0f;
                }
            }
            std::vector<float> got(n, 0.0f), want(n, 0.0f);
            told.Render(got.data(), n, controls.Pitch(), controls.Gain(), controls.levels.data(), host, silent);
            reading.Render(want.data(), n, controls.Pitch(), controls.Gain(), controls.levels.data(), host);
            for (uint32_t k = 0; k < n; ++k)
                ASSERT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want[k]))
                    << c.name << ", frame " << frame + k << ": " << got[k] << " against " << want[k];
            frame += n;
        }
    }
}
