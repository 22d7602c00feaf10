#pragma once

#include "base/Signal.h"
#include "dsp/framework/ElementDispatcher.h"

#include <memory>
#include <vector>

namespace DSP::PresetState {

/// An element without parameters or audio work that carries the current preset's path and the label of
/// the current settings inside the instance state, as fixed zero-padded text fields of its extra state.
/// It survives a change of rate or layout, so the path does too. UI thread only.
class PresetState : public ElementDispatcher {
public:
    static constexpr unsigned kFieldBytes = 1024;

    PresetState(ElementHost* host, ChannelConfig config, unsigned textCount, unsigned pathFieldBytes,
        unsigned secondFieldBytes, float sampleRate, unsigned furtherFieldBytes);

    bool CanChangeAudioConfiguration() const override { return true; }
    unsigned GetExtraBytesSize() const override;
    void WriteDefaultExtraBytes(std::span<std::uint8_t> buffer) override;
    void WriteExtraBytes(std::span<std::uint8_t> buffer) override;
    void ReadExtraBytes(std::span<const std::uint8_t> buffer) override;

    const String& getCurrentPresetPath() const { return path_; }
    void setCurrentPresetPath(const String& path) { path_ = path; }
    const String& getLabel() const { return label_; }
    void setLabel(const String& label, bool useAsDefault)
    {
        label_ = label;
        labelIsDefault_ = useAsDefault;
    }
    const String& getSecondText() const { return second_; }
    void setSecondText(const String& text) { second_ = text; }
    std::vector<String>& getFurtherTexts() { return further_; }

    /// Fires after the extra state was read, and when the hub records a loaded preset.
    Signal<>& getChangedSignal();
    void emitChanged() { getChangedSignal().emit(); }

private:
    std::unique_ptr<Signal<>> changed_;
    String path_;
    String second_;
    std::vector<String> further_;
    String label_;
    bool labelIsDefault_ = false;
    unsigned textCount_ = 0;
    unsigned pathFieldBytes_ = kFieldBytes;
    unsigned secondFieldBytes_ = kFieldBytes;
    unsigned furtherFieldBytes_ = kFieldBytes;
};

} // namespace DSP::PresetState
