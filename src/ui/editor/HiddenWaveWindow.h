#pragma once

#include "ui/core/Window.h"

namespace DSP::Meter::SpectrumMeter {
class Spectrum;
}

namespace UI {

class WaveMeter;

/// A large spectrum in a window of its own, for the makers: a wide-look wave meter that stays twice as wide
/// as high and centred however the window is sized. Its layout gives the meter its stream. Main thread.
class HiddenWaveWindow : public Window {
public:
    static inline const String kName{"Hidden Wave Window"};
    /// Also the window's title, which the musician reads.
    static inline const String kHostName{"Spectrum"};
    static inline const String kMeterName{"Wave Window Meter"};
    static inline const String kLayoutKey{"Layout_WaveWindow"};

    HiddenWaveWindow(Frame* frame, Window* parent, const String& name, DSP::Meter::SpectrumMeter::Spectrum* spectrum);

    WaveMeter* getMeter() const { return meter_; }
    void resized() override;

private:
    WaveMeter* meter_ = nullptr;
};

} // namespace UI
