#pragma once

// A wave meter on a headless frame, fed by a real spectrum meter element through the frame's key path
// "meter.<element>.<stream>", with the module's run loop and the time base on a manual clock.

#include "base/Time.h"
#include "controller/KeyValueCoding.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/meter/Spectrum.h"
#include "platform/RunLoop.h"
#include "support/ManualClock.h"
#include "support/TestElementHost.h"
#include "support/TestHome.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/meters/WaveMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace WaveMeterTest {

using DSP::Meter::SpectrumMeter::Spectrum;
using DSP::Meter::SpectrumMeter::SpectrumMeterResult;

inline constexpr const char* kKeyPath = "meter.Spectrum Meter.Spectrum meter stream";
inline constexpr const char* kProperty = "Spectrum Result Delegate";

/// A spectrum element analysing 512-sample frames (257 bins) without overlap or averaging, on a test host.
struct SpectrumSource {
    explicit SpectrumSource(float sampleRate)
    {
        host.SetAudioRunning(true);
        Spectrum::SpectrumOptions options;
        spectrum = std::make_unique<Spectrum>(&host, 0u, options, sampleRate);
        set(Spectrum::kWindowSize, 0);
        set(Spectrum::kOverlap, 0);
        set(Spectrum::kAverageWindow, Spectrum::kRealTime);
        meters.addElement(*spectrum);
    }
    void set(unsigned index, unsigned value)
    {
        spectrum->SetEnumParamValue(1, index, value);
        float* channels[] = {buffer.data()};
        spectrum->ProcessBlock(0, channels);
    }
    /// Plays a sine through the element, handing what it measures to the views block by block.
    void playSine(unsigned frames, float amplitude, float hz)
    {
        spectrum->ProcessUICommands();
        float* channels[] = {buffer.data()};
        for (unsigned done = 0; done < frames; done += kBlock) {
            for (unsigned i = 0; i < kBlock; ++i)
                buffer[i] = amplitude
                    * std::sin(2.0f * std::numbers::pi_v<float> * hz * float(position + i) / spectrum->GetSampleRate());
            spectrum->ProcessBlock(kBlock, channels);
            host.AddProcessedFrames(kBlock);
            position += kBlock;
            // The shuttle carries results over one block and back.
            spectrum->ProcessUICommands();
        }
    }
    /// Hands one made-up spectrum, flat at `db` decibels, to the stream's listeners.
    void deliverFlat(float db)
    {
        record.spectra[0].assign(WaveMeterTestBins, std::pow(10.0f, db / 20.0f));
        std::vector<SpectrumMeterResult*> batch{&record};
        spectrum->GetResultDelegate().resultsSignal.emit(nullptr, batch);
    }
    int subscribers() { return spectrum->GetResultDelegate().subscriberCount.load(); }

    static constexpr unsigned kBlock = 512;
    static constexpr std::size_t WaveMeterTestBins = 257;
    TestSupport::TestElementHost host;
    std::unique_ptr<Spectrum> spectrum;
    DSP::Meter::MeterSet meters;
    std::vector<float> buffer = std::vector<float>(kBlock, 0.0f);
    unsigned position = 0;
    SpectrumMeterResult record;
};

/// A canvas and frame with the meter set under "meter", like the editor's, on a manual clock.
struct WaveMeterHost : ::testing::Test {
    WaveMeterHost() { Util::Time::OverrideClock(&clock); }
    ~WaveMeterHost() override
    {
        meter.reset();
        frame.reset();
        canvas.reset();
        Util::Time::OverrideClock(nullptr);
    }

    UI::WaveMeter& makeMeter(float sampleRate = 44100.0f, bool wide = false)
    {
        meter.reset();
        source = std::make_unique<SpectrumSource>(sampleRate);
        canvas->removeKeyValue(String("meter"));
        canvas->addKeyValue(String("meter"), std::any(static_cast<Controller::KeyValueCoding*>(&source->meters)));
        meter = std::make_unique<UI::WaveMeter>(frame.get(), nullptr, String("Spectrum"), source->spectrum.get(), wide);
        meter->SetValue<String>(String(kProperty), String(kKeyPath));
        return *meter;
    }
    /// One 32 ms step of the meter's timer.
    void step(int milliseconds = UI::WaveMeter::kTimerMs)
    {
        clock.advanceMilliseconds(milliseconds);
        Platform::RunLoop::shared().pump();
    }

    TestSupport::TestHome home;
    TestSupport::ManualClock clock{&Platform::RunLoop::shared()};
    std::unique_ptr<UI::Canvas> canvas = std::make_unique<UI::Canvas>(
        String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
    std::unique_ptr<UI::Frame> frame = std::make_unique<UI::Frame>(
        canvas.get(), nullptr, nullptr, UI::Point(), String("test"), UI::Rect(0, 399, 0, 199));
    std::unique_ptr<SpectrumSource> source;
    std::unique_ptr<UI::WaveMeter> meter;
};

/// The highest target of the front trace and where it lies, in bins (fractional: three vertices a bin).
struct Peak {
    float height = 0.0f;
    double bin = 0.0;
};
inline Peak frontPeak(const UI::WaveMeter& meter)
{
    const UI::WaveMeterVertexArray& target = meter.target(meter.ringPosition());
    Peak peak;
    for (int bin = meter.firstBin(); bin <= meter.lastBin(); ++bin)
        for (int j = 0; j < UI::WaveMeter::kVerticesPerBin; ++j)
            if (float y = target.vertexY(target.vertexIndexOfBin(bin) + j); y > peak.height)
                peak = {y, bin + j / 3.0};
    return peak;
}

} // namespace WaveMeterTest
