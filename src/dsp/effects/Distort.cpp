/*
 * Sends audio through a waveshaper and a tone stage, then mixes the result with a copy of the
 * input taken beforehand. Choosing a waveshape is a round trip: the audio thread begins a change
 * on the crossfader and files a request, the UI thread decodes the curve and hands it to the
 * waveshaper, and a command queued back to the audio thread sets the matching make-up gain and
 * ends the change. UI-side updates and resets are passed on to the waveshaper by hand.
 */
#include "dsp/effects/Distort.h"

#include "base/Base64.h"
#include "base/ScratchAllocator.h"
#include "dsp/blocks/ToneControl.h"
#include "dsp/effects/waveshaper/Waveshaper.h"
#include "dsp/framework/ElementHost.h"

#include <array>
#include <cmath>
#include <cstring>

namespace DSP {

namespace {
constexpr float kMaxDriveDb = 12.0f;
/// Make-up gain per waveshape: slope over the drive range and offset, in dB.
constexpr std::array<float, 4> kMakeUpSlopeDb = {0.0f, -9.0f, -9.0f, -11.0f};
// Slopes, offsets, labels and curve data are all indexed by waveshape, so the four tables must
// keep the same order and length.
constexpr std::array<float, 4> kMakeUpOffsetDb = {18.0f, -1.0f, 2.0f, -3.0f};

constexpr const char* kWaveshapeLabels[] = {"fuzz", "edgy", "analog", "warm"};

/// The four built-in waveshapes, in the waveshape format, on logarithmic axes.
constexpr const char* kWaveshapeData[] = {
    "kYi9rwIAAAACAAAAAAAAAAQAAAAAAAA/AAAAPwAAAAD+bJY/gGYFPwAEAAAAAAAAPwAAAD8AAAAA/myWP4BmBT8AAwAAAAAAAAAAAAAAAAAAgMJZ"
    "uz3CWbs9AACAP5DkyT0A",
    "kYi9rwIAAAABAAAAAAAAAAQAAABhckI/YXJCPwAAAAD+bJY/gGYFPwACAAAAAAAAAAAAAAAAAAAAAACAPwqgKD8A",
    "kYi9rwIAAAAEAAAAAAAAAAQAAAAAAAA/AAAAPwAAAAD+bJY/gGYFPwAEAAAAUrh+PwAAgD8AAAAAIIyLRsMAvUIAAQAAAAAAAAAAAAAABAAAAFlJ"
    "cj9ZSXI/AAAAABc3gkKrLrVAAAUAAAAAAAAAAAAAAAAAAAA0Mmw9ch99PQwb2T0+KaA9/+ioPvb4MT4AAIA/4awNPwA=",
    "kYi9rwIAAAABAAAAAAAAAAQAAACidiU/onYlPwAAAAD+bJY/gGYFPwACAAAAAAAAAAAAAAAAAAAAAACAPwAAgD8A",
};

// Rounds to the nearest frame: 0.1 s at 44100 Hz gives 4410.
unsigned RoundedFrames(float seconds, float rate) { return static_cast<unsigned>(std::lround(seconds * rate)); }
} // namespace

/// Lives as long as the element, going up and down: on the audio thread it picks up a waveshape
/// request, on the UI thread it builds the waveshape.
class Distort::LoadFromDSPThreadPingPongCommand final : public PendingLoadCommand<Distort> {
public:
    explicit LoadFromDSPThreadPingPongCommand(Distort* element)
        : PendingLoadCommand(element, element->waveshapeLoad_, &Distort::setWaveshapeUIThread)
    {
    }
};

Distort::Distort(ElementHost* host, ChannelConfig config, std::shared_ptr<ElementDispatcher> global, float sampleRate)
    : LoomcraftElement(host, String("Distort"), sampleRate, config, std::move(global), false)
{
    // Built before registerParams, whose drive setter dereferences waveshaper_.
    waveshaper_ = std::make_shared<Waveshaper::Waveshaper>(host, config, sampleRate);
    const unsigned channels = GetNumChannels();
    for (unsigned c = 0; c < channels; ++c)
        toneControls_.push_back(std::make_shared<Filter::ToneControl>(sampleRate));
    crossfader_.Create(channels, RoundedFrames(kFadeSeconds, sampleRate), 0, RoundedFrames(kFadeSeconds, sampleRate));
    waveshaper_->SetBoolParamValue(kDSPThread, Waveshaper::Waveshaper::kLogMode, true);
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
    IdlesWhileBypassed();
    PostCommand(new LoadFromDSPThreadPingPongCommand(this));
    ReserveScratchWithHost();
}

Distort::~Distort() = default;

void Distort::registerParams()
{
    RegisterEnumParamFn(kWaveshape, String("Waveshaper Waveshape"), {0, kWaveshapeCount - 1}, 3, kWaveshapeLabels,
        &waveshape_, [this](unsigned v) { SetWaveshape(v); });
    RegisterFloatParamFn(kWetDry, String("Wet Dry"), {0.0f, 100.0f}, 50.0f, &wetDry_, {});
    RegisterFloatParamFn(kDrive, String("Drive"), {0.0f, kMaxDriveDb}, 6.0f, &drive_, [this](float v) {
        SetDrive(v);
    }).Units(String("dB"));
    RegisterFloatParamFn(kTone, String("Tone"), {0.0f, 100.0f}, 50.0f, &tone_, {});
}

std::vector<std::uint8_t> Distort::BuiltInWaveshape(unsigned index)
{
    std::vector<std::uint8_t> bytes;
    if (index < kWaveshapeCount)
        Util::Base64::Decode(String(kWaveshapeData[index]), bytes);
    return bytes;
}

float Distort::PostGainDb(float driveDb, unsigned waveshape)
{
    // Linear in drive: waveshape 3 at 6 dB gives 6 / 12 * -11 - 3 = -8.5 dB, while waveshape 0 has
    // no slope and stays at 18 dB. The index goes straight into both tables, so it must be below
    // kWaveshapeCount.
    return (driveDb - 0.0f) / (kMaxDriveDb - 0.0f) * kMakeUpSlopeDb[waveshape] + kMakeUpOffsetDb[waveshape];
}

void Distort::SetDrive(float driveDb)
{
    // The make-up gain follows activeWaveshape_, not waveshape_: until a newly chosen curve has
    // been loaded, the previous one is still in use and needs its own gain.
    waveshaper_->SetFloatParamValue(kDSPThread, Waveshaper::Waveshaper::kPreGain, driveDb);
    waveshaper_->SetFloatParamValue(
        kDSPThread, Waveshaper::Waveshaper::kPostGain, PostGainDb(driveDb, activeWaveshape_));
}

void Distort::SetWaveshape(unsigned index)
{
    // Set before BeginChange, so the change it opens carries this index. activeWaveshape_ is left
    // alone until the curve has been built.
    crossfader_.SetChangeFunction([this, index](CrossfadeBypass*) { waveshapeLoad_.request(index); });
    crossfader_.BeginChange();
}

void Distort::setWaveshapeUIThread(unsigned index)
{
    const std::vector<std::uint8_t> bytes = BuiltInWaveshape(index);
    waveshaper_->ReadExtraBytes(bytes);
    // Queued behind the waveshape, so the make-up gain changes with the curve.
    PostCommand(new FunctionObjectCommand([this, index] {
        // Runs on the audio thread, where SetDrive also reads activeWaveshape_. drive_ is read
        // when the command runs, not captured, so a drive moved during the load is counted. An
        // index out of range keeps the previous one, and with it a valid table entry.
        activeWaveshape_ = index < kWaveshapeCount ? index : activeWaveshape_;
        waveshaper_->SetFloatParamValue(
            kDSPThread, Waveshaper::Waveshaper::kPostGain, PostGainDb(drive_, activeWaveshape_));
        // Reached whether or not the index was known, so the change begun in SetWaveshape does not
        // stay open.
        crossfader_.EndChange();
    }));
}

void Distort::ProcessUICommands()
{
    LoomcraftElement::ProcessUICommands();
    // The waveshaper is neither a child nor a top-level element, so its finished commands come back here.
    waveshaper_->ProcessUICommands();
}

void Distort::UpdateParamsUIThread()
{
    LoomcraftElement::UpdateParamsUIThread();
    waveshaper_->UpdateParamsUIThread();
}

unsigned Distort::GetOwnScratchBytes() const
{
    // The same sum as in processInPlace, taken at the largest block size: 4 bytes per sample plus
    // 8 per channel pointer. Change both together, or a block could ask for more than was counted
    // here.
    return Util::ScratchAllocator::BytesTaken(GetNumChannels() * (GetMaxBlockSize() * 4 + 8));
}

void Distort::OnReset()
{
    crossfader_.Reset();
    waveshaper_->Reset();
    for (auto& tone : toneControls_)
        tone->Reset();
}

void Distort::processInPlace(unsigned int frames, float* const* channels)
{
    // Returns before anything is written, so the channels keep their input.
    if (IsFullyBypassed(false))
        return;
    const unsigned count = GetNumChannels();
    ElementHost& host = *GetHost();
    const unsigned bytes = count * (frames * 4 + 8);
    // One block holds the pointer table and then the samples. Two channels of 512 frames take 2 *
    // (2048 + 8) = 4112 bytes, with dry[0] at byte 16 and dry[1] at byte 2064.
    auto* memory = static_cast<std::uint8_t*>(host.AllocateScratch(bytes));
    auto** dry = reinterpret_cast<float**>(memory);
    auto* samples = reinterpret_cast<float*>(memory + count * 8);
    for (unsigned c = 0; c < count; ++c) {
        dry[c] = samples + c * frames;
        // The stages below work in place, so the input has to be saved before the first of them.
        std::memcpy(dry[c], channels[c], frames * sizeof(float));
    }

    waveshaper_->ProcessBlock(frames, channels);
    // Each shelf waits on its own last result; two channels side by side share those waits.
    unsigned c = 0;
    for (; c + 1 < count; c += 2)
        Filter::ToneControl::ProcessPair(
            *toneControls_[c], *toneControls_[c + 1], frames, channels[c], channels[c + 1], tone_);
    // Takes the channel left over by an odd count: with three, the loop handles 0 and 1 and stops
    // at c = 2. With two, this is skipped.
    if (c < count)
        toneControls_[c]->ProcessBlock(frames, channels[c], tone_);
    // Applied before the mix, so a waveshape change fades only the processed signal and the dry
    // share keeps its level.
    crossfader_.Process(frames, channels);

    // The shares add up to 1: at 30, each sample is 0.3 wet plus 0.7 dry.
    const float wet = wetDry_ / 100.0f;
    const float dryShare = (100.0f - wetDry_) / 100.0f;
    for (unsigned c = 0; c < count; ++c)
        for (unsigned i = 0; i < frames; ++i)
            channels[c][i] = channels[c][i] * wet + dry[c][i] * dryShare;
    host.FreeScratch(memory, bytes);
}

} // namespace DSP
