#include "ui/meters/LCIOLevelMeter.h"

namespace UI {

namespace {

// The stereo pair's layout code.
constexpr DSP::ChannelConfig kStereo = 1;

} // namespace

LCIOLevelMeter::LCIOLevelMeter(Frame* frame, Window* parent, String name, Util::ConfigFile* settings,
    unsigned meterType, Level* element, IOReadoutPanel* readoutPanel, const float* range, unsigned streamIndex,
    DSP::ChannelConfig channelConfig)
    : IOLevelMeter(frame, parent, std::move(name), channelConfig, settings, meterType, element, readoutPanel, range,
        streamIndex, false, true)
    , channelConfig_(channelConfig)
{
}

void LCIOLevelMeter::onResults(const Batch& results, checked_value<unsigned int>)
{
    const auto& channels = results.back()->channels;
    if (channels.empty())
        return;
    std::size_t chosen = 0;
    // Records always hold their default 24 channels, so record 1 exists even for the one-channel meter.
    if (channelConfig_ == kStereo && channels.size() > 1 && channels[1].rmsHold > channels[0].rmsHold)
        chosen = 1;
    channelRecords_[0] = channels[chosen];
    resultsChanged_ = true;
}

} // namespace UI
