/*
 * Runs a multichannel level meter window whose look depends on settings held in parameters, found
 * either in a level element or by key path through the frame. A change of a setting or styled
 * property leads to a refresh that compares against the previous state and rebuilds the scale,
 * colour zones and pre-rendered bar images where needed. Measurement batches are copied into
 * per-bar records and flagged for the next drawing. Resets go straight to the element if there is
 * one and out as signals otherwise. The bar images have to exist before anything renders, so
 * construction creates them ahead of the first refresh.
 */
#include "ui/meters/IOLevelMeter.h"

#include "base/ConfigFile.h"
#include "controller/Param.h"
#include "dsp/meter/Level.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/meters/IOLevelMeterBarNames.h"
#include "ui/meters/IOPanelGlyphText.h"
#include "ui/meters/IOReadoutPanel.h"

#include <algorithm>

namespace UI {

namespace {

constexpr const char* kLoudnessMemoryKey = "LoudnessHistoryMeterLastIntValue";
constexpr unsigned kClipTextColour = 0xFF000000u;
constexpr unsigned kInitialColumnWidth = 10;

// Decides which typed lookup and which change signal `connectSetting` uses for a setting.
enum class Kind { Bool, Enum, Float };

/// A setting's parameter name, kind and key-path property.
struct SettingInfo {
    const char* name;
    Kind kind;
    unsigned property;
};

using Setting = IOLevelMeter::Setting;

// The setting's numeric value is the row number, so the rows must stay in the order of the
// `Setting` enumeration. The assertion catches a wrong count but not two swapped rows.
const SettingInfo& info(Setting setting)
{
    static const SettingInfo kSettings[] = {
        {"Enable", Kind::Bool, IOLevelMeter::kEnableController},
        {"Show Peak Hold", Kind::Bool, IOLevelMeter::kShowPeakHoldController},
        {"Enable LUFS", Kind::Bool, IOLevelMeter::kEnableLufsController},
        {"Readout Type", Kind::Enum, IOLevelMeter::kReadoutTypeController},
        {"Peak/RMS Scale Type", Kind::Enum, IOLevelMeter::kPeakRmsScaleTypeController},
        {"K-System Scale Type", Kind::Enum, IOLevelMeter::kKSystemScaleTypeController},
        {"LUFS Scale Type", Kind::Enum, IOLevelMeter::kLufsScaleTypeController},
        {"Meter Source", Kind::Enum, IOLevelMeter::kMeterSourceController},
        {"LUFS Target Type", Kind::Enum, IOLevelMeter::kLufsTargetTypeController},
        {"Display Type", Kind::Enum, IOLevelMeter::kDisplayTypeController},
        {"Peak Target", Kind::Float, IOLevelMeter::kPeakTargetController},
        {"Loudness Target", Kind::Float, IOLevelMeter::kLoudnessTargetController},
        {"Loudness Tolerance", Kind::Float, IOLevelMeter::kLoudnessToleranceController},
    };
    static_assert(std::size(kSettings) == static_cast<std::size_t>(Setting::Count));
    return kSettings[static_cast<unsigned>(setting)];
}

// The type is held by reference, so the string it refers to must outlive the static table.
struct PropertyEntry {
    const char* name;
    const String& type;
};

// Rows are found by property index and must follow the order of the property constants. The index
// is not checked here; callers keep it below `kPropertyCount`.
const PropertyEntry& propertyEntry(unsigned index)
{
    using namespace PropertyType;
    static const PropertyEntry kProperties[IOLevelMeter::kPropertyCount] = {
        {"IOLevelMeter Red", kColor},
        {"IOLevelMeter Yellow", kColor},
        {"IOLevelMeter Green", kColor},
        {"IOLevelMeter Inactive Clip", kColor},
        {"Mid/Side Mid", kColor},
        {"Mid/Side Side", kColor},
        {"LUFS Bar", kColor},
        {"LRA Indicator", kColor},
        {"KSystem Yellow", kColor},
        {"KSystem Green", kColor},
        {"Show Clip Counters", kBool},
        {"Enable reference line", kBool},
        {"Draw Peaks in LUFS", kBool},
        {"Draw Signals in LUFS", kBool},
        {"Draw Meter Background", kBool},
        {"Show Loudness Tolerance", kBool},
        {"Clip Light Offset", kInt},
        {"Clip Light Height", kInt},
        {"Enable Controller", kKeyPath},
        {"Show Peak Hold Controller", kKeyPath},
        {"Enable LUFS Controller", kKeyPath},
        {"Readout Type Controller", kKeyPath},
        {"Peak/RMS Scale Type Controller", kKeyPath},
        {"K-System Scale Type Controller", kKeyPath},
        {"LUFS Scale Type Controller", kKeyPath},
        {"Meter Source Controller", kKeyPath},
        {"LUFS Target Type Controller", kKeyPath},
        {"Display Type", kKeyPath},
        {"Peak Target Controller", kKeyPath},
        {"Loudness Target Controller", kKeyPath},
        {"Loudness Tolerance Controller", kKeyPath},
        {"Signal Border Color", kCheckedColor},
        {"Peak Indicator Height", kUInt},
        {"Peak Bar Alpha", kUInt},
    };
    return kProperties[index];
}

// The element's controller of each kind, chosen by the kind of the null pointer passed.
Controller::BoolParam* controllerOf(DSP::Meter::Level::Level& element, const String& key, Controller::BoolParam*)
{
    return element.GetBoolController(key);
}
Controller::EnumParam* controllerOf(DSP::Meter::Level::Level& element, const String& key, Controller::EnumParam*)
{
    return element.GetEnumController(key);
}
Controller::FloatParam* controllerOf(DSP::Meter::Level::Level& element, const String& key, Controller::FloatParam*)
{
    return element.GetFloatController(key);
}

// Fallback colours by property index, used when the properties are registered.
constexpr unsigned kColourDefaults[] = {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFF414346u, 0xFFF2C585u, 0xFF91CEFAu,
    0xFF00FF00u, 0xFF000000u, 0xFFFFFF00u, 0xFF00FF00u};

} // namespace

/// What the previous `refreshSettings` saw; all unset until its first run.
struct IOLevelMeter::RefreshCache {
    checked_value<bool> enabled;
    checked_value<bool> peakHold;
    checked_value<bool> readoutMaxPeak;
    checked_value<unsigned> kSystemScale;
    checked_value<unsigned> scaleType;
    checked_value<unsigned> meterType;
};

// Unlike `propertyKey`, this accepts an index out of range and answers with an empty name.
const char* IOLevelMeter::propertyName(unsigned index)
{
    return index < kPropertyCount ? propertyEntry(index).name : "";
}

const String& IOLevelMeter::propertyKey(unsigned index)
{
    // Built once on first use, so callers can hold the returned reference without a new string
    // being made for each property access.
    static const std::vector<String> kKeys = [] {
        std::vector<String> keys;
        for (unsigned i = 0; i < IOLevelMeter::kPropertyCount; ++i)
            keys.emplace_back(propertyEntry(i).name);
        return keys;
    }();
    return kKeys[index];
}

namespace {

const String& settingKey(Setting setting)
{
    // The same names as in the settings table, kept as strings because the element is asked for
    // its controllers by string key.
    static const std::vector<String> kKeys = [] {
        std::vector<String> keys;
        for (unsigned i = 0; i < static_cast<unsigned>(Setting::Count); ++i)
            keys.emplace_back(info(static_cast<Setting>(i)).name);
        return keys;
    }();
    return kKeys[static_cast<unsigned>(setting)];
}

} // namespace

IOLevelMeter::IOLevelMeter(Frame* frame, Window* parent, String name, DSP::ChannelConfig channelConfig,
    Util::ConfigFile* settings, unsigned meterType, Level* element, IOReadoutPanel* readoutPanel, const float* range,
    unsigned streamIndex, bool keepIntegratedLoudness, bool monoAsTwoChannels)
    : Window(frame, parent, std::move(name))
    , MeterUI(this, kStoreNothing, String(kStreamName))
    , readoutPanel_(readoutPanel)
    , element_(element)
    , settings_(settings)
    , streamIndex_(streamIndex)
    , keepIntegratedLoudness_(keepIntegratedLoudness)
    , monoAsTwoChannels_(monoAsTwoChannels)
    , meterType_(meterType)
    , refreshCache_(std::make_unique<RefreshCache>())
{
    // Two floats, low end first. They last until the first refresh or layout load, which sets the
    // range to -60 up to the top of the current scale.
    if (range != nullptr)
        range_ = {range[0], range[1]};
    channels_ = DSP::GetChannelCount(channelConfig);
    // A mono stream shown as two has `channels_` 1 and `displayChannels_` 2. The cap keeps each
    // bar within the fixed number of channel records.
    displayChannels_ = std::min<unsigned>(channels_ < 2 && monoAsTwoChannels_ ? 2u : channels_, kRecordCount);
    const std::size_t n = displayChannels_;
    // Sized by the stream's channels, while the arrays below are sized by the bars shown; the two
    // counts differ for mono shown as two.
    channelMap_.assign(channels_, 0);
    barLevel_.assign(n, 0);
    peakLevel_.assign(n, 0);
    holdLevel_.assign(n, 0);
    rangeLowLevel_.assign(n, 0);
    rangeHighLevel_.assign(n, 0);
    clipLatched_.assign(n, false);
    auxFlags_.assign(n, false);
    clipCounts_.assign(n, 0);
    columnX_.assign(n, 0);
    columnWidth_.assign(n, kInitialColumnWidth);
    barNames_ = std::make_unique<BarNames>(displayChannels_, channels_, monoAsTwoChannels_);
    // Comes last because it fills the arrays sized above and may render at once.
    initMeter();
}

IOLevelMeter::~IOLevelMeter()
{
    // Matches the load at the end of `initMeter`: the stored value is touched only by meters that
    // keep their loudness.
    if (keepIntegratedLoudness_)
        saveLoudnessHistory();
}

// Registers the properties first, as later steps read them, then creates one bar image more than
// there are bars.
void IOLevelMeter::initMeter()
{
    initProperties();
    // Starts as the identity: channel j reads record j of a result.
    for (unsigned j = 0; j < channelMap_.size(); ++j)
        channelMap_[j] = j;
    for (unsigned j = 0; j < displayChannels_; ++j) {
        columnX_[j] = 0;
        columnWidth_[j] = kInitialColumnWidth;
    }
    // The images must exist before anything renders into them.
    for (unsigned i = 0; i <= displayChannels_; ++i)
        barImages_.push_back(std::make_shared<MemoryDrawContext>(String("Master Meter Memory Context %1").Arg(i)));
    // With an element the settings can be read already, so the meter is made ready to draw here.
    // Without one, `layoutLoaded` takes the same steps.
    if (element_ != nullptr) {
        linearOffset_ = 0.005f;
        range_ = {-60.0f, getScaleTop()};
        updateScale();
        updateColourZones();
        renderBarImages();
        invalidate();
        refreshSettings();
    }
    createClipTexts();
    if (readoutPanel_ != nullptr)
        readoutPanel_->readoutClicked.connect(this, [this](bool output) { onReadoutClicked(output); });
    // Connected after the first refresh, so the handlers start from a filled cache.
    if (element_ != nullptr)
        connectElementSettings();
    if (keepIntegratedLoudness_)
        loadLoudnessHistory();
}

// Gives each property a default of its own type, copies some into members for quick reading, and
// connects a handler for later changes. The branches test ranges of indices, so moving a property
// constant can put it in the wrong branch.
void IOLevelMeter::initProperties()
{
    // The key paths of the scale types are registered in this order, after the readout type's.
    static constexpr unsigned kOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        24, 23, 22, 25, 26, 27, 28, 29, 30, 31, 32, 33};
    // Checks the length of the order list, not that each index occurs once; a repeated index would
    // leave another property unregistered.
    static_assert(std::size(kOrder) == kPropertyCount);
    for (const unsigned index : kOrder) {
        const String& name = propertyKey(index);
        const String& type = propertyEntry(index).type;
        std::function<void()> handler;
        if (index <= kKSystemGreenColour) {
            // The two K-System colours borrow the defaults of the plain yellow and green instead
            // of reading their own slots.
            const unsigned fallback = index == kKSystemYellowColour ? kColourDefaults[kYellowColour]
                : index == kKSystemGreenColour                      ? kColourDefaults[kGreenColour]
                                                                    : kColourDefaults[index];
            AddStyledProperty<unsigned>(name, type, fallback);
            handler = [this] {
                updateColourZones();
                renderBarImages();
                invalidate();
            };
        } else if (index == kShowClipCounters) {
            // A change of this property takes the same path as a click on a clip text: the clips
            // are asked to be cleared and the latches drop.
            AddStyledProperty<bool>(name, type, true);
            handler = [this] { onClipTextClicked(); };
        } else if (index <= kShowTolerance) {
            // The member's initial value serves as the property's default and is then read back,
            // so a value supplied by the style replaces it. The handler keeps the pointer, which
            // stays good because it points into this object.
            bool* member = index == kReferenceLine ? &referenceLine_
                : index == kDrawPeaksInLoudness    ? &drawPeaksInLoudness_
                : index == kDrawSignalsInLoudness  ? &drawSignalsInLoudness_
                : index == kDrawBackground         ? &drawBackground_
                                                   : &showTolerance_;
            AddStyledProperty<bool>(name, type, *member);
            *member = readBoolProperty(index);
            handler = [this, index, member] {
                *member = readBoolProperty(index);
                invalidate();
            };
        } else if (index == kClipLightOffset || index == kClipLightHeight) {
            // These two affect the geometry, so a change rebuilds the scale and the bar images,
            // where the switches above just ask for a repaint.
            int* member = index == kClipLightOffset ? &clipLightOffset_ : &clipLightHeight_;
            AddStyledProperty<int>(name, type, *member);
            *member = readIntProperty(index);
            handler = [this, index, member] {
                *member = readIntProperty(index);
                updateScale();
                renderBarImages();
                invalidate();
            };
        } else if (index <= kLoudnessToleranceController) {
            // A key path starts empty and resolves to nothing; binding happens in the handler once
            // a path is set.
            AddStyledProperty<String>(name, type, String());
            // The source and display type have binders of their own because their changes do more
            // than refresh. The LUFS switch gets no handler: `setMeterType` looks it up each time
            // it writes it.
            if (index == kMeterSourceController)
                handler = [this] { bindMeterSource(); };
            else if (index == kDisplayTypeController)
                handler = [this] { bindDisplayType(); };
            else if (index != kEnableLufsController) {
                // Searches the settings table for the row that names this property, so the handler
                // can bind by setting.
                for (unsigned s = 0; s < static_cast<unsigned>(Setting::Count); ++s)
                    if (info(static_cast<Setting>(s)).property == index)
                        handler = [this, s] { bindSetting(static_cast<Setting>(s)); };
            }
        } else if (index == kSignalBorderColour) {
            // Unset by default, which is distinct from any colour value.
            AddStyledProperty<checked_value<unsigned>>(name, type, checked_value<unsigned>());
            handler = [this] { invalidate(); };
        } else if (index == kPeakIndicatorHeight) {
            AddStyledProperty<unsigned>(name, type, 1u);
            handler = [this] { invalidate(); };
        } else {
            // The default is half the window's effective alpha at the moment of registration, so
            // 255 gives 127. A later change of the window's alpha does not move it.
            AddStyledProperty<unsigned>(name, type, static_cast<unsigned>(getEffectiveAlpha() / 2));
            handler = [this] { invalidate(); };
        }
        // Empty for the LUFS switch's key path, which then gets no connection.
        if (handler)
            Util::PropertyHolder::ObtainSignal(GetPropertySignal(name)).connect(this, std::move(handler));
    }
}

// An unset property reads as false; the integer readers below likewise give 0.
bool IOLevelMeter::readBoolProperty(unsigned index) const { return GetValue<bool>(propertyKey(index)).ValueOr(false); }

int IOLevelMeter::readIntProperty(unsigned index) const { return GetValue<int>(propertyKey(index)).ValueOr(0); }

unsigned IOLevelMeter::getUIntProperty(unsigned index) const
{
    return index < kPropertyCount ? GetValue<unsigned>(propertyKey(index)).ValueOr(0u) : 0u;
}

// Null for a channel without a text, so callers must check.
IOPanelGlyphText* IOLevelMeter::getClipText(unsigned channel) const
{
    return channel < clipTexts_.size() ? clipTexts_[channel] : nullptr;
}

MemoryDrawContext* IOLevelMeter::getBarImage(unsigned index) const
{
    return index < barImages_.size() ? barImages_[index].get() : nullptr;
}

void IOLevelMeter::createClipTexts()
{
    // Texts from an earlier call are deleted before the list is emptied, so calling again replaces
    // them instead of adding a second set.
    for (IOPanelGlyphText* text : clipTexts_)
        delete text;
    clipTexts_.clear();
    for (unsigned j = 0; j < displayChannels_; ++j) {
        // The small strip: the smallest one's glyphs are too fine to read on a lit clip light.
        auto* text = new IOPanelGlyphText(getFrame(), this, String("Clip Text %1").Arg(j), {kClipTextColour}, 0,
            IOPanelGlyphText::kSmallGlyphs, nullptr);
        text->clickable = true;
        // Each text has the same handler: a click on one clears the clips of all channels.
        text->mouseDownSignal().connect(this, [this] { onClipTextClicked(); });
        clipTexts_.push_back(text);
    }
    // Placed once the list is complete.
    placeClipTexts();
}

// ---- settings ---------------------------------------------------------------------------------------------

template <class P> P* IOLevelMeter::resolveKeyPath(Setting setting) const
{
    // The property holds the path, not the parameter. An unset or empty path, or a window without
    // a frame, gives null, which the callers treat as a missing setting.
    const checked_value<String> path = GetValue<String>(propertyKey(info(setting).property));
    if (!path.m_bValid || path.m_val.IsEmpty() || getFrame() == nullptr)
        return nullptr;
    const std::any found = getFrame()->ValueForKeyPath(path.m_val);
    // Only exactly the interface pointer counts.
    const auto* param = std::any_cast<P*>(&found);
    // On a type mismatch the pointer form of `any_cast` gives null instead of throwing, so a path
    // to another kind of parameter counts as not found.
    return param ? *param : nullptr;
}

template <class P> P* IOLevelMeter::settingParam(Setting setting) const
{
    // The element goes first; the key path is tried if there is no element or it has no controller
    // of that name. The null pointer carries no value and merely selects the overload for P.
    if (element_ != nullptr)
        if (P* param = controllerOf(*element_, settingKey(setting), static_cast<P*>(nullptr)))
            return param;
    return resolveKeyPath<P>(setting);
}

Controller::BoolParam* IOLevelMeter::boolSetting(Setting setting) const
{
    return settingParam<Controller::BoolParam>(setting);
}

Controller::EnumParam* IOLevelMeter::enumSetting(Setting setting) const
{
    return settingParam<Controller::EnumParam>(setting);
}

Controller::FloatParam* IOLevelMeter::floatSetting(Setting setting) const
{
    return settingParam<Controller::FloatParam>(setting);
}

float IOLevelMeter::settingFloat(Setting setting, float missing) const
{
    // Looked up anew on each call, so a key path set later takes effect without a cached pointer
    // to update.
    const Controller::FloatParam* param = floatSetting(setting);
    return param ? param->Get() : missing;
}

unsigned IOLevelMeter::settingEnum(Setting setting, unsigned missing) const
{
    const Controller::EnumParam* param = enumSetting(setting);
    return param ? param->Get() : missing;
}

bool IOLevelMeter::isMeterEnabled() const
{
    // A meter whose switch cannot be found counts as disabled.
    const Controller::BoolParam* param = boolSetting(Setting::Enable);
    return param && param->Get();
}

bool IOLevelMeter::isPeakHoldShown() const
{
    const Controller::BoolParam* param = boolSetting(Setting::ShowPeakHold);
    return param && param->Get();
}

bool IOLevelMeter::isReadoutMaxPeak() const
{
    // Choice 0 is the maximum peak; a missing parameter gives false, the same as any other choice.
    const Controller::EnumParam* param = enumSetting(Setting::ReadoutType);
    return param && param->Get() == 0;
}

// Reads the pointer kept by `bindMeterSource`, not a fresh lookup, so the source is 0 until that
// binding has succeeded.
unsigned IOLevelMeter::meterSource() const { return meterSourceParam_ ? meterSourceParam_->Get() : 0u; }

// Drops the new value that the signal carries, because the handlers read the settings again
// themselves. A setting that cannot be found is passed over silently, so it has to be connected
// again once its key path is known.
void IOLevelMeter::connectSetting(Setting setting, std::function<void()> handler)
{
    switch (info(setting).kind) {
    case Kind::Bool:
        if (auto* param = boolSetting(setting))
            param->ValueChangedSignal().connect(this, [handler](bool) { handler(); });
        break;
    case Kind::Enum:
        if (auto* param = enumSetting(setting))
            param->ValueChangedSignal().connect(this, [handler](unsigned) { handler(); });
        break;
    case Kind::Float:
        if (auto* param = floatSetting(setting))
            param->ValueChangedSignal().connect(this, [handler](float) { handler(); });
        break;
    }
}

void IOLevelMeter::connectElementSettings()
{
    // These settings share one handler, since the refresh works out by itself what has changed.
    const auto refresh = [this] { refreshSettings(); };
    for (Setting setting : {Setting::Enable, Setting::ShowPeakHold, Setting::ReadoutType, Setting::PeakRmsScaleType,
             Setting::KSystemScaleType, Setting::LufsScaleType, Setting::MeterSource})
        connectSetting(setting, refresh);
    // The target type also rebuilds the scale, while the three target values below affect just the
    // colour zones and images.
    connectSetting(Setting::LufsTargetType, [this] { onTargetTypeChanged(); });
    for (Setting setting : {Setting::PeakTarget, Setting::LoudnessTarget, Setting::LoudnessTolerance})
        connectSetting(setting, [this] { onTargetChanged(); });
}

void IOLevelMeter::bindSetting(Setting setting)
{
    // Earlier connections stay: a refresh that finds nothing changed does nothing.
    connectSetting(setting, [this] { refreshSettings(); });
}

void IOLevelMeter::bindMeterSource()
{
    // The plain pointer is kept for `meterSource` and `setMeterType`, so the parameter must stay
    // alive while it is in use. A failed lookup stores null, and the source then reads as 0.
    meterSourceParam_ = enumSetting(Setting::MeterSource);
    if (meterSourceParam_ != nullptr)
        meterSourceParam_->ValueChangedSignal().connect(this, [this](unsigned) { onMeterSourceChanged(); });
}

void IOLevelMeter::bindDisplayType()
{
    // Reacts to changes from here on; the value the parameter already has is applied by
    // `layoutLoaded`.
    if (auto* param = enumSetting(Setting::DisplayType))
        param->ValueChangedSignal().connect(this, [this](unsigned type) { setMeterType(type); });
}

void IOLevelMeter::layoutLoaded()
{
    // The range must be set before `updateScale`, here as in `refreshSettings`.
    linearOffset_ = 0.005f;
    range_ = {-60.0f, getScaleTop()};
    updateScale();
    updateColourZones();
    renderBarImages();
    invalidate();
    refreshSettings();
    // The refresh returns early when its cached values still match, so these steps do not rely on
    // it: the new layout gets a rebuilt scale and images either way.
    updateScale();
    updateColourZones();
    renderBarImages();
    invalidate();
    const Controller::EnumParam* displayType = enumSetting(Setting::DisplayType);
    // Without a display type parameter the current type is passed back in, which still updates the
    // LUFS switch and announces the type.
    setMeterType(displayType ? displayType->Get() : meterType_);
    // Runs after the type is settled, so a conflict between source and type is judged against the
    // type now in force.
    onMeterSourceChanged();
}

// Does not test for an unchanged type, so each call announces `meterTypeChanged`. The member is
// set first because the refresh compares it with its cache.
void IOLevelMeter::setMeterType(unsigned type)
{
    meterType_ = type;
    refreshSettings();
    updateColourZones();
    drawMeters();
    // Mid/Side and loudness exclude each other: a loudness type brings the source back to stereo.
    if (isLoudnessType(type) && meterSourceParam_ != nullptr && meterSourceParam_->Get() == 1)
        Controller::SetWithGesture<unsigned>(*meterSourceParam_, 0u);
    // Keeps the LUFS switch in step with the display: on for a loudness type, off for the others.
    if (auto* enableLufs = boolSetting(Setting::EnableLufs))
        Controller::SetWithGesture<bool>(*enableLufs, isLoudnessType(type));
    meterTypeChanged.emit();
}

void IOLevelMeter::onMeterSourceChanged()
{
    refreshSettings();
    // Read once, so the conflict check and the announcement use the same value even if a parameter
    // is written in between.
    const unsigned source = meterSource();
    updateColourZones();
    renderBarImages();
    resolveSourceConflict(source);
    meterSourceChanged.emit(static_cast<int>(source));
    invalidate();
}

// The counterpart of the rule in `setMeterType`, so the latest choice wins. Picking source 1 on a
// loudness display moves the display to type 2; picking a loudness type with source 1 moves the
// source to 0. Neither correction meets the other's condition, so they do not chase each other.
void IOLevelMeter::resolveSourceConflict(unsigned source)
{
    constexpr unsigned kRmsAndPeakDisplay = 2;
    if (source != 1 || !isLoudness())
        return;
    if (auto* displayType = enumSetting(Setting::DisplayType))
        Controller::SetWithGesture<unsigned>(*displayType, kRmsAndPeakDisplay);
}

void IOLevelMeter::onTargetTypeChanged()
{
    // The refresh alone is not enough: it compares the scale types and switches, not the target
    // type itself, so the rebuild follows unconditionally.
    refreshSettings();
    updateScale();
    updateColourZones();
    renderBarImages();
    drawMeters();
    invalidate();
}

void IOLevelMeter::onTargetChanged()
{
    // The scale stays as it is, since a moved target shifts where the colours change and not the
    // range shown.
    updateColourZones();
    renderBarImages();
    drawMeters();
    invalidate();
}

// Can be called as often as wanted: with all six values unchanged it returns without a repaint,
// which lets several connections share it.
void IOLevelMeter::refreshSettings()
{
    RefreshCache& cache = *refreshCache_;
    const bool enabled = isMeterEnabled();
    const bool peakHold = isPeakHoldShown();
    const bool maxPeak = isReadoutMaxPeak();
    const unsigned kSystem = getKSystemScaleType();
    const unsigned scale = getScaleType();
    // An unset entry counts as changed, so the first run gets past this test.
    if (cache.enabled.m_bValid && cache.peakHold.m_bValid && cache.readoutMaxPeak.m_bValid
        && cache.kSystemScale.m_bValid && cache.scaleType.m_bValid && cache.meterType.m_bValid
        && cache.enabled.m_val == enabled && cache.peakHold.m_val == peakHold && cache.readoutMaxPeak.m_val == maxPeak
        && cache.kSystemScale.m_val == kSystem && cache.scaleType.m_val == scale && cache.meterType.m_val == meterType_)
        return;
    // The six entries are filled together, so testing one for validity covers them all. A change
    // of the enable, peak hold or readout setting alone repaints without rebuilding the images.
    const bool rebuild = !cache.meterType.m_bValid || cache.meterType.m_val != meterType_
        || cache.scaleType.m_val != scale || cache.kSystemScale.m_val != kSystem;
    cache.enabled = {enabled, true};
    cache.peakHold = {peakHold, true};
    cache.readoutMaxPeak = {maxPeak, true};
    cache.kSystemScale = {kSystem, true};
    cache.scaleType = {scale, true};
    cache.meterType = {meterType_, true};
    // Set ahead of the rebuild because the scale top depends on the settings just read.
    range_ = {-60.0f, getScaleTop()};
    if (rebuild) {
        updateScale();
        updateColourZones();
        renderBarImages();
    }
    invalidate();
}

// ---- resets -----------------------------------------------------------------------------------------------

void IOLevelMeter::resetPeaks()
{
    // Set before the reset goes out, so it already holds if results arrive in response.
    blankPending_ = true;
    const bool loudness = isLoudness();
    if (element_ != nullptr)
        element_->resetAll(loudness);
    else
        resetAllRequested.emit(loudness);
    // The kept loudness restarts at a valid 0, which is also what gets saved if no newer value
    // replaces it.
    if (keepIntegratedLoudness_)
        lastIntegrated_ = {0.0f, true};
    std::fill(clipLatched_.begin(), clipLatched_.end(), false);
    // Raised before `drawMeters`, so that call already sees the cleared state as new.
    resultsChanged_ = true;
    drawMeters();
}

// Resets one side only, stream 1 for the output and 0 for the input. Clip latches are left alone.
void IOLevelMeter::onReadoutClicked(bool output)
{
    const bool loudness = isLoudness();
    const unsigned stream = output ? 1u : 0u;
    // Bounded by both counts: mono shown as two resets channel 0 once, and channels without a bar
    // are skipped.
    for (unsigned i = 0; i < channels_ && i < displayChannels_; ++i) {
        if (element_ != nullptr)
            element_->resetStream(stream, i, loudness);
        else
            resetStreamRequested.emit(static_cast<int>(stream), i, loudness);
    }
    resultsChanged_ = true;
}

// Clears the whole stream, whichever text was clicked. The local latches drop at once instead of
// waiting for the requests to be answered.
void IOLevelMeter::onClipTextClicked()
{
    for (unsigned i = 0; i < channels_ && i < displayChannels_; ++i)
        clearClipRequested.emit(streamIndex_, i);
    std::fill(clipLatched_.begin(), clipLatched_.end(), false);
    resultsChanged_ = true;
}

void IOLevelMeter::loadLoudnessHistory()
{
    // Without a settings file or a stored entry the history starts at 0, and it is marked valid in
    // either case.
    const float value = settings_ ? settings_->GetFloat(String(kLoudnessMemoryKey), 0.0f) : 0.0f;
    lastIntegrated_ = {value, true};
}

void IOLevelMeter::saveLoudnessHistory()
{
    // An unset loudness is stored as 0, the value that loading falls back to.
    if (settings_ != nullptr)
        settings_->SetFloat(String(kLoudnessMemoryKey), lastIntegrated_.m_bValid ? lastIntegrated_.m_val : 0.0f);
}

// ---- deliveries -------------------------------------------------------------------------------------------

void IOLevelMeter::onResults(const Batch& results, checked_value<unsigned int>)
{
    // Earlier results in the batch are passed over. The batch must hold at least one, as `back` on
    // an empty one is undefined.
    const DSP::Meter::Level::LevelResult& newest = *results.back();
    const std::size_t available = newest.channels.size();
    for (unsigned j = 0; j < kRecordCount; ++j) {
        // Bars past the stream's channels read record 0, so with one channel shown as two both
        // bars get the same data.
        const unsigned record = j < channels_ ? channelMap_[j] : 0u;
        // A record the result does not contain leaves the bar's previous values in place.
        if (record < available)
            channelRecords_[j] = newest.channels[record];
    }
    // Marks the records as new; nothing is drawn from here.
    resultsChanged_ = true;
}

} // namespace UI
