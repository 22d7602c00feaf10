#pragma once

#include "base/String.h"
#include "dsp/effects/Convolve.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DSP {

struct TalkboxImpulseSource;

/// Shows a modal message with one OK button, in place of the platform's alerts. UI thread.
class ImpulseAlertTarget {
public:
    virtual ~ImpulseAlertTarget() = default;
    virtual void ShowMessage(const String& title, const String& message) = 0;
};

/// What the impulse loaders reach alerts through: the plug-in instance, which answers its user
/// interface when it has one.
class ImpulseAlertSource {
public:
    virtual ~ImpulseAlertSource() = default;
    /// Null without a user interface: the loaders then stay silent.
    virtual ImpulseAlertTarget* GetAlertTarget() = 0;
};

namespace BoxModelsLoader {

/// Shared by the DSP set, the convolution element and the talkbox, so that their impulse loaders can
/// reach the instance's alerts. Holds the instance without owning it. UI thread.
class BoxModelsLoader {
public:
    explicit BoxModelsLoader(ImpulseAlertSource* instance)
        : instance_(instance)
    {
    }
    ~BoxModelsLoader() = default;

    ImpulseAlertTarget* GetAlertTarget() const { return instance_ != nullptr ? instance_->GetAlertTarget() : nullptr; }
    /// Forgets the instance as it goes, so that an element outliving it loads silently.
    void Detach() noexcept { instance_ = nullptr; }

private:
    ImpulseAlertSource* instance_;
};

} // namespace BoxModelsLoader

/// Reads impulse responses from box-model and audio files for the convolution element and the talkbox,
/// and tells the user through the loader's alerts why a file cannot be used. UI thread (or the thread
/// building the talkbox); never the audio thread.
class ImpulseFiles {
public:
    static constexpr std::uint32_t kMaxBoxModelSamples = 1000000;
    static constexpr float kBoxModelRate = 44100.0f;
    static constexpr std::uint32_t kBoxModelMagic = 7321432;

    /// Dispatches on the extension: box-model files, else audio files. Empty on any failure.
    static Impulse LoadImpulseFile(const BoxModelsLoader::BoxModelsLoader* loader, const String& path,
        std::uint32_t modelIndex, std::uint32_t maxFrames, float sampleRate);
    /// One model of a box-model file at the target rate; no samples on any failure.
    static std::vector<float> LoadBoxModelFile(
        const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t modelIndex, float sampleRate);
    static Impulse LoadAudioFileImpulse(
        const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t maxFrames, float sampleRate);
    /// What the convolution element reads its impulses with: the first model of a file, through `loader`.
    static Convolve::ImpulseReader ReaderFor(std::shared_ptr<BoxModelsLoader::BoxModelsLoader> loader);
    /// The talkbox's speaker impulse, read as the convolution element reads its own and installed as it
    /// installs them, so that both accept the same files. A null loader reads silently.
    static std::shared_ptr<const TalkboxImpulseSource> TalkboxSource(
        std::shared_ptr<BoxModelsLoader::BoxModelsLoader> loader);
};

} // namespace DSP
