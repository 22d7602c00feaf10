/*
 * Keeps a flat list of glyph readouts, four per-channel groups followed by four single readouts,
 * and passes texts, colours and clicks through it. readoutIndex() and groupOf() translate between
 * groups and positions, and waiting_ runs parallel to readouts_. While the panel is hidden,
 * setReadout() parks its text in waiting_, and shown() delivers it. A changed colour property
 * replaces the existing readouts, so pointers from getReadout() should not be kept across such a
 * change.
 */
#include "ui/meters/IOReadoutPanel.h"

#include "ui/core/Canvas.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/DrawContext.h"
#include "ui/widgets/display/GlyphText.h"

#include <cstdio>
#include <cstring>

namespace UI {

namespace {

struct ColourProperty {
    const char* name;
    unsigned defaultValue;
};
// By colour index. Index 0 has always been white, whatever its name says.
constexpr ColourProperty kColours[IOReadoutPanel::kColourCount] = {{"IOReadout Text Blue", 0xFFFFFFFFu},
    {"IOReadout Text Yellow", 0xFF7F5500u}, {"IOReadout Text Red", 0xFFF71F20u}, {"IOReadout Text Gray", 0xFF646464u}};
// Sets just the order in which the properties are added; the colour indexes come from the position
// in kColours.
constexpr unsigned kRegistrationOrder[]
    = {IOReadoutPanel::kBlue, IOReadoutPanel::kRed, IOReadoutPanel::kYellow, IOReadoutPanel::kGray};
constexpr unsigned kOutOfRangeColour = 0xFFFF0000u;
constexpr std::uint8_t kBackgroundAlpha = 32;

// Indexed by group, so the order must follow kPeakInput to kRmsOutput. "%1" becomes the channel
// letter.
const char* const kChannelToolTips[4] = {"Peak Input: %1", "Peak Output: %1", "RMS Input: %1", "RMS Output: %1"};
const char* const kLoudnessToolTips[2] = {"Input loudness [LUFS]", "Output loudness [LUFS]"};
const char* const kRangeToolTips[2] = {"Input loudness range [LU]", "Output loudness range [LU]"};

} // namespace

IOReadoutPanel::IOReadoutPanel(Frame* frame, Window* parent, String name, unsigned fontId, bool drawBackgrounds,
    const Groups& groups, int channelCount)
    : Window(frame, parent, std::move(name))
    , drawBackgrounds_(drawBackgrounds)
    , groups_(groups)
    , channelCount_(channelCount < 0 ? 0 : channelCount)
{
    // The properties must exist before createReadout() runs, because it reads the colours from
    // them and a missing one counts as 0.
    initProperties();
    // Two channels make 12 readouts: 0-1 peak input, 2-3 peak output, 4-5 RMS input, 6-7 RMS
    // output, 8-9 loudness, 10-11 range. The size is set before the readouts are created because
    // groupOf() checks indexes against it.
    readouts_.assign(4 * static_cast<std::size_t>(channelCount_) + 4, nullptr);
    waiting_.assign(readouts_.size(), Waiting());
    if (Canvas* canvas = getCanvas())
        font_ = canvas->getFont(checked_value<unsigned>(fontId, true));
    for (unsigned index = 0; index < readouts_.size(); ++index)
        readouts_[index] = createReadout(index, font_);
    setDynamicLayout(DynamicLayout::Full);
}

IOReadoutPanel::~IOReadoutPanel() = default;

void IOReadoutPanel::initProperties()
{
    for (const unsigned index : kRegistrationOrder) {
        const String name(kColours[index].name);
        AddStyledProperty<unsigned>(name, PropertyType::kColor, kColours[index].defaultValue);
        Util::PropertyHolder::ObtainSignal(GetPropertySignal(name)).connect(this, [this] { rebuildReadouts(); });
    }
}

int IOReadoutPanel::groupOf(unsigned index) const
{
    const unsigned c = static_cast<unsigned>(channelCount_);
    if (index >= readouts_.size())
        return -1;
    // With two channels, index 5 is group 5 / 2 = 2, RMS input, while index 9 is past the
    // per-channel part and gives 4 + (9 - 8) = 5, loudness output.
    if (c > 0 && index < 4 * c)
        return static_cast<int>(index / c);
    return static_cast<int>(kLoudnessInput + (index - 4 * c));
}

bool IOReadoutPanel::isReadoutEnabled(unsigned index) const
{
    const int group = groupOf(index);
    return group >= 0 && groups_[static_cast<std::size_t>(group)];
}

unsigned IOReadoutPanel::readoutIndex(int group, unsigned channel) const
{
    const unsigned c = static_cast<unsigned>(channelCount_);
    // The channel is checked for the single readouts too, so pass 0 for them; a panel without
    // channels answers 0 to all requests.
    if (channel >= c || group < 0)
        return 0;
    const unsigned index = group <= kRmsOutput ? static_cast<unsigned>(group) * c + channel
                                               : 4 * c + static_cast<unsigned>(group) - kLoudnessInput;
    return index < 4 * c + 4 ? index : 0;
}

GlyphText* IOReadoutPanel::getReadout(unsigned index) const
{
    return index < readouts_.size() ? readouts_[index] : nullptr;
}

unsigned IOReadoutPanel::readoutColor(unsigned colourIndex) const
{
    if (colourIndex >= kColourCount)
        return kOutOfRangeColour;
    const checked_value<unsigned> value = GetValue<unsigned>(String(kColours[colourIndex].name));
    return value.m_bValid ? value.m_val : 0u;
}

GlyphText* IOReadoutPanel::createReadout(unsigned index, Font* font)
{
    if (!isReadoutEnabled(index))
        return nullptr;
    std::vector<unsigned> colours;
    // A readout gets all four colours at once, so setText() can later change colour by index
    // alone.
    for (unsigned colour = 0; colour < kColourCount; ++colour)
        colours.push_back(readoutColor(colour));
    auto* readout = new GlyphText(getFrame(), this, String("I/O Readout %1").Arg(index), nullptr, {}, colours, 0, font);
    readout->clickable = true;
    readout->mouseDownSignal().connect(this, [this, index] { onReadoutClicked(index); });
    readout->doubleClickSignal().connect(this, [this, index] { onReadoutClicked(index); });
    readout->setDynamicLayout(DynamicLayout::Full);
    return readout;
}

void IOReadoutPanel::rebuildReadouts()
{
    // A readout tints its glyph strips once, when it is made; new colours need new readouts.
    for (unsigned index = 0; index < readouts_.size(); ++index) {
        GlyphText* old = readouts_[index];
        if (old == nullptr)
            continue;
        // Everything to be carried over is copied before the delete, and the slot is emptied first
        // so that getReadout() cannot return a dying readout. Texts in waiting_ are untouched and
        // still arrive later.
        const Rect rect = old->getRect();
        const String text = old->getReadout();
        const unsigned colourIndex = old->getColourIndex();
        readouts_[index] = nullptr;
        delete old;
        GlyphText* fresh = createReadout(index, font_);
        readouts_[index] = fresh;
        fresh->setText(text, checked_value<unsigned>(colourIndex, true));
        fresh->setRect(rect.left, rect.top, rect.width(), rect.height());
    }
}

void IOReadoutPanel::setReadout(unsigned index, const String& text, unsigned colourIndex)
{
    setReadout(index, text.c_str(), colourIndex);
}

// The text must be a valid terminated string. Writes to a disabled readout are dropped.
void IOReadoutPanel::setReadout(unsigned index, const char* text, unsigned colourIndex)
{
    GlyphText* readout = getReadout(index);
    if (readout == nullptr)
        return;
    Waiting& waiting = waiting_[index];
    if (!isVisible()) {
        // The newest text may still be waiting, so that one is compared first, then the one in the
        // readout.
        const char* shown = waiting.pending ? waiting.text.data() : readout->getReadout().c_str();
        const unsigned shownColour = waiting.pending ? waiting.colourIndex : readout->getColourIndex();
        if (std::strcmp(shown, text) == 0 && shownColour == colourIndex)
            return;
        // Cuts the text to 23 characters plus the terminator.
        std::snprintf(waiting.text.data(), waiting.text.size(), "%s", text);
        waiting.colourIndex = colourIndex;
        waiting.pending = true;
        return;
    }
    // A direct write overrules a text left from the hidden time; otherwise shown() could bring the
    // old one back.
    waiting.pending = false;
    if (std::strcmp(readout->getReadout().c_str(), text) == 0 && readout->getColourIndex() == colourIndex)
        return;
    readout->setText(String(text), checked_value<unsigned>(colourIndex, true));
}

String IOReadoutPanel::readoutText(unsigned index) const
{
    const GlyphText* readout = getReadout(index);
    if (readout == nullptr)
        return String();
    return waiting_[index].pending ? String(waiting_[index].text.data()) : readout->getReadout();
}

unsigned IOReadoutPanel::readoutColourIndex(unsigned index) const
{
    const GlyphText* readout = getReadout(index);
    if (readout == nullptr)
        return 0;
    return waiting_[index].pending ? waiting_[index].colourIndex : readout->getColourIndex();
}

void IOReadoutPanel::shown()
{
    for (unsigned index = 0; index < readouts_.size(); ++index) {
        Waiting& waiting = waiting_[index];
        if (!waiting.pending || readouts_[index] == nullptr)
            continue;
        waiting.pending = false;
        GlyphText* readout = readouts_[index];
        // The text may have changed and changed back while hidden, for example -6.0, -5.0, -6.0;
        // then there is nothing to set.
        if (std::strcmp(readout->getReadout().c_str(), waiting.text.data()) != 0
            || readout->getColourIndex() != waiting.colourIndex)
            readout->setText(String(waiting.text.data()), checked_value<unsigned>(waiting.colourIndex, true));
    }
}

void IOReadoutPanel::updateToolTips(bool loudnessMode, bool loudnessRangeMode)
{
    const unsigned c = static_cast<unsigned>(channelCount_);
    for (int group = kPeakInput; group <= kRmsOutput; ++group) {
        if (!groups_[static_cast<std::size_t>(group)])
            continue;
        for (unsigned channel = 0; channel < c; ++channel) {
            GlyphText* readout = getReadout(static_cast<unsigned>(group) * c + channel);
            if (readout == nullptr)
                continue;
            // Channel 0 is labelled "L" and any other "R".
            readout->setToolTip(
                loudnessMode ? String() : String(kChannelToolTips[group]).Arg(String(channel == 0 ? "L" : "R")));
        }
    }
    // Side 0 is input and 1 output; the range pair sits two places after the loudness pair.
    for (int side = 0; side < 2; ++side) {
        if (GlyphText* readout = getReadout(4 * c + static_cast<unsigned>(side)))
            readout->setToolTip(loudnessMode ? String(kLoudnessToolTips[side]) : String());
        if (GlyphText* readout = getReadout(4 * c + 2 + static_cast<unsigned>(side)))
            readout->setToolTip(loudnessRangeMode ? String(kRangeToolTips[side]) : String());
    }
}

void IOReadoutPanel::onReadoutClicked(unsigned index)
{
    // groupOf() gives -1 out of range, which would otherwise be reported as an input press.
    if (index >= readouts_.size())
        return;
    // Odd groups are the output side.
    readoutClicked.emit(groupOf(index) % 2 == 1);
}

void IOReadoutPanel::draw(DrawContext& context)
{
    if (drawBackgrounds_) {
        // Empty readouts get no background. The backgrounds are drawn before Window::draw(), so
        // what that paints lies over them.
        for (GlyphText* readout : readouts_)
            if (readout != nullptr && !readout->getReadout().IsEmpty())
                context.drawRect(readout->getRect(), 1, readoutColor(readout->getColourIndex()), kBackgroundAlpha);
    }
    Window::draw(context);
}

bool IOReadoutPanel::mouseDown(Point position, std::uint32_t)
{
    // Covers the first four readouts, which with two channels are the peak readouts of both sides.
    // A press elsewhere returns false.
    for (unsigned index = 0; index < 4 && index < readouts_.size(); ++index) {
        GlyphText* readout = readouts_[index];
        if (readout != nullptr && readout->getRect().contains(position)) {
            onReadoutClicked(index);
            return true;
        }
    }
    return false;
}

bool IOReadoutPanel::rightMouseDown(Point, std::uint32_t)
{
    rightClicked.emit();
    return true;
}

} // namespace UI
