#include "dsp/product/LoomcraftDSP.h"

#include "dsp/voice/SynthVoiceController.h"

#include <stdexcept>

namespace DSP {

struct LoomcraftDSP::Impl {};

LoomcraftDSP::LoomcraftDSP(ElementHost* host, float sampleRate, ChannelConfig config, Options options)
    : LoomcraftElement(host, "Loomcraft", sampleRate, config, options.global, true), impl_(std::make_unique<Impl>())
{
    registerParams();
    CompleteParamRegistration();
    EnableBypassFade(true);
}

LoomcraftDSP::~LoomcraftDSP() = default;

Instrument::SynthVoiceController& LoomcraftDSP::GetVoiceController()
{
    throw std::logic_error("voice controller not built");
}

void LoomcraftDSP::ProcessFromTransform(unsigned) {}
void LoomcraftDSP::RenderSlice(unsigned) {}
void LoomcraftDSP::SetSidechainView(const MultichannelBufferView<const float>&) {}
MultichannelBufferView<float> LoomcraftDSP::GetDryBus() const { return {}; }
void LoomcraftDSP::ApplyWetGain(const MultichannelBufferView<float>&) {}
void LoomcraftDSP::EndBlockScope() {}

unsigned LoomcraftDSP::GetExtraBytesSize() const { return 0; }
void LoomcraftDSP::WriteDefaultExtraBytes(std::span<std::uint8_t>) {}
unsigned LoomcraftDSP::GetDefaultExtraBytesSize() { return 0; }
void LoomcraftDSP::WriteExtraBytes(std::span<std::uint8_t>) {}
void LoomcraftDSP::ReadExtraBytes(std::span<const std::uint8_t>) {}

void LoomcraftDSP::SetLFOWavetableForMode_UIThread(unsigned, String) {}
void LoomcraftDSP::SetOscillatorTableForMode_UIThread(unsigned, String, unsigned) {}
void LoomcraftDSP::LoadPatchForMode_UIThread(unsigned, SynthPatch::Patch) {}
SynthPatch::Patch LoomcraftDSP::GetPatchForMode(unsigned) const { return {}; }
String LoomcraftDSP::GetPatchTitleForMode(unsigned) const { return {}; }
String LoomcraftDSP::GetLFOWavetableForMode(unsigned) const { return {}; }
String LoomcraftDSP::GetOscillatorTableForMode(unsigned, unsigned) const { return {}; }

Signal<>& LoomcraftDSP::PatchLoadedSignal()
{
    if (!patchLoaded_)
        patchLoaded_ = std::make_unique<Signal<>>();
    return *patchLoaded_;
}

unsigned LoomcraftDSP::OnGetLatency(ElementThreadID) const { return 0; }
unsigned LoomcraftDSP::OnGetMaxLatency() const { return 0; }
void LoomcraftDSP::OnReset() {}
void LoomcraftDSP::processInPlace(unsigned int, float* const*) {}
unsigned LoomcraftDSP::GetOwnScratchBytes() const { return 0; }
void LoomcraftDSP::registerParams() {}
void LoomcraftDSP::loadTitledPatchForMode(unsigned, const String&) {}

} // namespace DSP
