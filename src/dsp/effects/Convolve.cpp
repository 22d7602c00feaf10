#include "dsp/effects/Convolve.h"

#include "base/Path.h"
#include "base/ScratchAllocator.h"
#include "dsp/blocks/CrossfadeBypass.h"
#include "dsp/blocks/MultichannelBufferView.h"
#include "dsp/blocks/PartConvNoLock.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/framework/PendingLoadCommand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace DSP {

namespace {
constexpr std::uint32_t kSmallestPartitionOrder = 7;
constexpr std::uint32_t kLargestPartitionOrder = 9;
constexpr float kFadeSeconds = 0.1f;

// The labels and the files pair by index as they stand, so "oxford" loads "Bass.wav"; presets store the index.
constexpr const char* kImpulseLabels[]
    = {"cambridge", "oxford", "sterling", "radio", "bass", "creep", "bright", "hollow"};
constexpr const char* kImpulseFiles[]
    = {"Allston.wav", "Bass.wav", "Bright.wav", "Creep.wav", "Hollow.wav", "Oxford.wav", "Radio.wav", "Sterling.wav"};

unsigned RoundedFrames(float seconds, float rate) { return static_cast<unsigned>(std::lround(seconds * rate)); }

/// One glide step that lands on the target once it no longer moves the float.
inline void Glide(float& current, float target, float coefficient)
{
    if (target != current) {
        const float next = (target - current) * coefficient + current;
        current = next == current ? target : next;
    }
}
} // namespace

struct Convolve::Impl {
    String impulsesFolder;
    ImpulseReader reader;
    unsigned impulse = 0;
    PendingLoad impulseLoad;
    /// The impulse waiting for the crossfade to reach the dry side; once installed it holds the impulse it
    /// replaced until it moves to `retired`. Only swapped on the audio thread, never released there.
    std::shared_ptr<PreparedImpulses> pendingImpulse;
    bool impulsePending = false;
    /// Replaced impulses on their way to the UI thread, which the shuttling command takes up.
    std::shared_ptr<PreparedImpulses> retired;
    CrossfadeBypass crossfader;
    std::vector<std::unique_ptr<PartConvNoLock>> convolvers;
    std::vector<PartConvNoLock*> convolverPointers;
    bool convolversReady = false;
    float wetTarget = 0.5f;
    float wetCurrent = 0.0f;
    float wetCoefficient = 1.0f;
    bool wetJump = true;
    float wetDry = 50.0f;
    float spread = 50.0f;
    float spreadTarget = 0.5f;
    float spreadCurrent = 0.0f;
    float spreadCoefficient = 1.0f;
    bool spreadJump = true;
    /// The dry copy of the block being processed, which the crossfader fades towards, and the part of it
    /// handed out last: the pointers are made only when the crossfader asks for them, which it does only
    /// while an impulse changes.
    float* const* blockDry = nullptr;
    unsigned dryChannels = 0;
    unsigned dryFrames = 0;
    float* dryPiece[MultichannelBufferView<float>::kMaxChannels] = {};
};

/// Lives as long as the element: picks up an impulse request on the audio thread and loads it on the UI thread,
/// and takes replaced impulses up with it to be freed there.
class Convolve::LoadFromDSPThreadPingPongCommand final : public PendingLoadCommand<Convolve> {
public:
    explicit LoadFromDSPThreadPingPongCommand(Convolve* element)
        : PendingLoadCommand(element, element->impl_->impulseLoad, &Convolve::setImpulseUIThread)
        , element_(element)
    {
    }

private:
    void collectDSP() override
    {
        Impl& d = *element_->impl_;
        if (d.retired && !retired_)
            std::swap(retired_, d.retired);
    }
    void releaseUI() override { retired_.reset(); }

    Convolve* element_;
    std::shared_ptr<PreparedImpulses> retired_;
};

Convolve::Convolve(ElementHost* host, ChannelConfig config, ImpulseReader reader, String impulsesFolder,
    std::shared_ptr<ElementDispatcher> global, float sampleRate)
    : LoomcraftElement(host, String("Convolve"), sampleRate, config, std::move(global), false)
    , impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    const unsigned channels = GetNumChannels();
    d.reader = std::move(reader);
    d.crossfader.Create(channels, RoundedFrames(kFadeSeconds, sampleRate), 0, RoundedFrames(kFadeSeconds, sampleRate));
    for (unsigned c = 0; c < channels; ++c) {
        d.convolvers.push_back(std::make_unique<PartConvNoLock>(
            kMaxImpulseFrames, 1, 1, kSmallestPartitionOrder, kLargestPartitionOrder, host, true));
        d.convolverPointers.push_back(d.convolvers.back().get());
    }
    d.wetCoefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.0100000007 * static_cast<double>(sampleRate))));
    d.spreadCoefficient = d.wetCoefficient;
    // Set once: a function object made per block could allocate on the audio thread.
    d.crossfader.SetBypassFunction(
        [this](CrossfadeBypass*, std::uint32_t offset, std::uint32_t) -> const float* const* {
            Impl& state = *impl_;
            const unsigned skip = std::min(offset, state.dryFrames);
            for (unsigned c = 0; c < state.dryChannels; ++c)
                state.dryPiece[c] = state.blockDry[c] + skip;
            return state.dryPiece;
        });
    d.impulsesFolder = std::move(impulsesFolder);
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
    IdlesWhileBypassed();
    PostCommand(new LoadFromDSPThreadPingPongCommand(this));
    ReserveScratchWithHost();
}

Convolve::~Convolve() = default;

void Convolve::registerParams()
{
    Impl& d = *impl_;
    RegisterEnumParamFn(kImpulse, String("Impulse"), {0, kImpulseCount - 1}, 0, kImpulseLabels, &d.impulse,
        [this](unsigned index) { impl_->impulseLoad.request(index); });
    RegisterFloatParamFn(kWetDry, String("Wet/Dry"), {0.0f, 100.0f}, 50.0f, &d.wetDry, {});
    RegisterFloatParamFn(kSpread, String("Spread"), {0.0f, 100.0f}, 50.0f, &d.spread, {});
}

const char* Convolve::ImpulseFileName(unsigned index) { return index < kImpulseCount ? kImpulseFiles[index] : ""; }

bool Convolve::AreConvolversReady() const { return impl_->convolversReady; }

unsigned Convolve::GetOwnScratchBytes() const
{
    const unsigned block = GetNumChannels() * (4 * GetMaxBlockSize() + 8);
    return Util::ScratchAllocator::BytesTaken(2 * block);
}

void Convolve::setImpulseUIThread(unsigned index)
{
    Impl& d = *impl_;
    const float rate = GetSampleRate();
    const String path = Util::Path::Join(
        Util::Path::JoinFolder(d.impulsesFolder, String("Convolve")), String(ImpulseFileName(index)));
    Impulse samples = d.reader ? d.reader(path, kMaxImpulseFrames, rate) : Impulse();
    if (samples.empty())
        return;
    // The convolvers' configuration never changes, so preparing here races with nothing on the audio thread.
    std::vector<const PartConvNoLock*> targets(d.convolverPointers.begin(), d.convolverPointers.end());
    auto impulse = std::make_shared<PreparedImpulses>(PrepareImpulse(targets, samples));
    PostCommand(new FunctionObjectCommand([this, index, impulse]() mutable {
        Impl& state = *impl_;
        // Whatever was waiting leaves with this command and is released on the UI thread.
        std::swap(impulse, state.pendingImpulse);
        state.impulsePending = true;
        state.crossfader.SetChangeFunction([this, index](CrossfadeBypass*) { Install(index); });
        state.crossfader.BeginChange();
    }));
}

void Convolve::Install(unsigned)
{
    Impl& d = *impl_;
    if (d.impulsePending) {
        PreparedImpulses& prepared = *d.pendingImpulse;
        for (std::size_t c = 0; c < prepared.size() && c < d.convolvers.size(); ++c)
            d.convolvers[c]->InstallPrepared(*prepared[c], true);
        d.convolversReady = true;
        // What was waiting to leave stays until the next impulse's command carries it off.
        std::swap(d.pendingImpulse, d.retired);
        d.impulsePending = false;
        GetHost()->RequestDeferredRefresh();
    }
    d.crossfader.EndChange();
}

void Convolve::OnReset()
{
    Impl& d = *impl_;
    d.crossfader.Reset();
    for (auto& convolver : d.convolvers)
        convolver->Reset();
    d.wetCurrent = d.wetTarget;
    d.spreadCurrent = d.spreadTarget;
    d.wetJump = true;
    d.spreadJump = true;
}

void Convolve::processInPlace(unsigned int frames, float* const* channels)
{
    if (IsFullyBypassed(false))
        return;
    Impl& d = *impl_;
    const unsigned count = GetNumChannels();
    ElementHost& host = *GetHost();
    // The dry copy and the stereo width's work share one piece of scratch memory.
    const unsigned bytes = count * (4 * frames + 8);
    auto* dryMemory = static_cast<std::uint8_t*>(host.AllocateScratch(2 * bytes));
    std::uint8_t* const widthMemory = dryMemory + bytes;
    auto** dry = reinterpret_cast<float**>(dryMemory);
    auto* drySamples = reinterpret_cast<float*>(dryMemory + count * 8);
    for (unsigned c = 0; c < count; ++c) {
        dry[c] = drySamples + c * frames;
        std::memcpy(dry[c], channels[c], frames * sizeof(float));
    }

    if (d.convolversReady)
        for (unsigned c = 0; c < count; ++c)
            d.convolvers[c]->Process(frames, &channels[c], &channels[c]);

    if (count == 2) {
        auto* mid = reinterpret_cast<float*>(widthMemory + count * 8);
        float* side = mid + frames;
        float* left = channels[0];
        float* right = channels[1];
        d.spreadTarget = d.spread / 100.0f;
        if (d.spreadJump)
            d.spreadCurrent = d.spreadTarget;
        for (unsigned i = 0; i < frames; ++i) {
            mid[i] = (left[i] + right[i]) * 0.5f;
            side[i] = (left[i] - right[i]) * 0.5f;
            Glide(d.spreadCurrent, d.spreadTarget, d.spreadCoefficient);
            side[i] *= d.spreadCurrent;
        }
        d.spreadJump = false;
        for (unsigned i = 0; i < frames; ++i) {
            left[i] = mid[i] + side[i];
            right[i] = mid[i] - side[i];
        }
    }

    d.wetTarget = d.wetDry / 100.0f;
    if (d.wetJump)
        d.wetCurrent = d.wetTarget;
    for (unsigned i = 0; i < frames; ++i) {
        d.wetJump = false;
        Glide(d.wetCurrent, d.wetTarget, d.wetCoefficient);
        for (unsigned c = 0; c < count; ++c)
            channels[c][i] = dry[c][i] * (1.0f - d.wetCurrent) + channels[c][i] * d.wetCurrent;
    }

    d.blockDry = dry;
    d.dryChannels = std::min(count, MultichannelBufferView<float>::kMaxChannels);
    d.dryFrames = frames;
    d.crossfader.Process(frames, channels);

    host.FreeScratch(dryMemory, 2 * bytes);
}

namespace {
/// Shares an impulse's channels out to k convolvers: one channel to every convolver, a channel to each,
/// or, for one convolver, the mean of all channels (mixed down in place). Calls give(i, length, samples)
/// for each convolver, with no samples for an empty channel; false, giving nothing, when the counts do
/// not pair.
template <typename Give> bool ShareImpulse(std::size_t k, Impulse& impulse, Give&& give)
{
    std::size_t c = impulse.size();
    if (!impulse.empty() && k != 1 && k != c && c != 1)
        return false;
    if (c >= 2 && k == 1) {
        std::vector<float>& first = impulse[0];
        for (std::size_t ch = 1; ch < c; ++ch) {
            const std::size_t n = std::min(first.size(), impulse[ch].size());
            for (std::size_t i = 0; i < n; ++i)
                first[i] += impulse[ch][i];
        }
        const float share = 1.0f / static_cast<float>(c);
        for (float& v : first)
            v *= share;
        c = 1;
    }
    for (std::size_t i = 0; i < k; ++i) {
        const std::vector<float>* samples = nullptr;
        if (c == 1)
            samples = &impulse[0];
        else if (c != 0)
            samples = &impulse[i];
        const float* data = samples != nullptr && !samples->empty() ? samples->data() : nullptr;
        const auto length = samples != nullptr ? static_cast<std::uint32_t>(samples->size()) : 0u;
        give(i, length, data);
    }
    return true;
}
} // namespace

void Convolve::SetImpulse(std::span<PartConvNoLock* const> convolvers, Impulse& impulse)
{
    ShareImpulse(convolvers.size(), impulse, [&](std::size_t i, std::uint32_t length, const float* data) {
        convolvers[i]->SetImpulse(length, data != nullptr ? &data : nullptr, true, true);
    });
}

Convolve::PreparedImpulses Convolve::PrepareImpulse(std::span<const PartConvNoLock* const> convolvers, Impulse& impulse)
{
    PreparedImpulses prepared;
    prepared.reserve(convolvers.size());
    const bool paired
        = ShareImpulse(convolvers.size(), impulse, [&](std::size_t i, std::uint32_t length, const float* data) {
              prepared.push_back(convolvers[i]->PrepareImpulse(length, data != nullptr ? &data : nullptr));
          });
    if (!paired)
        prepared.clear();
    return prepared;
}

} // namespace DSP
