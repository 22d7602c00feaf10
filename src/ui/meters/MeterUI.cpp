#include "ui/meters/MeterUI.h"

#include "dsp/meter/LevelResults.h"
#include "dsp/meter/SpectrumMeterResult.h"

namespace UI {

// The two record types the product's views show; compiled once here.
template class MeterUI<DSP::Meter::Level::LevelResult>;
template class MeterUI<DSP::Meter::SpectrumMeter::SpectrumMeterResult>;

} // namespace UI
