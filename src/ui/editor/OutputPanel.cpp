/*
 * Shows the output level through a meter fed by an element of the DSP set, and turns mouse presses
 * into resets of that element. The constructor needs the level element and throws std::bad_cast
 * without it, so the other methods use it unchecked. Resets come by mouse or by the two public
 * signals and end in the same two methods.
 */
#include "ui/editor/OutputPanel.h"

#include "dsp/meter/Level.h"
#include "plugin/Plugin.h"
#include "plugin/product/DSPSet.h"
#include "ui/meters/IOLevelMeter.h"
#include "ui/meters/IOReadoutPanel.h"
#include "ui/meters/LCIOLevelMeter.h"
#include "ui/widgets/Box.h"

#include <typeinfo>
#include <vector>

namespace UI {

namespace {

constexpr float kMeterRange[2] = {-96.0f, 0.0f};
constexpr int kReadoutChannels = 6;
const String kLevelElement("Level Meter Output");
const String kGainElement("Gain Output");

} // namespace

OutputPanel::OutputPanel(Frame* frame, Window* parent, const String& name, Plugin* plugin)
    : Window(frame, parent, name)
{
    setTracksMouse(true);
    // A null plugin and a set of another type both end in the throw below.
    auto* set = plugin ? dynamic_cast<DSP::DSPSet*>(plugin->getDSPSet()) : nullptr;
    if (set == nullptr)
        throw std::bad_cast();
    // The cast gives null for a missing element as well as for one of another type.
    levelElement_ = std::dynamic_pointer_cast<DSP::Meter::Level::Level>(set->GetElement(kLevelElement));
    gainElement_ = set->GetElement(kGainElement);
    if (!levelElement_)
        throw std::bad_cast();

    readoutPanel_ = new IOReadoutPanel(frame, this, String("I/O Readout Panel"), 0, false,
        {true, true, true, true, true, true, true, true}, kReadoutChannels);
    readoutPanel_->hide();

    meter_ = new LCIOLevelMeter(frame, this, String("Output IOLevelMeter"), &plugin->getSettings(), IOLevelMeter::kRms,
        levelElement_.get(), readoutPanel_, kMeterRange, 0, plugin->getChannelConfig());
    meter_->setRect(0, 0, kMeterWidth, kMeterHeight);
    meter_->liveDisplay = true;

    peakResetSignal.connect(this, [this] { resetPeaks(); });
    clipResetSignal.connect(this, [this] { resetClipping(); });

    clippingRect_ = new Box(frame, this, String("Clipping Rect"), false, DynamicLayout::NamedChild);
    clippingRect_->moveAbove(nullptr);
    clippingRect_->hide();
}

OutputPanel::~OutputPanel()
{
    // The meter goes before the elements are released: it must end its subscription while the level
    // element, which may be the last holder of its stream, still exists.
    delete meter_;
    meter_ = nullptr;
}

void OutputPanel::layoutLoaded()
{
    meter_->setMeterType(IOLevelMeter::kPlainPeak);
    // The layout draws the panel's ground with boxes, made after the meter; they belong under it.
    std::vector<Window*> grounds;
    for (Window* child : getChildren())
        if (child != clippingRect_ && dynamic_cast<Box*>(child) != nullptr)
            grounds.push_back(child);
    // Collected first, because moving a child reorders the list being walked. Going backwards
    // keeps the boxes' own order: of A, B and C, C is moved first and A last, so A ends lowest.
    for (auto it = grounds.rbegin(); it != grounds.rend(); ++it)
        (*it)->moveBelow(nullptr);
}

void OutputPanel::updateMeter() { meter_->drawMeters(); }

void OutputPanel::resetPeaks()
{
    // Every reset is a request that the element applies before its next block.
    levelElement_->resetStream(0, 0, true);
    // Peaks are also held by the meter itself; resetClipping leaves those alone.
    meter_->resetPeaks();
    levelElement_->clearPeakHold(0, 0);
}

void OutputPanel::resetClipping()
{
    levelElement_->resetStream(0, 0, false);
    levelElement_->clearPeakHold(0, 0);
}

bool OutputPanel::mouseDown(Point position, std::uint32_t)
{
    // Tested first, because the panel test below would also accept this point. Only the rectangle
    // counts, so it works while the box is hidden.
    if (clippingRect_->getRect().contains(position)) {
        resetClipping();
        return true;
    }
    if (position.x >= 0 && position.x < getWidth() && position.y >= 0 && position.y < getHeight()) {
        resetPeaks();
        return true;
    }
    return false;
}

bool OutputPanel::mouseDoubleClick(Point position, std::uint32_t)
{
    // With kDoubleClickTop at 34, row 33 returns false and row 34 resets.
    if (position.x >= 0 && position.x < getWidth() && position.y >= kDoubleClickTop && position.y < getHeight()) {
        resetPeaks();
        return true;
    }
    return false;
}

} // namespace UI
