#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "ui/core/VirtualKey.h"
#include "ui/widgets/dialog/PanelDialog.h"

#include <vector>

namespace Util {
class ConfigFile;
}

namespace UI {
class Text;
class WindowStack;
} // namespace UI

namespace UI::Dialog {

namespace OptionTab {
class Base;
}

/// A tabbed settings dialog: one tab button per page, a stack of pages with one shown, and OK, Cancel,
/// Reset and Help. Settings take effect while they are edited; the dialog keeps the books around that. It
/// snapshots every page when shown, puts the snapshots back on Cancel or Escape, resets the current page on
/// Reset, and on OK tells `settingsChanged` when something changed since the last OK or Cancel. The last
/// page shown is kept in the settings under "LastOptionTab". The derived dialog makes the buttons, tab
/// buttons and pages, then calls `init`. UI thread only, inside the UI code token.
class OptionBase : public PanelDialog {
public:
    static inline const String kLastTabKey{"LastOptionTab"};
    static inline const String kTabBorderWidthProperty{"Tab Border Width"};
    static inline const String kLayoutKey{"Layout_OptionDialog"};
    static constexpr float kDefaultTabBorderWidth = 30.0f;
    static constexpr int kDefaultPageWidth = 585;
    static constexpr int kDefaultPageHeight = 300;
    /// Neighbouring tab buttons overlap by this much.
    static constexpr int kTabOverlap = 8;
    static constexpr int kTabParentSlack = 5;
    static constexpr std::uint32_t kPageUpKey = VirtualKey::PageUp;
    static constexpr std::uint32_t kPageDownKey = VirtualKey::PageDown;

    /// The settings must outlive the dialog. Nothing is built before `init`.
    OptionBase(Frame* frame, Window* parent, Util::ConfigFile* configFile, int dialogMode);
    ~OptionBase() override;

    /// Builds the buttons, the pages (through `createTabs`) and the layout, and shows the remembered page.
    void init();
    /// A page of the given size (585 x 300 when unset); `skipButtonLayout` leaves its tab button where the
    /// layout puts it.
    void addTab(OptionTab::Base* page, checked_value<Size> size, bool skipButtonLayout);
    /// Makes a page current and remembers it; an index out of range or the current one does nothing.
    void selectTab(unsigned index);
    /// Opens the dialog, on the given page when set.
    void showTab(checked_value<unsigned> index);
    void resetCurrentTab();
    void requestHelp();
    void markModified() { modified_ = true; }

    unsigned getCurrentTab() const { return currentTab_; }
    bool isModified() const { return modified_; }
    float getTabBorderWidth() const { return tabBorderWidth_; }
    const std::vector<OptionTab::Base*>& getTabs() const { return tabs_; }
    const std::vector<Window*>& getTabButtons() const { return tabButtons_; }
    Window* getTabParent() const { return tabParent_; }
    WindowStack* getTabStack() const { return tabStack_; }
    Window* getOkButton() const { return okButton_; }
    Window* getCancelButton() const { return cancelButton_; }
    Window* getResetButton() const { return resetButton_; }
    Window* getHelpButton() const { return helpButton_; }
    Text* getVersionText() const { return versionText_; }

    /// After an OK that closed a dialog whose settings changed.
    Signal<>& settingsChanged() { return settingsChanged_; }
    /// Help asked for a topic.
    Signal<unsigned>& helpRequested() { return helpRequested_; }

    // ---- dialog and window ----------------------------------------------------------------------
    void getTabOrder(std::vector<Window*>& order) override;
    bool handleKey(std::uint32_t key, std::uint32_t flags, bool repeat) override;
    void accept() override;
    void cancel() override;
    void didShow() override;
    void animateContentIn(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) override;
    void animateContentOut(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) override;
    void resetContent(checked_value<unsigned> tag, unsigned durationMs, checked_value<unsigned> after) override;
    void resized() override;

    // ---- what the derived dialog supplies -------------------------------------------------------
    virtual void initComplete() { }
    virtual void onTabsCreated() { }
    virtual void createTabs() { }
    virtual Window* createButton(Frame* frame, Window* parent, const String& name, const String& label) = 0;
    virtual Window* createTabButton(Frame* frame, Window* parent, const String& name, const String& label) = 0;
    virtual String getVersionText(bool multiLine) = 0;

protected:
    Util::ConfigFile* getConfigFile() const { return configFile_; }

private:
    void layoutTabButton(Window* button, const String& label);
    void updateTabSelection();
    void onTabBorderWidthChanged();
    static void connectClick(Window* button, OptionBase* dialog, void (OptionBase::*handler)());

    std::vector<OptionTab::Base*> tabs_;
    std::vector<Window*> tabButtons_;
    Window* tabParent_ = nullptr;
    WindowStack* tabStack_ = nullptr;
    Window* okButton_ = nullptr;
    Window* cancelButton_ = nullptr;
    Window* resetButton_ = nullptr;
    Window* helpButton_ = nullptr;
    Text* versionText_ = nullptr;
    Util::ConfigFile* configFile_ = nullptr;
    unsigned currentTab_ = 0;
    float tabBorderWidth_ = kDefaultTabBorderWidth;
    bool modified_ = false;
    Signal<> settingsChanged_;
    Signal<unsigned> helpRequested_;
};

} // namespace UI::Dialog
