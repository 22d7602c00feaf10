#pragma once

#include "ui/editor/OptionTabBase.h"

#include <memory>

class Plugin;
namespace Controller {
class BoolParamConfigFile;
class BoolParamMemory;
} // namespace Controller
namespace Util {
class ConfigFile;
}

namespace UI {
class Text;
}

namespace UI::Dialog::OptionTab {

/// The product's options page: usage statistics, true bypass, automatic update checks and low latency for the
/// talkbox, as four check boxes, and "Check now", which opens the maker's check-for-updates program. Each box is
/// bound to a parameter, so a click takes effect at once; the page carries each change on to the setting's real
/// owner (the instance's usage statistics, the updater's settings, the vocal element's talkbox parameter). UI
/// thread only, inside the UI code token.
class Options : public Base {
public:
    static inline const String kLayoutKey{"Layout_Options"};
    static inline const String kAnalyticsKey{"EnableAnalytics"};
    static inline const String kAutomaticUpdatesKey{"AutomaticUpdates"};
    static inline const String kLowLatencyTalkboxKey{"LowLatencyTalkbox"};
    static inline const String kTalkboxLatencyPath{"dsp.Loomcraft.Talkbox Mode Latency Mode"};
    static inline const String kTrueBypassPath{"Global.True Bypass"};
    static inline const String kFontProperty{"Font"};
    /// The updater's interval that the box stands for: weekly.
    static constexpr int kCheckedInterval = 2;
    static constexpr std::uint32_t kCheckForUpdatesColour = 0xFFCCCCCCu;

    Options(Frame* frame, Window* parent, const String& name, Plugin* plugin);
    ~Options() override;

    Window* getRunUpdaterButton() const { return pushButtons_[0]; }
    Window* getTrueBypassCheckbox() const { return checkBoxes_[0]; }
    Window* getAnalyticsCheckbox() const { return checkBoxes_[1]; }
    Window* getUpdateIntervalCheckbox() const { return checkBoxes_[2]; }
    Window* getTalkboxLatencyCheckbox() const { return checkBoxes_[3]; }
    Text* getCheckForUpdatesText() const { return checkForUpdatesText_; }

    Controller::BoolParam* getAnalyticsParam() const;
    Controller::BoolParam* getAutomaticUpdatesParam() const;
    Controller::BoolParam* getLowLatencyTalkboxParam() const;
    /// The instance's true bypass, looked up anew at each call; null when the element set has none.
    Controller::BoolParam* getTrueBypassParam() const;

    void appendTabOrder(std::vector<Window*>& order) override;
    std::vector<ManagedParam> getManagedParams() override;
    void saveExtraState(Util::ByteStream& snapshot) override;
    void restoreExtraState(Util::ByteStream& snapshot) override;
    void layoutLoaded() override;

private:
    Controller::EnumParam* findTalkboxLatency() const;
    void onAnalyticsChanged(bool enabled);
    void onAutomaticUpdatesChanged(bool enabled);
    void onLowLatencyTalkboxChanged(bool lowLatency);
    void onFontChanged();

    Plugin* plugin_ = nullptr;
    Text* checkForUpdatesText_ = nullptr;
    std::unique_ptr<Util::ConfigFile> settingsFile_;
    // Written only when it changes, never when the page goes: another instance's editor may have stored the
    // user's newer choice meanwhile.
    std::unique_ptr<Controller::BoolParamMemory> analyticsParam_;
    std::unique_ptr<Controller::BoolParamConfigFile> automaticUpdatesParam_;
    std::unique_ptr<Controller::BoolParamConfigFile> lowLatencyTalkboxParam_;
};

} // namespace UI::Dialog::OptionTab
