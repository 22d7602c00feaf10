/*
 * Provides a command and an element whose calls a test can steer and observe. The command counts
 * its runs on the DSP and UI sides and returns the keep flags it was built with, while optional
 * outside counters outlive it to report its end. The element registers a float, a bool and an enum
 * parameter bound to public fields, and its hooks answer from other public fields that a test sets
 * beforehand.
 */
#pragma once

#include "dsp/framework/ElementDispatcher.h"
#include "support/TestElementHost.h"

#include <functional>
#include <vector>

namespace FrameworkTest {

/// A command that counts its visits to either side and answers as told.
class CountingCommand final : public DSP::DSPCommand {
public:
    // The log may be null. Several commands can share one, and their ids then show the order in
    // which the DSP side ran them.
    CountingCommand(std::vector<int>* log, int id, bool keepAfterDSP = false, bool keepAfterUI = false)
        : log_(log)
        , id_(id)
        , keepAfterDSP_(keepAfterDSP)
        , keepAfterUI_(keepAfterUI)
    {
    }
    ~CountingCommand() override
    {
        // The counter belongs to the test and must outlive the command, whose own fields are gone
        // once it is deleted.
        if (deleted_ != nullptr)
            ++*deleted_;
    }
    bool executeDSP() override
    {
        ++dspRuns;
        if (log_ != nullptr)
            log_->push_back(id_);
        // True asks for the command to be kept after its DSP run, and false, the default, lets it
        // go.
        return keepAfterDSP_;
    }
    bool executeUI() override
    {
        ++uiRuns;
        if (uiRunsOut_ != nullptr)
            ++*uiRunsOut_;
        return keepAfterUI_;
    }
    void CountDeletionIn(int* counter) { deleted_ = counter; }
    void CountUIRunsIn(int* counter) { uiRunsOut_ = counter; }

    int dspRuns = 0;
    int uiRuns = 0;

private:
    std::vector<int>* log_ = nullptr;
    int id_ = 0;
    bool keepAfterDSP_ = false;
    bool keepAfterUI_ = false;
    int* deleted_ = nullptr;
    int* uiRunsOut_ = nullptr;
};

/// An element with one parameter of each kind and hooks a test can observe.
class ProbeElement : public DSP::ElementDispatcher {
public:
    static constexpr unsigned kGain = 0;
    static constexpr unsigned kBypass = 1;
    static constexpr unsigned kMode = 2;

    ProbeElement(DSP::ElementHost* host, const String& name = "Probe", float sampleRate = 44100.0f,
        DSP::ChannelConfig config = 1)
        : DSP::ElementDispatcher(host, name, sampleRate, config)
    {
        // Registration gets both the field and a callback, so a test can read the current gain and
        // also the sequence of values set. The callback captures this, which ties it to the
        // element's address.
        RegisterFloatParamFn(kGain, "Gain", {0.0f, 2.0f}, 1.0f, &gain, [this](float v) {
            gainSetterCalls.push_back(v);
        }).Units("dB");
        RegisterBoolParam(kBypass, "Bypass", false, &bypass);
        RegisterEnumParam(kMode, "Mode", {0u, 2u}, 0u, kModeNames, &mode);
        CompleteParamRegistration();
    }

    bool IsActive(DSP::ElementThreadID side) const override
    {
        // The DSP side reads the bound field directly, while the other side asks for its own value
        // of the parameter, so the two can differ until a change has crossed over.
        return !(side == DSP::kDSPThread ? bypass : GetBoolParamValue(side, kBypass));
    }

    unsigned latency = 0;
    unsigned maxLatency = 0;
    bool shouldProcess = true;
    bool skipCommands = false;
    float gain = 0.0f;
    bool bypass = false;
    unsigned mode = 0;
    std::vector<float> gainSetterCalls;
    std::vector<unsigned> processedFrames;
    int resets = 0;
    std::function<void(unsigned, float* const*)> process;

    static constexpr const char* kModeNames[] = {"low", "mid", "high"};

protected:
    unsigned OnGetLatency(DSP::ElementThreadID) const override { return latency; }
    unsigned OnGetMaxLatency() const override { return maxLatency; }
    bool ShouldProcess() const override { return shouldProcess; }
    bool SkipsCommandsInBlock() const override { return skipCommands; }
    void OnReset() override { ++resets; }
    void processInPlace(unsigned int frames, float* const* channels) override
    {
        // Recording stops at the reserved capacity, so the vector never grows during processing. A
        // test that wants the frame counts must reserve room first, because without capacity
        // nothing is recorded.
        if (processedFrames.size() < processedFrames.capacity())
            processedFrames.push_back(frames);
        if (process)
            process(frames, channels);
    }
};

} // namespace FrameworkTest
