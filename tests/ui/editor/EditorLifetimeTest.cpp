/*
 * Opens and closes the editor fifty times while a second thread keeps sending audio blocks to the
 * same instance, changes the sample rate during each round, and counts the spectrum's subscribers
 * to see that every close gives back what the open took.
 */
#include "EditorFixture.h"

#include "dsp/meter/Spectrum.h"

#include <atomic>
#include <thread>

namespace EditorTest {

namespace {

int spectrumSubscribers(DSP::DSPSet& set) { return set.getSpectrum()->GetResultDelegate().subscriberCount.load(); }

} // namespace

TEST_F(Editor, OpensRateChangesAndClosesFiftyTimesWithAudioRunningAndLeavesNoSubscribers)
{
    TessalyActivateBlock activate{1, 0};
    ASSERT_EQ(instance->call(TESSALY_OP_ACTIVATE, 1, &activate), TESSALY_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        std::uint64_t sample = 0;
        while (!stop.load()) {
            // A square wave with a period of 320 samples, 150 Hz at 48000. The sample counter runs
            // on across blocks, so the wave does not restart every 256 samples.
            for (std::size_t i = 0; i < left.size(); ++i, ++sample)
                left[i] = right[i] = 0.3f * static_cast<float>((sample % 320) < 160 ? 1 : -1);
            float* channels[2] = {left.data(), right.data()};
            TessalyTimeInfo time{};
            time.tempo = 120.0;
            TessalyProcessBlock block{};
            block.frames = 256;
            block.channels = channels;
            block.timeInfo = &time;
            instance->call(TESSALY_OP_PROCESS, 0, &block);
            blocks.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_TRUE(open()) << cycle;
        EXPECT_GT(spectrumSubscribers(set()), 0) << "the open editor's spectrum listens";
        // The instance starts at 48000 and even rounds choose 44100, so every call is a real
        // change of rate.
        instance->configure(cycle % 2 ? 48000.0f : 44100.0f, TESSALY_CHANNELS_STEREO, 1);
        advance(40);
        ASSERT_TRUE(plugin().hasEditorView()) << "the editor came back after the rate change";
        close();
        EXPECT_EQ(spectrumSubscribers(set()), 0) << cycle;
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 50);
}

} // namespace EditorTest
