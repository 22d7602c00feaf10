/*
 * Builds the options dialog by overriding the creation steps of OptionBase: product-styled buttons
 * and tabs, a single options page, and a version text taken from the plug-in. The plug-in pointer
 * may be null, in which case the base gets no settings and the version text is empty.
 */
#include "ui/editor/LCOptionsWindow.h"

#include "plugin/Plugin.h"
#include "ui/editor/OptionsTab.h"
#include "ui/product/LCPushButton.h"
#include "ui/product/LCTab.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/display/Line.h"
#include "ui/widgets/display/Text.h"

namespace UI::Dialog {

LCOptionsWindow::LCOptionsWindow(Frame* frame, Window* parent, Plugin* plugin)
    : OptionBase(frame, parent, plugin ? &plugin->getSettings() : nullptr, kDialogMode)
    , plugin_(plugin)
{
    setDynamicLayout(DynamicLayout::Full);
    // Called here because plugin_ is now set and virtual calls reach this class's overrides,
    // neither of which holds inside the base constructor.
    init();
    setRect(0, 0, kWidth, kHeight);
}

LCOptionsWindow::~LCOptionsWindow() = default;

// The label alone picks the button's kind; a label that matches none of the cases keeps its own
// text and gets the kind None.
Window* LCOptionsWindow::createButton(Frame* frame, Window* parent, const String& name, const String& label)
{
    if (label == "OK")
        return new LCPushButton(frame, parent, name, String("OK"), LCPushButton::Ok);
    if (label == "Cancel")
        return new LCPushButton(frame, parent, name, String("Cancel"), LCPushButton::Cancel);
    if (label == "Reset")
        return new LCPushButton(frame, parent, name, String("Reset"), LCPushButton::Reset);
    if (label == "?") {
        // Hidden unless a layout shows it: the product has no help topics per page.
        auto* help = new LCPushButton(frame, parent, name, String("Help"), LCPushButton::Help);
        help->hide();
        return help;
    }
    return new LCPushButton(frame, parent, name, label, LCPushButton::None);
}

Window* LCOptionsWindow::createTabButton(Frame* frame, Window* parent, const String& name, const String& label)
{
    return new LCTab(frame, parent, name, label);
}

String LCOptionsWindow::getVersionText(bool) { return plugin_ ? plugin_->getVersionString(false) : String(); }

void LCOptionsWindow::createTabs()
{
    optionsTab_ = new OptionTab::Options(getFrame(), this, String("Options"), plugin_);
    addTab(optionsTab_, checked_value<Size>(Size(kWidth, kHeight)), true);
}

void LCOptionsWindow::onTabsCreated()
{
    // The layout draws the dialog's frame in their place.
    for (Window* window :
        std::initializer_list<Window*>{getCaptionLine(), getBorderBox(), getTopBox(), getInteriorBox()})
        if (window)
            window->hide();
}

void LCOptionsWindow::resized()
{
    // Everything else sits where the layout put it.
    if (Window* background = findChild(kBackgroundName))
        background->moveBelow(nullptr);
}

// Goes straight to Window::draw, so no drawing of OptionBase's own runs here.
void LCOptionsWindow::draw(DrawContext& context) { Window::draw(context); }

} // namespace UI::Dialog
