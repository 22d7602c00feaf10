#pragma once

#include "ui/meters/IOLevelMeter.h"

namespace UI {

/// The product's output level meter: an `IOLevelMeter` that follows one channel record, for a stereo pair
/// whichever channel holds the higher RMS, and shows it in its first display channel. It keeps the channel
/// layout it was built with. `settings` is the product's settings store. Main thread only.
class LCIOLevelMeter : public IOLevelMeter {
public:
    LCIOLevelMeter(Frame* frame, Window* parent, String name, Util::ConfigFile* settings, unsigned meterType,
        Level* element, IOReadoutPanel* readoutPanel, const float* range, unsigned streamIndex,
        DSP::ChannelConfig channelConfig);

    DSP::ChannelConfig getChannelConfig() const { return channelConfig_; }

protected:
    void onResults(const Batch& results, checked_value<unsigned int> index) override;

private:
    const DSP::ChannelConfig channelConfig_;
};

} // namespace UI
