/*
 * Builds the DSP elements of one plug-in instance and keeps the objects they share.
 * SetAudioConfiguration passes each element through buildElement, which either reconfigures the
 * one already registered or replaces it. The order matters there: the wavetable manager and the
 * global element come first because later factories take them, and the preset metadata and binding
 * come last. The product elements also land in productElements_, the list that the bypass switch
 * and both state queries walk. Impulse loaders ask boxModels_ for an alert target, which leads
 * back to GetAlertTarget and from there to the open editor.
 */
#include "plugin/product/DSPSet.h"

#include "base/Path.h"
#include "base/SystemFolders.h"
#include "controller/Param.h"
#include "dsp/blocks/IIRDesignSet.h"
#include "dsp/effects/Convolve.h"
#include "dsp/effects/Distort.h"
#include "dsp/effects/GlobalElement.h"
#include "dsp/effects/LCDelay.h"
#include "dsp/effects/LCFilter.h"
#include "dsp/effects/OutputGain.h"
#include "dsp/effects/Shred.h"
#include "dsp/meter/Level.h"
#include "dsp/meter/Spectrum.h"
#include "dsp/product/LoomcraftDSP.h"
#include "dsp/voice/WavetableManager.h"
#include "platform/RunLoop.h"
#include "plugin/Plugin.h"
#include "plugin/PluginEditor.h"
#include "preset/PresetDSPInterfaceBase.h"
#include "preset/PresetMetadataBase.h"
#include "preset/PresetState.h"

#include <array>

namespace DSP {

namespace {

// Indexed by mode number, so the order must agree with the mode constants of the class:
// kTalkboxMode is 2 and picks "Talkbox".
constexpr std::array<const char*, 4> kModeFolderNames = {"Harmonizer", "Vocoder", "Talkbox", "CompuSpeak"};

// The preset state keeps no further texts, and fields of 1024 bytes for the path and the label.
constexpr unsigned kPresetStateTexts = 0;
constexpr unsigned kPresetStateFieldBytes = 1024;

String ProductContentFolder(const char* name)
{
    String folder = Util::Path::JoinFolder(Util::GetApplicationSupportFolder(), String("Halvorn"));
    folder = Util::Path::JoinFolder(folder, String("Tessaly"));
    return Util::Path::JoinFolder(folder, String(name));
}

// Of the optional measurements only the count of overs is switched on; intersample peaks, LUFS and
// cubic interpolation stay off.
Meter::Level::LevelOptions OutputLevelOptions()
{
    Meter::Level::LevelOptions options;
    options.streamCount = 1;
    options.readerCount = 1;
    options.countOvers = true;
    options.detectIntersamplePeaks = checked_value<bool>(false);
    options.enableLufs = checked_value<bool>(false);
    options.cubicInterpolation = checked_value<bool>(false);
    return options;
}

} // namespace

DSPSet::DSPSet(Plugin* plugin)
    : DSPSetImpl(plugin ? &plugin->getElementHost() : nullptr)
    , plugin_(plugin)
    , alerts_(plugin)
{
    // The harmonizer, mode 0, has a folder name but gets no entry, so the map holds the keys 1, 2
    // and 3 only.
    for (unsigned mode : {kVocoderMode, kTalkboxMode, kCompuSpeakMode})
        patchFolders_.try_emplace(mode, getPatchFolder(mode));
    // The cast has to happen here: ImpulseAlertSource is a private base, so make_shared could not
    // convert a DSPSet pointer to it by itself.
    boxModels_ = std::make_shared<BoxModelsLoader::BoxModelsLoader>(static_cast<ImpulseAlertSource*>(this));
    filterDesigns_ = std::make_shared<IIRDesignSet>();
}

DSPSet::~DSPSet()
{
    // The binding and the metadata look at the elements, so they go first; the connections this set
    // made end before any element does.
    presetBinding_.reset();
    presetMetadata_.reset();
    DisconnectTracked();
    // The impulse readers handed to the elements share this loader and may keep it alive after the
    // set is gone. Clearing its pointer back to the set turns later alerts into silence instead of
    // a call on a destroyed object.
    boxModels_->Detach();
}

ImpulseAlertTarget* DSPSet::GetAlertTarget()
{
    // The talkbox loads its impulse wherever the set is built; a modal box belongs to the main thread.
    if (plugin_ == nullptr || !Platform::RunLoop::shared().isOwnerThread() || configuring_
        || plugin_->getEditor() == nullptr)
        return nullptr;
    // Handed out only when plugin_ is set, which ShowMessage relies on when it uses its own copy
    // of the pointer without a test.
    return &alerts_;
}

void DSPSet::EditorAlerts::ShowMessage(const String& title, const String& message)
{
    // Looked up again instead of being kept from GetAlertTarget, so a message with no editor left
    // to show it is dropped.
    if (PluginEditor* editor = plugin_->getEditor())
        editor->showMessage(title, message);
}

String DSPSet::getWavetablesFolder() { return ProductContentFolder("Wavetables"); }
String DSPSet::getImpulsesFolder() { return ProductContentFolder("Impulses"); }

String DSPSet::getPatchFolder(unsigned mode)
{
    // Mode 1 gives the "Vocoder" folder inside "Patches". A mode of 4 or more makes at() throw
    // std::out_of_range.
    return Util::Path::JoinFolder(ProductContentFolder("Patches"), String(kModeFolderNames.at(mode)));
}

// Null until the first SetAudioConfiguration has made the binding; afterwards the same object
// until the set is destroyed.
Preset::PresetDSPSetInterface* DSPSet::GetPresetDSPInterface() { return presetBinding_.get(); }

// On the first call no element has the key, so `make` runs and the result is registered. On later
// calls an element that accepts a new configuration stays in place, and `member` is left alone
// because it already refers to that element. Otherwise the old one is removed first, which frees
// the key for its successor. Key and member must therefore always be paired the same way.
template <class E>
bool DSPSet::buildElement(const String& key, std::shared_ptr<E>& member, float sampleRate, ChannelConfig config,
    const std::function<std::shared_ptr<E>()>& make)
{
    if (std::shared_ptr<Element> existing = GetElement(key)) {
        if (existing->CanChangeAudioConfiguration()) {
            existing->SetAudioConfiguration(sampleRate, config);
            return false;
        }
        RemoveElement(key);
    }
    member = make();
    AddElement(key, member);
    return true;
}

void DSPSet::SetAudioConfiguration(float sampleRate, ChannelConfig config)
{
    // The instance's sections are held throughout, so no modal box may wait for the user in here.
    struct Configuring {
        std::atomic<bool>& flag;
        explicit Configuring(std::atomic<bool>& f)
            : flag(f)
        {
            flag = true;
        }
        // Clearing the flag in a destructor covers every way out, an exception from a factory
        // included; a flag left set would silence alerts for good.
        ~Configuring() { flag = false; }
    } configuring(configuring_);
    ElementHost* host = GetHost();
    // The list is refilled below whether an element was rebuilt or merely reconfigured, so without
    // this a second configuration would list elements twice.
    productElements_.clear();
    wavetables_ = std::make_shared<Instrument::WavetableManager>([] { return getWavetablesFolder(); }, sampleRate);
    const String impulses = getImpulsesFolder();

    // Comes before the elements that take global_. Their factories capture by reference and run
    // inside buildElement, so they see the member as it stands at that moment.
    buildElement<LoomcraftElements::Global>(String("Global"), global_, sampleRate, config,
        [&] { return std::make_shared<LoomcraftElements::Global>(host, sampleRate, config); });
    buildElement<PresetState::PresetState>(String("PresetState"), presetState_, sampleRate, config, [&] {
        return std::make_shared<PresetState::PresetState>(host, config, kPresetStateTexts, kPresetStateFieldBytes,
            kPresetStateFieldBytes, sampleRate, kPresetStateFieldBytes);
    });

    buildElement<LoomcraftDSP>(String("Loomcraft"), vocal_, sampleRate, config, [&] {
        LoomcraftDSP::Options options;
        options.wavetableManager = wavetables_;
        options.voicesPerMode = kVoicesPerMode;
        // Passes the address of the set's own map, not a copy; the constructor fills it before any
        // element is built.
        options.patchFolders = &patchFolders_;
        options.filterDesigns = filterDesigns_;
        options.talkboxImpulses = ImpulseFiles::TalkboxSource(boxModels_);
        options.talkboxImpulseFolder = impulses;
        options.global = global_;
        return std::make_shared<LoomcraftDSP>(host, sampleRate, config, std::move(options));
    });
    productElements_.push_back(vocal_);

    buildElement<Convolve>(String("Convolve"), convolve_, sampleRate, config, [&] {
        return std::make_shared<Convolve>(
            host, config, ImpulseFiles::ReaderFor(boxModels_), impulses, global_, sampleRate);
    });
    productElements_.push_back(convolve_);
    buildElement<LoomcraftElements::LCDelay>(String("Delay"), delay_, sampleRate, config,
        [&] { return std::make_shared<LoomcraftElements::LCDelay>(host, config, global_, sampleRate); });
    productElements_.push_back(delay_);
    buildElement<Shred>(String("Shred"), shred_, sampleRate, config,
        [&] { return std::make_shared<Shred>(host, config, global_, sampleRate); });
    productElements_.push_back(shred_);
    buildElement<Distort>(String("Distort"), distort_, sampleRate, config,
        [&] { return std::make_shared<Distort>(host, config, global_, sampleRate); });
    productElements_.push_back(distort_);
    buildElement<LCFilter>(String("Filter"), filter_, sampleRate, config,
        [&] { return std::make_shared<LCFilter>(host, config, global_, sampleRate); });
    productElements_.push_back(filter_);

    buildElement<Meter::SpectrumMeter::Spectrum>(String("Spectrum"), spectrum_, sampleRate, config, [&] {
        Meter::SpectrumMeter::Spectrum::SpectrumOptions options;
        options.mode = 1;
        return std::make_shared<Meter::SpectrumMeter::Spectrum>(host, config, options, sampleRate);
    });
    configureSpectrum();

    buildElement<LoomcraftElements::OutputGain>(String("Gain Output"), outputGain_, sampleRate, config,
        [&] { return std::make_shared<LoomcraftElements::OutputGain>(host, sampleRate, config); });

    // The output meter shows one mixed-down channel, whatever the instance's layout.
    constexpr ChannelConfig kOneChannel = 0;
    const String levelName("Level Meter Output");
    // The one-channel layout goes to buildElement as well as to the factory, so a meter that is
    // only reconfigured ends up with the same layout as a new one.
    buildElement<Meter::Level::Level>(levelName, outputLevel_, sampleRate, kOneChannel, [&] {
        return std::make_shared<Meter::Level::Level>(host, kOneChannel, levelName, OutputLevelOptions(), sampleRate);
    });
    configureOutputLevel();

    // Made after the elements are registered, and before the binding, which takes a reference to
    // it. Later configurations skip both, so pointers to them stay valid across rebuilds.
    if (!presetMetadata_)
        presetMetadata_ = std::make_unique<Preset::LCPresetMetadata>(*this);
    if (!presetBinding_)
        presetBinding_ = std::make_unique<Preset::PresetDSPSetInterface>(*this, *presetMetadata_, 0);

    // The test inside the handler matters during destruction, when the binding is reset before the
    // tracked connections are cut.
    vocal_->PatchLoadedSignal().connect(this, [this] {
        if (presetBinding_)
            presetBinding_->signalValuesChanged();
    });
}

void DSPSet::configureSpectrum()
{
    using Spectrum = Meter::SpectrumMeter::Spectrum;
    // The window size follows the editor's view and is never saved: every configuration starts at the smallest.
    spectrum_->SetEnumParamValue(kDSPThread, Spectrum::kWindowSize, 0);
    const String windowSize("Spectrum Window Size");
    const_cast<ElementParamInfo&>(spectrum_->GetParamInfo(windowSize)).SetKind(ElementParamInfo::kKindInternal);
    // Set again on each configuration, since the meter may be a new object.
    spectrum_->GetResultDelegate().productionInterval.store(kSpectrumResultInterval);
}

void DSPSet::configureOutputLevel()
{
    // Puts both scale types back to index 0 at every configuration; a name the meter has no enum
    // parameter for is skipped.
    for (const char* name : {"LUFS Scale Type", "Peak/RMS Scale Type"})
        if (Controller::EnumParam* param = outputLevel_->GetEnumController(String(name)))
            Controller::SetWithGesture(*param, 0u);
}

void DSPSet::setPresetChangingBypass(bool bypass)
{
    // Reaches the six product elements only; the global element, output gain, meters and preset
    // state are not in this list.
    for (const std::shared_ptr<LoomcraftElement>& element : productElements_)
        element->SetBoolParamValue(kUIThread, LoomcraftElement::kPresetChangingBypass, bypass);
}

bool DSPSet::allElementsProcessing() const
{
    for (std::shared_ptr<LoomcraftElement> element : productElements_)
        if (!element->IsProcessing())
            return false;
    return true;
}

bool DSPSet::allElementsFullyBypassed() const
{
    // Stops at the first element that has not finished fading, so a single slow one holds back the
    // answer for all six.
    for (std::shared_ptr<LoomcraftElement> element : productElements_)
        if (!element->IsFullyBypassed(true))
            return false;
    return true;
}

} // namespace DSP
