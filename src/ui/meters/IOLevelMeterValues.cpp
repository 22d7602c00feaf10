/*
 * Turns measured levels into what the meter shows: pixel positions, clip state and coloured
 * numbers. updateScale() fits a gain and an offset to the height and scale limits, and
 * pixelOfLevel() applies them, so a changed height, meter type or scale setting needs a new
 * updateScale() first. drawMeters() reads the linear values in channelRecords_ and passes pixels
 * to updateChannelState() and decibels to updateReadouts(). updateChannelState() stores the pixels
 * and reports whether anything differs, which decides if the meter is invalidated.
 */
#include "ui/meters/IOLevelMeter.h"

#include "controller/Param.h"
#include "ui/meters/IOPanelGlyphText.h"
#include "ui/meters/IOReadoutPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace UI {

namespace {

// Single-precision values of 20 / ln 10 and ln 10 / 20.
constexpr float kDbPerNeper = 8.685889f;
constexpr float kNeperPerDb = 0.115129255f;
// 20 * log10(1e-20) is -400, so this and the next limit are the same level. dB() and amp() cut off
// there, and the two have to change together.
constexpr float kSilenceDb = -400.0f;
constexpr float kSilenceAmplitude = 1e-20f;
constexpr float kInvisibleLevel = 1e-7f;
constexpr float kLinearFloor = 0.005f;
constexpr float kReadoutFloorDb = -120.0f;
// "%.1f" would turn 99.96 into "100.0", so from here up the decimal is dropped.
constexpr float kOneDecimalLimit = 99.95f;
constexpr int kClipCountLimit = 99;
constexpr int kLinearBelowFloor = -10;

double ln(double x) { return x > -1e-36 && x < 1e-36 ? -1e35 : std::log(x); }

// The cast cuts toward zero, so a half is first added away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int roundHalfAway(double x) { return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5); }

/// "+" above 0, one decimal below 99.95 in magnitude, "-Inf" below -120 dB.
void formatLevel(char* text, std::size_t size, float value)
{
    if (value < kReadoutFloorDb) {
        std::snprintf(text, size, "-Inf");
        return;
    }
    // printf supplies a minus but no plus. The sign is taken before rounding, so 0.04 prints as
    // "+0.0".
    std::snprintf(text, size, std::fabs(value) < kOneDecimalLimit ? "%s%.1f" : "%s%.0f", value > 0.0f ? "+" : "",
        static_cast<double>(value));
}

void formatRange(char* text, std::size_t size, float value)
{
    std::snprintf(text, size, value < kOneDecimalLimit ? "%.1f" : "%.0f", static_cast<double>(value));
}

} // namespace

// Zero and negative amplitudes also give -400 instead of reaching the logarithm. An amplitude of
// 0.5 gives 8.685889 * -0.6931 = -6.02 dB.
float IOLevelMeter::dB(float amplitude)
{
    return amplitude < kSilenceAmplitude ? kSilenceDb : kDbPerNeper * std::log(amplitude);
}

float IOLevelMeter::amp(float decibels) { return decibels < kSilenceDb ? 0.0f : std::exp(kNeperPerDb * decibels); }

unsigned IOLevelMeter::getScaleType() const
{
    return settingEnum(isLoudness() ? Setting::LufsScaleType : Setting::PeakRmsScaleType, 1);
}

unsigned IOLevelMeter::getKSystemScaleType() const { return settingEnum(Setting::KSystemScaleType, 1); }

float IOLevelMeter::getScaleTop() const
{
    const Controller::EnumParam* targetType = enumSetting(Setting::LufsTargetType);
    if (targetType == nullptr)
        return 0.0f;
    const bool relative = targetType->Get() == 1;
    if (meterType_ == kKSystem) {
        static constexpr float kTops[] = {20.0f, 14.0f, 12.0f};
        const unsigned k = getKSystemScaleType();
        return k < 3 ? kTops[k] : 0.0f;
    }
    const unsigned scale = getScaleType();
    // For types 2 to 4 the absolute ends lie 23 below the relative ones (9 - 23 = -14), here and
    // in getScaleBottom(). Shift both functions together, or the span, 30 dB for type 2, will
    // depend on the target type.
    if (scale == 2 || scale == 3)
        return relative ? 9.0f : -14.0f;
    if (scale == 4)
        return relative ? 18.0f : -5.0f;
    if (isLoudness() && relative)
        return 20.0f;
    return 0.0f;
}

// updateScale() uses this end just for the purely logarithmic curve; scale type 1 and the K-System
// start at amplitude 0 instead.
float IOLevelMeter::getScaleBottom() const
{
    if (meterType_ == kKSystem)
        return kSilenceDb;
    const bool relative = settingEnum(Setting::LufsTargetType, 0) == 1;
    switch (getScaleType()) {
    case 2:
        return relative ? -21.0f : -44.0f;
    case 3:
        return relative ? -18.0f : -41.0f;
    case 4:
        return relative ? -36.0f : -59.0f;
    default:
        return -60.0f;
    }
}

// Solves pixel = gain * ln(x) + offset for two points: the bottom of the scale at pixel 0 and the
// top at `usable`.
void IOLevelMeter::updateScale()
{
    const int h = getHeight();
    // A height under 11, 0 included, is scaled as if 99 pixels were usable, which avoids a zero or
    // negative length.
    const double usable = h < 11 ? 99.0 : static_cast<double>(h - 1 - clipLightHeight_ - clipLightOffset_);
    const float top = getScaleTop();
    if (getScaleType() == 1 || meterType_ == kKSystem) {
        // Here x is the amplitude plus 0.005, which keeps the logarithm finite at silence. With a
        // top of 0 dB and 99 pixels the gain is 99 / ln(201) = 18.67 and the offset 98.9.
        const double a = amp(top);
        scaleGain_ = static_cast<float>(usable / ln((a + kLinearFloor) / kLinearFloor));
        scaleOffset_ = static_cast<float>(-static_cast<double>(scaleGain_) * ln(kLinearFloor));
    } else {
        // Here x is the amplitude itself. From -60 to 0 dB over 99 pixels the gain is 99 /
        // ln(1000) = 14.33 and the offset 99, so amplitude 0.5 lands on 89.07, pixel 89.
        const float bottom = getScaleBottom();
        scaleGain_ = static_cast<float>(usable / ln(amp(top - bottom)));
        scaleOffset_ = static_cast<float>(-static_cast<double>(scaleGain_) * ln(amp(bottom)));
    }
}

int IOLevelMeter::pixelOfLevel(float level) const
{
    // The negated >= also catches NaN, which `level < kInvisibleLevel` would let through to the
    // integer cast.
    if (!(level >= kInvisibleLevel))
        return -1;
    // This has to be the same test as in updateScale(), because the gain and offset were fitted to
    // that curve.
    if (getScaleType() == 1 || meterType_ == kKSystem)
        return roundHalfAway(scaleGain_ * ln(level + linearOffset_) + scaleOffset_);
    if (level > kSilenceAmplitude)
        return roundHalfAway(scaleGain_ * ln(level) + scaleOffset_);
    return kLinearBelowFloor;
}

int IOLevelMeter::pixelOfDb(float decibels) const { return decibels < kSilenceDb ? -1 : pixelOfLevel(amp(decibels)); }

// ---- from results to channel state ------------------------------------------------------------------------

void IOLevelMeter::drawMeters()
{
    const bool maxPeak = isReadoutMaxPeak();
    bool changed = false;
    // With live display off, a pending blank is carried out once; the flag is then cleared and
    // later calls come back to this branch.
    if (liveDisplay || !blankPending_) {
        const bool fresh = resultsChanged_ && meterType_ < kMeterTypeCount;
        for (unsigned j = 0; j < displayChannels_; ++j) {
            // Without fresh results the stored state goes through updateChannelState() again, so a
            // changed counter setting still takes effect.
            int bar = barLevel_[j], peakBar = peakLevel_[j], hold = holdLevel_[j];
            int low = rangeLowLevel_[j], high = rangeHighLevel_[j];
            bool clip = clipLatched_[j];
            bool aux = auxFlags_[j];
            int count = clipCounts_[j];
            if (fresh) {
                const ChannelLevels& r = channelRecords_[j];
                // The light stays latched while the count stored by the previous update is not
                // zero. Hidden counters store 0, and then the light follows r.over alone.
                clip = r.over || (clipLatched_[j] && clipCounts_[j] != 0);
                aux = r.loudnessOver;
                count = r.overCount;
                const float g = r.targetGain;
                float value = 0.0f;
                float peak = 0.0f;
                // bar, peakBar and hold become pixels here, while value and peak stay linear until
                // the dB() calls after the switch. maxPeak affects the numbers, not the bars.
                switch (meterType_) {
                case kRms:
                    bar = peakBar = pixelOfLevel(r.rms);
                    hold = pixelOfLevel(r.rmsHold);
                    value = maxPeak ? r.rmsHold : r.rms;
                    peak = maxPeak ? r.rmsMax : r.rmsHold;
                    break;
                case kPeak:
                    bar = peakBar = pixelOfLevel(r.peak);
                    hold = pixelOfLevel(r.peakHold);
                    value = maxPeak ? r.peakHold : r.peak;
                    peak = maxPeak ? r.peakMax : r.peakHold;
                    break;
                case kRmsAndPeak:
                    bar = pixelOfLevel(r.rms);
                    peakBar = pixelOfLevel(r.peak);
                    hold = pixelOfLevel(r.peakHold);
                    value = maxPeak ? r.rmsHold : r.rms;
                    peak = maxPeak ? r.peakMax : r.peakHold;
                    break;
                case kKSystem:
                    bar = pixelOfLevel(r.rmsK);
                    peakBar = pixelOfLevel(r.peakK);
                    hold = pixelOfLevel(r.peakHoldK);
                    value = r.rmsK;
                    peak = maxPeak ? r.peakMaxK : r.peakHoldK;
                    break;
                case kPlainPeak:
                    bar = peakBar = hold = pixelOfLevel(r.peak);
                    value = maxPeak ? r.peakHold : r.peak;
                    peak = maxPeak ? r.peakMax : r.peakHold;
                    break;
                default: { // the loudness types
                    const float loudness = meterType_ == kMomentary ? r.momentary
                        : meterType_ == kShortTerm                  ? r.shortTerm
                                                                    : r.integrated;
                    bar = pixelOfLevel(loudness * g);
                    peakBar = pixelOfLevel(r.peak);
                    hold = pixelOfLevel(r.peakHold * g);
                    value = meterType_ == kMomentary ? r.momentaryMax * g : loudness * g;
                    if (meterType_ == kIntegrated && keepIntegratedLoudness_ && r.integrated == 0.0f
                        && lastIntegrated_.m_bValid)
                        value = lastIntegrated_.m_val;
                    peak = (maxPeak ? r.peakMax : r.peakHold) * g;
                    if (meterType_ == kIntegrated) {
                        // The range limits are in decibels, so the gain is converted and added,
                        // not multiplied: a gain of 2 is 6.02 dB and moves a limit of -30 to
                        // -23.98.
                        const float gainDb = dB(g);
                        const float lowDb = gainDb + r.lraLow;
                        const float highDb = gainDb + r.lraHigh;
                        low = lowDb < kSilenceDb ? -1 : pixelOfLevel(amp(lowDb));
                        high = highDb < kSilenceDb ? -1 : pixelOfLevel(amp(highDb));
                    }
                    break;
                }
                }
                updateReadouts(j, dB(value), dB(peak), r.lraHigh - r.lraLow);
            }
            // The call stands left of || so that it runs for each channel; the other way round,
            // the first change would stop later channels from being stored.
            changed = updateChannelState(j, bar, peakBar, hold, low, high, clip, count, aux) || changed;
        }
        resultsChanged_ = false;
    } else {
        blankPending_ = false;
        for (unsigned j = 0; j < displayChannels_; ++j) {
            const ChannelLevels& r = channelRecords_[j];
            // Bars and marks go to -1, the position of an invisible level, but the clip light and
            // counter still come from the record.
            changed = updateChannelState(j, -1, -1, -1, -1, -1, r.over, r.overCount, r.loudnessOver) || changed;
            if (meterType_ >= kMeterTypeCount)
                continue;
            // Without maxPeak these decibel values go straight to the readouts and print as
            // "-Inf". With it they first hold linear values, converted after the switch.
            float value = kSilenceDb;
            float peak = kSilenceDb;
            if (maxPeak) {
                const float g = r.targetGain;
                switch (meterType_) {
                case kRms:
                    value = r.rms, peak = r.rmsHold;
                    break;
                case kPeak:
                case kPlainPeak:
                    value = r.peak, peak = r.peakMax;
                    break;
                case kRmsAndPeak:
                    value = r.rms, peak = r.peakMax;
                    break;
                case kKSystem:
                    value = r.rmsK, peak = r.peakMaxK;
                    break;
                case kMomentary:
                    value = r.momentaryMax * g, peak = r.peakMax * g;
                    break;
                case kShortTerm:
                    value = r.shortTerm * g, peak = r.peakMax * g;
                    break;
                default:
                    value = keepIntegratedLoudness_ && r.integrated == 0.0f && lastIntegrated_.m_bValid
                        ? lastIntegrated_.m_val
                        : r.integrated * g;
                    peak = r.peakMax * g;
                    break;
                }
                value = dB(value);
                peak = dB(peak);
            }
            updateReadouts(j, value, peak, r.lraHigh - r.lraLow);
        }
    }
    if (changed)
        invalidate();
    // Positive values alone are remembered, so a measurement that restarts at 0 does not erase the
    // last one. Channel 0 speaks for all channels.
    if (keepIntegratedLoudness_ && channelRecords_[0].integrated > 0.0f)
        lastIntegrated_ = {channelRecords_[0].integrated, true};
}

bool IOLevelMeter::updateChannelState(
    unsigned j, int bar, int peakBar, int hold, int rangeLow, int rangeHigh, bool clip, int count, bool aux)
{
    // For these types the peak and hold marks may not lie below the bar: a bar at 50 lifts a peak
    // of 45 to 50.
    if (meterType_ <= kPlainPeak) {
        peakBar = std::max(peakBar, bar);
        hold = std::max(hold, bar);
    }
    // The stored count is the shown one, so switching the counters off registers as a change.
    const int shown = readBoolProperty(kShowClipCounters) ? count : 0;
    const bool changed = bar != barLevel_[j] || peakBar != peakLevel_[j] || hold != holdLevel_[j]
        || rangeLow != rangeLowLevel_[j] || rangeHigh != rangeHighLevel_[j] || clip != clipLatched_[j]
        || shown != clipCounts_[j] || aux != auxFlags_[j];
    barLevel_[j] = bar;
    peakLevel_[j] = peakBar;
    holdLevel_[j] = hold;
    rangeLowLevel_[j] = rangeLow;
    rangeHighLevel_[j] = rangeHigh;
    clipLatched_[j] = clip;
    clipCounts_[j] = shown;
    auxFlags_[j] = aux;
    if (IOPanelGlyphText* text = getClipText(j)) {
        char digits[16] = "";
        // Past two digits the counter only says that there were more than it can show.
        if (shown > kClipCountLimit)
            std::snprintf(digits, sizeof digits, "...");
        else if (shown != 0)
            std::snprintf(digits, sizeof digits, "%d", shown);
        // Only a new count makes a new text.
        if (std::strcmp(text->getReadout().c_str(), digits) != 0)
            text->setText(String(digits));
    }
    return changed;
}

void IOLevelMeter::updateReadouts(unsigned j, float value, float peak, float range)
{
    if (readoutPanel_ == nullptr)
        return;
    // Input and output groups are neighbours in IOReadoutPanel::Group, so adding 0 or 1 picks the
    // side.
    const int o = streamIndex_ == 0 ? 0 : 1;
    char text[32];
    // Sends whatever `text` holds at the time of the call, so format first. readoutIndex() answers
    // 0 for a channel the panel lacks, so displayChannels_ must not exceed the panel's channel
    // count, or the text lands in readout 0.
    const auto write = [this, &text](int group, unsigned channel, unsigned colour) {
        const unsigned index = readoutPanel_->readoutIndex(group, channel);
        readoutPanel_->setReadout(index, static_cast<const char*>(text), colour);
    };
    bool over = false;
    if (!isLoudness()) {
        const float target = settingFloat(Setting::PeakTarget, 0.0f);
        // The small margin keeps a peak exactly on the target from turning red; the K-System
        // allows 4 dB above it.
        over = peak >= target + (meterType_ == kKSystem ? 4.0f : 8.68e-6f);
        formatLevel(text, sizeof text, value);
        write(IOReadoutPanel::kRmsInput + o, j, IOReadoutPanel::kGray);
        // The other mode's readout is emptied, or its last number would remain after a change of
        // meter type.
        text[0] = '\0';
        write(IOReadoutPanel::kLoudnessInput + o, 0, IOReadoutPanel::kGray);
    } else {
        const bool relative = settingEnum(Setting::LufsTargetType, 0) == 1;
        const float target = relative ? 0.0f : settingFloat(Setting::LoudnessTarget, 0.0f);
        over = peak >= target;
        bool outside = value > target;
        const float tolerance = settingFloat(Setting::LoudnessTolerance, 0.0f);
        // A tolerance makes the test two-sided: for a target of -23 and a tolerance of 1, both
        // -21.5 and -24.5 turn yellow, while -22.5 stays blue.
        if (readBoolProperty(kShowTolerance) && tolerance > 0.0f)
            outside = value > target + tolerance || value < target - tolerance;
        formatLevel(text, sizeof text, value);
        write(IOReadoutPanel::kLoudnessInput + o, 0, outside ? IOReadoutPanel::kYellow : IOReadoutPanel::kBlue);
        text[0] = '\0';
        write(IOReadoutPanel::kRmsInput + o, j, IOReadoutPanel::kGray);
    }
    if (meterType_ == kIntegrated)
        formatRange(text, sizeof text, range);
    else
        text[0] = '\0';
    write(IOReadoutPanel::kRangeInput + o, 0, IOReadoutPanel::kBlue);
    formatLevel(text, sizeof text, peak);
    write(IOReadoutPanel::kPeakInput + o, j, over ? IOReadoutPanel::kRed : IOReadoutPanel::kYellow);
}

} // namespace UI
