#include "dsp/product/LoomcraftDSP.h"

#include "dsp/blocks/FloatingPointGuard.h"
#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/product/LoomcraftDSPImpl.h"
#include "dsp/product/PatchTitles.h"
#include "dsp/voice/Aperiodicity.h"
#include "dsp/voice/HarmonicMeasurement.h"
#include "dsp/voice/HarmonyDelegate.h"
#include "dsp/voice/PeriodMeasurement.h"
#include "dsp/voice/SynthVoiceController.h"
#include "dsp/voice/WavetableManager.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "support/AllocationCounter.h"
#include "support/CommandOutput.h"
#include "support/SignalMeasures.h"
#include "support/TempPath.h"
#include "support/TestElementHost.h"

#include "plugin/product/BoxModelsLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using DSP::LoomcraftDSP;

constexpr DSP::ChannelConfig kMono = 0;
constexpr DSP::ChannelConfig kStereo = 1;

std::string contentFolder()
{
    if (const char* build = std::getenv("TESSALY_BUILD_DIR"))
        return std::string(build) + "/Tessaly/Content/";
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / "../../../Tessaly/Content/").lexically_normal().string();
}

/// A sawtooth from its first 40 harmonics, so it carries no aliasing.
std::vector<float> sawtooth(double hz, double rate, std::size_t frames, float amplitude = 0.3f)
{
    std::vector<float> x(frames, 0.0f);
    for (int k = 1; k <= 40 && k * hz < rate / 2; ++k)
        for (std::size_t i = 0; i < frames; ++i)
            x[i] += float(amplitude * 2 / std::numbers::pi * std::sin(2 * std::numbers::pi * k * hz * i / rate) / k);
    return x;
}

std::vector<float> noise(std::size_t frames, unsigned seed = 1)
{
    std::vector<float> x(frames);
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.25f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    return x;
}

double dbfs(const std::vector<float>& x, std::size_t from)
{
    double s = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        s += double(x[i]) * x[i];
    return 10 * std::log10(s / double(x.size() - from) + 1e-30);
}

/// The element in a small stand-in for the product's transform: per block it opens the element's scope,
/// renders the note voices slice by slice, processes, applies the wet gain and adds the dry bus.
struct VocalRig {
    TestSupport::TestElementHost host;
    std::map<unsigned, SynthPatch::PatchFolder> folders;
    std::shared_ptr<Instrument::WavetableManager> wavetables;
    std::unique_ptr<LoomcraftDSP> element;
    float rate;
    unsigned channels;
    /// Called before each MIDI slice with the frame it starts at and its length, where the product's
    /// MIDI handler would hand the slice's notes to the voice controller (offsets within the slice).
    std::function<void(std::size_t, unsigned)> beforeSlice;
    std::size_t rendered = 0;
    /// Handed to the element as the block's side chain when set (channels are read from its start).
    std::optional<DSP::MultichannelBufferView<const float>> sidechain;

    /// `maxBlockFrames` (0: the host's default) is the longest block the element processes in one piece,
    /// and the length its own memory is laid out for.
    explicit VocalRig(
        float sampleRate, DSP::ChannelConfig config = kStereo, bool content = true, unsigned maxBlockFrames = 0)
        : rate(sampleRate)
        , channels(DSP::GetChannelCount(config))
    {
        // Scratch starts out as NaN, so any block read before it is written shows in the output.
        host.SetPoisonScratch(true);
        if (maxBlockFrames != 0)
            host.SetMaxBlockSize(maxBlockFrames);
        LoomcraftDSP::Options options;
        if (content) {
            const std::string root = contentFolder();
            folders.emplace(1, SynthPatch::PatchFolder(String((root + "Patches/Vocoder/").c_str())));
            folders.emplace(2, SynthPatch::PatchFolder(String((root + "Patches/Talkbox/").c_str())));
            folders.emplace(3, SynthPatch::PatchFolder(String((root + "Patches/CompuSpeak/").c_str())));
            const String tables((root + "Wavetables/").c_str());
            wavetables = std::make_shared<Instrument::WavetableManager>([tables] { return tables; }, sampleRate);
            options.wavetableManager = wavetables;
            options.patchFolders = &folders;
            options.talkboxImpulses = DSP::ImpulseFiles::TalkboxSource(nullptr);
            options.talkboxImpulseFolder = String((root + "Impulses/").c_str());
        }
        element = std::make_unique<LoomcraftDSP>(&host, sampleRate, config, options);
    }

    unsigned index(const char* name) const
    {
        const unsigned i = element->ParamIndex(String(name));
        EXPECT_NE(i, 0u) << name;
        return i;
    }

    /// Sets a value as the editor would; it reaches the processing side at the next block.
    void set(const char* name, float value)
    {
        const String n(name);
        const unsigned i = index(name);
        if (element->FindBoolParam(n))
            element->SetBoolParamValue(DSP::kUIThread, i, value != 0.0f);
        else if (element->FindEnumParam(n))
            element->SetEnumParamValue(DSP::kUIThread, i, unsigned(value));
        else
            element->SetFloatParamValue(DSP::kUIThread, i, value);
    }

    void block(float* const* io, unsigned frames)
    {
        element->ProcessFromTransform(frames);
        for (unsigned left = frames; left > 0;) {
            const unsigned slice = std::min(left, 32u);
            if (beforeSlice)
                beforeSlice(rendered + frames - left, slice);
            element->AdvanceNoteVoices(slice);
            left -= slice;
        }
        rendered += frames;
        if (sidechain)
            element->SetSidechainInput(*sidechain);
        element->ProcessBlock(frames, io);
        element->ApplyWetGain(DSP::MultichannelBufferView<float>(channels, frames, io));
        const auto dry = element->GetDryBus();
        for (unsigned c = 0; c < channels && c < dry.GetNumChannels(); ++c)
            for (unsigned i = 0; i < frames; ++i)
                io[c][i] += dry.GetChannel(c)[i];
        element->EndTransformBlock();
    }

    /// Channel 0 of the output for `input` on every channel.
    std::vector<float> run(const std::vector<float>& input, unsigned blockFrames)
    {
        std::vector<std::vector<float>> buffers(channels, std::vector<float>(blockFrames));
        std::vector<float*> pointers(channels);
        std::vector<float> out(input.size());
        for (std::size_t at = 0; at < input.size(); at += blockFrames) {
            const unsigned n = unsigned(std::min<std::size_t>(blockFrames, input.size() - at));
            for (unsigned c = 0; c < channels; ++c) {
                std::copy_n(input.begin() + at, n, buffers[c].begin());
                pointers[c] = buffers[c].data();
            }
            block(pointers.data(), n);
            element->ProcessUICommands();
            element->UpdateParamsUIThread();
            std::copy_n(buffers[0].begin(), n, out.begin() + at);
        }
        return out;
    }
};

/// Normalised autocorrelation of y over [from, from + count) at one lag.
double correlationAt(const std::vector<float>& y, std::size_t from, std::size_t count, int lag)
{
    double s = 0, e0 = 0, e1 = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        s += double(y[i]) * y[i + lag];
        e0 += double(y[i]) * y[i];
        e1 += double(y[i + lag]) * y[i + lag];
    }
    return s / std::sqrt(e0 * e1 + 1e-30);
}

/// The fundamental near the end of y: the shortest lag whose correlation comes within 20% of the best
/// (so a harmonic-rich or sub-octave-rich signal gives its true period), refined over ten periods.
double measuredHz(const std::vector<float>& y, double rate)
{
    const std::size_t count = std::size_t(rate * 0.25);
    const std::size_t from = y.size() - count - std::size_t(rate * 0.12);
    const int minLag = int(rate / 1000), maxLag = int(rate / 60);
    std::vector<double> r(maxLag + 2, 0.0);
    double best = 0;
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        best = std::max(best, r[lag] = correlationAt(y, from, count, lag));
    int lag = minLag;
    for (int k = minLag; k <= maxLag; ++k)
        if (r[k] >= 0.8 * best && r[k] >= r[k - 1] && r[k] >= r[k + 1]) {
            lag = k;
            break;
        }
    const int ten = 10 * lag;
    const double period = VoiceTests::periodOf(y, from - std::size_t(ten) - 16, count, ten - 12, ten + 12);
    return rate / (period / 10);
}

// ---------------------------------------------------------------------------------------------------

struct LatencyCase {
    const char* what;
    std::vector<std::pair<const char*, float>> settings;
    unsigned at44k;
    unsigned at48k;
};

const std::vector<LatencyCase>& latencyCases()
{
    static const std::vector<LatencyCase> cases = {
        {"lead, harmony and vocoder", {{"CompuSpeak Mode Enabled", 0}}, 0, 0},
        {"computer voice (the default)", {}, 71, 77},
        {"talkbox normal", {{"Talkbox Mode Enabled", 1}}, 2048, 2048},
        {"talkbox minimal",
            {{"Talkbox Mode Enabled", 1}, {"Talkbox Mode Latency Mode", 1}, {"CompuSpeak Mode Enabled", 0}}, 512, 512},
        {"computer voice at gain 0 still counts", {{"CompuSpeak Mode Gain", 0}}, 71, 77},
    };
    return cases;
}

TEST(VocalElementLatency, LargestEnabledModeCountsAndEveryPathIsDelayedByIt)
{
    for (const float rate : {44100.0f, 48000.0f}) {
        for (const auto& c : latencyCases()) {
            VocalRig rig(rate, kStereo, false);
            rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 0);
            for (const auto& [name, value] : c.settings)
                rig.set(name, value);
            const unsigned expected = rate == 44100.0f ? c.at44k : c.at48k;
            const auto input = noise(8192 + 4096);
            const auto out = rig.run(input, 512);
            EXPECT_EQ(rig.element->GetLatency(DSP::kDSPThread), expected) << c.what << " at " << rate;
            EXPECT_EQ(rig.element->GetLatency(DSP::kUIThread), expected) << c.what << " at " << rate;
            // With the wet share at 0 only the dry bus is heard: the input, bit for bit, that much later.
            std::size_t mismatches = 0;
            for (std::size_t i = expected; i < out.size(); ++i)
                mismatches += out[i] != input[i - expected];
            for (std::size_t i = 0; i < expected && i < out.size(); ++i)
                mismatches += out[i] != 0.0f;
            EXPECT_EQ(mismatches, 0u) << c.what << " at " << rate;
        }
    }
}

TEST(VocalElementLatency, WithoutTrueBypassTheWorstCaseIsReportedWhateverIsOn)
{
    for (const float rate : {44100.0f, 48000.0f}) {
        VocalRig rig(rate, kMono, false);
        EXPECT_EQ(rig.element->GetMaxLatency(), 2048u);
        rig.element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kTrueBypass, false);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.run(std::vector<float>(1024, 0.0f), 256);
        EXPECT_EQ(rig.element->GetLatency(DSP::kDSPThread), 2048u);
        EXPECT_EQ(rig.element->GetLatency(DSP::kUIThread), 2048u);
    }
}

TEST(VocalElementLatency, ALatencyChangeWhilePlayingFadesTheDryVoiceRatherThanCuttingIt)
{
    // Only the dry voice is heard; switching the talkbox on moves every path from 71 to 2048 frames. The
    // dry bus joins after the element's output fade, so its own fade is all that keeps this from clicking.
    VocalRig rig(44100.0f, kStereo, false);
    rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 0);
    constexpr std::size_t kSwitchAt = 8192;
    rig.beforeSlice = [&](std::size_t at, unsigned) {
        if (at == kSwitchAt)
            rig.set("Talkbox Mode Enabled", 1);
    };
    const auto out = rig.run(std::vector<float>(4 * 8192, 0.5f), 512);
    ASSERT_EQ(rig.element->GetLatency(DSP::kDSPThread), 2048u);
    ASSERT_FLOAT_EQ(out[kSwitchAt], 0.5f);
    std::size_t low = kSwitchAt;
    while (low < out.size() && out[low] > 0.01f)
        ++low;
    ASSERT_LT(low, out.size()) << "the old delay line is left behind";
    double steepest = 0;
    for (std::size_t i = kSwitchAt; i <= low; ++i)
        steepest = std::max(steepest, double(out[i - 1]) - out[i]);
    EXPECT_LT(steepest, 0.01) << "the dry voice drops by " << steepest << " in one frame";
}

TEST(VocalElementBypass, BypassedAtHalfWetGivesTheDelayedInputWithoutReadingStaleScratch)
{
    VocalRig rig(44100.0f, kStereo, false);
    rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 50);
    rig.element->SetBoolParamValue(DSP::kUIThread, DSP::LoomcraftElement::kEnabled, false);
    const auto input = noise(44100);
    const auto out = rig.run(input, 512);
    const unsigned latency = rig.element->GetLatency(DSP::kDSPThread);
    EXPECT_EQ(latency, 71u);
    double worst = 0;
    for (std::size_t i = 22050; i < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i]) - input[i - latency]));
    EXPECT_LT(worst, 1e-6);
}

// ---------------------------------------------------------------------------------------------------

TEST(VocalElementVoices, CorrectedLeadLandsOnTheScale)
{
    struct Case {
        unsigned scaleType;
        double wantedHz;
    };
    for (const Case c : {Case{1, 261.63}, Case{0, 277.18}}) {
        VocalRig rig(44100.0f, kMono, false);
        rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
        rig.set("Harmonizer Mode Enabled", 0);
        rig.set("Vocoder Mode Enabled", 0);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Scale Type", float(c.scaleType));
        const auto out = rig.run(sawtooth(270.0, 44100.0, 66150), 512);
        EXPECT_NEAR(TestSupport::cents(measuredHz(out, 44100.0), c.wantedHz), 0.0, 5.0) << "scale " << c.scaleType;
    }
}

TEST(VocalElementVoices, CorrectedLeadHoldsASteadyToneCleanAcrossEveryVocalRange)
{
    // Nine notes over each range's span, from just above its lowest pitch to just below its highest, each
    // sung 30 cents sharp or flat in turn. The chromatic scale takes every one to its own note. Grains laid
    // out at a period that wavers by a few hundredths of a sample from one reading to the next spread noise
    // between the harmonics; the higher notes showed it first, up to -49 dB. Grains cut at marks that move
    // by a hundredth of a sample with where a peak falls between samples sound a subharmonic: -54 dB at
    // 698 Hz, -55 at 622. The lowest note of the low range, 49 Hz, reads -57.6 dB either way, about where
    // a peer corrector leaves it. A grain read through the nearest of too few of the reader's phases lies
    // up to a 512th of a sample from where its mark put it, by another amount each grain; the higher notes,
    // whose grains come most often, read -75 to -77 dB between the harmonics then, and are held tighter.
    // Marks kept in floats lie up to a few thousandths of a sample off in the ring, by another amount each
    // period: -79 to -84 dB at 233, 494, 622 and 880 Hz. Marks placed where the weight pulls them on a flat
    // peak follow the tracker's small error and creep along the waveform over a held note: -74 to -84 dB at
    // 294 to 440 Hz. Single readings of the tracker a few hundredths of a sample off, each laying out one
    // grain a little too long, too soon or read too fast, left -77 to -85 dB from 277 to 1109 Hz: from
    // 250 Hz up every note is held to -88 dB.
    struct Range {
        unsigned index;
        const char* name;
        int lowestNote, highestNote;
    };
    struct Tighter {
        unsigned range;
        int note;
        double betweenHarmonicsDb;
    };
    constexpr Tighter kTighter[] = {
        {0, 58, -87.0}, {0, 69, -92.0}, {1, 53, -82.0}, {1, 66, -92.0}, {2, 54, -83.0}, {2, 57, -86.0}, {2, 81, -89.0}};
    constexpr double kRate = 48000;
    constexpr std::size_t kFrames = 72000, kMeasured = 24000;
    for (const Range range : {Range{0, "low", 31, 75}, Range{1, "mid", 45, 80}, Range{2, "high", 54, 85}}) {
        for (int step = 0; step < 9; ++step) {
            const int note = range.lowestNote + (range.highestNote - range.lowestNote) * step / 8;
            const double noteHz = TestSupport::noteHz(note);
            const double offsetCents = step % 2 == 0 ? 30.0 : -30.0;
            VocalRig rig(float(kRate), kMono, false);
            rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
            rig.set("Harmonizer Mode Enabled", 0);
            rig.set("Vocoder Mode Enabled", 0);
            rig.set("CompuSpeak Mode Enabled", 0);
            rig.set("Vocal Range", float(range.index));
            const auto out = rig.run(sawtooth(noteHz * std::pow(2.0, offsetCents / 1200), kRate, kFrames), 512);
            const auto m = VoiceTests::measureHarmonics(out, kFrames - kMeasured, kMeasured, kRate, noteHz);
            const double centsOff = TestSupport::cents(m.peakHz, noteHz);
            std::ostringstream what;
            what << range.name << ", note " << note << " sung " << offsetCents << " cents off: " << centsOff
                 << " cents, " << m.betweenHarmonicsDb << " dB between harmonics";
            std::printf("[ figures  ] %s\n", what.str().c_str());
            EXPECT_NEAR(centsOff, 0.0, 2.0) << what.str();
            double bound = noteHz < 60.0 ? -57.0 : noteHz < 250.0 ? -62.0 : -88.0;
            for (const Tighter t : kTighter)
                if (t.range == range.index && t.note == note)
                    bound = t.betweenHarmonicsDb;
            EXPECT_LE(m.betweenHarmonicsDb, bound) << what.str();
        }
    }
}

/// A sawtooth from its first 40 harmonics whose pitch follows `hzAt` (Hz at each sample).
std::vector<float> gliding(
    const std::function<double(std::size_t)>& hzAt, double rate, std::size_t frames, float amplitude = 0.3f)
{
    std::vector<float> x(frames, 0.0f);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double hz = hzAt(i);
        double sum = 0;
        for (int k = 1; k <= 40 && k * hz < rate / 2; ++k)
            sum += std::sin(k * phase) / k;
        x[i] = float(amplitude * 2 / std::numbers::pi * sum);
        phase = std::fmod(phase + 2 * std::numbers::pi * hz / rate, 2 * std::numbers::pi);
    }
    return x;
}

/// The lead alone, every mode off and fully wet, in `range`.
void leadAlone(VocalRig& rig, unsigned range)
{
    rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
    rig.set("Harmonizer Mode Enabled", 0);
    rig.set("Vocoder Mode Enabled", 0);
    rig.set("CompuSpeak Mode Enabled", 0);
    rig.set("Vocal Range", float(range));
}

TEST(VocalElementVoices, CorrectedLeadHoldsAVibratoInsideANoteNearlyStill)
{
    // A vowel sung 10 cents above a note with a 5.5 Hz vibrato of 30 cents never leaves the note, so the
    // instant correction should take most of the vibrato out. Were it to correct the voice by a pitch read
    // from a stretch centred well back, the correction would come too late and push the vibrato out of
    // phase: wider than sung. The depth is the amplitude of the 5.5 Hz sinusoid fitted (least squares) to
    // the output's pitch, frame by frame, over the last two seconds.
    struct Range {
        unsigned index;
        const char* name;
        int note;
    };
    constexpr double kRate = 48000, kVibratoHz = 5.5, kDepthCents = 30;
    constexpr std::size_t kFrames = 144000, kMeasured = 96000;
    for (const Range range : {Range{0, "low", 45}, Range{1, "mid", 50}, Range{2, "high", 60}}) {
        const double noteHz = TestSupport::noteHz(range.note);
        const auto input = gliding(
            [&](std::size_t i) {
                const double t = double(i) / kRate;
                const double cents = 10 + kDepthCents * std::sin(2 * std::numbers::pi * kVibratoHz * t);
                return noteHz * std::pow(2.0, cents / 1200);
            },
            kRate, kFrames);
        VocalRig rig(float(kRate), kMono, false);
        leadAlone(rig, range.index);
        const auto out = rig.run(input, 512);
        // Frames of 20 ms and a longest period, every 5 ms, read within three semitones of the note.
        const int minLag = int(kRate / (noteHz * std::pow(2.0, 3.0 / 12)));
        const int maxLag = int(kRate / (noteHz * std::pow(2.0, -3.0 / 12)));
        const std::size_t frame = std::size_t(0.02 * kRate), hop = std::size_t(0.005 * kRate);
        double sums[3][4] = {};
        for (std::size_t from = kFrames - kMeasured; from + frame + std::size_t(maxLag) + 2 < kFrames; from += hop) {
            const double period = VoiceTests::periodOf(out, from, frame, minLag, maxLag);
            const double cents = 1200 * std::log2(kRate / period / noteHz);
            const double t = (double(from) + 0.5 * double(frame)) / kRate;
            const double basis[3] = {
                std::sin(2 * std::numbers::pi * kVibratoHz * t), std::cos(2 * std::numbers::pi * kVibratoHz * t), 1.0};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    sums[r][c] += basis[r] * basis[c];
                sums[r][3] += basis[r] * cents;
            }
        }
        // The normal equations by Gaussian elimination: the sine, cosine and mean that fit best.
        for (int r = 0; r < 3; ++r)
            for (int below = r + 1; below < 3; ++below) {
                const double f = sums[below][r] / sums[r][r];
                for (int c = r; c < 4; ++c)
                    sums[below][c] -= f * sums[r][c];
            }
        double fit[3];
        for (int r = 2; r >= 0; --r) {
            double v = sums[r][3];
            for (int c = r + 1; c < 3; ++c)
                v -= sums[r][c] * fit[c];
            fit[r] = v / sums[r][r];
        }
        const double depthRatio = std::hypot(fit[0], fit[1]) / kDepthCents;
        std::printf("[ figures  ] vibrato in %s at %.1f Hz: output depth %.2f of the input's, centred %+.1f cents\n",
            range.name, noteHz, depthRatio, fit[2]);
        EXPECT_LE(depthRatio, 0.6) << range.name;
        EXPECT_NEAR(fit[2], 0.0, 10.0) << range.name << ": the corrected vibrato is centred on the note";
    }
}

TEST(VocalElementVoices, CorrectedLeadChangesNoteWithoutABrokenPeriod)
{
    // A voice gliding slowly from just above one note to just below the next crosses the midpoint between
    // them once, and the correction moves its output up a semitone there. One period cut at the new note
    // among the old note's reads as a break in the voice; the change should take a few periods, each much
    // like its neighbours. The glide itself changes a period by well under a thousandth. At the quickest
    // correction, the default, the change is still a hard-tuned step: from 10 % to 90 % of the way within one
    // and a half periods of the lower note and 4 ms (a plain cut between the two notes reads one and a half
    // to two periods by this measure, as does a peer corrector's quickest step), also in the low range at
    // 165 Hz, where a period is shorter than half the span a step out of a held note is spread over.
    struct Range {
        unsigned index;
        const char* name;
        int note;
    };
    constexpr double kRate = 48000, kFromCents = 10, kToCents = 90, kGlideStart = 0.3, kGlideSeconds = 1.0;
    constexpr std::size_t kFrames = 76800, kMeasuredFrom = 9600;
    constexpr double kMostStepLn = 0.03;
    for (const Range range : {Range{0, "low", 45}, Range{0, "low", 52}, Range{1, "mid", 57}, Range{2, "high", 64}}) {
        const double noteHz = TestSupport::noteHz(range.note);
        const std::string label = std::string(range.name) + " at " + std::to_string(int(std::lround(noteHz))) + " Hz";
        const auto input = gliding(
            [&](std::size_t i) {
                const double along = std::clamp((double(i) / kRate - kGlideStart) / kGlideSeconds, 0.0, 1.0);
                return noteHz * std::pow(2.0, (kFromCents + (kToCents - kFromCents) * along) / 1200);
            },
            kRate, kFrames);
        VocalRig rig(float(kRate), kMono, false);
        leadAlone(rig, range.index);
        const auto out = rig.run(input, 512);
        // Period by period: the lag, between a sixth below the note and a fifth above its neighbour's period,
        // at which the next stretch of a period best matches this one, placed between samples by a parabola.
        const int nominal = int(kRate / noteHz);
        const auto correlation = [&](std::size_t at, int lag) {
            double xy = 0, xx = 0, yy = 0;
            for (int j = 0; j < nominal; ++j) {
                const double x = out[at + std::size_t(j)], y = out[at + std::size_t(j + lag)];
                xy += x * y;
                xx += x * x;
                yy += y * y;
            }
            return xy / std::sqrt(xx * yy + 1e-30);
        };
        const int shortest = int(0.8 * nominal), longest = int(1.2 * nominal);
        std::vector<double> periods, starts;
        for (std::size_t at = kMeasuredFrom; at + std::size_t(longest + nominal + 1) < kFrames;) {
            starts.push_back(double(at));
            int best = shortest;
            for (int lag = shortest + 1; lag <= longest; ++lag)
                if (correlation(at, lag) > correlation(at, best))
                    best = lag;
            const double before = correlation(at, best - 1), here = correlation(at, best),
                         after = correlation(at, best + 1);
            const double bend = before - 2 * here + after;
            periods.push_back(best + (bend < 0 ? 0.5 * (before - after) / bend : 0.0));
            at += std::size_t(best);
        }
        double steepest = 0;
        std::size_t where = 0;
        for (std::size_t k = 1; k < periods.size(); ++k)
            if (std::abs(std::log(periods[k] / periods[k - 1])) > steepest) {
                steepest = std::abs(std::log(periods[k] / periods[k - 1]));
                where = k;
            }
        ASSERT_GT(periods.size(), 100u) << label;
        std::printf("[ figures  ] note change in %s: steepest step between neighbouring periods %.1f %%\n",
            label.c_str(), 100 * steepest);
        EXPECT_NEAR(kRate / periods.front(), noteHz, noteHz * 0.01) << label;
        EXPECT_NEAR(kRate / periods.back(), TestSupport::noteHz(range.note + 1), noteHz * 0.01) << label;
        EXPECT_LE(steepest, kMostStepLn) << label << ": period " << where << " of " << periods.size() << " is "
                                         << periods[where] << " samples after " << periods[where - 1];
        // Around the steepest step, the times at which the periods pass 10 % and 90 % of the way from the old
        // note's to the new one's, between the middles of the two periods either side.
        const double oldPeriod = kRate / noteHz, newPeriod = kRate / TestSupport::noteHz(range.note + 1);
        const auto along
            = [&](std::size_t k) { return std::log(periods[k] / oldPeriod) / std::log(newPeriod / oldPeriod); };
        const auto passes = [&](double share) {
            std::size_t k = where;
            while (k > 1 && along(k - 1) > share)
                --k;
            while (k + 1 < periods.size() && along(k) < share)
                ++k;
            const double a = along(k - 1), b = along(k);
            const double before = starts[k - 1] + 0.5 * periods[k - 1], after = starts[k] + 0.5 * periods[k];
            return before + (after - before) * (b != a ? std::clamp((share - a) / (b - a), 0.0, 1.0) : 0.0);
        };
        const double stepMs = 1000 * (passes(0.9) - passes(0.1)) / kRate;
        const double mostMs = 1000 * 1.5 * oldPeriod / kRate + 4;
        std::printf("[ figures  ] note change in %s: 10 to 90 %% in %.1f ms\n", label.c_str(), stepMs);
        EXPECT_LE(stepMs, mostMs) << label << ": the step at the quickest correction takes longer than " << mostMs
                                  << " ms";
    }
}

/// A vowel: a sawtooth through resonances at 700 and 1200 Hz, peaking at 0.4, with 10 ms fades at each end.
std::vector<float> vowel(double hz, double rate, std::size_t frames)
{
    std::vector<float> x = sawtooth(hz, rate, frames);
    for (const auto& [formantHz, q] : {std::pair{700.0, 5.0}, std::pair{1200.0, 6.0}}) {
        const double w = 2 * std::numbers::pi * formantHz / rate, radius = std::exp(-w / (2 * q));
        const double a1 = -2 * radius * std::cos(w), a2 = radius * radius;
        double y1 = 0, y2 = 0;
        for (auto& v : x) {
            const double y = v - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = y;
            v = float(y);
        }
    }
    float peak = 0;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    const double fade = 0.01 * rate;
    for (std::size_t i = 0; i < frames; ++i)
        x[i] *= float(0.4 / peak * std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade}));
    return x;
}

/// An open vowel held steady: every harmonic below 0.45 of the rate, falling as 1/sqrt(k) and lifted by
/// formants at 730, 1090 and 2440 Hz, peaking at `amplitude`, without fades.
std::vector<float> heldVowel(double hz, double rate, std::size_t frames, float amplitude = 0.3f)
{
    const auto lift = [](double f) {
        double g = 1;
        for (const auto& [centre, width, height] :
            {std::array{730.0, 90.0, 1.0}, std::array{1090.0, 110.0, 0.6}, std::array{2440.0, 170.0, 0.25}})
            g += height / std::sqrt(1 + std::pow((f - centre) / (width / 2), 2));
        return g / (1 + f / 3000);
    };
    std::vector<double> sum(frames, 0.0);
    for (int k = 1; k * hz < 0.45 * rate; ++k) {
        const double a = lift(k * hz) / std::sqrt(double(k));
        for (std::size_t i = 0; i < frames; ++i)
            sum[i] += a * std::sin(2 * std::numbers::pi * k * hz * double(i) / rate);
    }
    double peak = 0;
    for (const double v : sum)
        peak = std::max(peak, std::abs(v));
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = float(amplitude * sum[i] / peak);
    return x;
}

TEST(VocalElementVoices, CorrectedLeadHoldsASteadyVowelCleanAcrossEveryVocalRange)
{
    // The steady tone's notes again, each an open vowel: its formants ring over a broad peak, and the
    // waveform's own peak lay a sample or more from the best weighted sample in one period of three or four.
    // Read only within a sample of it, those marks stopped on a whole sample, and sidebands at a fifth and an
    // eighth of the pitch came up 18 to 30 dB above a peer corrector's level. Each note is held to that
    // corrector's level (x42 fat1 at its defaults, measured alike) plus 3 dB. Each is heard twice: as floats,
    // and rounded to 16 bits as a recording reaches the voice, where the rounding moves the flat top of the
    // peak by tenths of a sample from period to period (the corrector's level moves by under 0.6 dB).
    struct Range {
        unsigned index;
        const char* name;
        int lowestNote, highestNote;
        std::array<double, 9> peerDb;
    };
    constexpr double kRate = 48000, kPeerMarginDb = 3;
    constexpr std::size_t kFrames = 72000, kMeasured = 24000;
    for (const bool rounded : {false, true}) {
        for (const Range& range :
            {Range{0, "low", 31, 75, {-57.9, -63.3, -62.8, -75.4, -74.1, -75.4, -84.5, -83.5, -82.2}},
                Range{1, "mid", 45, 80, {-74.2, -73.5, -74.1, -75.4, -79.2, -80.0, -81.2, -81.6, -85.2}},
                Range{2, "high", 54, 85, {-75.2, -76.7, -84.5, -82.3, -90.6, -93.1, -85.0, -92.0, -84.5}}}) {
            for (int step = 0; step < 9; ++step) {
                const int note = range.lowestNote + (range.highestNote - range.lowestNote) * step / 8;
                const double noteHz = TestSupport::noteHz(note);
                const double offsetCents = step % 2 == 0 ? 30.0 : -30.0;
                auto input = heldVowel(noteHz * std::pow(2.0, offsetCents / 1200), kRate, kFrames);
                if (rounded)
                    for (float& v : input)
                        v = std::round(v * 32767.0f) / 32767.0f;
                VocalRig rig(float(kRate), kMono, false);
                leadAlone(rig, range.index);
                const auto out = rig.run(input, 512);
                const auto m = VoiceTests::measureHarmonics(out, kFrames - kMeasured, kMeasured, kRate, noteHz);
                const double centsOff = TestSupport::cents(m.peakHz, noteHz);
                std::ostringstream what;
                what << range.name << ", vowel at note " << note << " sung " << offsetCents << " cents off"
                     << (rounded ? ", 16-bit: " : ": ") << centsOff << " cents, " << m.betweenHarmonicsDb
                     << " dB between harmonics";
                std::printf("[ figures  ] %s\n", what.str().c_str());
                EXPECT_NEAR(centsOff, 0.0, 2.0) << what.str();
                EXPECT_LE(m.betweenHarmonicsDb, range.peerDb[std::size_t(step)] + kPeerMarginDb) << what.str();
            }
        }
    }
}

/// One vowel, then another at another pitch after a pause or after a fricative, at 48 kHz.
struct TwoVowels {
    unsigned range;
    double firstHz, secondHz;
    bool fricative;
};

std::vector<float> twoVowels(const TwoVowels& c, double rate)
{
    const auto silence = [&](double seconds) { return std::vector<float>(std::size_t(seconds * rate), 0.0f); };
    std::vector<float> input = silence(0.2);
    const auto append = [&](const std::vector<float>& part) { input.insert(input.end(), part.begin(), part.end()); };
    append(vowel(c.firstHz, rate, std::size_t(0.3 * rate)));
    if (c.fricative) {
        // Differenced white noise, as the hiss of an "s".
        std::vector<float> hiss = noise(std::size_t(0.12 * rate), 7);
        for (std::size_t i = hiss.size() - 1; i > 0; --i)
            hiss[i] = 0.4f * (hiss[i] - hiss[i - 1]);
        append(hiss);
    } else {
        append(silence(0.15));
    }
    append(vowel(c.secondHz, rate, std::size_t(0.35 * rate)));
    append(silence(0.2));
    return input;
}

constexpr TwoVowels kTwoVowelsCases[] = {{0, 160, 105, false}, {0, 160, 105, true}, {0, 90, 130, true},
    {1, 150, 220, false}, {1, 150, 220, true}, {1, 260, 180, false}};

/// Renders each of kTwoVowelsCases through a rig set up by `setUp` (given the range) and expects at most
/// `mostBroken[range]` of its voiced frames broken.
template <class SetUp>
void expectEveryVowelAVoiceFromItsFirstPeriods(const char* who, SetUp setUp, std::array<double, 2> mostBroken)
{
    constexpr double kRate = 48000;
    for (const TwoVowels& c : kTwoVowelsCases) {
        const std::vector<float> input = twoVowels(c, kRate);
        VocalRig rig(float(kRate), kMono, false);
        setUp(rig, c.range);
        const auto out = rig.run(input, 512);
        const double lowestHz = std::array{45.0, 100.0, 170.0}[c.range];
        const auto breakup = VoiceTests::voicedBreakup(input, out, kRate, lowestHz);
        std::ostringstream what;
        what << who << ", " << c.firstHz << " then " << c.secondHz << " Hz after "
             << (c.fricative ? "a fricative" : "a pause") << ", range " << c.range << ": " << 100 * breakup.share
             << " % of " << breakup.voicedFrames << " voiced frames broken";
        std::printf("[ figures  ] %s\n", what.str().c_str());
        EXPECT_GT(breakup.voicedFrames, 40u) << what.str();
        EXPECT_LE(breakup.share, mostBroken[c.range]) << what.str();
    }
}

TEST(VocalElementVoices, CorrectedLeadIsAVoiceFromTheFirstPeriodsOfEveryVowel)
{
    // The tracker still holds the first vowel's period when the second begins, and a shifted voice laid out
    // from that guess, or a shifted voice that takes over from a plain copy out of step with it, garbles the
    // vowel's start.
    expectEveryVowelAVoiceFromItsFirstPeriods("lead", leadAlone, {0.02, 0.02});
}

TEST(VocalElementVoices, WithCorrectionOffTheLeadBecomesTheSingerWithinATenthOfASecond)
{
    VocalRig rig(44100.0f, kMono, false);
    rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
    rig.set("Harmonizer Mode Enabled", 0);
    rig.set("Vocoder Mode Enabled", 0);
    rig.set("CompuSpeak Mode Enabled", 0);
    const auto input = sawtooth(270.0, 44100.0, 22050);
    rig.run(input, 512);
    rig.set("Lead Voice Correction Enabled", 0);
    const auto out = rig.run(input, 512);
    // The switch fades over 4410 samples from the block it is set in; the silent mode bus still passes
    // its compressor, which may leave traces far below the signal.
    double worst = 0;
    for (std::size_t i = 4410; i < out.size(); ++i)
        worst = std::max(worst, std::abs(double(out[i]) - input[i]));
    EXPECT_LT(worst, 1e-6);
    // Late in the fade the corrected part is small and beats against the dry voice, so one sample may fall
    // where the two meet: the largest difference over a few periods shows the fade is still going.
    double late = 0;
    for (std::size_t i = 3600; i < 4000; ++i)
        late = std::max(late, std::abs(double(out[i]) - input[i]));
    EXPECT_GT(late, 1e-4) << "still fading";
}

/// Speech as 48 kHz floats 6 dB below full scale, from a shell command that writes a WAV file to its output.
std::vector<float> speech(const std::string& wavCommand, const std::string& name)
{
    const std::string path = TestSupport::tempPath("tessaly-speech-" + name + ".f32");
    TestSupport::commandOutput(
        wavCommand + " | sox -t wav - -r 48000 -c 1 -t f32 " + TestSupport::shellQuoted(path) + " norm -6 pad 0.1 0.3");
    std::ifstream file(path, std::ios::binary);
    std::vector<float> x;
    float sample;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample))
        x.push_back(sample);
    std::filesystem::remove(path);
    return x;
}

TEST(VocalElementVoices, CorrectedSpeechStaysPeriodicWhereTheSpeakerIsVoiced)
{
    // Speech moves between vowels, fricatives, stops and pauses; the corrected lead must keep every vowel a
    // voice rather than break it up, each speaker in a range that holds them. The synthetic sentence has
    // fricatives next to vowels and pauses of digital silence between its phrases; the recorded speakers are
    // alsa-utils' channel announcements, one after another, and a woman's voice from the telephony prompts,
    // the first 30 s of their long demonstration.
    const std::string sentence
        = "She sells sea shells by the shore. Rain rolls over the hills, and the river runs slow.";
    std::string announcements = "sox";
    for (const char* channel : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right",
             "Side_Left", "Side_Right"})
        announcements += std::string(" /usr/share/sounds/alsa/") + channel + ".wav";
    announcements += " -t wav -";
    struct Speaker {
        std::string name;
        std::string wavCommand;
        unsigned range;
        double limit;
    };
    const auto espeak = [&](const char* voice) {
        return "espeak-ng -v " + std::string(voice) + " -s 140 --stdout " + TestSupport::shellQuoted(sentence);
    };
    const std::string prompts = "sox /usr/share/asterisk/sounds/en_US_f_Allison/demo-instruct.wav -t wav - trim 0 30";
    const Speaker speakers[] = {{"espeak-ng en, low", espeak("en"), 0, 0.011},
        {"espeak-ng en, mid", espeak("en"), 1, 0.016}, {"espeak-ng en+f3, mid", espeak("en+f3"), 1, 0.005},
        {"recorded, mid", announcements, 1, 0.003}, {"recorded prompts, mid", prompts, 1, 0.003}};
    for (const Speaker& speaker : speakers) {
        const auto input = speech(speaker.wavCommand, std::to_string(&speaker - speakers));
        // The tools and the recording come from packages.txt, so their absence is a broken set-up, not a pass.
        ASSERT_GT(input.size(), 96000u) << speaker.name
                                        << ": espeak-ng, sox, alsa-utils and asterisk-core-sounds-en-wav are needed";
        VocalRig rig(48000.0f, kMono, false);
        rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
        rig.set("Harmonizer Mode Enabled", 0);
        rig.set("Vocoder Mode Enabled", 0);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Vocal Range", float(speaker.range));
        const auto out = rig.run(input, 512);
        // The lowest pitch of each range bounds the lag at which the output is read against the input.
        const double lowestHz = std::array{45.0, 100.0, 170.0}[speaker.range];
        const auto breakup = VoiceTests::voicedBreakup(input, out, 48000.0, lowestHz);
        std::printf("[ figures  ] %s: %.1f %% of %zu voiced frames no longer periodic (output %zu samples late)\n",
            speaker.name.c_str(), 100 * breakup.share, breakup.voicedFrames, breakup.lag);
        EXPECT_GT(breakup.voicedFrames, 50u) << speaker.name;
        EXPECT_LE(breakup.share, speaker.limit) << speaker.name;
        // The measure itself: the input merely delayed by a period of the range's lowest pitch is not broken up.
        const std::size_t delay = std::size_t(48000.0 / lowestHz);
        std::vector<float> delayed(input.size(), 0.0f);
        std::copy(input.begin(), input.end() - long(delay), delayed.begin() + long(delay));
        const auto copy = VoiceTests::voicedBreakup(input, delayed, 48000.0, lowestHz);
        EXPECT_EQ(copy.lag, delay) << speaker.name;
        EXPECT_LE(copy.share, 0.002) << speaker.name << ": a delayed copy reads as broken";
    }
}

TEST(VocalElementVoices, CorrectedLeadStaysNearTheInputsLevelWhereAToneBegins)
{
    // A tone that begins the stream, and one that begins after silence: the lead is a resynthesis of the
    // voice, so wherever the tone starts its output keeps to the input's level, give or take the grains'
    // overlap on a steep waveform. A sawtooth starts on its steepest edge.
    struct Range {
        unsigned index;
        const char* name;
        double hz;
    };
    constexpr double kRate = 48000, kInputPeak = 0.35, kMostGain = 2.0;
    for (const Range range : {Range{0, "low", 110.0}, Range{1, "mid", 220.0}, Range{2, "high", 262.0}})
        for (const double silentSeconds : {0.0, 0.3}) {
            std::vector<float> input(std::size_t(silentSeconds * kRate), 0.0f);
            std::vector<float> tone = sawtooth(range.hz, kRate, std::size_t(0.5 * kRate));
            const float tonePeak = std::abs(*std::max_element(
                tone.begin(), tone.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
            for (auto& v : tone)
                v *= float(kInputPeak / tonePeak);
            input.insert(input.end(), tone.begin(), tone.end());
            VocalRig rig(float(kRate), kStereo, false);
            leadAlone(rig, range.index);
            const auto out = rig.run(input, 512);
            float peak = 0;
            std::size_t at = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (std::abs(out[i]) > peak)
                    peak = std::abs(out[at = i]);
            std::printf("[ figures  ] %s, tone after %.1f s of silence: output peak %.3f for an input of %.2f\n",
                range.name, silentSeconds, peak, kInputPeak);
            EXPECT_LE(peak, kMostGain * kInputPeak)
                << range.name << ", tone after " << silentSeconds << " s of silence: peak " << peak << " at "
                << 1000.0 * double(at) / kRate << " ms";
        }
}

/// One harmony voice heard alone, a major third up (chromatic +4), at full gain.
void harmonyAlone(VocalRig& rig, unsigned range)
{
    rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 0);
    rig.set("Harmonizer Mode Enabled", 1);
    rig.set("Vocoder Mode Enabled", 0);
    rig.set("CompuSpeak Mode Enabled", 0);
    rig.set("Scale Type", 0);
    rig.set("Auto-Harmony Voice Chromatic 1 Interval", 8);
    rig.set("Auto-Harmony Voice 1 Gain", 100);
    rig.set("Vocal Range", float(range));
}

/// x through a fourth-order Butterworth low-pass (two biquads from the bilinear transform).
std::vector<float> lowPassed(std::vector<float> x, double cornerHz, double rate)
{
    const double k = std::tan(std::numbers::pi * cornerHz / rate);
    for (const double q : {0.54119610, 1.30656296}) {
        const double norm = 1 / (1 + k / q + k * k);
        const double b0 = k * k * norm, b1 = 2 * b0, a1 = 2 * (k * k - 1) * norm, a2 = (1 - k / q + k * k) * norm;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : x) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = float(y);
        }
    }
    return x;
}

TEST(VocalElementVoices, AHarmonyOfBreathOrHissKeepsTheLevelOfWhatItIsMadeFrom)
{
    // A breath, an "s" or an "sh" shifted is still noise at the level it came in with: the harmony takes the
    // singer's level, whatever the share of that level above the analysis signal's presence lift.
    constexpr double kRate = 48000;
    const std::vector<float> white = noise(std::size_t(1.5 * kRate), 3);
    const struct {
        const char* name;
        std::vector<float> input;
    } cases[] = {{"white noise", white}, {"noise below 4 kHz", lowPassed(white, 4000, kRate)}};
    for (const auto& c : cases)
        for (const unsigned range : {0u, 1u}) {
            VocalRig rig(float(kRate), kMono, false);
            harmonyAlone(rig, range);
            const auto out = rig.run(c.input, 512);
            const std::size_t from = std::size_t(0.5 * kRate);
            const double gainDb = dbfs(out, from) - dbfs(c.input, from);
            std::printf("[ figures  ] %s, range %u: harmony %+.1f dB against its input\n", c.name, range, gainDb);
            EXPECT_NEAR(gainDb, 0.0, 1.5) << c.name << ", range " << range;
        }
}

TEST(VocalElementVoices, AHarmonyIsAVoiceFromTheFirstPeriodsOfEveryVowel)
{
    // A harmony voice cannot play the vowel's start through as the lead does: it is a third away from its
    // first period. Laid out from the period the tracker still holds, an earlier vowel's or a hiss's, its
    // grains garble that start until the tracker has taken the new one (8 to 12 % of the frames). A low
    // voice's period is read from the newest one and a half of its periods, up to 16 ms, and grains that
    // read the singer as he is at the tracker's newest readings still broke up to 3.5 % of the frames.
    expectEveryVowelAVoiceFromItsFirstPeriods("harmony", harmonyAlone, {0.02, 0.02});
}

TEST(VocalElementVoices, AHarmonyOfRecordedSpeechIsAVoiceFromTheFirstFramesOfEveryVoicedStretch)
{
    // Speech begins a voiced sound every few syllables, most often while the tracker still holds the period
    // of the last one: it reads the new period a period or two in, and a harmony voice laid out before then
    // from the held one broke the first frames of some of these 28 voiced stretches (2 of their 56 first
    // frames, and 3 of all 382 voiced frames).
    std::string announcements = "sox";
    for (const char* channel : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right",
             "Side_Left", "Side_Right"})
        announcements += std::string(" /usr/share/sounds/alsa/") + channel + ".wav";
    const auto input = speech(announcements + " -t wav -", "stretches");
    ASSERT_GT(input.size(), 96000u) << "sox and alsa-utils are needed";
    VocalRig rig(48000.0f, kMono, false);
    harmonyAlone(rig, 1);
    const auto out = rig.run(input, 512);
    const auto breakup = VoiceTests::voicedBreakup(input, out, 48000.0, 100.0);
    std::printf("[ figures  ] %.1f %% of %zu first frames of voiced stretches broken, %.1f %% of all %zu\n",
        100 * breakup.leadingShare, breakup.leadingFrames, 100 * breakup.share, breakup.voicedFrames);
    EXPECT_GT(breakup.leadingFrames, 40u);
    EXPECT_LE(breakup.leadingShare, 0.01);
    EXPECT_LE(breakup.share, 0.005);
}

TEST(VocalElementVoices, AHarmonyASemitoneAwayIsNoCopyOfTheSingerWhileTheTrackerHolds)
{
    // At a vowel's start the tracker still holds the period it had, and a lead shifted by less than a
    // semitone plays the singer through unshifted until it has the new one. A harmony a semitone up or down
    // is shifted by less than that whenever the correction leans the other way; played through, it sang the
    // singer's note, a copy of the voice, in the vowel's first frames (and in 7 % of the voiced frames of a
    // recorded speaker). Each 20 ms frame of the second vowel's first 120 ms is held against the input at
    // every delay up to 27 ms (a harmony reads the singer 12 ms behind the lead), where both frames carry
    // at least a quarter of a vowel frame's energy: a frame that holds only the start of the first grain
    // is a copy of the vowel's first samples, as every grain is of its source.
    constexpr double kRate = 48000;
    constexpr std::size_t kFrame = 960, kHop = 240, kMostDelay = 1296;
    for (const float interval : {11.0f, 13.0f})
        for (const TwoVowels& c : kTwoVowelsCases) {
            const std::vector<float> input = twoVowels(c, kRate);
            VocalRig rig(float(kRate), kMono, false);
            harmonyAlone(rig, c.range);
            rig.set("Auto-Harmony Voice Chromatic 1 Interval", interval);
            const auto out = rig.run(input, 512);
            const auto from = std::size_t((0.5 + (c.fricative ? 0.12 : 0.15)) * kRate);
            double vowelFrame = 0;
            for (std::size_t i = 0; i < kFrame; ++i)
                vowelFrame += double(input[from + kFrame + i]) * input[from + kFrame + i];
            int copies = 0;
            for (std::size_t at = from; at < from + std::size_t(0.12 * kRate); at += kHop) {
                double best = 0;
                for (std::size_t delay = 0; delay <= kMostDelay; delay += 2) {
                    double xy = 0, xx = 0, yy = 0;
                    for (std::size_t i = 0; i < kFrame; ++i) {
                        const double x = input[at - delay + i], y = out[at + i];
                        xy += x * y;
                        xx += x * x;
                        yy += y * y;
                    }
                    if (xx >= 0.25 * vowelFrame && yy >= 0.25 * vowelFrame)
                        best = std::max(best, xy / std::sqrt(xx * yy + 1e-30));
                }
                copies += best > 0.98;
            }
            EXPECT_EQ(copies, 0) << (interval == 11.0f ? "a semitone up, " : "a semitone down, ") << c.firstHz
                                 << " then " << c.secondHz << " Hz, range " << c.range;
        }
}

TEST(VocalElementVoices, AHarmonyOfRecordedSpeechPeaksNoHigherThanTheSpeaker)
{
    // Each word starts from a breath or from silence. The harmony's level is matched to the singer's, and
    // a harmony voice comes in a little after him: matched against the singer of the same moment, the start
    // of every word was lifted until the harmony had caught up, above the speaker's own peaks. Each vowel's
    // start also moves where the harmony reads its source; over the half minute of prompts, onset after
    // onset, a reading that drifted would come to read input not yet written.
    std::string announcements = "sox";
    for (const char* channel : {"Front_Center", "Front_Left", "Front_Right", "Rear_Center", "Rear_Left", "Rear_Right"})
        announcements += std::string(" /usr/share/sounds/alsa/") + channel + ".wav";
    const std::pair<const char*, std::string> recordings[] = {{"announcements", announcements + " -t wav -"},
        {"prompts", "sox /usr/share/asterisk/sounds/en_US_f_Allison/demo-instruct.wav -t wav - trim 0 30"}};
    const auto peak = [](const std::vector<float>& x) {
        float p = 0;
        for (const float v : x)
            p = std::max(p, std::abs(v));
        return 20 * std::log10(double(p));
    };
    for (const auto& [name, command] : recordings) {
        const auto input = speech(command, std::string("peaks-") + name);
        ASSERT_GT(input.size(), 96000u) << name << ": sox, alsa-utils and asterisk-core-sounds-en-wav are needed";
        VocalRig rig(48000.0f, kMono, false);
        harmonyAlone(rig, 1);
        const auto out = rig.run(input, 512);
        std::printf("[ figures  ] %s: harmony peaks %+.1f dB against the speaker's, level %+.1f dB\n", name,
            peak(out) - peak(input), dbfs(out, 0) - dbfs(input, 0));
        EXPECT_LE(peak(out) - peak(input), 1.0) << name;
        EXPECT_NEAR(dbfs(out, 0) - dbfs(input, 0), 0.0, 1.5) << name;
    }
}

TEST(VocalElementVoices, AHarmonyOfAHeldVowelOrALowVoicePeaksNoHigherThanItsInput)
{
    // The harmony takes the singer's level, so its peaks are the singer's as long as its waveform is the
    // singer's shape. Cut from input that had passed the 40 Hz high-pass, every grain carried that filter's
    // phase turn at a low voice's first harmonics, and a waveform it turns peaks higher: a held vowel came
    // out 1.2 to 2.4 dB above its own peak, and a low man's recorded lines 1.35 dB above his.
    constexpr double kRate = 48000;
    constexpr double kMostOverDb = 1.0;
    const auto peakDb = [](const std::vector<float>& x, std::size_t from, std::size_t to) {
        float p = 0;
        for (std::size_t i = from; i < std::min(to, x.size()); ++i)
            p = std::max(p, std::abs(x[i]));
        return 20 * std::log10(double(p) + 1e-30);
    };
    for (const auto& [hz, range] : {std::pair{110.0, 0u}, {147.0, 0u}, {220.0, 1u}, {262.0, 1u}}) {
        const auto input = heldVowel(hz, kRate, std::size_t(2 * kRate));
        VocalRig rig(float(kRate), kMono, false);
        harmonyAlone(rig, range);
        const auto out = rig.run(input, 512);
        // The last second, where the harmony has long settled on the vowel.
        const std::size_t from = std::size_t(kRate), to = std::size_t(1.9 * kRate);
        const double overDb = peakDb(out, from, to) - peakDb(input, from, to);
        std::printf("[ figures  ] vowel held at %.0f Hz: harmony peaks %+.2f dB against the vowel's\n", hz, overDb);
        EXPECT_LE(overDb, kMostOverDb) << hz << " Hz";
    }
    const auto input
        = speech("sox $(ls -S /usr/share/games/fillets-ng/sound/*/cs/*-r-*.ogg) -t wav - trim 0 30", "corridor-lines");
    ASSERT_GT(input.size(), 240000u) << "sox and fillets-ng-data-cs are needed";
    VocalRig rig(float(kRate), kMono, false);
    harmonyAlone(rig, 0);
    const auto out = rig.run(input, 512);
    const double overDb = peakDb(out, 0, out.size()) - peakDb(input, 0, input.size());
    std::printf("[ figures  ] a low man's lines: harmony peaks %+.2f dB against his\n", overDb);
    EXPECT_LE(overDb, kMostOverDb);
}

TEST(VocalElementVoices, AHarmonyOfAVoiceOnAnOffsetCarriesNoOffset)
{
    // The harmony's grains are cut from the input with only its offset taken out. An offset left in would
    // come out of the overlapping grains as a buzz at the harmony's pitch, and as a step wherever it starts.
    constexpr double kRate = 48000;
    const auto harmonyMean = [&](float offset) {
        std::vector<float> input = heldVowel(147.0, kRate, std::size_t(2 * kRate));
        for (auto& v : input)
            v += offset;
        VocalRig rig(float(kRate), kMono, false);
        harmonyAlone(rig, 0);
        const auto out = rig.run(input, 512);
        double sum = 0;
        for (std::size_t i = std::size_t(kRate); i < std::size_t(1.9 * kRate); ++i)
            sum += out[i];
        return sum / (0.9 * kRate);
    };
    const double plain = harmonyMean(0.0f);
    for (const float offset : {0.2f, -0.2f}) {
        const double moved = harmonyMean(offset) - plain;
        std::printf("[ figures  ] a vowel on an offset of %+.1f: the harmony's mean moves %+.5f\n", offset, moved);
        EXPECT_LT(std::abs(moved), 0.02 * std::abs(offset)) << offset;
    }
}

TEST(VocalElementVoices, AHarmonyOfAPlosiveAfterAPausePeaksNoHigherThanTheSinger)
{
    // "pa" after a pause: a burst a few milliseconds long lifts the singer's level in a moment, and a level
    // matcher that hears it before the harmony's own burst has come lifts the harmony just as that burst
    // arrives. A harmony voice comes in up to two periods after the singer at the start of a sound, a low
    // voice's grains the latest: heard only 10 ms later than the harmony reads him, each burst came out up
    // to 3.3 dB above the singer's peak.
    constexpr double kRate = 48000;
    for (const auto& [range, hz] : {std::pair{0u, 110.0}, std::pair{0u, 85.0}, std::pair{1u, 140.0}}) {
        std::vector<float> input(std::size_t(0.2 * kRate), 0.0f);
        for (unsigned syllable = 0; syllable < 4; ++syllable) {
            std::vector<float> burst = noise(std::size_t(0.008 * kRate), 5 + syllable);
            for (std::size_t i = burst.size() - 1; i > 0; --i)
                burst[i] = (burst[i] - burst[i - 1]) * float(std::exp(-3.0 * double(i) / double(burst.size())));
            burst[0] = 0;
            const float burstPeak = std::abs(*std::max_element(
                burst.begin(), burst.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }));
            for (auto& v : burst)
                v *= 0.4f / burstPeak;
            input.insert(input.end(), std::size_t(0.3 * kRate), 0.0f);
            input.insert(input.end(), burst.begin(), burst.end());
            input.insert(input.end(), std::size_t(0.03 * kRate), 0.0f);
            std::vector<float> a = vowel(hz, kRate, std::size_t(0.3 * kRate));
            for (auto& v : a)
                v *= 0.75f;
            input.insert(input.end(), a.begin(), a.end());
        }
        input.insert(input.end(), std::size_t(0.2 * kRate), 0.0f);
        VocalRig rig(float(kRate), kMono, false);
        harmonyAlone(rig, range);
        const auto out = rig.run(input, 512);
        float inPeak = 0, outPeak = 0;
        std::size_t at = 0;
        for (const float v : input)
            inPeak = std::max(inPeak, std::abs(v));
        for (std::size_t i = 0; i < out.size(); ++i)
            if (std::abs(out[i]) > outPeak)
                outPeak = std::abs(out[at = i]);
        const double overDb = 20 * std::log10(double(outPeak) / inPeak);
        std::printf("[ figures  ] plosives at %.0f Hz, range %u: harmony peaks %+.1f dB against the singer's\n", hz,
            range, overDb);
        EXPECT_LE(overDb, 1.0) << "range " << range << ", at " << double(at) / kRate << " s";
    }
}

TEST(VocalElementVoices, HarmonyVoiceSingsAThirdAboveInTheScale)
{
    for (auto [sungHz, wantedHz] : {std::pair{261.63, 329.63}, {329.63, 392.0}}) {
        VocalRig rig(44100.0f, kMono, false);
        rig.set("Vocoder Mode Enabled", 0);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Scale Type", 1);
        rig.set("Auto-Harmony Voice Major/Minor 1 Interval", 5);
        const auto out = rig.run(sawtooth(sungHz, 44100.0, 66150), 512);
        EXPECT_NEAR(TestSupport::cents(measuredHz(out, 44100.0), wantedHz), 0.0, 5.0) << sungHz << " Hz";
    }
}

TEST(VocalElementVoices, FreshElementSingsOneUnisonHarmonyAndNoLead)
{
    VocalRig rig(44100.0f, kMono, false);
    rig.set("CompuSpeak Mode Enabled", 0);
    const auto input = sawtooth(220.0, 44100.0, 66150);
    const auto out = rig.run(input, 512);
    EXPECT_NEAR(TestSupport::cents(measuredHz(out, 44100.0), 220.0), 0.0, 5.0);
    // The lead's gain is 0 by default, so switching the harmonizer off leaves silence.
    VocalRig quiet(44100.0f, kMono, false);
    quiet.set("CompuSpeak Mode Enabled", 0);
    quiet.set("Harmonizer Mode Enabled", 0);
    EXPECT_LT(dbfs(quiet.run(input, 512), 44100), -100.0);
}

// While the harmonizer is off and its voices and level matcher have come to rest, the element skips their
// work; brought back, it sounds exactly as when the full path ran throughout.
TEST(VocalElementVoices, AHarmonizerBroughtBackFromRestSoundsAsWithoutTheShortcut)
{
    // The product flushes denormals to zero, which is what lets a falling level reach rest.
    Util::ScopedFloatingPointGuard guard;
    struct Case {
        const char* what;
        std::size_t offAt, onAt;
        bool resetWhenOff;
        int voice; // the one harmony voice heard
    };
    const Case cases[] = {
        {"off from the start", 0, 30870, true, 1},
        {"switched off while its level still falls", 13230, 30870, false, 1},
        {"switched off, at rest, then on", 4410, 30870, true, 1},
        {"only the last voice heard, at rest, then on", 4410, 30870, true, 6},
    };
    const auto input = sawtooth(220.0, 44100.0, 52920);
    for (const Case& c : cases) {
        auto render = [&](bool shortcuts, bool resume) {
            VocalRig rig(44100.0f, kMono, false);
            rig.element->GetImpl().restShortcuts = shortcuts;
            rig.set("CompuSpeak Mode Enabled", 0);
            for (int v = 1; v <= 6; ++v)
                rig.set(("Auto-Harmony Voice " + std::to_string(v) + " Gain").c_str(), v == c.voice ? 100.0f : 0.0f);
            rig.set(("Auto-Harmony Voice Major/Minor " + std::to_string(c.voice) + " Interval").c_str(), 9);
            std::vector<float> out;
            auto part = [&](std::size_t from, std::size_t to) {
                const auto y = rig.run(std::vector<float>(input.begin() + long(from), input.begin() + long(to)), 256);
                out.insert(out.end(), y.begin(), y.end());
            };
            part(0, c.offAt);
            rig.set("Harmonizer Mode Enabled", 0);
            part(c.offAt, c.offAt + 256);
            if (c.resetWhenOff)
                rig.element->Reset();
            part(c.offAt + 256, c.onAt);
            if (resume)
                rig.set("Harmonizer Mode Enabled", 1);
            part(c.onAt, input.size());
            return out;
        };
        const auto full = render(false, true);
        const auto shortcut = render(true, true);
        ASSERT_EQ(full.size(), shortcut.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            differing += std::memcmp(&full[i], &shortcut[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << c.what;
        // The harmony is heard again once it is back.
        const auto unheard = render(true, false);
        std::vector<float> harmony(full.size());
        for (std::size_t i = 0; i < full.size(); ++i)
            harmony[i] = full[i] - unheard[i];
        EXPECT_GT(dbfs(harmony, c.onAt + 4410), -30.0) << c.what;
    }
}

// While the harmonizer is off nothing reads its voices in the harmony delegate, and they rest; brought
// back with humanize on, under a singer whose pitch keeps moving, they sing sample for sample as voices
// that were stepped all along, in blocks of any size.
TEST(VocalElementVoices, HumanizedHarmoniesBackFromRestSoundAsIfTheirVoicesHadRunThroughout)
{
    Util::ScopedFloatingPointGuard guard;
    constexpr double kRate = 44100.0;
    // A sawtooth with a 5 Hz vibrato of a semitone, so that the voices' targets move at every hop.
    std::vector<float> input(66150, 0.0f);
    double phase = 0;
    for (float& x : input) {
        const double t = double(&x - input.data()) / kRate;
        phase += 196.0 * std::exp2(std::sin(2 * std::numbers::pi * 5 * t) / 12) / kRate;
        for (int k = 1; k <= 20; ++k)
            x += float(0.3 * 2 / std::numbers::pi * std::sin(2 * std::numbers::pi * k * phase) / k);
    }
    const std::size_t offAt = 8820, onAt = 30870;
    for (const unsigned block : {256u, 77u, 32u}) {
        bool rested = false;
        auto render = [&](bool rests) {
            VocalRig rig(kRate, kMono, false);
            rig.element->GetImpl().correctionDelegate.GetHarmony().setRestingAllowed(rests);
            for (const char* mode : {"Vocoder", "Talkbox", "CompuSpeak"})
                rig.set((std::string(mode) + " Mode Enabled").c_str(), 0);
            rig.set("Harmonizer Mode Humanize", 60);
            rig.set("Auto-Harmony Doubler", 50);
            rig.set("Auto-Harmony Voice 2 Gain", 100);
            rig.set("Auto-Harmony Voice 3 Gain", 100);
            // Voices 4 to 6 share no group of lanes with the lead, which is always heard.
            rig.set("Auto-Harmony Voice 5 Gain", 100);
            rig.set("Auto-Harmony Voice 6 Gain", 100);
            std::vector<float> out;
            auto part = [&](std::size_t from, std::size_t to) {
                const auto y = rig.run(std::vector<float>(input.begin() + long(from), input.begin() + long(to)), block);
                out.insert(out.end(), y.begin(), y.end());
            };
            part(0, offAt);
            rig.set("Harmonizer Mode Enabled", 0);
            part(offAt, onAt);
            rested = rested || rig.element->GetImpl().correctionDelegate.GetHarmony().resting(6);
            rig.set("Harmonizer Mode Enabled", 1);
            part(onAt, input.size());
            return out;
        };
        const auto throughout = render(false);
        const auto withRests = render(true);
        EXPECT_TRUE(rested) << "blocks of " << block << ": the harmony voices never rested";
        ASSERT_EQ(throughout.size(), withRests.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < throughout.size(); ++i)
            differing += std::memcmp(&throughout[i], &withRests[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << "blocks of " << block;
        EXPECT_GT(dbfs(withRests, onAt + 4410), -30.0) << "blocks of " << block;
    }
}

// The wet share, once settled, scales whole blocks by one number (at unity, none); moved, it glides
// sample by sample again, exactly as when it is worked out at every sample throughout.
TEST(VocalElementVoices, AWetShareSettlingAndMovingAgainSoundsAsWithoutTheShortcut)
{
    const auto input = sawtooth(220.0, 44100.0, 83790);
    std::vector<float> out[2];
    for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
        VocalRig rig(44100.0f, kStereo, false);
        rig.element->GetImpl().restShortcuts = shortcuts == 1;
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
        for (const auto& [from, to, wet] :
            {std::tuple{0, 4410, 100}, {4410, 13230, 40}, {13230, 30870, 70}, {30870, 83790, 100}}) {
            rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", float(wet));
            const auto y = rig.run(std::vector<float>(input.begin() + from, input.begin() + to), 256);
            out[shortcuts].insert(out[shortcuts].end(), y.begin(), y.end());
        }
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < out[0].size(); ++i)
        differing += std::memcmp(&out[0][i], &out[1][i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(dbfs(out[1], 13230), -30.0);
}

/// MIDI note 57 into each synthesizer mode, with the factory patches and wavetables.
struct ModeCase {
    const char* mode;
    const char* enabled;
    const char* gain;
};

const ModeCase kModes[] = {
    {"vocoder", "Vocoder Mode Enabled", "Vocoder Mode Gain"},
    {"talkbox", "Talkbox Mode Enabled", "Talkbox Mode Gain"},
    {"computer voice", "CompuSpeak Mode Enabled", "CompuSpeak Mode Gain"},
};

void playOnly(VocalRig& rig, const ModeCase& chosen)
{
    rig.set("Harmonizer Mode Enabled", 0);
    for (const auto& m : kModes) {
        rig.set(m.enabled, &m == &chosen ? 1 : 0);
        rig.set(m.gain, &m == &chosen ? 100 : 0);
    }
    rig.set("MIDI Mode", 1);
}

TEST(VocalElementModes, NoteFiftySevenSounds220HzInEveryModeEvenRightAfterAllNotesOff)
{
    for (const auto& mode : kModes) {
        VocalRig rig(44100.0f, kStereo);
        rig.run(std::vector<float>(64, 0.0f), 64); // the default patches go in with the first block
        playOnly(rig, mode);
        auto& controller = rig.element->GetVoiceController();
        rig.beforeSlice = [&](std::size_t at, unsigned) {
            if (at == 4096) {
                controller.noteOn({57, 100}, 0);
            } else if (at == 22016) {
                // All notes off and the same note again within the 10 ms fade.
                controller.allNotesOff();
                controller.noteOn({57, 100}, 20);
            }
        };
        const auto out = rig.run(sawtooth(150.0, 44100.0, 66150, 0.4f), 512);
        EXPECT_NEAR(TestSupport::cents(measuredHz(out, 44100.0), 220.0), 0.0, 5.0) << mode.mode;
        EXPECT_GT(dbfs(out, 44100), -40.0) << mode.mode;

        VocalRig silent(44100.0f, kStereo);
        silent.run(std::vector<float>(64, 0.0f), 64);
        playOnly(silent, mode);
        silent.beforeSlice = [&](std::size_t at, unsigned) {
            if (at == 4096)
                silent.element->GetVoiceController().noteOn({57, 100}, 0);
        };
        EXPECT_LT(dbfs(silent.run(std::vector<float>(44100, 0.0f), 512), 22050), -80.0) << mode.mode;
    }
}

// In MIDI mode each synthesizer mode follows the note envelope of its own slot: a slow attack set for that
// mode changes its sound, and one set for another synthesizer mode changes not a sample of it. (The
// harmony's slot reaches every mode through the carriers' pitch, so it is left out.)
TEST(VocalElementModes, InMidiModeEachModeFollowsItsOwnNoteEnvelope)
{
    constexpr std::size_t kOn = 4096, kFrames = 22050;
    for (const auto& mode : kModes) {
        auto render = [&](const ModeCase* slow) {
            VocalRig rig(44100.0f, kStereo);
            rig.run(std::vector<float>(64, 0.0f), 64);
            playOnly(rig, mode);
            if (slow) {
                const std::string name = std::string(slow->enabled).substr(0, std::strlen(slow->enabled) - 7);
                rig.set((name + "Envelope Attack Time").c_str(), 500);
            }
            rig.beforeSlice = [&](std::size_t at, unsigned slice) {
                if (at <= kOn && kOn < at + slice)
                    rig.element->GetVoiceController().noteOn({57, 100}, unsigned(kOn - at));
            };
            return rig.run(sawtooth(150.0, 44100.0, kFrames, 0.4f), 256);
        };
        const auto quick = render(nullptr);
        ASSERT_GT(dbfs(quick, kOn + 2048), -60.0) << mode.mode;
        for (const auto& other : kModes) {
            const auto changed = render(&other);
            ASSERT_EQ(changed.size(), quick.size());
            const bool same = std::memcmp(changed.data(), quick.data(), quick.size() * sizeof(float)) == 0;
            EXPECT_EQ(same, &other != &mode) << mode.mode << " with a slow " << other.mode << " attack";
        }
    }
}

// In MIDI mode the harmony voices follow the note voices' envelopes: silent before a note, heard while
// it is held, silent again once it has been released.
TEST(VocalElementVoices, InMidiModeTheHarmonySoundsOnlyWhileANoteIsHeld)
{
    constexpr std::size_t kOn = 11025, kOff = 33075, kFrames = 66150;
    auto render = [&](bool harmonizer) {
        VocalRig rig(44100.0f, kMono, false);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Harmonizer Mode Enabled", harmonizer ? 1 : 0);
        rig.set("MIDI Mode", 1);
        auto& controller = rig.element->GetVoiceController();
        rig.beforeSlice = [&](std::size_t at, unsigned slice) {
            if (at <= kOn && kOn < at + slice)
                controller.noteOn({64, 100}, unsigned(kOn - at));
            if (at <= kOff && kOff < at + slice)
                controller.noteOff({64, 0}, unsigned(kOff - at));
        };
        return rig.run(sawtooth(220.0, 44100.0, kFrames, 0.4f), 256);
    };
    const auto with = render(true), without = render(false);
    std::vector<float> harmony(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i)
        harmony[i] = with[i] - without[i];
    const auto part = [&](std::size_t from, std::size_t to) {
        return dbfs(std::vector<float>(harmony.begin() + long(from), harmony.begin() + long(to)), 0);
    };
    EXPECT_LT(part(2205, kOn), -80.0);
    EXPECT_GT(part(kOn + 4410, kOff), -40.0);
    EXPECT_LT(part(kOff + 11025, kFrames), -80.0);
}

/// A 150 Hz voice with one resonance at `formantHz`: a sawtooth through a two-pole resonator (Q 8, the
/// audio-cookbook band-pass).
std::vector<float> resonantVoice(double formantHz, double rate, std::size_t frames)
{
    const auto x = sawtooth(150.0, rate, frames, 0.5f);
    const double w = 2 * std::numbers::pi * formantHz / rate, alpha = std::sin(w) / (2 * 8.0);
    const double a0 = 1 + alpha, b0 = alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    std::vector<float> y(frames);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = b0 * x[i] - b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x[i], y2 = y1, y1 = v;
        y[i] = float(v);
    }
    return y;
}

/// Where the output's spectrum peaks between 400 Hz and 3.5 kHz: power in 200 Hz wide bands, 50 Hz apart.
double spectralPeakHz(const std::vector<float>& y, double rate)
{
    const std::size_t from = y.size() / 2;
    std::vector<double> power;
    for (double hz = 300; hz <= 3600; hz += 25) {
        double re = 0, im = 0;
        for (std::size_t i = from; i < y.size(); ++i) {
            re += y[i] * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
            im += y[i] * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
        }
        power.push_back(re * re + im * im);
    }
    double bestHz = 0, best = -1;
    for (std::size_t k = 4; k + 4 < power.size(); k += 2) {
        double band = 0;
        for (std::size_t j = k - 4; j <= k + 4; ++j)
            band += power[j];
        if (band > best)
            best = band, bestHz = 300 + 25.0 * double(k);
    }
    return bestHz;
}

// A mode whose gain settles at zero (the XY pad passing through it) skips its blocks. Brought back after
// its input has gone quiet, it must be as silent as a mode that kept running would be by then, and a patch
// chosen while it rested must not wait for it to come back.
TEST(VocalElementModes, AModeBackFromAZeroGainPlaysNothingStaleAndLeftNoPatchWaiting)
{
    Util::ScopedFloatingPointGuard guard; // as in the product, so that the falling gain reaches zero
    constexpr std::size_t kRate = 44100;
    const char* const portamento[] = {"Vocoder Mode Synthesizer Portamento Time",
        "Talkbox Mode Synthesizer Portamento Time", "CompuSpeak Mode Synthesizer Portamento Time"};
    for (const auto& mode : kModes) {
        const unsigned index = unsigned(&mode - kModes) + 1;
        VocalRig rig(44100.0f, kStereo);
        rig.run(std::vector<float>(64, 0.0f), 64);
        rig.set("Harmonizer Mode Enabled", 0);
        for (const auto& m : kModes) {
            // The talkbox stays on throughout, so that the other modes are delayed to its latency.
            rig.set(m.enabled, &m == &mode || m.enabled[0] == 'T' ? 1 : 0);
            rig.set(m.gain, &m == &mode ? 100 : 0);
        }
        rig.set("MIDI Mode", 1);
        auto& controller = rig.element->GetVoiceController();
        rig.beforeSlice = [&](std::size_t at, unsigned) {
            if (at == 1024)
                controller.noteOn({57, 100}, 0);
        };
        const auto played = rig.run(sawtooth(150.0, 44100.0, kRate / 2, 0.4f), 256);
        ASSERT_GT(dbfs(played, kRate / 4), -40.0) << mode.mode;

        // The gain falls to zero and settles while the note and the voice go on.
        rig.set(mode.gain, 0);
        rig.run(sawtooth(150.0, 44100.0, 6 * kRate, 0.4f), 256);
        ASSERT_EQ(rig.element->GetImpl().CarrierStage(index).GetModeUtility().GetCurrentGain(), 0.0f) << mode.mode;

        // Then they stop, and a patch comes while the mode rests.
        rig.beforeSlice = {};
        controller.allNotesOff();
        SynthPatch::Patch patch = rig.element->GetPatchForMode(index);
        patch.parameters[String("Portamento Time")] = 0.5f;
        rig.element->LoadPatchForMode_UIThread(index, patch);
        rig.run(std::vector<float>(kRate, 0.0f), 256);
        EXPECT_FLOAT_EQ(rig.element->GetFloatParamValue(DSP::kDSPThread, rig.index(portamento[index - 1])), 0.5f)
            << mode.mode;

        rig.set(mode.gain, 100);
        const auto back = rig.run(std::vector<float>(kRate / 2, 0.0f), 256);
        EXPECT_LT(dbfs(back, 0), -100.0) << mode.mode;
        // And it plays what it is given again.
        controller.noteOn({57, 100}, 0);
        const auto again = rig.run(sawtooth(150.0, 44100.0, kRate / 2, 0.4f), 256);
        EXPECT_GT(dbfs(again, kRate / 4), -40.0) << mode.mode;
    }
}

// A mode whose gain falls to zero and rises again while the voice and the note go on sounds, once back, as
// one that played throughout. The reference keeps its gain a hair above zero (about -400 dB), where nothing
// may be passed over: the two may part by no more than that hair.
TEST(VocalElementModes, AModeBackFromZeroGainWhileTheVoiceGoesOnSoundsAsIfItHadPlayedThroughout)
{
    Util::ScopedFloatingPointGuard guard; // as in the product, so that the falling gain reaches zero
    constexpr std::size_t kRate = 44100;
    struct Case {
        const char* what;
        unsigned stage; // 0 the harmony, 1 to 3 the synthesizer modes
        const ModeCase* mode;
    };
    const Case cases[] = {
        {"harmonizer", 0, nullptr},
        {"vocoder", 1, &kModes[0]},
        {"talkbox", 2, &kModes[1]},
        {"computer voice", 3, &kModes[2]},
    };
    // A voice that swells and fades three times a second, so that every follower keeps moving.
    auto voice = sawtooth(150.0, 44100.0, 7 * kRate, 0.4f);
    for (std::size_t i = 0; i < voice.size(); ++i)
        voice[i] *= float(0.6 + 0.4 * std::sin(2 * std::numbers::pi * 3.0 * double(i) / 44100.0));
    for (const Case& c : cases) {
        auto render = [&](float restingGain) {
            VocalRig rig(44100.0f, kStereo);
            rig.run(std::vector<float>(64, 0.0f), 64);
            if (c.mode) {
                playOnly(rig, *c.mode);
            } else {
                for (const auto& m : kModes)
                    rig.set(m.enabled, 0);
                rig.set("Auto-Harmony Voice Major/Minor 1 Interval", 5);
            }
            auto& controller = rig.element->GetVoiceController();
            rig.beforeSlice = [&](std::size_t at, unsigned) {
                if (at == 1024)
                    controller.noteOn({57, 100}, 0);
            };
            DSP::ModeUtilityProcessor& stage = rig.element->GetImpl().ModeStage(c.stage);
            std::vector<float> out;
            auto part = [&](std::size_t from, std::size_t to, float gain) {
                stage.SetOutputGain(gain);
                const auto y = rig.run(std::vector<float>(voice.begin() + long(from), voice.begin() + long(to)), 256);
                out.insert(out.end(), y.begin(), y.end());
            };
            part(0, kRate / 2, 1.0f);
            // Five seconds: the 50 ms glide takes over four to sink below the smallest normal float.
            part(kRate / 2, 5 * kRate + kRate / 2, restingGain);
            EXPECT_EQ(stage.GetCurrentGain(), restingGain) << c.what << ": the gain settled";
            part(5 * kRate + kRate / 2, voice.size(), 1.0f);
            return out;
        };
        const auto rested = render(0.0f);
        const auto throughout = render(1e-20f);
        ASSERT_EQ(rested.size(), throughout.size());
        double difference = 0, signal = 0;
        for (std::size_t i = 0; i < rested.size(); ++i) {
            difference += (double(rested[i]) - throughout[i]) * (double(rested[i]) - throughout[i]);
            signal += double(throughout[i]) * throughout[i];
        }
        EXPECT_GT(dbfs(throughout, 6 * kRate), -40.0) << c.what << " is heard again";
        EXPECT_LT(10 * std::log10(difference / signal + 1e-300), -100.0) << c.what;
    }
}

TEST(VocalElementModes, VoiceResonanceOnANoiseCarrierMovesUpAnOctaveWithTheShift)
{
    struct Case {
        const ModeCase& mode;
        const char* modeName;
        const char* shift;
        float shiftValue;
    };
    for (const Case c : {Case{kModes[1], "Talkbox", "Talkbox Mode Shift", 100.0f},
             Case{kModes[0], "Vocoder", "Vocoder Mode Param 1", 100.0f}}) {
        for (const bool shifted : {false, true}) {
            VocalRig rig(44100.0f, kMono);
            rig.run(std::vector<float>(64, 0.0f), 64);
            rig.set("Harmonizer Mode Enabled", 0);
            for (const auto& m : kModes) {
                rig.set(m.enabled, &m == &c.mode ? 1 : 0);
                rig.set(m.gain, &m == &c.mode ? 100 : 0);
            }
            for (int oscillator = 1; oscillator <= 3; ++oscillator)
                rig.set(String("%1 Mode Oscillator %2 Gain").Arg(c.modeName).Arg(oscillator).c_str(), -30);
            rig.set(String("%1 Mode Synthesizer Noise Gain").Arg(c.modeName).c_str(), 0);
            rig.set(String("%1 Mode Synthesizer Noise Osc Mode").Arg(c.modeName).c_str(), 0);
            rig.set(c.shift, shifted ? c.shiftValue : 0.0f);
            const double peak = spectralPeakHz(rig.run(resonantVoice(1000.0, 44100.0, 44100), 512), 44100.0);
            if (shifted)
                EXPECT_NEAR(peak, 2000.0, 400.0) << c.modeName << " shifted";
            else
                EXPECT_NEAR(peak, 1000.0, 200.0) << c.modeName;
        }
    }
}

// A word's quiet end, a stop's closure or the pause before the next word is only heard as such when it
// stays as far under the vowels as the voice put it. In both latency modes a vowel, then the same vowel
// 24 dB under it, through the talkbox from a held note: the second comes out as far under the first.
// Its loudness holds too: the vowel stays at least 3 dB under the voice, with its peaks under the voice's,
// and switching the latency mode moves it by at most 3 dB.
TEST(VocalElementModes, TheTalkboxKeepsHowFarAQuietPartOfTheVoiceFallsUnderALoudOne)
{
    constexpr double kRate = 44100.0;
    constexpr std::size_t kPart = 22050;
    constexpr double kFallDb = 24.0;
    const std::vector<float> loud = vowel(150.0, kRate, kPart);
    std::vector<float> voice = loud;
    for (const float v : loud)
        voice.push_back(v * float(std::pow(10.0, -kFallDb / 20.0)));
    voice.resize(voice.size() + 4096, 0.0f);
    // The level of the middle of a part: 100 ms in from either end.
    const auto level = [](const std::vector<float>& x, std::size_t from) {
        double s = 0;
        const std::size_t margin = std::size_t(0.1 * kRate);
        for (std::size_t i = from + margin; i < from + kPart - margin; ++i)
            s += double(x[i]) * x[i];
        return 10 * std::log10(s / double(kPart - 2 * margin) + 1e-30);
    };
    const double voiceDb = level(voice, 0);
    const auto peak = [](const std::vector<float>& x, std::size_t from) {
        float p = 0;
        for (std::size_t i = from; i < from + kPart; ++i)
            p = std::max(p, std::abs(x[i]));
        return 20 * std::log10(double(p) + 1e-30);
    };
    const double voicePeakDb = peak(voice, 0);
    double vowelDb[2] = {};
    for (const float latencyMode : {0.0f, 1.0f}) {
        VocalRig rig(44100.0f, kMono);
        rig.run(std::vector<float>(64, 0.0f), 64);
        playOnly(rig, kModes[1]);
        rig.set("Talkbox Mode Latency Mode", latencyMode);
        rig.run(std::vector<float>(8192, 0.0f), 512);
        rig.element->GetVoiceController().noteOn({57, 100}, 0);
        const auto out = rig.run(voice, 512);
        const std::size_t latency = rig.element->GetImpl().talkbox->LatencyForMode(unsigned(latencyMode));
        const double loudDb = level(out, latency), quietDb = level(out, latency + kPart);
        const double peakDb = peak(out, latency);
        std::printf("[ figures  ] latency mode %.0f: vowel %.1f dB (voice %.1f), peak %.1f dB (voice %.1f), the quiet "
                    "one %.1f dB under it\n",
            double(latencyMode), loudDb, voiceDb, peakDb, voicePeakDb, loudDb - quietDb);
        EXPECT_NEAR(loudDb - quietDb, kFallDb, 3.0) << "latency mode " << latencyMode;
        EXPECT_LT(loudDb, voiceDb - 3.0) << "latency mode " << latencyMode;
        EXPECT_LT(peakDb, voicePeakDb) << "latency mode " << latencyMode;
        vowelDb[latencyMode == 1.0f ? 1 : 0] = loudDb;
    }
    EXPECT_NEAR(vowelDb[0], vowelDb[1], 3.0);
}

TEST(VocalElementModes, ASideChainCarrierSilencesTheHarmonyButAnEmptyBusIsNoSideChain)
{
    const std::vector<float> silence(512, 0.0f);
    const float* present[1] = {silence.data()};
    const float* missing[1] = {nullptr};
    struct Case {
        const char* what;
        std::optional<DSP::MultichannelBufferView<const float>> sidechain;
        bool harmonyHeard;
    };
    for (const auto& c : {Case{"silent side chain", DSP::MultichannelBufferView<const float>(1, 512, present), false},
             Case{"bus without memory", DSP::MultichannelBufferView<const float>(1, 512, missing), true},
             Case{"no side chain", std::nullopt, true}}) {
        VocalRig rig(44100.0f, kMono, false);
        rig.set("Sidechain Enabled", 1);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.sidechain = c.sidechain;
        const double level = dbfs(rig.run(sawtooth(220.0, 44100.0, 22016), 512), 11008);
        if (c.harmonyHeard)
            EXPECT_GT(level, -30.0) << c.what;
        else
            EXPECT_LT(level, -100.0) << c.what;
    }
}

TEST(VocalElementModes, TalkboxSpeakerConvolvesWithTheInstalledImpulse)
{
    VocalRig rig(44100.0f, kStereo);
    EXPECT_TRUE(rig.element->GetImpl().talkbox->GetSpeakerStage().IsImpulseInstalled());
}

TEST(VocalElementBlocks, BlocksOfOne37And8192FramesAgree)
{
    // The synthesizer paths, with a MIDI note starting inside a block and the note voices rendered in
    // slices. (The resynthesised lead and harmonies are left out: their grains are placed per block.)
    struct Variant {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        bool midi;
    };
    const std::vector<Variant> variants = {
        {"talkbox from MIDI", {{"Talkbox Mode Enabled", 1}, {"Talkbox Mode Gain", 100}, {"MIDI Mode", 1}}, true},
        // The carrier that follows the singer takes its pitch from the tracker, whose frames fall per block,
        // so its phase drifts with the block size in proportion to its pitch (1e-2 at 220 Hz); an octave down
        // keeps that drift below the bound and leaves the rest of the path to show.
        {"talkbox from the voice",
            {{"Talkbox Mode Enabled", 1}, {"Talkbox Mode Gain", 100}, {"Talkbox Mode Oscillator 1 Octave", -1},
                {"Talkbox Mode Oscillator 2 Octave", -1}},
            false},
        {"computer voice from MIDI", {{"CompuSpeak Mode Gain", 100}, {"MIDI Mode", 1}}, true},
    };
    for (const auto& v : variants) {
        auto render = [&](unsigned blockFrames) {
            VocalRig rig(44100.0f, kMono);
            rig.set("Harmonizer Mode Enabled", 0);
            rig.set("Vocoder Mode Enabled", 0);
            rig.set("CompuSpeak Mode Enabled", v.what[0] == 'c' ? 1 : 0);
            for (const auto& [name, value] : v.settings)
                rig.set(name, value);
            // A note voice takes up its pitch from the start of the slice that brings the note, so the note
            // starts where every one of these slicings has a slice boundary (32 x 37).
            constexpr std::size_t kNoteAt = 1184;
            rig.beforeSlice = [&](std::size_t at, unsigned slice) {
                if (v.midi && at <= kNoteAt && kNoteAt < at + slice)
                    rig.element->GetVoiceController().noteOn({57, 100}, unsigned(kNoteAt - at));
            };
            return rig.run(sawtooth(196.0, 44100.0, 16384), blockFrames);
        };
        const auto whole = render(8192);
        EXPECT_GT(dbfs(whole, 8192), -40.0) << v.what;
        for (const unsigned frames : {37u, 1u}) {
            const auto split = render(frames);
            double worst = 0;
            for (std::size_t i = 0; i < whole.size(); ++i)
                worst = std::max(worst, std::abs(double(whole[i]) - split[i]));
            EXPECT_LT(worst, 1e-3) << v.what << ", " << frames << "-frame blocks";
        }
    }
}

TEST(VocalElementBlocks, ACorrectedLeadOfRecordedSpeechSoundsTheSameAtEveryBlockSize)
{
    // A pass-through grain may continue the voice's last shifted grain only while that grain's window or
    // lifetime lasts. A grain stays in the pool until the block that ends its window is rendered, so in a
    // long block one long over was taken up again, and the copy jumped to where it would have read.
    const auto input
        = speech("sox /usr/share/asterisk/sounds/en_US_f_Allison/demo-instruct.wav -t wav - trim 0 12", "blocks");
    ASSERT_GT(input.size(), 480000u) << "sox and asterisk-core-sounds-en-wav are needed";
    const auto render = [&](unsigned blockFrames) {
        VocalRig rig(48000.0f, kMono, false);
        rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 100);
        rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
        rig.set("Harmonizer Mode Enabled", 0);
        rig.set("Vocoder Mode Enabled", 0);
        rig.set("Talkbox Mode Enabled", 0);
        rig.set("CompuSpeak Mode Enabled", 0);
        rig.set("Scale Type", 1);
        return rig.run(input, blockFrames);
    };
    const auto reference = render(512);
    double energy = 0;
    for (const float x : reference)
        energy += double(x) * x;
    ASSERT_GT(energy, 0.0);
    // Grain times are kept from each block's start, so their rounding differs with the block size by far
    // less than this bound; the jump the fault made came to within a few dB of the signal.
    constexpr double kMostDifferenceDb = -40.0;
    for (const unsigned frames : {64u, 256u, 1024u, 2048u, 2100u, 4096u, 8192u}) {
        const auto out = render(frames);
        double error = 0;
        for (std::size_t i = 0; i < out.size(); ++i)
            error += (double(out[i]) - reference[i]) * (double(out[i]) - reference[i]);
        const double differenceDb = 10.0 * std::log10(error / energy + 1e-30);
        std::printf("[ figures  ] %u-frame blocks: %.1f dB from 512\n", frames, differenceDb);
        EXPECT_LT(differenceDb, kMostDifferenceDb) << frames << "-frame blocks";
    }
}

TEST(VocalElementBlocks, TheNoteVoicesPitchViewsFollowEveryBlock)
{
    // The correction reads the note voices through views that are kept from block to block while they
    // would come out the same; a block of another length must still be shown as it is.
    VocalRig rig(44100.0f, kMono);
    rig.set("MIDI Mode", 1);
    std::vector<float> samples(256, 0.1f);
    float* io[1] = {samples.data()};
    rig.block(io, 64);
    rig.element->GetVoiceController().noteOn({60, 100}, 3);
    for (unsigned frames : {64u, 64u, 30u, 64u, 1u, 1u, 200u, 64u}) {
        auto& d = rig.element->GetImpl();
        d.element.ProcessFromTransform(frames);
        d.element.AdvanceNoteVoices(frames);
        d.element.ProcessBlock(frames, io);
        for (unsigned v = 0; v < d.voices; ++v) {
            const auto expected = d.voiceControllerDelegate.Voice(v).FrequencyView();
            const auto& given = d.noteFrequencyViews[v];
            ASSERT_EQ(given.GetNumFrames(), frames) << "voice " << v;
            ASSERT_EQ(given.GetNumChannels(), expected.GetNumChannels()) << "voice " << v;
            for (unsigned slot = 0; slot < expected.GetNumChannels(); ++slot)
                EXPECT_EQ(given.GetChannel(slot), expected.GetChannel(slot)) << "voice " << v << ", " << frames;
        }
        d.element.EndTransformBlock();
    }
}

TEST(VocalElementBlocks, HostChannelsThatMoveFromBlockToBlockSoundAsChannelsThatStay)
{
    // The element keeps its views of the host's channels and of its own buses from block to block while
    // they would come out the same; a block that lies elsewhere, or is of another length, is still read
    // and written where it lies.
    const auto input = sawtooth(220.0, 44100.0, 22050);
    constexpr unsigned kLongest = 256;
    const unsigned lengths[] = {64, 64, 30, 64, 1, 200, 64, 64, 17, kLongest};
    for (const bool vocoder : {false, true}) {
        auto render = [&](bool moving) {
            VocalRig rig(44100.0f, kStereo);
            rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
            if (vocoder) {
                rig.set("Vocoder Mode Enabled", 1);
                rig.set("Vocoder Mode Gain", 100);
            }
            // Two places for the block, each a little further on every third block.
            std::vector<float> memory(4 * kLongest + 8);
            std::vector<float> out;
            std::size_t at = 0;
            for (unsigned b = 0; at < input.size(); ++b) {
                const unsigned n = unsigned(std::min<std::size_t>(lengths[b % std::size(lengths)], input.size() - at));
                const std::size_t place = moving ? (b % 2) * 2 * kLongest + b % 3 : 0;
                float* io[2] = {memory.data() + place, memory.data() + place + kLongest};
                for (float* channel : io)
                    std::copy_n(input.begin() + long(at), n, channel);
                rig.block(io, n);
                rig.element->ProcessUICommands();
                rig.element->UpdateParamsUIThread();
                for (const float* channel : io)
                    out.insert(out.end(), channel, channel + n);
                at += n;
            }
            return out;
        };
        const auto staying = render(false);
        const auto moving = render(true);
        ASSERT_EQ(staying.size(), moving.size());
        EXPECT_GT(dbfs(staying, staying.size() / 2), -40.0) << (vocoder ? "with the vocoder" : "lead and harmony");
        std::size_t differing = 0;
        for (std::size_t i = 0; i < staying.size(); ++i)
            differing += std::memcmp(&staying[i], &moving[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << (vocoder ? "with the vocoder" : "lead and harmony");
    }
}

/// Plays `frames` (at most 256) of `input` on both channels of a stereo rig, then the editor's round, and
/// appends both output channels to `out`. With `heldScratch`, that many floats of scratch are held around
/// the block, so that what the element takes lies elsewhere.
void playStereoBlock(
    VocalRig& rig, const float* input, unsigned frames, std::vector<float>& out, unsigned heldScratch = 0)
{
    std::vector<float> left(input, input + frames), right(input, input + frames);
    float* io[2] = {left.data(), right.data()};
    std::optional<DSP::ScratchFloats> held;
    if (heldScratch != 0)
        held.emplace(rig.host, heldScratch, 0, false);
    rig.block(io, frames);
    held.reset();
    rig.element->ProcessUICommands();
    rig.element->UpdateParamsUIThread();
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
}

/// A note starting or stopping `at` frames into the input.
struct TimedNote {
    std::size_t at;
    unsigned note;
    bool on;
};

/// Has the rig's voice controller play `notes` at their frames, slice by slice.
template <std::size_t N> void playNotesAt(VocalRig& rig, const TimedNote (&notes)[N])
{
    auto& controller = rig.element->GetVoiceController();
    rig.beforeSlice = [&controller, &notes](std::size_t at, unsigned slice) {
        for (const TimedNote& n : notes)
            if (at <= n.at && n.at < at + slice) {
                if (n.on)
                    controller.noteOn({n.note, 100}, unsigned(n.at - at));
                else
                    controller.noteOff({n.note, 0}, unsigned(n.at - at));
            }
    };
}

/// The samples of `got` that differ from `want` to the bit, and the first of them.
std::pair<std::size_t, std::size_t> bitDifferences(const std::vector<float>& want, const std::vector<float>& got)
{
    std::size_t differing = 0, first = want.size();
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
        if (std::memcmp(&want[i], &got[i], sizeof(float)) != 0) {
            ++differing;
            first = std::min(first, i);
        }
    return {differing, first};
}

/// `got` holds sound and agrees with `want` to the bit.
void expectSoundToTheBit(const std::vector<float>& want, const std::vector<float>& got)
{
    ASSERT_EQ(want.size(), got.size());
    EXPECT_GT(dbfs(want, 0), -40.0);
    const auto [differing, first] = bitDifferences(want, got);
    EXPECT_EQ(differing, 0u) << "first at " << first;
}

TEST(VocalElementBlocks, NoteVoicesAndModeBlocksKeptFromBlockToBlockSoundAsBuiltAfresh)
{
    // In MIDI mode the element keeps the note voices' gathered signals and each mode's voice block while
    // they would come out the same. Notes that start, move and stop, blocks of other lengths, blocks longer
    // than the element's own memory (the note voices then lie in scratch) and blocks with scratch held
    // around them (the correction's carriers then lie elsewhere) must sound as when all is built afresh.
    constexpr unsigned kOwnFrames = 64;
    const unsigned lengths[] = {64, 64, 30, 30, 64, 200, 200, 64, 64, 1, 17, 64, 64, 128};
    const auto input = sawtooth(196.0, 44100.0, 26460);
    // Most fall inside the blocks of 200 frames, which start 252 frames into every round of lengths.
    constexpr std::size_t kRound = 1054;
    const TimedNote notes[]
        = {{300, 57, true}, {300, 61, true}, {2 * kRound + 300, 64, true}, {6 * kRound + 400, 61, false},
            {6 * kRound + 400, 62, true}, {11 * kRound + 350, 57, false}, {11 * kRound + 350, 62, false},
            {11 * kRound + 700, 64, false}, {15 * kRound + 300, 69, true}, {20 * kRound + 400, 69, false}};
    auto render = [&](bool kept) {
        VocalRig rig(44100.0f, kStereo, true, kOwnFrames);
        rig.element->GetImpl().restShortcuts = kept;
        rig.set("MIDI Mode", 1);
        for (const auto& m : kModes) {
            rig.set(m.enabled, 1);
            rig.set(m.gain, 100);
        }
        playNotesAt(rig, notes);
        std::vector<float> out;
        std::size_t at = 0;
        for (unsigned b = 0; at < input.size(); ++b) {
            const unsigned n = unsigned(std::min<std::size_t>(lengths[b % std::size(lengths)], input.size() - at));
            playStereoBlock(rig, input.data() + at, n, out, b % 3 == 1 ? 12 + 4 * (b % 4) : 0);
            at += n;
        }
        return out;
    };
    const auto afresh = render(false);
    const auto kept = render(true);
    expectSoundToTheBit(afresh, kept);
}

TEST(VocalElementBlocks, SilentHarmonyVoicesUnderHeldNotesSoundAsWithoutTheShortcut)
{
    // In MIDI mode with the harmonizer off, the harmony voices are silent under notes whose envelopes are
    // sounding, and the mix passes over them as over voices at rest. Switched on mid-block-stream (and off
    // again), with notes starting and stopping throughout and the talkbox heard beside them, the element
    // must sound sample for sample as without the shortcut.
    const unsigned lengths[] = {256, 64, 77, 256, 32, 200};
    const auto input = sawtooth(196.0, 44100.0, 30870);
    const TimedNote notes[] = {{100, 57, true}, {100, 60, true}, {5000, 64, true}, {9000, 60, false}, {14000, 67, true},
        {21000, 57, false}, {26000, 64, false}};
    auto render = [&](bool shortcuts) {
        VocalRig rig(44100.0f, kStereo, true);
        rig.element->GetImpl().restShortcuts = shortcuts;
        playOnly(rig, kModes[1]);
        playNotesAt(rig, notes);
        std::vector<float> out;
        std::size_t at = 0;
        for (unsigned b = 0; at < input.size(); ++b) {
            if (at >= 11000 && at < 11000 + 256)
                rig.set("Harmonizer Mode Enabled", 1);
            if (at >= 19000 && at < 19000 + 256)
                rig.set("Harmonizer Mode Enabled", 0);
            const unsigned n = unsigned(std::min<std::size_t>(lengths[b % std::size(lengths)], input.size() - at));
            playStereoBlock(rig, input.data() + at, n, out);
            at += n;
        }
        return out;
    };
    const auto full = render(false);
    const auto shortcut = render(true);
    expectSoundToTheBit(full, shortcut);
}

TEST(VocalElementBlocks, NoteVoicesThatOnlyMoveOnOutsideMIDIModeSoundAsIfRenderedThroughout)
{
    // Outside MIDI mode nobody reads the note voices, which then only move on. Notes struck, gliding,
    // bent, released, cut off by all-notes-off and struck again while the mode is off, through attack,
    // decay, release and fade, must sound once the mode is back as from voices that rendered every block.
    const unsigned lengths[] = {64, 64, 30, 200, 64, 1, 17, 128};
    const auto input = sawtooth(196.0, 44100.0, 48000);
    enum class Kind { On, Off, AllOff, Bend };
    struct Event {
        std::size_t at;
        Kind kind;
        unsigned note;
    };
    std::vector<Event> events = {{300, Kind::On, 57}, {300, Kind::On, 61}, {3000, Kind::Off, 57}};
    // Short notes one after another, more than there are voices, so that later ones glide on from the
    // notes their voices played before.
    for (unsigned k = 0; k < 12; ++k) {
        events.push_back({3100 + 400 * k, Kind::On, 62 + k % 5});
        events.push_back({3400 + 400 * k, Kind::Off, 62 + k % 5});
    }
    events.insert(events.end(),
        {{8000, Kind::On, 64}, {9000, Kind::Off, 61}, {17000, Kind::On, 62}, {17100, Kind::Off, 57},
            {21000, Kind::Bend, 0}, {22000, Kind::AllOff, 0}, {22300, Kind::On, 69}, {26000, Kind::On, 71},
            {31000, Kind::Off, 69}, {36000, Kind::Off, 71}, {40000, Kind::On, 60}, {43100, Kind::AllOff, 0}});
    // MIDI mode goes on and off between blocks, at about these frames: most events fall while it is off.
    const std::size_t switches[] = {12000, 20000, 25000, 30000, 34000, 43000};
    // Polyphonic, and mono, where the voice glides from note to note.
    auto render = [&](bool shortcuts, bool mono) {
        VocalRig rig(44100.0f, kStereo);
        rig.element->GetImpl().restShortcuts = shortcuts;
        for (const auto& m : kModes) {
            rig.set(m.enabled, 1);
            rig.set(m.gain, 100);
        }
        rig.set("Mono Mode", mono ? 1 : 0);
        rig.set("Vocoder Mode Synthesizer Portamento Mode", 2);
        rig.set("Vocoder Mode Synthesizer Portamento Time", 0.3f);
        rig.set("Talkbox Mode Synthesizer Portamento Mode", 1);
        auto& controller = rig.element->GetVoiceController();
        rig.beforeSlice = [&](std::size_t at, unsigned slice) {
            for (const Event& e : events)
                if (at <= e.at && e.at < at + slice) {
                    const auto offset = unsigned(e.at - at);
                    switch (e.kind) {
                    case Kind::On:
                        controller.noteOn({e.note, 100}, offset);
                        break;
                    case Kind::Off:
                        controller.noteOff({e.note, 0}, offset);
                        break;
                    case Kind::AllOff:
                        controller.allNotesOff();
                        break;
                    case Kind::Bend:
                        controller.pitchWheel(0.5f, offset);
                        break;
                    }
                }
        };
        std::vector<float> out;
        std::size_t at = 0;
        unsigned switched = 0;
        for (unsigned b = 0; at < input.size(); ++b) {
            if (switched < std::size(switches) && at >= switches[switched]) {
                rig.set("MIDI Mode", float(++switched % 2));
                // The round before each block runs the commands that wait, as the host's transform makes it.
                rig.element->RunWaitingCommands();
            }
            const unsigned n = unsigned(std::min<std::size_t>(lengths[b % std::size(lengths)], input.size() - at));
            playStereoBlock(rig, input.data() + at, n, out);
            at += n;
        }
        return out;
    };
    for (const bool mono : {false, true}) {
        const auto throughout = render(false, mono);
        const auto moved = render(true, mono);
        ASSERT_EQ(throughout.size(), moved.size());
        // Stereo, block by block: frame 12500 lies about 25000 values in.
        EXPECT_GT(dbfs(throughout, 2 * 12500), -40.0);
        std::size_t differing = 0, first = throughout.size();
        for (std::size_t i = 0; i < throughout.size(); ++i)
            if (std::memcmp(&throughout[i], &moved[i], sizeof(float)) != 0) {
                ++differing;
                first = std::min(first, i);
            }
        EXPECT_EQ(differing, 0u) << (mono ? "mono" : "polyphonic") << ", first at " << first;
    }
}

TEST(VocalElementBlocks, EachChannelCarriesTheHarmonyAndTheLeadOnce)
{
    // The same voice on both channels: the two outputs differ only by the mode bus's tiny offsets, with
    // the harmony heard or a side chain taking its place, in blocks of whole fours and not.
    struct Case {
        const char* what;
        bool sidechain;
        unsigned block;
    };
    for (const Case& c :
        {Case{"harmony and lead", false, 64}, Case{"side chain", true, 64}, Case{"blocks of 37", false, 37}}) {
        VocalRig rig(44100.0f, kStereo);
        rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
        std::vector<float> carrier(c.block, 0.1f);
        const float* carrierChannels[1] = {carrier.data()};
        if (c.sidechain) {
            rig.set("Sidechain Enabled", 1);
            rig.sidechain = DSP::MultichannelBufferView<const float>(1, c.block, carrierChannels);
        }
        const auto input = sawtooth(220.0, 44100.0, 8820);
        std::vector<float> left(c.block), right(c.block);
        float* io[2] = {left.data(), right.data()};
        double worst = 0.0, energy = 0.0;
        for (std::size_t at = 0; at + c.block <= input.size(); at += c.block) {
            std::copy_n(input.begin() + long(at), c.block, left.begin());
            std::copy_n(input.begin() + long(at), c.block, right.begin());
            rig.block(io, c.block);
            rig.element->ProcessUICommands();
            rig.element->UpdateParamsUIThread();
            for (unsigned i = 0; i < c.block; ++i) {
                worst = std::max(worst, std::abs(double(left[i]) - right[i]));
                energy += double(left[i]) * left[i];
            }
        }
        EXPECT_GT(energy, 1.0) << c.what;
        EXPECT_LT(worst, 1e-6) << c.what;
    }
}

TEST(VocalElementBlocks, NothingIsAllocatedOrFreedWhileBlocksRunWithEverythingOn)
{
    VocalRig rig(48000.0f, kStereo);
    rig.set("Talkbox Mode Enabled", 1);
    for (const auto& m : kModes)
        rig.set(m.gain, 100);
    rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
    rig.set("Auto-Harmony Voice 2 Gain", 50);
    rig.set("Auto-Harmony Doubler", 30);
    rig.set("Harmonizer Mode Humanize", 60);
    rig.set("Lead Voice Wet/Dry (Lead Voice Gain In TDSP)", 70);
    const auto input = sawtooth(180.0, 48000.0, 512);
    std::vector<std::vector<float>> buffers(2, std::vector<float>(512));
    float* io[2] = {buffers[0].data(), buffers[1].data()};
    auto& controller = rig.element->GetVoiceController();

    std::size_t allocations = 0, releases = 0;
    for (int n = 0; n < 400; ++n) {
        // On the UI side: settings, patches and tables that change the latency and every mode's bank.
        if (n == 40)
            rig.set("MIDI Mode", 1);
        if (n == 60)
            controller.noteOn({57, 100}, 17);
        if (n == 100)
            rig.set("Talkbox Mode Latency Mode", 1);
        if (n == 150)
            rig.set("CompuSpeak Mode Enabled", 0);
        if (n == 200)
            rig.set("Talkbox Mode Enabled", 0);
        if (n == 220)
            for (unsigned mode = 1; mode <= 3; ++mode)
                rig.element->LoadPatchForMode_UIThread(mode, rig.folders.at(mode).GetPatches().rbegin()->second);
        if (n == 260)
            rig.element->SetOscillatorTableForMode_UIThread(1, "Saw.wavetable", 1);
        if (n == 280) {
            rig.set("Scale Type", 2);
            rig.set("Root Note", 7);
            rig.set("Use Custom Scale", 1);
            rig.set("Mono Mode", 1);
            rig.set("Vocoder Mode Mode", 2);
            rig.set("CompuSpeak Mode Mode", 0);
            rig.set("Vocoder Mode Synthesizer Portamento Mode", 2);
        }
        if (n == 300)
            controller.allNotesOff();
        for (auto& b : buffers)
            std::copy(input.begin(), input.end(), b.begin());
        {
            TestSupport::AllocationCounter counter;
            rig.block(io, 512);
            allocations += counter.allocations();
            releases += counter.releases();
        }
        rig.element->ProcessUICommands();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(releases, 0u);
    EXPECT_EQ(rig.host.GetScratchBytesInUse(), 0u);
    EXPECT_EQ(rig.element->GetLatency(DSP::kDSPThread), 0u);
}

// ---------------------------------------------------------------------------------------------------

TEST(VocalElementParams, EveryIndexIsRegisteredOnceUnderItsFixedName)
{
    VocalRig rig(44100.0f, kStereo, false);
    EXPECT_TRUE(rig.element->GetRegistrationProblems().empty());
    EXPECT_EQ(rig.element->GetNumParams(), LoomcraftDSP::kParamCount);
    for (auto [index, name] : std::initializer_list<std::pair<unsigned, const char*>>{{19, "Vocal Range"},
             {26, "Lead Voice Wet/Dry (Lead Voice Gain In TDSP)"}, {86, "Vocoder Mode Oscillator 3 Gain"},
             {144, "Talkbox Mode Latency Mode"},
             {169, "CompuSpeak Mode Synthesizer Noise Osc Crush Frequency (only valid in crush mode)"},
             {195, "CompuSpeak Mode Mode"}, {213, "Auto-Harmony Voice 6 Gain"}})
        EXPECT_EQ(rig.element->ParamIndex(name), index) << name;
}

TEST(VocalElementParams, DefaultIntervalsAndGainsOfTheHarmonyVoices)
{
    VocalRig rig(44100.0f, kStereo, false);
    const auto& d = rig.element->GetImpl();
    // Voice 4's default is the fifth ("5th", index 3); voices at 0 are off and contribute nothing.
    EXPECT_EQ(rig.element->FindEnumParam("Auto-Harmony Voice Major/Minor 4 Interval")->GetValueName(3), "5th");
    EXPECT_EQ(d.perVoiceSettings[3].majorMinorInterval, 3u);
    EXPECT_FLOAT_EQ(d.perVoiceSettings[0].linearGain, 1.0f);
    for (unsigned v = 1; v < 6; ++v)
        EXPECT_EQ(d.perVoiceSettings[v].linearGain, 0.0f) << "voice " << v + 1;
}

TEST(VocalElementParams, DoublerSetsTheGainsOfVoicesTwoAndThree)
{
    // ln(1 + (e - 1) x) of each half of the control, as percentages.
    for (auto [doubler, voice2, voice3] :
        {std::tuple{25.0f, 62.01f, 0.0f}, {50.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 100.0f}}) {
        VocalRig rig(44100.0f, kMono, false);
        rig.set("Auto-Harmony Doubler", doubler);
        rig.run(std::vector<float>(64, 0.0f), 64);
        EXPECT_NEAR(
            rig.element->GetFloatParamValue(DSP::kDSPThread, rig.index("Auto-Harmony Voice 2 Gain")), voice2, 0.01);
        EXPECT_NEAR(
            rig.element->GetFloatParamValue(DSP::kDSPThread, rig.index("Auto-Harmony Voice 3 Gain")), voice3, 0.01);
    }
}

// ---------------------------------------------------------------------------------------------------

TEST(VocalElementPatches, NewElementLoadsTheThreeDefaultPatches)
{
    VocalRig rig(44100.0f, kStereo);
    rig.run(std::vector<float>(64, 0.0f), 64);
    EXPECT_EQ(rig.element->GetPatchTitleForMode(1), "classic bahns");
    EXPECT_EQ(rig.element->GetPatchTitleForMode(2), "bass grater");
    EXPECT_EQ(rig.element->GetPatchTitleForMode(3), "basic syntax");
    // Mode numbers other than 2 and 3 mean the vocoder.
    EXPECT_EQ(rig.element->GetPatchTitleForMode(0), "classic bahns");
    EXPECT_EQ(rig.element->GetPatchTitleForMode(4), "classic bahns");
    const auto& patch = rig.folders.at(1).GetPatches().at("classic bahns");
    for (unsigned n = 0; n < SynthPatch::kOscillatorCount; ++n) {
        const auto key = patch.parameters.find(SynthPatch::OscillatorWavetableKey(n));
        const String expected = key != patch.parameters.end() ? std::get<String>(key->second) : String();
        EXPECT_EQ(rig.element->GetOscillatorTableForMode(1, n), expected);
    }
}

TEST(VocalElementPatches, SavedTitlesComeBackAndAMissingOneIsKeptForTheNextSave)
{
    VocalRig first(44100.0f, kStereo);
    const String other = first.folders.at(3).GetPatches().rbegin()->first;
    first.element->LoadPatchForMode_UIThread(3, first.folders.at(3).GetPatches().at(other));
    std::vector<std::uint8_t> state(first.element->GetExtraBytesSize());
    first.element->WriteExtraBytes(state);

    VocalRig second(44100.0f, kStereo);
    second.element->ReadExtraBytes(state);
    EXPECT_EQ(second.element->GetPatchTitleForMode(3), other);
    EXPECT_EQ(second.element->GetPatchTitleForMode(1), "classic bahns");

    // A state that names a patch nobody has: shown as missing, saved as asked.
    const std::string text = SynthPatch::BuildExtraStateText({String("gone for good"), String(), other});
    second.element->ReadExtraBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(second.element->GetPatchTitleForMode(1), "Missing");
    EXPECT_EQ(second.element->GetPatchTitleForMode(2), "bass grater");
    std::vector<std::uint8_t> again(second.element->GetExtraBytesSize());
    second.element->WriteExtraBytes(again);
    EXPECT_NE(std::string(again.begin(), again.end()).find("gone for good"), std::string::npos);
    EXPECT_EQ(second.element->GetPatchForMode(1).title, "gone for good");

    std::vector<std::uint8_t> defaults(second.element->GetDefaultExtraBytesSize());
    second.element->WriteDefaultExtraBytes(defaults);
    EXPECT_EQ(defaults, (std::vector<std::uint8_t>{'{', '}', 0}));
}

TEST(VocalElementPatches, PatchForAModeThatIsOffAppliesAtOnceAndTheLastOfTwoWins)
{
    VocalRig rig(44100.0f, kStereo);
    rig.run(std::vector<float>(512, 0.0f), 512);
    SynthPatch::Patch a = rig.element->GetPatchForMode(2);
    a.title = "a";
    a.parameters[String("Portamento Time")] = 0.5f;
    SynthPatch::Patch b = a;
    b.title = "b";
    b.parameters[String("Portamento Time")] = 0.75f;
    // The talkbox is off, so its bank is not rendered and no crossfade would ever reach silence.
    rig.element->LoadPatchForMode_UIThread(2, a);
    rig.element->LoadPatchForMode_UIThread(2, b);
    rig.run(std::vector<float>(512, 0.0f), 512);
    EXPECT_EQ(rig.element->GetPatchTitleForMode(2), "b");
    EXPECT_FLOAT_EQ(
        rig.element->GetFloatParamValue(DSP::kDSPThread, rig.index("Talkbox Mode Synthesizer Portamento Time")), 0.75f);
}

} // namespace

TEST(VocalElementModes, EverythingOnFitsInTheScratchReservedForAnyLargestBlock)
{
    // The lead, a harmony and the three modes from a held chord: every block of the largest length or
    // shorter is served from the reserved scratch, whatever padding its requests take.
    for (const DSP::ChannelConfig config : {kMono, kStereo})
        for (const unsigned largest : {1u, 7u, 77u, 78u, 513u}) {
            VocalRig rig(48000.0f, config, true, largest);
            rig.run(std::vector<float>(largest, 0.0f), largest);
            rig.set("Lead Voice Wet Gain (how much of lead voice goes to wet signal)", 100);
            rig.set("Harmonizer Mode Enabled", 1);
            rig.set("Auto-Harmony Voice Major/Minor 1 Interval", 5);
            for (const auto& m : kModes) {
                rig.set(m.enabled, 1);
                rig.set(m.gain, 100);
            }
            rig.set("MIDI Mode", 1);
            auto& controller = rig.element->GetVoiceController();
            rig.beforeSlice = [&](std::size_t at, unsigned) {
                if (at == largest)
                    for (const unsigned note : {57u, 60u, 64u})
                        controller.noteOn({note, 100}, 0);
            };
            const unsigned sizes[] = {largest, std::max(1u, largest - 1), (largest + 1) / 2, 1u};
            const std::vector<float> voice = sawtooth(150.0, 48000.0, 4 * largest, 0.4f);
            std::vector<std::vector<float>> buffers(rig.channels, std::vector<float>(largest));
            std::vector<float*> pointers(rig.channels);
            std::size_t allocations = 0, releases = 0;
            for (unsigned b = 0; b < 64; ++b) {
                const unsigned frames = sizes[b % 4];
                for (unsigned c = 0; c < rig.channels; ++c) {
                    std::copy_n(voice.begin() + (b % 4) * largest, frames, buffers[c].begin());
                    pointers[c] = buffers[c].data();
                }
                {
                    TestSupport::AllocationCounter counter;
                    rig.block(pointers.data(), frames);
                    if (b >= 16) {
                        allocations += counter.allocations();
                        releases += counter.releases();
                    }
                }
                rig.element->ProcessUICommands();
                rig.element->UpdateParamsUIThread();
            }
            EXPECT_EQ(allocations + releases, 0u) << rig.channels << " channels, largest block " << largest;
        }
}

namespace {

/// The smallest cumulative-mean-normalised difference of the 1024 samples from `start` over the periods of
/// 94 to 500 Hz at 48 kHz, each lag comparing the frame's first half with the half that many samples later.
double fullRateAperiodicity(const std::vector<float>& x, std::size_t start)
{
    constexpr std::size_t kHalf = 512, kShortest = 96;
    double cumulative = 0, best = std::numeric_limits<double>::infinity();
    for (std::size_t lag = 1; lag <= kHalf; ++lag) {
        double d = 0;
        for (std::size_t i = 0; i < kHalf; ++i) {
            const double diff = double(x[start + i]) - double(x[start + i + lag]);
            d += diff * diff;
        }
        cumulative += d;
        if (lag >= kShortest && cumulative > 0)
            best = std::min(best, d * double(lag) / cumulative);
    }
    return best;
}

} // namespace

TEST(VocalElementVoices, ACorrectedLowRecordedVoiceIsAVoiceFromTheFirstPeriodsOfEveryWord)
{
    // A low man's voice in short lines of a game's recorded dialogue, each word a fresh onset. As a vowel opens
    // his marks move between the peaks of a period and fall a few samples more or less than the period apart;
    // grains laid out a period over the shift apart then blend out of step, into periods unlike their
    // neighbours: 4.7 % of his voiced frames broke. The frames are read at the full rate, 1024 samples every
    // 5 ms, as the breakup is heard; 30 ms frames at a quarter of the rate see little of it.
    const auto input = speech(
        "sox $(ls -S /usr/share/games/fillets-ng/sound/*/cs/*-hs-*.ogg | tail -17) -t wav - trim 0 30", "low-lines");
    ASSERT_GT(input.size(), 240000u) << "sox and fillets-ng-data-cs are needed";
    VocalRig rig(48000.0f, kMono, false);
    leadAlone(rig, 0);
    const auto out = rig.run(input, 512);
    // The output is read at its lag, whole milliseconds up to 30, for each 0.3 s: where the 1 ms log-RMS
    // envelopes correlate best. The lead trails its input by about a period, which moves from word to word.
    const auto envelope = [](const std::vector<float>& x) {
        std::vector<double> e(x.size() / 48);
        for (std::size_t m = 0; m < e.size(); ++m) {
            double sum = 0;
            for (std::size_t i = 48 * m; i < 48 * m + 48; ++i)
                sum += double(x[i]) * x[i];
            e[m] = 10 * std::log10(sum / 48 + 1e-10);
        }
        return e;
    };
    const std::vector<double> a = envelope(input), b = envelope(out);
    std::vector<std::size_t> lags;
    for (std::size_t first = 0; first + 300 + 30 <= a.size() && first + 300 + 30 <= b.size(); first += 300) {
        std::size_t best = 0;
        double bestCorrelation = -2;
        for (std::size_t lag = 0; lag <= 30; ++lag) {
            double ma = 0, mb = 0;
            for (std::size_t m = 0; m < 300; ++m) {
                ma += a[first + m] / 300;
                mb += b[first + lag + m] / 300;
            }
            double ab = 0, aa = 0, bb = 0;
            for (std::size_t m = 0; m < 300; ++m) {
                ab += (a[first + m] - ma) * (b[first + lag + m] - mb);
                aa += (a[first + m] - ma) * (a[first + m] - ma);
                bb += (b[first + lag + m] - mb) * (b[first + lag + m] - mb);
            }
            const double correlation = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -2;
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                best = lag;
            }
        }
        lags.push_back(48 * best);
    }
    std::size_t voiced = 0, broken = 0;
    for (std::size_t start = 0; start / 14400 < lags.size(); start += 240) {
        const std::size_t lag = lags[start / 14400];
        if (start + 1024 + lag > out.size() || start + 1024 > input.size())
            break;
        double power = 0;
        for (std::size_t i = start; i < start + 1024; ++i)
            power += double(input[i]) * input[i] / 1024;
        // As loud as -40 dBFS or more, and clearly voiced.
        if (power < 1e-4 || !(fullRateAperiodicity(input, start) < 0.1))
            continue;
        ++voiced;
        broken += fullRateAperiodicity(out, start + lag) > 0.25;
    }
    const double share = double(broken) / double(std::max<std::size_t>(voiced, 1));
    std::printf("[ figures  ] %zu of %zu voiced frames broken (%.1f %%)\n", broken, voiced, 100 * share);
    EXPECT_GT(voiced, 500u);
    EXPECT_LT(share, 0.035);
}
