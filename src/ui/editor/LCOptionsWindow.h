#pragma once

#include "ui/editor/OptionBase.h"

class Plugin;

namespace UI::Dialog {

namespace OptionTab {
class Options;
}

/// The product's options dialog: 361 x 445, one page (the Options tab), the skin's OK, Cancel, Reset and Help
/// buttons and the plug-in's version. Its layout "Layout_OptionDialog" draws the frame and places everything, so
/// the dialog lays out nothing itself. The main window makes it once per editor opening and shows it from its
/// "Options Button". UI thread only, inside the UI code token.
class LCOptionsWindow : public OptionBase {
public:
    static constexpr int kWidth = 361;
    static constexpr int kHeight = 445;
    /// The dialog appears and disappears without a transition.
    static constexpr int kDialogMode = 4;
    static inline const String kBackgroundName{"Options Background"};

    LCOptionsWindow(Frame* frame, Window* parent, Plugin* plugin);
    ~LCOptionsWindow() override;

    OptionTab::Options* getOptionsTab() const { return optionsTab_; }

    void draw(DrawContext& context) override;
    void resized() override;
    void onTabsCreated() override;
    void createTabs() override;
    Window* createButton(Frame* frame, Window* parent, const String& name, const String& label) override;
    Window* createTabButton(Frame* frame, Window* parent, const String& name, const String& label) override;
    String getVersionText(bool multiLine) override;

private:
    Plugin* plugin_ = nullptr;
    OptionTab::Options* optionsTab_ = nullptr;
};

} // namespace UI::Dialog
