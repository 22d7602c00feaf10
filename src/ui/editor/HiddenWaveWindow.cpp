/*
 * Fills a window with one spectrum meter, made before the layout loads and re-centred on every
 * resize.
 */
#include "ui/editor/HiddenWaveWindow.h"

#include "ui/meters/WaveMeter.h"

#include <algorithm>

namespace UI {

HiddenWaveWindow::HiddenWaveWindow(
    Frame* frame, Window* parent, const String& name, DSP::Meter::SpectrumMeter::Spectrum* spectrum)
    : Window(frame, parent, name)
{
    meter_ = new WaveMeter(frame, this, kMeterName, spectrum, true);
    setLayoutKey(kLayoutKey);
    loadLayout();
}

void HiddenWaveWindow::resized()
{
    if (!meter_)
        return;
    const int w = getWidth();
    const int h = getHeight();
    // Twice as wide as high on the window's smaller side, centred.
    const int side = std::min(w, h);
    // The second call centres the size set here: an 800 x 300 window gives a 300 x 150 meter at
    // (250, 75).
    meter_->setRect(0, 0, side, side / 2);
    meter_->setRect(
        w / 2 - meter_->getWidth() / 2, h / 2 - meter_->getHeight() / 2, meter_->getWidth(), meter_->getHeight());
}

} // namespace UI
