/*
 * Builds a settings page whose check boxes each show a parameter, and passes changes on to the
 * place where the setting really lives. For the three boxes whose parameters this page owns, the
 * constructor first sets the parameter to the current outside value and only then connects its
 * change handler, so opening the page writes nothing back. After that a click changes the
 * parameter, whose signal runs one of the on...Changed methods. The true bypass parameter and the
 * talkbox latency belong to others and are looked up again at each use, so both lookups can give
 * null. The updater's interval travels apart from the parameters, through saveExtraState and
 * restoreExtraState.
 */
#include "ui/editor/OptionsTab.h"

#include "base/ByteStream.h"
#include "base/ConfigFile.h"
#include "controller/BoolParamConfigFile.h"
#include "dsp/framework/DSPSetImpl.h"
#include "plugin/Plugin.h"
#include "ui/core/Canvas.h"
#include "ui/core/CommandInvocation.h"
#include "ui/core/CommandManager.h"
#include "ui/core/EnumPropertyTypes.h"
#include "ui/core/PropertyTypes.h"
#include "ui/editor/Updater.h"
#include "ui/native/Alerts.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCPushButton.h"
#include "ui/widgets/display/Text.h"

#include <any>

namespace UI::Dialog::OptionTab {

namespace {

constexpr unsigned kPushButtonCount = 1;
constexpr unsigned kCheckBoxCount = 4;
constexpr const char* kNoUpdatesTitle = "Check for Updates";
constexpr const char* kNoUpdatesMessage = "Update checks reach no server in this build: Tessaly looks for no updates "
                                          "itself, and no update program is installed.";
constexpr unsigned kNoUpdatesStyle = 0; // informational

template <class P> P* exactParam(const std::any& value)
{
    // The pointer form of any_cast gives null instead of throwing when the value is empty or holds
    // another type. The match is exact: a stored pointer to a class derived from P is not found
    // either. The pointer is copied out, so the result does not depend on how long the std::any
    // lives.
    const auto* found = std::any_cast<P*>(&value);
    return found ? *found : nullptr;
}

} // namespace

Options::Options(Frame* frame, Window* parent, const String& name, Plugin* plugin)
    : Base(frame, parent, name, 0, kPushButtonCount, 0, kCheckBoxCount, 0, 0)
    , plugin_(plugin)
{
    // The enum type has to be known to the serializer before a property that names it is added
    // below.
    if (Canvas* canvas = getCanvas(); canvas && canvas->propertySerializer)
        ensureEnumPropertyType<DefaultFont>(*canvas->propertySerializer);
    AddStyledProperty<DefaultFont>(kFontProperty, EnumPropertyType<DefaultFont>::typeName, DefaultFont::Normal);
    ObtainSignal(GetPropertySignal(kFontProperty)).connect(this, [this] { onFontChanged(); });

    auto* runUpdater
        = new LCPushButton(frame, this, String("Run Updater Button"), String("Check now"), LCPushButton::None);
    runUpdater->clickedSignal().connect(this, [] {
        // The button is pressed to learn something: where no update program runs, that is said.
        if (!Updater::launchUpdater(false))
            Native::showMessageBox(nullptr, String(kNoUpdatesTitle), String(kNoUpdatesMessage), 0, kNoUpdatesStyle);
    });
    pushButtons_[0] = runUpdater;

    checkForUpdatesText_ = new Text(frame, this, String("Check For Updates Text"), String(), {}, DynamicLayout::Full,
        {}, checked_value<unsigned>(kCheckForUpdatesColour), {}, true);

    Util::ConfigFile* productSettings = plugin_ ? &plugin_->getSettings() : nullptr;
    // A settings object of its own on the instance's domain, brought up to date at once, so that a choice stored
    // by another instance is what the box shows.
    if (productSettings) {
        settingsFile_ = std::make_unique<Util::ConfigFile>(productSettings->GetDomain());
        settingsFile_->Synchronize();
    }
    analyticsParam_ = std::make_unique<Controller::BoolParamMemory>(false);
    // Without a settings file the parameter keeps the false it was built with; with a file that
    // lacks the key the default is false too.
    if (settingsFile_)
        Controller::SetWithGesture<bool>(*analyticsParam_, settingsFile_->GetBool(kAnalyticsKey, false));
    checkBoxes_[1] = new LCCheckbox(frame, this, String("Analytics Checkbox"), String(), analyticsParam_.get());
    analyticsParam_->ValueChangedSignal().connect(this, [this](bool enabled) { onAnalyticsChanged(enabled); });

    checkBoxes_[0] = new LCCheckbox(frame, this, String("True Bypass"), String());

    automaticUpdatesParam_
        = std::make_unique<Controller::BoolParamConfigFile>(true, productSettings, kAutomaticUpdatesKey, true);
    checkBoxes_[2]
        = new LCCheckbox(frame, this, String("Update Interval Checkbox"), String(), automaticUpdatesParam_.get());
    // The updater's own setting decides what the box shows; this write must not reach the updater again.
    Controller::SetWithGesture<bool>(*automaticUpdatesParam_, Updater::getUpdateInterval() == kCheckedInterval);
    automaticUpdatesParam_->ValueChangedSignal().connect(this, [this](bool on) { onAutomaticUpdatesChanged(on); });

    lowLatencyTalkboxParam_
        = std::make_unique<Controller::BoolParamConfigFile>(true, productSettings, kLowLatencyTalkboxKey, true);
    checkBoxes_[3]
        = new LCCheckbox(frame, this, String("Talkbox Latency Checkbox"), String(), lowLatencyTalkboxParam_.get());
    if (Controller::EnumParam* latency = findTalkboxLatency()) {
        // Any mode other than 0 counts as low latency. When the parameter is not found, the
        // handler is not connected either, and a click then changes only the stored setting.
        Controller::SetWithGesture<bool>(*lowLatencyTalkboxParam_, latency->Get() != 0);
        lowLatencyTalkboxParam_->ValueChangedSignal().connect(
            this, [this](bool low) { onLowLatencyTalkboxChanged(low); });
    }
    // The page takes its layout even without the talkbox parameter: its other settings still work.
    setDynamicLayout(DynamicLayout::Full);
    setLayoutKey(kLayoutKey);
}

Options::~Options()
{
    // The boxes go before the parameters they show, so none of them is ever left pointing at a dead one.
    for (std::size_t i = 1; i < checkBoxes_.size(); ++i) {
        // The loop starts at 1 because box 0 shows a parameter that this page does not own.
        // Nulling the slot keeps loops such as the one in onFontChanged harmless, since a
        // dynamic_cast of null gives null.
        delete checkBoxes_[i];
        checkBoxes_[i] = nullptr;
    }
    automaticUpdatesParam_.reset();
    lowLatencyTalkboxParam_.reset();
    analyticsParam_.reset();
    settingsFile_.reset();
}

Controller::BoolParam* Options::getAnalyticsParam() const { return analyticsParam_.get(); }
Controller::BoolParam* Options::getAutomaticUpdatesParam() const { return automaticUpdatesParam_.get(); }
Controller::BoolParam* Options::getLowLatencyTalkboxParam() const { return lowLatencyTalkboxParam_.get(); }

Controller::BoolParam* Options::getTrueBypassParam() const
{
    // The set's persistent switch, the same one the layout binds the box to: it outlives element rebuilds.
    DSP::DSPSetImpl* set = plugin_ ? plugin_->getDSPSet() : nullptr;
    return set ? exactParam<Controller::BoolParam>(set->ValueForKeyPath(kTrueBypassPath)) : nullptr;
}

Controller::EnumParam* Options::findTalkboxLatency() const
{
    Canvas* canvas = getCanvas();
    return canvas ? exactParam<Controller::EnumParam>(canvas->ValueForKeyPath(kTalkboxLatencyPath)) : nullptr;
}

void Options::onAnalyticsChanged(bool enabled)
{
    // The choice is stored first and then announced to the running instance. Either half works
    // alone when the other's object is absent.
    if (settingsFile_)
        settingsFile_->SetBool(kAnalyticsKey, enabled);
    Canvas* canvas = getCanvas();
    if (canvas && canvas->commandManager) {
        const Command::EnableAnalyticsCommand command(enabled, this);
        canvas->commandManager->invoke(command);
    }
}

// Ticking writes 2 and clearing writes 0, so any finer interval the updater held is replaced;
// saveExtraState must have run before the first click for it to be recoverable.
void Options::onAutomaticUpdatesChanged(bool enabled) { Updater::setUpdateInterval(enabled ? kCheckedInterval : 0); }

void Options::onLowLatencyTalkboxChanged(bool lowLatency)
{
    // The parameter is searched for at each change instead of being kept, so no pointer to it can
    // go stale between clicks.
    if (Controller::EnumParam* latency = findTalkboxLatency())
        Controller::SetWithGesture<unsigned int>(*latency, lowLatency ? 1u : 0u);
}

void Options::onFontChanged()
{
    const checked_value<DefaultFont> font = GetValue<DefaultFont>(kFontProperty);
    // A property without a valid value falls back to the normal font.
    const DefaultFont chosen = font.m_bValid ? font.m_val : DefaultFont::Normal;
    if (auto* button = dynamic_cast<LCPushButton*>(pushButtons_[0]))
        button->applyFont(static_cast<unsigned>(chosen));
    for (Window* box : checkBoxes_)
        if (auto* checkbox = dynamic_cast<LCCheckbox*>(box))
            checkbox->setLabelFont(chosen);
    invalidate();
}

std::vector<ManagedParam> Options::getManagedParams()
{
    // The first entry comes from a lookup and can be null; the other three are made in the
    // constructor and last until the destructor.
    return {getTrueBypassParam(), getAnalyticsParam(), getLowLatencyTalkboxParam(), getAutomaticUpdatesParam()};
}

void Options::appendTabOrder(std::vector<Window*>& order)
{
    // Low latency comes first, then update checks, then the button. Boxes 0 and 1 are not added
    // here.
    order.push_back(checkBoxes_[3]);
    order.push_back(checkBoxes_[2]);
    order.push_back(pushButtons_[0]);
}

void Options::saveExtraState(Util::ByteStream& snapshot)
{
    // The box shows only whether checks are weekly; the updater's daily or monthly choice is kept here so that
    // Cancel gives it back.
    snapshot.Insert(static_cast<std::int32_t>(Updater::getUpdateInterval()));
}

void Options::restoreExtraState(Util::ByteStream& snapshot)
{
    // The type must stay the same as the one saveExtraState inserts, or the bytes after it in the
    // snapshot would be read out of step.
    std::int32_t interval = 0;
    snapshot.Extract(interval);
    // Written only on a real difference. If the interval was 3 and a tick made it 2, this puts 3
    // back. A later change of the box's parameter would overwrite it again with 2 or 0.
    if (Updater::getUpdateInterval() != interval)
        Updater::setUpdateInterval(interval);
}

void Options::layoutLoaded()
{
    // A layout without this label, or with another kind of window under that name, is simply left
    // as it is.
    if (auto* label = dynamic_cast<Text*>(findChild(String("Processing Label"))))
        label->setEnabled(true);
}

} // namespace UI::Dialog::OptionTab
