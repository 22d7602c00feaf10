#include "VoiceLoop.h"

#include "AdapterError.h"
#include "Unreadable.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace Adapter {

namespace {

// Half the interpolator's length in input samples at unit rate; 32 keeps its ripple far below a voice's noise.
constexpr int kHalfTaps = 32;

double blackman(double x) // x in [-1, 1]
{
    return 0.42 + 0.5 * std::cos(M_PI * x) + 0.08 * std::cos(2.0 * M_PI * x);
}

} // namespace

VoiceLoop::VoiceLoop(const std::string& path, double sampleRate)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw AdapterError("the voice " + path + " " + WhyUnreadable(path) + "; give a WAV, AIFF, FLAC or Ogg file");
    if (info.channels < 1 || info.channels > 2 || info.frames <= 0) {
        sf_close(file);
        throw AdapterError("the voice " + path + (info.frames <= 0 ? " holds no sound" : " has more than two channels") +
                           "; give a mono or stereo recording");
    }
    std::vector<float> interleaved(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read <= 0)
        throw AdapterError("reading the voice " + path + " failed; check the file");
    std::vector<float> mono(static_cast<std::size_t>(read));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c)
            sum += interleaved[i * std::size_t(info.channels) + std::size_t(c)];
        mono[i] = sum / float(info.channels);
    }
    samples_ = info.samplerate == int(sampleRate) ? std::move(mono) : Resample(mono, info.samplerate, sampleRate);
    if (samples_.empty())
        throw AdapterError("the voice " + path + " is too short to play; give a longer recording");
}

void VoiceLoop::addTo(float* out, std::uint32_t frames) noexcept
{
    const std::size_t length = samples_.size();
    for (std::uint32_t i = 0; i < frames; ++i) {
        out[i] += samples_[position_];
        if (++position_ == length)
            position_ = 0;
    }
}

std::vector<float> VoiceLoop::Resample(const std::vector<float>& input, double fromRate, double toRate)
{
    const double step = fromRate / toRate; // input samples per output sample
    const double cutoff = std::min(1.0, toRate / fromRate); // of the input's Nyquist frequency
    const double reach = kHalfTaps / cutoff;
    const auto outputLength = std::size_t(std::floor(double(input.size()) / step));
    std::vector<float> output(outputLength);
    const auto last = std::ptrdiff_t(input.size()) - 1;
    for (std::size_t n = 0; n < outputLength; ++n) {
        const double centre = double(n) * step;
        const auto first = std::max<std::ptrdiff_t>(0, std::ptrdiff_t(std::ceil(centre - reach)));
        const auto end = std::min<std::ptrdiff_t>(last, std::ptrdiff_t(std::floor(centre + reach)));
        double sum = 0.0;
        for (std::ptrdiff_t k = first; k <= end; ++k) {
            const double x = double(k) - centre;
            const double arg = M_PI * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin(arg) / arg;
            sum += double(input[std::size_t(k)]) * cutoff * sinc * blackman(x / reach);
        }
        output[n] = float(sum);
    }
    return output;
}

} // namespace Adapter
