// Reading impulse responses from box-model and audio files.

#include "audio/clip/Clip.h"
#include "audio/decode/FileType.h"
#include "base/Exception.h"
#include "base/File.h"
#include "base/FileStream.h"
#include "base/OperationStatus.h"
#include "base/Path.h"
#include "base/SystemFolders.h"
#include "dsp/blocks/Resampler.h"
#include "dsp/voice/modes/TalkboxModeProcessor.h"
#include "plugin/product/BoxModelsLoader.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace DSP {

namespace {
constexpr float kMinFileRate = 6000.0f;
constexpr float kMaxFileRate = 192000.0f;
const char* const kBoxModelExtension = ".wrackbox";

// The dot is added here, so a path without an extension gives just ".", which LoadAudioFileImpulse
// tests for.
String DottedExtension(const String& path) { return String(".") + Util::Path::Extension(path); }

void Alert(ImpulseAlertTarget* target, const char* title, const String& message)
{
    // Callers pass null when they have no loader. The message is then dropped, but the load still
    // fails with an empty result.
    if (target != nullptr)
        target->ShowMessage(String(title), message);
}

/// The alert for a file whose contents cannot be used as they are: a damaged header, missing or cut-short
/// samples, an odd sample size or samples that are not numbers.
void AlertUnplayable(ImpulseAlertTarget* target, const String& path)
{
    Alert(target, "Invalid Audio File",
        String("The format of file '%1%2' is not supported.")
            .Arg(Util::Path::FileNameWithoutExtension(path))
            .Arg(DottedExtension(path)));
}

/// Sample sizes the decoders can read without guessing: whole bytes, and floats of 32 bits. Other sizes
/// are stored padded in ways that writers disagree on, so their level cannot be trusted.
bool IsPlayableSampleFormat(int bits, bool isFloat)
{
    // A 64-bit float file is refused here, although its samples are whole bytes.
    if (isFloat)
        return bits == 32;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// An empty impulse counts as finite, so callers must test for emptiness separately.
bool AllFinite(const Impulse& impulse)
{
    for (const auto& channel : impulse)
        for (float v : channel)
            if (!std::isfinite(v))
                return false;
    return true;
}

/// Brings a channel from one rate to another, keeping its energy per second.
void Resample(std::vector<float>& samples, std::uint32_t fromRate, std::uint32_t toRate, float gain)
{
    // The converter writes into a second buffer because the length changes with the rate. Both
    // callers pass source rate over target rate as the gain: going from 48000 to 96000 gives about
    // twice as many samples, each halved, so the convolution sums to the same level.
    std::vector<float> converted;
    ResampleBuffer(fromRate, toRate, static_cast<std::uint32_t>(samples.size()), samples.data(), converted);
    for (float& v : converted)
        v *= gain;
    samples = std::move(converted);
}
} // namespace

// Picks the reader by extension and returns one vector per channel. An empty impulse means there
// is nothing to install, whether the path was empty or the file failed. The model index matters
// only for box models, and maxFrames counts frames at sampleRate, since both readers convert the
// rate before the cut.
Impulse ImpulseFiles::LoadImpulseFile(const BoxModelsLoader::BoxModelsLoader* loader, const String& path,
    std::uint32_t modelIndex, std::uint32_t maxFrames, float sampleRate)
{
    if (Util::Path::Equals(path, String()))
        return {};
    if (DottedExtension(path) == kBoxModelExtension) {
        // The samples come back already converted to sampleRate, so the cut below limits the
        // length that will really be convolved.
        std::vector<float> samples = LoadBoxModelFile(loader, path, modelIndex, sampleRate);
        // A model that could not be read must not replace the impulse in use.
        if (samples.empty())
            return {};
        if (samples.size() > maxFrames)
            samples.resize(maxFrames);
        // A box model has a single channel, so the impulse holds one vector.
        return Impulse{std::move(samples)};
    }
    return LoadAudioFileImpulse(loader, path, maxFrames, sampleRate);
}

// Walks a file made of a magic number, a version, a name and then the models one after another,
// each a float, a count and that many 4-byte samples. There is no index table, so reaching model 2
// means stepping over models 0 and 1. A missing file, a wrong magic number or a wrong version
// raises an alert; a bad count or a cut-short file only returns empty.
std::vector<float> ImpulseFiles::LoadBoxModelFile(
    const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t modelIndex, float sampleRate)
{
    ImpulseAlertTarget* alerts = loader != nullptr ? loader->GetAlertTarget() : nullptr;
    const String shownPath = Util::Path::NormalizeFile(path);
    if (!Util::File::Exists(path)) {
        Alert(alerts, "File Not Found", String("File '%1' not found.").Arg(shownPath));
        return {};
    }
    std::vector<float> output;
    try {
        Util::FileStream stream(path, Util::File::OpenRead);
        // The byte order must be set before the first number is read, because the magic number,
        // the version and the counts all depend on it.
        stream.SetByteOrder(Util::DataStream::kByteOrderFile);
        unsigned int magic = 0;
        stream.Extract(magic);
        if (magic != kBoxModelMagic) {
            Alert(alerts, "Error Reading File", String("Error reading file '%1'.").Arg(shownPath));
            return {};
        }
        unsigned int version = 0;
        stream.Extract(version);
        if (version != 2) {
            Alert(alerts, "Error Reading File", String("Error reading file '%1'.").Arg(shownPath));
            return {};
        }
        String name;
        // The name is read only to move the position past it.
        stream.ExtractString(name);
        for (std::uint32_t i = 0; i < modelIndex; ++i) {
            float unused = 0.0f;
            unsigned int count = 0;
            stream.Extract(unused);
            stream.Extract(count);
            // Skips the samples of an unwanted model: a count of 3 moves 12 bytes on. The factor
            // is 64 bits wide, so a huge count from the file cannot wrap to a small step.
            stream.SetPosition(static_cast<std::uint64_t>(stream.GetPosition()) + 4ull * count);
        }
        float unused = 0.0f;
        unsigned int count = 0;
        stream.Extract(unused);
        stream.Extract(count);
        // The count comes from the file, so it is checked before memory is set aside for it. With
        // 400 bytes left, at most 100 samples are accepted; dividing the remainder avoids overflow
        // in a multiplication.
        if (count > kMaxBoxModelSamples || count > stream.GetRemaining() / 4)
            return {};
        // The read below gets no count of its own, so the vector must have its final size first.
        output.resize(count);
        stream.ExtractArray(output);
    } catch (const Util::Exception::DataStreamIO&) {
        // A cut-short model is as unusable as a missing one.
        return {};
    }
    // The converter takes whole hertz. A rate below 1 Hz truncates to 0 and leaves the samples as
    // stored, which also keeps the gain from dividing by zero.
    const auto target = static_cast<std::uint32_t>(sampleRate);
    if (sampleRate != kBoxModelRate && target > 0)
        Resample(output, static_cast<std::uint32_t>(kBoxModelRate), target, kBoxModelRate / sampleRate);
    return output;
}

// Checks go from cheap to costly: file type, opening, rate, length, channels, sample format, and
// only then the samples. After reading, the order is split into channels, convert the rate, cut,
// scale, test for finite values. Each failure returns an empty impulse.
Impulse ImpulseFiles::LoadAudioFileImpulse(
    const BoxModelsLoader::BoxModelsLoader* loader, const String& path, std::uint32_t maxFrames, float sampleRate)
{
    const String extension = DottedExtension(path);
    if (extension == kBoxModelExtension || extension == ".")
        return {};
    ImpulseAlertTarget* alerts = loader != nullptr ? loader->GetAlertTarget() : nullptr;
    // Unlike a missing box model, a missing audio file raises no alert.
    if (!Util::File::Exists(path))
        return {};
    bool isAudio = false;
    int type = 0;
    if (!Audio::Decode::DetectFileType(path, isAudio, type, true, true)) {
        AlertUnplayable(alerts, path);
        return {};
    }

    Util::OperationStatus status(String("Creating Kestrel clip"));
    Kestrel::OpenSettings settings;
    // The settings point at two locals, the status and the truncation count. Both are declared
    // before the clip and so outlive it.
    settings.errors = &status;
    settings.sourcePath = path;
    settings.tempFolder = Util::GetTempFolder();
    settings.fileType = type;
    int truncated = 0;
    settings.truncated = &truncated;
    Kestrel::Clip clip(settings, {}, 0);
    if (status.HasFailed()) {
        Alert(alerts, "File Read Error", String("Could not read the selected file."));
        return {};
    }
    const float clipRate = clip.GetSampleRate();
    // Both limits are inclusive, and the alert text repeats them in words, so a change to the
    // constants needs a change there too.
    if (clipRate < kMinFileRate || clipRate > kMaxFileRate) {
        Alert(alerts, "Invalid sampling rate",
            String("This audio file has a sampling rate of %1 Hz. We only support sampling rates between 6 kHz and "
                   "192 kHz.")
                .Arg(static_cast<long long>(clipRate)));
        return {};
    }
    const Kestrel::EditList::Version version = clip.GetEditList()->GetVersion(0);
    if (version.segments.empty() || version.segments[0].length == 0) {
        Alert(alerts, "Empty File", String("We do not support empty convolution files."));
        return {};
    }
    const std::uint32_t channels = clip.GetChannelCount();
    // Only too many channels are reported here; a count of zero falls through to the general check
    // below.
    if (channels >= 3) {
        Alert(alerts, "Channel Format Not Supported",
            String("This audio file has %1 channels. We only support convolution files that are mono or stereo.")
                .Arg(static_cast<long long>(channels)));
        return {};
    }
    // From here on the file claims to be usable audio; whatever falls short of that is the file's fault, and
    // the user hears of it rather than getting a convolution that sounds wrong or not at all.
    int bits = 0;
    bool isFloat = false;
    clip.GetSampleFormat(bits, isFloat);
    const std::uint64_t frameCount = clip.GetFrameCount();
    // The channel count is tested for zero first because the same expression divides by it. The
    // limit keeps frames times channels within 32 bits: a stereo file may have at most 2147483647
    // frames. It also makes the narrowing cast below lossless.
    if (channels == 0 || frameCount == 0 || frameCount > 0xFFFFFFFFull / channels || truncated != 0
        || !IsPlayableSampleFormat(bits, isFloat)) {
        AlertUnplayable(alerts, path);
        return {};
    }
    const auto frames = static_cast<std::uint32_t>(frameCount);

    std::vector<float> interleaved(static_cast<std::size_t>(frames) * channels, 0.0f);
    std::unique_ptr<Kestrel::PlayCursor> cursor(clip.CreatePlayCursor(clip.GetVersionCount() - 1));
    std::uint32_t framesRead = 0;
    int error = 0;
    if (cursor)
        cursor->setPosition(0);
    // A read that succeeds but delivers fewer frames than announced is refused too; otherwise the
    // zeros the buffer started with would pass for sound.
    if (!cursor || !clip.ReadInterleaved(cursor.get(), frames, interleaved.data(), &framesRead, &error)
        || framesRead < frames) {
        AlertUnplayable(alerts, path);
        return {};
    }

    // Splits the interleaved samples by channel: in a stereo file, frame 3 sits at positions 6 and
    // 7 and goes to index 3 of the two channels.
    Impulse impulse(channels, std::vector<float>(frames));
    for (std::uint32_t i = 0; i < frames; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            impulse[c][i] = interleaved[static_cast<std::size_t>(i) * channels + c];

    if (clipRate != sampleRate) {
        const auto from = static_cast<std::uint32_t>(clipRate);
        const auto to = static_cast<std::uint32_t>(sampleRate);
        for (auto& channel : impulse)
            Resample(channel, from, to, clipRate / sampleRate);
    }
    // The cut comes before the energy is measured, so only the part that will be used decides the
    // scale.
    for (auto& channel : impulse)
        if (channel.size() > maxFrames)
            channel.resize(maxFrames);
    cursor.reset();

    // Starting at 1 means loud impulses are turned down and quiet ones are left alone. A channel
    // holding 3 and 4 has the root energy 5, so everything is multiplied by 0.2. All channels
    // share one scale, which keeps the stereo balance.
    double loudest = 1.0;
    for (const auto& channel : impulse) {
        double energy = 0.0;
        for (float v : channel)
            energy += static_cast<double>(v) * v;
        // A NaN energy loses this comparison and leaves the maximum unchanged. An infinite one
        // gives a scale of 0, and infinity times 0 is NaN, so both cases still reach the check at
        // the end.
        loudest = std::max(loudest, std::sqrt(energy));
    }
    const auto scale = static_cast<float>(1.0 / loudest);
    if (scale != 1.0f)
        for (auto& channel : impulse)
            for (float& v : channel)
                v *= scale;
    // One sample that is not a number would make every output sample of the convolution one too. Checked
    // last, so that a finite sample that overflowed in the rate conversion is caught as well.
    if (!AllFinite(impulse)) {
        AlertUnplayable(alerts, path);
        return {};
    }
    return impulse;
}

// The closure shares ownership of the loader, so the loader lives as long as the reader does. It
// always asks for model 0, the first in a box-model file.
Convolve::ImpulseReader ImpulseFiles::ReaderFor(std::shared_ptr<BoxModelsLoader::BoxModelsLoader> loader)
{
    return [loader = std::move(loader)](const String& path, std::uint32_t maxFrames, float sampleRate) {
        return LoadImpulseFile(loader.get(), path, 0, maxFrames, sampleRate);
    };
}

std::shared_ptr<const TalkboxImpulseSource> ImpulseFiles::TalkboxSource(
    std::shared_ptr<BoxModelsLoader::BoxModelsLoader> loader)
{
    // Built as a mutable object so its two functions can be filled in, then handed out as const.
    auto source = std::make_shared<TalkboxImpulseSource>();
    source->load = [loader = std::move(loader)](const String& path, std::uint32_t maxFrames, float sampleRate) {
        return LoadImpulseFile(loader.get(), path, 0, maxFrames, sampleRate);
    };
    // Installing needs no loader, so this closure captures nothing; only the load function keeps
    // the loader alive.
    source->install = [](std::span<PartConvNoLock* const> convolvers, TalkboxImpulseSource::Impulse& impulse) {
        Convolve::SetImpulse(convolvers, impulse);
    };
    return source;
}

} // namespace DSP
