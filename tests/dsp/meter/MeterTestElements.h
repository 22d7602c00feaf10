/*
 * Test helpers that produce and collect meter records with predictable contents. FrameCounter
 * writes the running frame number into the first channel, StreamElement publishes that channel as
 * a trace, and Collector copies what the UI side receives. A trace value thus names the frame it
 * came from, and gaps, repeats or wrong order show directly in the numbers. Collector does not
 * subscribe, so a test also needs a sentry before anything is delivered.
 */
#pragma once

#include "dsp/framework/ElementDispatcher.h"
#include "dsp/meter/ElementStreams.h"
#include "support/TestElementHost.h"

#include <vector>

namespace MeterTest {

/// An element that publishes its first channel as a trace, and the extremes of its chunks.
class StreamElement : public DSP::ElementDispatcher {
public:
    explicit StreamElement(DSP::ElementHost* host, unsigned channels = 1, float chunkMs = 0.0f)
        : DSP::ElementDispatcher(host, "Streams", 48000.0f, channels == 1 ? 0u : DSP::ChannelConfigForCount(channels))
    {
        CompleteParamRegistration();
        // The min/max stream is optional, and processInPlace tests the pointer before using it.
        // The streamer has to be configured first, because the stream takes its record layout from
        // it.
        if (chunkMs > 0.0f) {
            streamer.configure(GetSampleRate(), chunkMs, GetNumChannels());
            minMax = std::make_unique<DSP::Meter::MinMaxStream>(this, "Min/Max", streamer.recordConfiguration());
        }
    }

    DSP::Meter::TraceStream trace{this, "Trace"};
    DSP::Meter::AudioStreamer::MinMaxStreamer streamer;
    std::unique_ptr<DSP::Meter::MinMaxStream> minMax;

protected:
    void processInPlace(unsigned frames, float* const* channels) override
    {
        DSP::Meter::PublishTrace(trace, frames, channels[0]);
        if (minMax)
            streamer.publish(*minMax, frames, channels);
    }
};

/// Runs blocks whose first channel counts the running frame number, so every trace value tells the
/// frame it was taken at.
class FrameCounter {
public:
    FrameCounter(TestSupport::TestElementHost& host, DSP::ElementImpl& element, unsigned channels = 1)
        : host_(host)
        , element_(element)
        , buffers_(channels)
        , pointers_(channels)
    {
    }

    // Resizing may move the samples, so the pointers are fetched again for each block. This may
    // also allocate, which rules it out where allocations are counted.
    void run(unsigned frames)
    {
        for (std::size_t c = 0; c < buffers_.size(); ++c) {
            buffers_[c].resize(frames);
            pointers_[c] = buffers_[c].data();
        }
        fill(frames);
        element_.ProcessBlock(frames, pointers_.data());
        // The host's count moves on only after the block, so results stamped during it see the
        // position of its first frame.
        host_.AddProcessedFrames(frames);
        next_ += frames;
    }

    /// Buffers sized up front, for blocks that must not allocate.
    void prepare(unsigned frames)
    {
        for (std::size_t c = 0; c < buffers_.size(); ++c) {
            buffers_[c].resize(frames);
            pointers_[c] = buffers_[c].data();
        }
    }
    // The frame count must not exceed the one given to prepare, as fill writes that many samples
    // without a check.
    void runPrepared(unsigned frames)
    {
        fill(frames);
        element_.ProcessBlock(frames, pointers_.data());
        host_.AddProcessedFrames(frames);
        next_ += frames;
    }

    std::vector<std::vector<float>>& buffers() { return buffers_; }

private:
    void fill(unsigned frames)
    {
        // Only channel 0 is written; the others keep what the test put into them. A float holds
        // whole numbers exactly up to 2^24, so tests that run longer should compare times instead.
        for (unsigned i = 0; i < frames; ++i)
            buffers_[0][i] = static_cast<float>(next_ + i);
    }

    TestSupport::TestElementHost& host_;
    DSP::ElementImpl& element_;
    std::vector<std::vector<float>> buffers_;
    std::vector<float*> pointers_;
    long long next_ = 0;
};

/// Collects what a stream delivers, as copies.
template <class R> struct Collector {
    explicit Collector(DSP::Meter::MeterResultDelegate<R>& stream)
    {
        // The handler captures this object's address, so a collector must stay where it was built.
        // Records go back to the pool after delivery and are filled again, which is why they are
        // copied and not kept by pointer.
        connection = stream.resultsSignal.connect([this](void*, const std::vector<R*>& results) {
            ++batches;
            for (const R* result : results)
                received.push_back(*result);
        });
    }
    ScopedConnection connection;
    std::vector<R> received;
    int batches = 0;
};

} // namespace MeterTest
