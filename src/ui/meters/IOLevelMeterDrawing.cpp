/*
 * Lays out the meter's columns, builds one cached image per fully lit bar, and paints the meter by
 * copying strips of those images. Levels count rows up from the bottom of the bar area, while
 * image and window rows count down from the top, so in a bar area of n rows level b is image row n
 * - 1 - b. Zone starts feed the image colours, so updateColourZones has to run before
 * renderBarImages for a new zone to show. Layout, image building, clip counters and painting share
 * getBarRect, which keeps them aligned.
 */
#include "ui/meters/IOLevelMeter.h"

#include "controller/Param.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/meters/IOLevelMeterBarNames.h"
#include "ui/meters/IOPanelGlyphText.h"
#include "ui/meters/IOReadoutPanel.h"
#include "ui/meters/RaisedCosineSmoother.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// The rows of the glyph strip the clip counters use.
constexpr int kClipTextRows = 8;
// Matches the height test in renderBarImages, which builds nothing at 9 rows or fewer; change both
// together.
constexpr int kMinimumPaintHeight = 10;
// Used for the colour blend unless both zone starts are known, when half their distance replaces
// it.
constexpr unsigned kDefaultRampHalfWidth = 5;
constexpr float kKSystemHeadroomDb = 4.0f;
constexpr std::uint32_t kReferenceColour = 0xFFFFFFFFu;
constexpr std::uint8_t kReferenceAlpha = 128;
// Rect takes left, right, top, bottom with inclusive edges, so a right edge one below the left
// means no pixels, and equal edges mean one pixel.
constexpr Rect kEmptyRect{0, -1, 0, -1};

bool isEmpty(const Rect& rect) { return rect.right < rect.left || rect.bottom < rect.top; }

// Rounds and clamps before the cast, since converting an out-of-range float to a byte is
// undefined: 254.6 gives 255 and -0.2 gives 0.
std::uint8_t byteOf(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

} // namespace

// With the default light height 10 and offset 2, a view 200 rows high leaves 188. A short view
// gives zero or less, so callers test for at least one row before using it.
int IOLevelMeter::barAreaRows() const { return getHeight() - clipLightHeight_ - clipLightOffset_; }

// ---- columns ----------------------------------------------------------------------------------------------

void IOLevelMeter::resized() { layoutColumns(); }

// Splits the width evenly between the display channels; pixels that do not divide stay unused at
// the right. For a width of 31, two channels and a gap of 2, each column is 14 wide, they start at
// 0 and 16, and one pixel is left over.
void IOLevelMeter::layoutColumns()
{
    const int w = getWidth();
    const int count = static_cast<int>(displayChannels_);
    if (count > 0) {
        int gap = 0;
        if ((channels_ > 1 || monoAsTwoChannels_) && count > 1)
            gap = std::min(columnGap_, (w - count) / (count - 1));
        const int width = (w - (count - 1) * gap) / count;
        for (int j = 0; j < count; ++j) {
            // A view narrower than its channel count makes the gap negative, and a negative
            // position would wrap to a huge value in the unsigned vectors.
            columnX_[j] = static_cast<unsigned>(std::max(0, j * (width + gap)));
            columnWidth_[j] = static_cast<unsigned>(std::max(0, width));
        }
    }
    totalWidth_ = w;
    placeClipTexts();
    updateScale();
}

void IOLevelMeter::placeClipTexts()
{
    // The border counts as present when the colour property holds a valid value; drawChannelBars
    // makes the same test and the same one-pixel shift, so counter and light stay in line.
    const bool hasBorder = GetValue<checked_value<unsigned>>(propertyKey(kSignalBorderColour))
                               .ValueOr(checked_value<unsigned>())
                               .m_bValid;
    const int rows = std::min(kClipTextRows, clipLightHeight_);
    // Centres the text in the light: a light of 10 rows leaves (10 - 8) / 2 = 1 row above it. A
    // light lower than the glyph strip shortens the text instead.
    const int top = std::max(0, (clipLightHeight_ - rows) / 2);
    for (unsigned j = 0; j < clipTexts_.size(); ++j) {
        // Over the light that drawBars paints for the channel's first bar; a channel without one keeps
        // its column.
        Rect light = j < displayChannels_ ? getBarRect(j, 0) : kEmptyRect;
        if (isEmpty(light))
            light = Rect(static_cast<int>(columnX_[j]), static_cast<int>(columnX_[j] + columnWidth_[j]) - 1, 0, 0);
        const int x = hasBorder ? light.left + 1 : light.left;
        clipTexts_[j]->setRect(x, top, light.right - light.left + 1, rows);
    }
}

// ---- bar rectangles ---------------------------------------------------------------------------------------

Rect IOLevelMeter::findBarRect(const String* childName, bool loudnessColumn, unsigned number, unsigned channel) const
{
    // A layout child with the given name takes precedence over the computed columns, so a layout
    // can move or widen a bar without changes here.
    if (childName != nullptr)
        if (const Window* child = findChild(*childName))
            return child->getRect();
    const int h = getHeight();
    if (loudnessColumn)
        return Rect(5, totalWidth_ + 4, 0, h - 1);
    if (number == 0 && channel < displayChannels_)
        return Rect(static_cast<int>(columnX_[channel]),
            static_cast<int>(columnX_[channel] + columnWidth_[channel]) - 1, 0, h - 1);
    // A second bar exists just where the layout has a child for it; the empty result ends the bar
    // loop in drawChannelBars.
    return kEmptyRect;
}

// The channel must be below the display channel count and the number 0 or 1, as both index
// straight into the prepared names. For the left channel of a stereo loudness meter the search
// goes from "Stereo Left LUFS 0" to "Channel0 LUFS 0" and then to the plain column.
Rect IOLevelMeter::getBarRect(unsigned channel, unsigned number) const
{
    const BarNames::Channel& names = barNames_->perChannel[channel];
    if (meterSource() == 1)
        return findBarRect(&names.midSideName[number], false, number, channel);
    const unsigned loudness = isLoudness() ? 1 : 0;
    const String& layoutName = names.layoutName[loudness][number];
    if (channels_ < 3 && names.hasLayoutName && findChild(layoutName) != nullptr)
        return findBarRect(&layoutName, false, number, channel);
    return findBarRect(&names.channelName[loudness][number], false, number, channel);
}

// ---- colour zones and images ------------------------------------------------------------------------------

void IOLevelMeter::updateColourZones()
{
    // Leaves before the reset below, so without one of these parameters the zones keep their
    // earlier values.
    if (!enumSetting(Setting::LufsTargetType) || !floatSetting(Setting::LoudnessTarget)
        || !floatSetting(Setting::PeakTarget))
        return;
    yellowZoneStart_ = {};
    redZoneStart_ = {};
    // Other meter types end here with both zones invalid, which gives their bars a single colour.
    if (meterType_ != kKSystem)
        return;
    const float yellow = floatSetting(Setting::PeakTarget)->Get();
    const float red = yellow + kKSystemHeadroomDb;
    const float lo = range_.minDb;
    const float hi = range_.maxDb;
    // The K-System always maps non-linearly.
    const auto pixel = [this](float d) {
        // The offset is added before the logarithm, so a very small amplitude does not send the
        // result towards minus infinity. Gain and offset are read as they stand, so the zones must
        // be computed again after a scale change.
        const float v = amp(d) + linearOffset_;
        const float x = scaleGain_ * std::log(v) + scaleOffset_;
        // The cast truncates towards zero, so half a pixel is added away from zero to round: 10.5
        // becomes 11 and -0.6 becomes -1.
        return static_cast<int>(x < 0.0f ? x - 0.5f : x + 0.5f);
    };
    if (yellow <= lo) {
        if (red > lo && red <= hi)
            yellowZoneStart_ = {pixel(red), true};
        return;
    }
    // With a range of -60 to 0 dB, a target of -20 starts yellow at -20 and red at -16. A target
    // of -2 puts red at +2, above the range, so yellow runs to the top.
    if (yellow <= hi) {
        yellowZoneStart_ = {pixel(yellow), true};
        if (red <= hi)
            redZoneStart_ = {pixel(red), true};
    }
}

void IOLevelMeter::renderBarImages()
{
    const int n = barAreaRows();
    // Too short for a bar area: nothing to build (and nothing is painted either).
    if (getHeight() <= 9 || n < 1)
        return;
    // Counted after the size check, so a call that builds nothing leaves the count alone.
    ++barImageBuilds_;
    const std::size_t rows = static_cast<std::size_t>(n);
    std::vector<std::uint8_t> channel[3];
    for (auto& c : channel)
        c.assign(rows, 0);
    rampInput_.assign(rows, 0.0f);
    rampOutput_.assign(rows, 0.0f);

    const bool kSystem = meterType_ == kKSystem;
    const unsigned red = getUIntProperty(kRedColour);
    const unsigned yellow = getUIntProperty(kSystem ? kKSystemYellowColour : kYellowColour);
    const unsigned green = getUIntProperty(kSystem ? kKSystemGreenColour : kGreenColour);
    const unsigned source = meterSource();
    const int yellowStart = yellowZoneStart_.m_bValid ? std::clamp(yellowZoneStart_.m_val, 0, n) : n;
    const int redStart = redZoneStart_.m_bValid ? std::clamp(redZoneStart_.m_val, 0, n) : n;
    // The blend grows with the yellow zone: starts at rows 60 and 76 give a half width of 8.
    const unsigned halfWidth = yellowZoneStart_.m_bValid && redZoneStart_.m_bValid
        ? static_cast<unsigned>(std::max(0, (redZoneStart_.m_val - yellowZoneStart_.m_val) / 2))
        : kDefaultRampHalfWidth;

    // Runs one past the last display channel: the extra image is the loudness column's, so
    // barImages_ must hold displayChannels_ + 1 entries.
    for (unsigned i = 0; i <= displayChannels_; ++i) {
        const unsigned base = i == displayChannels_ ? getUIntProperty(kLoudnessBarColour)
            : source == 0                           ? green
            : i == 0                                ? getUIntProperty(kMidColour)
                                                    : getUIntProperty(kSideColour);
        // Index 0 is the bottom row. With 100 rows and starts at 60 and 76, rows 0 to 59 keep the
        // base colour, 60 to 75 turn yellow and 76 to 99 red.
        std::vector<unsigned> colours(rows, base);
        if (yellowZoneStart_.m_bValid)
            std::fill(colours.begin() + std::min(yellowStart, n), colours.begin() + std::min(redStart, n), yellow);
        if (redZoneStart_.m_bValid)
            std::fill(colours.begin() + redStart, colours.end(), red);
        for (int c = 0; c < 3; ++c) {
            // Shifts of 16, 8 and 0 pick red, green and blue. Each is smoothed separately because
            // a packed colour cannot be averaged as one number; the colour's own alpha byte is
            // dropped here.
            const int shift = 16 - 8 * c;
            for (std::size_t e = 0; e < rows; ++e)
                rampInput_[e] = static_cast<float>((colours[e] >> shift) & 0xFFu);
            smoothRaisedCosine(rampInput_.data(), rampOutput_.data(), static_cast<unsigned>(rows), halfWidth);
            for (std::size_t e = 0; e < rows; ++e)
                channel[c][e] = byteOf(rampOutput_[e]);
        }

        MemoryDrawContext& image = *barImages_[i];
        int width = i == displayChannels_ ? totalWidth_ : static_cast<int>(columnWidth_.empty() ? 0 : columnWidth_[0]);
        // A bar the layout makes wider than its column is filled across, as its clip light is.
        if (i < displayChannels_)
            for (unsigned k = 0; k < 2; ++k)
                if (const Rect bar = getBarRect(i, k); !isEmpty(bar))
                    width = std::max(width, bar.right - bar.left + 1);
        image.resize(Size(std::max(width, 1), n), 1.0f);
        Native::DIBSection* pixels = image.getDIBSection().get();
        if (pixels == nullptr || pixels->getPixels() == nullptr)
            continue;
        const int stride = pixels->getStride();
        const int w = pixels->getSize().width;
        for (int e = 0; e < n; ++e) {
            const std::uint32_t colour = 0xFF000000u | (std::uint32_t(channel[0][e]) << 16)
                | (std::uint32_t(channel[1][e]) << 8) | channel[2][e];
            // Flips the order, so colour row 0 lands on the bottom image row. The stride is added
            // to a 32-bit pointer and so counts pixels, not bytes.
            std::uint32_t* row = pixels->getPixels() + static_cast<std::ptrdiff_t>(n - 1 - e) * stride;
            std::fill(row, row + w, colour);
        }
    }
    if (readoutPanel_ != nullptr)
        readoutPanel_->updateToolTips(isLoudness(), meterType_ == kIntegrated);
    // Whatever changed the bars' rectangles or the clip lights' rows moves the counters with them.
    placeClipTexts();
}

// ---- painting ---------------------------------------------------------------------------------------------

void IOLevelMeter::copyRows(DrawContext& context, MemoryDrawContext& image, int firstRow, int lastRow, int x, int width,
    std::uint8_t alpha) const
{
    const Native::DIBSection* pixels = image.getDIBSection().get();
    if (pixels == nullptr)
        return;
    const int rows = pixels->getSize().height;
    // Callers pass rows unchecked and rely on this: level -1 gives first row n and last row n - 1,
    // an empty range that paints nothing.
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, rows - 1);
    width = std::min(width, pixels->getSize().width);
    if (firstRow > lastRow || width <= 0 || alpha == 0)
        return;
    // Image row 0 lies below the clip light and its gap, window row 12 with the defaults, and the
    // last image row meets the bottom of the window.
    const int windowRow = firstRow + getHeight() - barAreaRows();
    context.drawContext(image, Rect(0, width - 1, firstRow, lastRow), Point(x, windowRow), false, alpha);
}

void IOLevelMeter::draw(DrawContext& context)
{
    // Returning here also skips Window::draw, as the height check below does; a view that merely
    // lacks bar rows still reaches it.
    if (!isMeterEnabled())
        return;
    if (getHeight() < kMinimumPaintHeight)
        return;
    if (barAreaRows() >= 1) {
        if (!isLoudness()) {
            drawChannelBars(context, false);
        } else {
            if (drawSignalsInLoudness_)
                drawChannelBars(context, true);
            drawLoudnessBar(context);
        }
        if (referenceLine_)
            drawReferenceLine(context);
    }
    // Comes last, so what the base class paints lies over the bars.
    Window::draw(context);
}

void IOLevelMeter::drawChannelBars(DrawContext& context, bool loudnessMode)
{
    const int n = barAreaRows();
    const int H = getHeight();
    const unsigned A = getDrawAlpha();
    const checked_value<unsigned> border
        = GetValue<checked_value<unsigned>>(propertyKey(kSignalBorderColour)).ValueOr(checked_value<unsigned>());
    const bool hasBorder = border.m_bValid;
    const std::uint8_t peakAlpha = static_cast<std::uint8_t>(getUIntProperty(kPeakBarAlpha) & 0xFFu);
    const int q = static_cast<int>(getUIntProperty(kPeakIndicatorHeight));
    const bool holdShown = isPeakHoldShown();

    for (unsigned j = 0; j < displayChannels_; ++j) {
        const int b = barLevel_[j];
        const int p = peakLevel_[j];
        const int h = holdLevel_[j];
        const bool peakShown = p != b;
        MemoryDrawContext& image = *barImages_[j];
        for (unsigned k = 0; k < 2; ++k) {
            const Rect R = getBarRect(j, k);
            if (isEmpty(R))
                break;
            // Moves the bar one pixel right so that the border, drawn one pixel outside it, starts
            // on the rectangle's own left edge.
            const int x = hasBorder ? R.left + 1 : R.left;
            const int w = R.right - R.left + 1;
            int top = n;
            if (!loudnessMode) {
                // Level b lights b + 1 rows: with n = 100 and b = 39, image rows 60 to 99.
                copyRows(context, image, n - 1 - b, n - 1, x, w, static_cast<std::uint8_t>(A));
                if (hasBorder && b >= 0)
                    context.drawRect(Rect(x - 1, x + w, H - 1 - b, H - 1), 0, border.m_val, 255);
                top = n - 1 - b;
            }
            if (loudnessMode || peakShown) {
                // In the normal mode the peak bar continues where the signal bar stops: b = 39 and
                // p = 59 fill rows 40 to 59. In loudness mode no signal bar is painted, so the
                // peak bar reaches down to the bottom.
                copyRows(context, image, n - 1 - p, loudnessMode ? n - 1 : n - 2 - b, x, w, peakAlpha);
                top = n - 1 - p;
            }
            if (drawBackground_)
                copyRows(context, image, 0, top - 1, x, w, static_cast<std::uint8_t>(A / 16));
            if (holdShown) {
                if (peakShown)
                    copyRows(context, image, n - 1 - p, n - p, x, w, static_cast<std::uint8_t>(3 * A / 8));
                // Adds a second faint layer between the hold mark and the bar top, making that
                // stretch slightly brighter: h = 70 with top = 40 covers rows 31 to 39 when n =
                // 100.
                if (drawBackground_)
                    copyRows(context, image, n + 1 - h, top - 1, x, w, static_cast<std::uint8_t>(A / 16));
                copyRows(context, image, n - h - q, n - h, x, w, static_cast<std::uint8_t>(A));
                if (hasBorder && h >= 0)
                    context.drawRect(Rect(x - 1, x + w, H - h - q, H - h + 1), 0, border.m_val, 255);
            }
            if (!loudnessMode) {
                const unsigned colour = getUIntProperty(clipLatched_[j] ? kRedColour : kInactiveClipColour);
                // Scales the colour's alpha by the view's, with 127 added to round the division:
                // 128 and 128 give 16511 / 255 = 64.
                const unsigned alpha = ((colour >> 24) * A + 127) / 255;
                if (clipLightHeight_ > 0 && w > 0)
                    context.drawRect(
                        Rect(x, x + w - 1, 0, clipLightHeight_ - 1), 1, colour, static_cast<std::uint8_t>(alpha));
            }
        }
    }
}

void IOLevelMeter::drawLoudnessBar(DrawContext& context)
{
    const int n = barAreaRows();
    const unsigned A = getDrawAlpha();
    const Rect R = findBarRect(&barNames_->loudnessColumn, true, 0, 0);
    const int w = R.right - R.left + 1;
    MemoryDrawContext& image = *barImages_[displayChannels_];
    // The loudness column reads its level and peak from the first display channel's entries; -1
    // stands for nothing lit.
    const int e = barLevel_.empty() ? -1 : barLevel_[0];
    copyRows(context, image, n - 1 - e, n - 1, R.left, w, static_cast<std::uint8_t>(A));
    // Takes exactly the rows the lit part leaves, so the two never overlap; at level -1 the whole
    // column is faint.
    copyRows(context, image, 0, n - 2 - e, R.left, w, static_cast<std::uint8_t>(A / 16));
    const int q = peakLevel_.empty() ? -1 : peakLevel_[0];
    if (drawPeaksInLoudness_ && q != e)
        copyRows(context, image, n - 1 - q, n - q, R.left, w, static_cast<std::uint8_t>(A));
    drawLoudnessRange(context, R);
}

void IOLevelMeter::drawLoudnessRange(DrawContext& context, const Rect& bar)
{
    // Checking the low vector alone suffices as long as both range vectors have the same size.
    if (meterType_ != kIntegrated || rangeLowLevel_.empty())
        return;
    const int H = getHeight();
    const std::uint8_t A = getDrawAlpha();
    const unsigned colour = getUIntProperty(kRangeIndicatorColour);
    const int lo = rangeLowLevel_[0];
    const int hi = rangeHighLevel_[0];
    // The two marks are tested separately, so one can show without the other; a level of 0 or
    // below draws no mark.
    if (hi > 0 && hi < H)
        context.drawLine(Point(bar.left + 2, H - 1 - hi), Point(bar.right - 2, H - 1 - hi), colour, true, A);
    if (lo >= 1)
        context.drawLine(Point(bar.left + 2, H - 1 - lo), Point(bar.right - 2, H - 1 - lo), colour, true, A);
}

void IOLevelMeter::drawReferenceLine(DrawContext& context)
{
    const int H = getHeight();
    if (!isLoudness()) {
        const float target = settingFloat(Setting::PeakTarget, 0.0f);
        // A missing parameter also reads as 0, so neither it nor a 0 dB target draws a line.
        if (target == 0.0f)
            return;
        const int y = H - 1 - pixelOfDb(target);
        const int width = columnWidth_.empty() ? 0 : static_cast<int>(columnWidth_[0]);
        for (unsigned j = 0; j < displayChannels_; ++j)
            context.drawLine(Point(static_cast<int>(columnX_[j]), y),
                Point(static_cast<int>(columnX_[j]) + width - 1, y), kReferenceColour, false, kReferenceAlpha);
        return;
    }
    const bool relative = settingEnum(Setting::LufsTargetType, 0) == 1;
    // With target type 1 the line sits at level 0 whatever the target parameter holds. Unlike the
    // peak target above, 0 is drawn here.
    const float target = relative ? 0.0f : settingFloat(Setting::LoudnessTarget, 0.0f);
    const auto line = [&](float level) {
        const int y = H - 1 - pixelOfDb(level);
        context.drawLine(Point(0, y), Point(totalWidth_ - 1, y), kReferenceColour, false, kReferenceAlpha);
    };
    line(target);
    const float tolerance = settingFloat(Setting::LoudnessTolerance, 0.0f);
    // A target of -23 with a tolerance of 1 adds lines at -22 and -24.
    if (showTolerance_ && tolerance > 0.0f) {
        line(target + tolerance);
        line(target - tolerance);
    }
}

} // namespace UI
