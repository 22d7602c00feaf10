#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "dsp/blocks/ChannelConfig.h"
#include "dsp/meter/LevelResults.h"
#include "ui/core/Window.h"
#include "ui/meters/MeterUI.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Controller {
class BoolParam;
class EnumParam;
class FloatParam;
} // namespace Controller

namespace DSP::Meter::Level {
class Level;
}

namespace Util {
class ConfigFile;
}

namespace UI {

class IOPanelGlyphText;
class IOReadoutPanel;
class MemoryDrawContext;

/// A level meter view: one column of bars per display channel, with peak bars, peak holds, clip lights and
/// clip counters, and for the loudness types a loudness column with range marks; it also writes the numeric
/// readouts of an `IOReadoutPanel`. It follows one stream of a DSP level meter through its
/// "LevelMeter Stream Level Result Delegate" key path. Deliveries only copy the newest records; the owner
/// calls `drawMeters` at its update rate to turn them into pixel positions, and the window is invalidated
/// only when something visible changed. Fully lit bars are cached images, rebuilt only when the size,
/// colours, scale or targets change. Settings come from the element's parameters, else from parameters
/// named by key-path properties. Main thread only.
class IOLevelMeter : public Window, public MeterUI<DSP::Meter::Level::LevelResult> {
public:
    using ChannelLevels = DSP::Meter::Level::ChannelLevels;
    using Level = DSP::Meter::Level::Level;

    static constexpr unsigned kRecordCount = DSP::Meter::Level::LevelResult::kDefaultChannels;
    static inline const char* const kStreamName = "LevelMeter Stream Level";

    enum MeterType : unsigned {
        kRms = 0,
        kPeak = 1,
        kRmsAndPeak = 2,
        kKSystem = 3,
        kPlainPeak = 4,
        kMomentary = 5,
        kShortTerm = 6,
        kIntegrated = 7,
        kMeterTypeCount = 8
    };

    /// The parameters the view follows.
    enum class Setting : unsigned {
        Enable,
        ShowPeakHold,
        EnableLufs,
        ReadoutType,
        PeakRmsScaleType,
        KSystemScaleType,
        LufsScaleType,
        MeterSource,
        LufsTargetType,
        DisplayType,
        PeakTarget,
        LoudnessTarget,
        LoudnessTolerance,
        Count
    };

    /// The view's properties, by the index through which it reads them back.
    enum Property : unsigned {
        kRedColour = 0,
        kYellowColour,
        kGreenColour,
        kInactiveClipColour,
        kMidColour,
        kSideColour,
        kLoudnessBarColour,
        kRangeIndicatorColour,
        kKSystemYellowColour,
        kKSystemGreenColour,
        kShowClipCounters,
        kReferenceLine,
        kDrawPeaksInLoudness,
        kDrawSignalsInLoudness,
        kDrawBackground,
        kShowTolerance,
        kClipLightOffset,
        kClipLightHeight,
        kEnableController,
        kShowPeakHoldController,
        kEnableLufsController,
        kReadoutTypeController,
        kPeakRmsScaleTypeController,
        kKSystemScaleTypeController,
        kLufsScaleTypeController,
        kMeterSourceController,
        kLufsTargetTypeController,
        kDisplayTypeController,
        kPeakTargetController,
        kLoudnessTargetController,
        kLoudnessToleranceController,
        kSignalBorderColour,
        kPeakIndicatorHeight,
        kPeakBarAlpha,
        kPropertyCount
    };

    struct Range {
        float minDb = -60.0f;
        float maxDb = 0.0f;
    };

    /// `range` points at two floats {min dB, max dB}; `readoutPanel` must not be null. With fewer than two
    /// channels and `monoAsTwoChannels`, two display channels show the one channel.
    IOLevelMeter(Frame* frame, Window* parent, String name, DSP::ChannelConfig channelConfig,
        Util::ConfigFile* settings, unsigned meterType, Level* element, IOReadoutPanel* readoutPanel,
        const float* range, unsigned streamIndex, bool keepIntegratedLoudness, bool monoAsTwoChannels);
    ~IOLevelMeter() override;

    /// Takes the newest delivered values into the bars, clip lights and readouts; invalidates only when
    /// something visible changed. The owner calls it on each of its updates.
    void drawMeters();
    void setMeterType(unsigned type);
    /// Asks the element (or, without one, whoever listens) to reset peaks, holds, maxima and clips.
    void resetPeaks();

    /// Level conversions of the meter: amplitudes in, decibels out, and back.
    static float dB(float amplitude);
    static float amp(float decibels);
    /// The pixel row (0 = bottom of the bar area) of a level, -1 below 1e-7; of a dB value, -1 below -400.
    int pixelOfLevel(float level) const;
    int pixelOfDb(float decibels) const;

    float getScaleTop() const;
    float getScaleBottom() const;
    unsigned getScaleType() const;
    unsigned getKSystemScaleType() const;
    void updateScale();

    unsigned getMeterType() const { return meterType_; }
    unsigned getDisplayChannelCount() const { return displayChannels_; }
    unsigned getChannelCount() const { return channels_; }
    const std::vector<int>& getBarLevels() const { return barLevel_; }
    const std::vector<int>& getPeakLevels() const { return peakLevel_; }
    const std::vector<int>& getHoldLevels() const { return holdLevel_; }
    const std::vector<int>& getRangeLowLevels() const { return rangeLowLevel_; }
    const std::vector<int>& getRangeHighLevels() const { return rangeHighLevel_; }
    const std::vector<bool>& getClipLatched() const { return clipLatched_; }
    const std::vector<int>& getClipCounts() const { return clipCounts_; }
    const std::vector<unsigned>& getColumnX() const { return columnX_; }
    const std::vector<unsigned>& getColumnWidths() const { return columnWidth_; }
    IOPanelGlyphText* getClipText(unsigned channel) const;
    const ChannelLevels& getChannelRecord(unsigned index) const { return channelRecords_[index]; }
    /// The cached image of the fully lit bar of a display channel; index N is the loudness column's.
    MemoryDrawContext* getBarImage(unsigned index) const;
    unsigned getBarImageBuilds() const { return barImageBuilds_; }
    checked_value<int> getYellowZoneStart() const { return yellowZoneStart_; }
    checked_value<int> getRedZoneStart() const { return redZoneStart_; }
    Range getRange() const { return range_; }
    unsigned getUIntProperty(unsigned index) const;
    /// The property names, by index.
    static const char* propertyName(unsigned index);
    /// The same names as Strings, made once: the meter reads properties on every update.
    static const String& propertyKey(unsigned index);

    /// The setting's parameter: the element's, else the one its key-path property names; null without.
    Controller::BoolParam* boolSetting(Setting setting) const;
    Controller::EnumParam* enumSetting(Setting setting) const;
    Controller::FloatParam* floatSetting(Setting setting) const;

    /// For owners without an element to reset.
    Signal<int, unsigned, bool> resetStreamRequested;
    Signal<bool> resetAllRequested;
    Signal<unsigned, unsigned> clearClipRequested;
    Signal<int> meterSourceChanged;
    Signal<> meterTypeChanged;

    /// Set by an owner that keeps the meter live; such a view never shows the blank after a reset.
    bool liveDisplay = false;

    void layoutLoaded() override;
    void draw(DrawContext& context) override;
    void resized() override;

protected:
    /// Copies the newest record of each display channel; nothing is drawn or allocated here.
    void onResults(const Batch& results, checked_value<unsigned int> index) override;

    std::array<ChannelLevels, kRecordCount> channelRecords_{};
    bool resultsChanged_ = true;

private:
    struct RefreshCache;
    struct BarNames;

    static bool isLoudnessType(unsigned type) { return type >= kMomentary && type <= kIntegrated; }
    bool isLoudness() const { return isLoudnessType(meterType_); }

    void initMeter();
    void initProperties();
    void createClipTexts();
    void connectElementSettings();
    void connectSetting(Setting setting, std::function<void()> handler);
    void bindSetting(Setting setting);
    void bindMeterSource();
    void bindDisplayType();
    void refreshSettings();
    bool isMeterEnabled() const;
    bool isPeakHoldShown() const;
    bool isReadoutMaxPeak() const;
    unsigned meterSource() const;
    void onMeterSourceChanged();
    void resolveSourceConflict(unsigned source);
    void onTargetTypeChanged();
    void onTargetChanged();
    void onReadoutClicked(bool output);
    void onClipTextClicked();
    void loadLoudnessHistory();
    void saveLoudnessHistory();
    bool readBoolProperty(unsigned index) const;
    int readIntProperty(unsigned index) const;
    /// The element's own parameter for the setting, else the one its key-path property names.
    template <class P> P* settingParam(Setting setting) const;
    template <class P> P* resolveKeyPath(Setting setting) const;

    // Values and readouts.
    bool updateChannelState(
        unsigned j, int bar, int peakBar, int hold, int rangeLow, int rangeHigh, bool clip, int count, bool aux);
    void updateReadouts(unsigned j, float value, float peak, float range);
    float settingFloat(Setting setting, float missing) const;
    unsigned settingEnum(Setting setting, unsigned missing) const;

    // Drawing.
    int barAreaRows() const;
    void layoutColumns();
    /// Puts each clip counter over its channel's clip light, as wide as the light and centred in its rows.
    void placeClipTexts();
    void updateColourZones();
    void renderBarImages();
    Rect getBarRect(unsigned channel, unsigned number) const;
    Rect findBarRect(const String* childName, bool loudnessColumn, unsigned number, unsigned channel) const;
    void drawChannelBars(DrawContext& context, bool loudnessMode);
    void drawLoudnessBar(DrawContext& context);
    void drawLoudnessRange(DrawContext& context, const Rect& bar);
    void drawReferenceLine(DrawContext& context);
    void copyRows(DrawContext& context, MemoryDrawContext& image, int firstRow, int lastRow, int x, int width,
        std::uint8_t alpha) const;

    IOReadoutPanel* const readoutPanel_;
    Level* const element_;
    Util::ConfigFile* const settings_;
    const unsigned streamIndex_;
    const bool keepIntegratedLoudness_;
    const bool monoAsTwoChannels_;
    unsigned channels_ = 0;
    unsigned displayChannels_ = 0;

    Range range_;
    float linearOffset_ = 0.005f;
    float scaleGain_ = 1.0f;
    float scaleOffset_ = 0.0f;
    unsigned meterType_ = kRms;
    std::vector<unsigned> channelMap_;

    checked_value<int> yellowZoneStart_;
    checked_value<int> redZoneStart_;

    std::vector<int> barLevel_, peakLevel_, holdLevel_, rangeLowLevel_, rangeHighLevel_;
    std::vector<bool> clipLatched_, auxFlags_;
    std::vector<int> clipCounts_;
    bool blankPending_ = false;
    checked_value<float> lastIntegrated_;

    std::vector<unsigned> columnX_, columnWidth_;
    int totalWidth_ = 15;
    int columnGap_ = 2;
    std::vector<IOPanelGlyphText*> clipTexts_; // children of the view, owned by its window tree
    std::vector<std::shared_ptr<MemoryDrawContext>> barImages_;
    unsigned barImageBuilds_ = 0;
    std::vector<float> rampInput_, rampOutput_;

    bool referenceLine_ = false;
    bool drawPeaksInLoudness_ = true;
    bool drawSignalsInLoudness_ = true;
    bool drawBackground_ = true;
    bool showTolerance_ = false;
    int clipLightOffset_ = 2;
    int clipLightHeight_ = 10;
    Controller::EnumParam* meterSourceParam_ = nullptr;

    std::unique_ptr<RefreshCache> refreshCache_;
    std::unique_ptr<BarNames> barNames_;
};

} // namespace UI
