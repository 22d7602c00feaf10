#pragma once

#include "support/NotThreadChecked.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VoiceTests {

/// How periodic a voice is, frame by frame: for each frame the smallest cumulative-mean-normalised difference
/// over the periods of 50 to 600 Hz (the first dip below 0.1, followed to its bottom, else the smallest value
/// of all), and the frame's RMS. 0 is perfectly periodic; noise reads near 1. The signal is averaged down by
/// four first, so a 48 kHz voice is read at 12 kHz; frames are 30 ms long and 10 ms apart.
struct PeriodicityTrack {
    std::vector<double> aperiodicity;
    std::vector<double> rms;
};

/// The sum of a[i] * b[i] over `count` values, added up in order.
inline NOT_THREAD_CHECKED double sumOfProducts(const double* a, const double* b, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += a[i] * b[i];
    return sum;
}

/// The sum of (a[i] - b[i])^2 over `count` values, added up in order.
inline NOT_THREAD_CHECKED double sumOfSquaredDifferences(const double* a, const double* b, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double diff = a[i] - b[i];
        sum += diff * diff;
    }
    return sum;
}

inline PeriodicityTrack periodicityTrack(const std::vector<float>& x, double rate)
{
    constexpr std::size_t kDecimation = 4;
    std::vector<double> y(x.size() / kDecimation);
    for (std::size_t i = 0; i < y.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < kDecimation; ++k)
            sum += x[i * kDecimation + k];
        y[i] = sum / kDecimation;
    }
    const double r = rate / kDecimation;
    const std::size_t window = std::size_t(0.030 * r), hop = std::size_t(0.010 * r);
    const std::size_t longest = std::size_t(r / 50) + 1, shortest = std::max<std::size_t>(2, std::size_t(r / 600));
    PeriodicityTrack track;
    std::vector<double> d(longest + 1);
    for (std::size_t start = 0; start + window + longest < y.size(); start += hop) {
        const double* frame = y.data() + start;
        const double energy = sumOfProducts(frame, frame, window);
        for (std::size_t tau = 1; tau <= longest; ++tau)
            d[tau] = sumOfSquaredDifferences(frame, frame + tau, window);
        double cumulative = 0, best = 1.0;
        std::vector<double> normalised(longest + 1, 1.0);
        for (std::size_t tau = 1; tau <= longest; ++tau) {
            cumulative += d[tau];
            normalised[tau] = cumulative > 0 ? d[tau] * double(tau) / cumulative : 1.0;
        }
        std::size_t tau = shortest;
        while (tau <= longest && normalised[tau] >= 0.1)
            ++tau;
        if (tau <= longest) {
            while (tau < longest && normalised[tau + 1] < normalised[tau])
                ++tau;
            best = normalised[tau];
        } else {
            best = *std::min_element(normalised.begin() + long(shortest), normalised.end());
        }
        track.aperiodicity.push_back(best);
        track.rms.push_back(std::sqrt(energy / double(window)));
    }
    return track;
}

/// A voice's loudness at each sample: the RMS of the 20 ms around it, long enough to smooth over a period of
/// the lowest voice.
inline std::vector<double> loudnessEnvelope(const std::vector<float>& x, double rate)
{
    const std::size_t half = std::size_t(0.010 * rate);
    std::vector<double> prefix(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        prefix[i + 1] = prefix[i] + double(x[i]) * double(x[i]);
    std::vector<double> envelope(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t lo = i > half ? i - half : 0, hi = std::min(x.size(), i + half);
        envelope[i] = std::sqrt(std::max(0.0, prefix[hi] - prefix[lo]) / double(2 * half));
    }
    return envelope;
}

/// The lag, from 0 to `maxLag` samples, at which the output lines up best with the input: the largest
/// cross-correlation of their loudness envelopes. The corrected lead trails its input by about a pitch period
/// without reporting it, so frames must be compared at this lag, or every onset reads as broken. The waveforms
/// themselves will not do: once the pitch is corrected their phases drift apart, and their correlation peaks
/// at whichever multiple of the period happens to win.
inline std::size_t outputLag(
    const std::vector<float>& input, const std::vector<float>& output, double rate, std::size_t maxLag)
{
    const std::vector<double> in = loudnessEnvelope(input, rate), out = loudnessEnvelope(output, rate);
    std::size_t best = 0;
    double bestSum = -1.0;
    for (std::size_t lag = 0; lag <= maxLag && lag < out.size(); ++lag) {
        const double sum = sumOfProducts(in.data(), out.data() + lag, std::min(in.size(), out.size() - lag));
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

/// The share of the input's clearly voiced frames (aperiodicity below 0.1, and louder than a hundredth of its
/// loudest frame) whose output frame is no longer periodic (aperiodicity above 0.25), and how many there were.
/// Each input frame is read against the output at its lag, searched within two periods of `lowestHz`. Also
/// the same share among the first two frames of each run of voiced frames, where a voice begins.
struct VoicedBreakup {
    double share = 0;
    std::size_t voicedFrames = 0;
    std::size_t lag = 0;
    double leadingShare = 0;
    std::size_t leadingFrames = 0;
};

inline VoicedBreakup voicedBreakup(
    const std::vector<float>& input, const std::vector<float>& output, double rate, double lowestHz)
{
    VoicedBreakup result;
    result.lag = outputLag(input, output, rate, std::size_t(2.0 * rate / lowestHz));
    const std::vector<float> aligned(output.begin() + long(std::min(result.lag, output.size())), output.end());
    const PeriodicityTrack in = periodicityTrack(input, rate), out = periodicityTrack(aligned, rate);
    const double loudest = in.rms.empty() ? 0.0 : *std::max_element(in.rms.begin(), in.rms.end());
    std::size_t broken = 0, leadingBroken = 0, runLength = 0;
    for (std::size_t i = 0; i < in.aperiodicity.size(); ++i) {
        if (in.aperiodicity[i] >= 0.1 || in.rms[i] <= 0.01 * loudest) {
            runLength = 0;
            continue;
        }
        ++result.voicedFrames;
        const bool leading = ++runLength <= 2;
        result.leadingFrames += leading;
        // An input frame with no output left to read against counts as broken.
        if (i >= out.aperiodicity.size() || out.aperiodicity[i] > 0.25) {
            ++broken;
            leadingBroken += leading;
        }
    }
    result.share = result.voicedFrames ? double(broken) / double(result.voicedFrames) : 0.0;
    result.leadingShare = result.leadingFrames ? double(leadingBroken) / double(result.leadingFrames) : 0.0;
    return result;
}

} // namespace VoiceTests
