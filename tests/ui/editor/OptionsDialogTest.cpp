/*
 * Runs the options dialog on a live plugin instance with a headless canvas. The page's boxes write
 * at the moment they are toggled, to three places: the instance's settings, the updater's own
 * interval and the instance's parameters. The tests therefore store starting values, open a
 * dialog, toggle boxes, and read those places again after a cancel, accept, hide, reset or close.
 * The order matters, because a dialog takes its state from what is stored when it is opened, and
 * its layout binds to the instance registered as "dsp" at that time.
 */
#include "ProductCanvas.h"
#include "plugin/InstanceDriver.h"

#include "base/ConfigFile.h"
#include "base/Resources.h"
#include "controller/KeyValueCoding.h"
#include "dsp/framework/DSPSetImpl.h"
#include "plugin/PluginAnalytics.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/WindowFactoryRegistration.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/editor/AnalyticsCommands.h"
#include "ui/editor/LCOptionsWindow.h"
#include "ui/editor/OptionsTab.h"
#include "ui/editor/Updater.h"
#include "ui/product/LCCheckbox.h"
#include "ui/product/LCPushButton.h"
#include "ui/product/LCTab.h"
#include "ui/product/LoomcraftFonts.h"
#include "ui/product/LoomcraftWidgetKinds.h"
#include "ui/widgets/BasicWidgets.h"
#include "ui/widgets/Box.h"
#include "ui/widgets/DisplayWidgets.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/WidgetTestHost.h"
#include "ui/widgets/display/Line.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/WindowStack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using UI::Window;
using UI::Dialog::LCOptionsWindow;
using UI::Dialog::OptionTab::Options;

namespace {

const String kLatencyPath("Loomcraft.Talkbox Mode Latency Mode");

/// One product instance with an editor canvas in memory, the product's widget kinds and fonts, the built
/// layouts, and "dsp" reachable by key path as the main window registers it.
class OptionsDialogTest : public WidgetTest::HeadlessWidgetHost {
protected:
    OptionsDialogTest()
    {
        EditorTest::setUpProductCanvas(*canvas);
        attach(instance);
    }
    // The dialogs were built on the base's frame and the instance's plugin, so they are destroyed
    // here while both still exist.
    ~OptionsDialogTest() override { dialogs.clear(); }

    // The canvas is shared by every dialog of a test and has one "dsp" entry, so the former one is
    // removed before another instance's set takes the name.
    void attach(InstanceTest::Instance& which)
    {
        canvas->removeKeyValue(String("dsp"));
        canvas->addKeyValue(String("dsp"), static_cast<Controller::KeyValueCoding*>(which.plugin().getDSPSet()));
    }

    // Attaching comes before building, since the layout's key paths are looked up while the dialog
    // is made; in the other order a dialog for a second instance would bind to the first one's
    // parameters. The fixture owns the dialog through a pointer, so a returned reference stays
    // valid when more dialogs are opened and ends when its entry is erased or cleared.
    LCOptionsWindow& open(InstanceTest::Instance& which)
    {
        attach(which);
        dialogs.push_back(std::make_unique<LCOptionsWindow>(frame.get(), nullptr, &which.plugin()));
        return *dialogs.back();
    }
    LCOptionsWindow& open() { return open(instance); }

    static Options& page(LCOptionsWindow& dialog) { return *dialog.getOptionsTab(); }
    static UI::LCCheckbox& box(Window* window) { return *dynamic_cast<UI::LCCheckbox*>(window); }

    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a missing or different parameter comes back as null and the caller can assert on it.
    Controller::EnumParam* latency(InstanceTest::Instance& which)
    {
        std::any value = which.plugin().getDSPSet()->ValueForKeyPath(kLatencyPath);
        auto* param = std::any_cast<Controller::EnumParam*>(&value);
        return param ? *param : nullptr;
    }
    Controller::EnumParam* latency() { return latency(instance); }

    // The interval lives in the updater's own settings domain, not in the instance's settings that
    // stored() reads. Tests call this before open(), so that the dialog finds the value.
    static void storeInterval(int interval)
    {
        Util::ConfigFile settings(UI::Updater::kSettingsDomain);
        settings.SetIntForHost(UI::Updater::kIntervalKey, interval);
    }
    // Callers pass the opposite of the value they expect as the fallback. A key that was not
    // written then fails the check instead of passing by luck.
    bool stored(const String& key, bool fallback) { return instance.plugin().getSettings().GetBool(key, fallback); }

    InstanceTest::Instance instance{48000.0f, TESSALY_CHANNELS_STEREO, true};
    std::vector<std::unique_ptr<LCOptionsWindow>> dialogs;
};

} // namespace

TEST_F(OptionsDialogTest, BuildsFromItsLayoutsWithEveryNamedWindowOfItsClass)
{
    // Has to be in place before the dialog is built, because the layouts are loaded during open()
    // and their messages are gathered by this object.
    UI::ScopedLayoutDiagnostics diagnostics;
    LCOptionsWindow& dialog = open();
    for (const String& message : diagnostics.messages())
        ADD_FAILURE() << "layout: " << message.c_str();

    EXPECT_EQ(dialog.getName(), String("Dialog Option"));
    EXPECT_EQ(dialog.getRect(), UI::Rect(0, 360, 0, 444));
    EXPECT_FALSE(dialog.isVisible());
    Window* tabParent = dialog.findChild(String("Tab Parent"));
    ASSERT_NE(tabParent, nullptr);
    EXPECT_NE(dynamic_cast<UI::LCTab*>(tabParent->findChild(String("Options Tab"))), nullptr);
    auto* stack = dynamic_cast<UI::WindowStack*>(dialog.findChild(String("Option Tab Stack")));
    ASSERT_NE(stack, nullptr);
    Window* pageWindow = stack->findChild(String("Option Tab Options"));
    ASSERT_EQ(pageWindow, dialog.getOptionsTab());
    EXPECT_TRUE(pageWindow->isVisible());
    EXPECT_NE(dialog.findChild(String("Options Background")), nullptr);
    EXPECT_EQ(dialog.getChildren().front(), dialog.findChild(String("Options Background")))
        << "the background lies under everything";

    const struct {
        const char* name;
        int kind;
        bool visible;
    } buttons[] = {{"OK Button", UI::LCPushButton::Ok, true}, {"Cancel Button", UI::LCPushButton::Cancel, true},
        {"Reset Button", UI::LCPushButton::Reset, true}, {"Help Button", UI::LCPushButton::Help, false}};
    for (const auto& b : buttons) {
        auto* button = dynamic_cast<UI::LCPushButton*>(dialog.findChild(String(b.name)));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->getButtonType(), b.kind) << b.name;
        EXPECT_EQ(button->isVisible(), b.visible) << b.name;
    }
    auto* version = dynamic_cast<UI::Text*>(dialog.findChild(String("Version Text")));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->getText(), instance.plugin().getVersionString(false));
    EXPECT_TRUE(version->isEnabled());
    for (Window* frameWindow : std::vector<Window*>{
             dialog.getCaptionLine(), dialog.getBorderBox(), dialog.getTopBox(), dialog.getInteriorBox()})
        EXPECT_FALSE(frameWindow->isVisible());

    Options& options = page(dialog);
    for (const char* name :
        {"True Bypass", "Analytics Checkbox", "Update Interval Checkbox", "Talkbox Latency Checkbox"})
        EXPECT_NE(dynamic_cast<UI::LCCheckbox*>(options.findChild(String(name))), nullptr) << name;
    EXPECT_NE(dynamic_cast<UI::LCPushButton*>(options.findChild(String("Run Updater Button"))), nullptr);
    EXPECT_NE(options.getCheckForUpdatesText(), nullptr);
    EXPECT_FALSE(options.getCheckForUpdatesText()->getText().IsEmpty()) << "its text comes from the layout";
    auto* detail = dynamic_cast<UI::Text*>(options.findChild(String("Analytics Detail")));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getColorProperty(), 0xFF8A919Cu) << "a layout's colour reaches its texts";
    auto* label = dynamic_cast<UI::Text*>(options.findChild(String("Processing Label")));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isEnabled());

    // The layout binds the bypass box to the instance's true bypass, which the page manages.
    ASSERT_NE(options.getTrueBypassParam(), nullptr);
    EXPECT_EQ(box(options.getTrueBypassCheckbox()).getController(), options.getTrueBypassParam());

    // Focus: OK, Cancel, the tab, the page's talkbox box, update box and button, Help, Reset.
    std::vector<Window*> order;
    dialog.getTabOrder(order);
    // The true bypass and analytics boxes are missing from this list, so the focus passes over
    // them although both are on the page.
    EXPECT_EQ(order,
        (std::vector<Window*>{dialog.getOkButton(), dialog.getCancelButton(), dialog.getTabButtons().front(),
            options.getTalkboxLatencyCheckbox(), options.getUpdateIntervalCheckbox(), options.getRunUpdaterButton(),
            dialog.getHelpButton(), dialog.getResetButton()}));

    dialog.showTab({});
    EXPECT_TRUE(dialog.isVisible());
    UI::MemoryDrawContext context(String("options"));
    // The scale of 2 gives the bitmap two pixels for each layout unit in both directions, so
    // positions read from it below are doubled.
    context.resize(UI::Size(LCOptionsWindow::kWidth, LCOptionsWindow::kHeight), 2.0f);
    Window::paintWindow(context, &dialog);
    const auto bits = context.copyToBitmap();
    ASSERT_TRUE(bits);
    // The panel's colour shows between the controls.
    EXPECT_EQ(bits->row(2 * 380)[2 * 200] & 0xFFFFFFu, 0x262A31u);
    WidgetTest::savePicture(*bits, "options-dialog@2x");
}

TEST_F(OptionsDialogTest, StartsFromTheStoredSettingsAndCarriesTheTalkboxStateOver)
{
    struct Case {
        int interval;
        bool checked;
    };
    // Of these four intervals just 2 shows as a checked box. The others look the same in the box
    // but must stay distinct in the updater: opening with 1 stored has to leave 1 there, not turn
    // it into the number for an unchecked box.
    for (const Case c : {Case{2, true}, Case{1, false}, Case{3, false}, Case{0, false}}) {
        storeInterval(c.interval);
        LCOptionsWindow& dialog = open();
        EXPECT_EQ(box(page(dialog).getUpdateIntervalCheckbox()).isChecked(), c.checked) << c.interval;
        EXPECT_EQ(UI::Updater::getUpdateInterval(), c.interval) << "opening writes nothing to the updater";
        dialogs.clear();
        // Read after the dialog is gone: by then the instance's own settings hold the state of the
        // box, so interval 2 leaves true and interval 3 leaves false.
        EXPECT_EQ(stored(Options::kAutomaticUpdatesKey, !c.checked), c.checked) << c.interval;
    }

    ASSERT_NE(latency(), nullptr);
    for (unsigned mode : {1u, 0u}) {
        // The stored flag is set against the parameter on purpose. With mode 1 the setting says
        // false and the parameter says 1, and the box must come up checked, which shows that it
        // follows the parameter and not the setting.
        instance.plugin().getSettings().SetBool(Options::kLowLatencyTalkboxKey, mode == 0);
        Controller::SetWithGesture(*latency(), mode);
        LCOptionsWindow& dialog = open();
        EXPECT_EQ(box(page(dialog).getTalkboxLatencyCheckbox()).isChecked(), mode != 0);
        box(page(dialog).getTalkboxLatencyCheckbox()).toggle();
        // One toggle has to move both: from mode 0 the parameter becomes 1 and the setting reads
        // true, from mode 1 they become 0 and false.
        EXPECT_EQ(latency()->Get(), mode == 0 ? 1u : 0u) << "the box drives the vocal element";
        EXPECT_EQ(stored(Options::kLowLatencyTalkboxKey, mode != 0), mode == 0);
        dialogs.clear();
    }
}

TEST_F(OptionsDialogTest, CancelPutsBackAllFourOptionsAndTheUpdatersOwnInterval)
{
    // An interval of 3 shows as an unchecked box, just as 0 and 1 do, so the box cannot remember
    // it. Toggling replaces 3 with kCheckedInterval, and unchecking alone could not tell which
    // number to return to; the cancel below needs a saved copy of the number.
    storeInterval(3);
    instance.plugin().getSettings().SetBool(Options::kAnalyticsKey, true);
    Controller::SetWithGesture(*latency(), 0u);
    LCOptionsWindow& dialog = open();
    Options& options = page(dialog);
    int changes = 0;
    dialog.settingsChanged().connect([&] { ++changes; });
    Controller::BoolParam* bypass = options.getTrueBypassParam();
    const bool bypassBefore = bypass->Get();

    dialog.showTab({});
    for (Window* window : {options.getTrueBypassCheckbox(), options.getAnalyticsCheckbox(),
             options.getUpdateIntervalCheckbox(), options.getTalkboxLatencyCheckbox()})
        box(window).toggle();
    // Nothing has been accepted yet. The edits are already in effect at this point, which is why a
    // cancel has to write old values back and cannot merely drop pending ones.
    EXPECT_NE(bypass->Get(), bypassBefore);
    EXPECT_FALSE(stored(Options::kAnalyticsKey, true));
    EXPECT_EQ(UI::Updater::getUpdateInterval(), Options::kCheckedInterval);
    EXPECT_EQ(latency()->Get(), 1u);
    EXPECT_TRUE(dialog.isModified());

    dialog.cancel();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(bypass->Get(), bypassBefore);
    EXPECT_TRUE(box(options.getAnalyticsCheckbox()).isChecked());
    EXPECT_TRUE(stored(Options::kAnalyticsKey, false));
    EXPECT_FALSE(box(options.getUpdateIntervalCheckbox()).isChecked());
    EXPECT_EQ(UI::Updater::getUpdateInterval(), 3) << "a monthly check stays monthly";
    EXPECT_FALSE(box(options.getTalkboxLatencyCheckbox()).isChecked());
    EXPECT_EQ(latency()->Get(), 0u);
    EXPECT_FALSE(dialog.isModified());
    // Values went out and came back, but a cancel does not count as a change for listeners.
    EXPECT_EQ(changes, 0);

    // Reset gives every default at once; a Cancel after it still goes back to the snapshot.
    dialog.showTab({});
    dialog.resetCurrentTab();
    EXPECT_TRUE(dialog.isVisible());
    // Analytics, latency and interval started as true, 0 and 3, so the reset is visible in those
    // three whatever the bypass began as. It writes through at once like a toggle and leaves the
    // dialog open.
    EXPECT_TRUE(bypass->Get());
    EXPECT_FALSE(stored(Options::kAnalyticsKey, true));
    EXPECT_EQ(latency()->Get(), 1u);
    EXPECT_EQ(UI::Updater::getUpdateInterval(), Options::kCheckedInterval);
    dialog.cancel();
    EXPECT_EQ(bypass->Get(), bypassBefore);
    EXPECT_TRUE(stored(Options::kAnalyticsKey, false));
    EXPECT_EQ(latency()->Get(), 0u);
    EXPECT_EQ(UI::Updater::getUpdateInterval(), 3);
}

TEST_F(OptionsDialogTest, OkReportsAChangeOnceAndTheOptionsButtonKeepsTheEdits)
{
    LCOptionsWindow& dialog = open();
    Options& options = page(dialog);
    int changes = 0;
    dialog.settingsChanged().connect([&] { ++changes; });

    dialog.showTab({});
    dialog.accept();
    EXPECT_EQ(changes, 0) << "nothing changed";

    dialog.showTab({});
    box(options.getUpdateIntervalCheckbox()).toggle();
    const bool edited = box(options.getUpdateIntervalCheckbox()).isChecked();
    // Showing again while shown keeps the first snapshot.
    dialog.showTab({});
    dialog.hide(false); // as the main window's options button does
    EXPECT_EQ(box(options.getUpdateIntervalCheckbox()).isChecked(), edited);
    EXPECT_TRUE(dialog.isModified());
    // Nothing is toggled between this and the accept, and still one change is reported. The edit
    // made before hide() keeps the dialog modified through hiding and showing again, so a listener
    // hears of it when it is finally accepted.
    dialog.showTab({});
    dialog.accept();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(dialog.isModified());

    // Escape cancels; Command with Page Down is taken even with one page and changes nothing.
    dialog.showTab({});
    box(options.getUpdateIntervalCheckbox()).toggle();
    dialog.showTab({}); // already shown: the snapshot stays the one taken before the toggle
    EXPECT_TRUE(dialog.handleKey(LCOptionsWindow::kPageDownKey, UI::Frame::CommandFlag, false));
    EXPECT_EQ(dialog.getCurrentTab(), 0u);
    EXPECT_TRUE(dialog.handleKey(UI::Frame::kEscapeKey, 0, false));
    // Escape goes back to the edited state and not to the one the test began with, because the
    // accept above made that edit the new starting point. The toggle after it is what gets undone,
    // and the count stays at 1.
    EXPECT_EQ(box(options.getUpdateIntervalCheckbox()).isChecked(), edited);
    EXPECT_EQ(changes, 1);
}

TEST_F(OptionsDialogTest, AnOptOutSurvivesClosingAnotherInstancesEditor)
{
    instance.plugin().getSettings().SetBool(Options::kAnalyticsKey, true);
    // A local goes before the fixture's members do, so the dialog opened on this instance must be
    // closed inside the test, while its plugin still exists.
    InstanceTest::Instance second(48000.0f, TESSALY_CHANNELS_STEREO, true);
    // Registered for the first instance's analytics. The toggle below is expected to reach that
    // object through the canvas's command manager, besides changing the stored setting.
    Command::registerAnalyticsCommands(*canvas->commandManager, instance.plugin().getAnalytics());

    LCOptionsWindow& mine = open(instance);
    LCOptionsWindow& theirs = open(second);
    EXPECT_TRUE(box(page(theirs).getAnalyticsCheckbox()).isChecked());
    ASSERT_TRUE(box(page(mine).getAnalyticsCheckbox()).isChecked());

    box(page(mine).getAnalyticsCheckbox()).toggle();
    EXPECT_FALSE(stored(Options::kAnalyticsKey, true));
    EXPECT_FALSE(instance.plugin().getAnalytics().isEnabled()) << "the command reached the instance";

    // This dialog was opened before the opt-out and its box was checked then. Closing it must not
    // write that old state over the newer false. Index 1 is the second dialog opened.
    dialogs.erase(dialogs.begin() + 1); // the other instance's editor closes
    EXPECT_FALSE(stored(Options::kAnalyticsKey, true));
    dialogs.clear();
    EXPECT_FALSE(stored(Options::kAnalyticsKey, true));
    // A separate ConfigFile on the same domain is asked here, so the opt-out must be visible
    // beyond the settings object the instance itself holds.
    EXPECT_FALSE(Util::ConfigFile(instance.plugin().getSettings().GetDomain()).GetBool(Options::kAnalyticsKey, true));
}

TEST_F(OptionsDialogTest, TheRememberedPageIsShownAndATabBorderChangeResizesTheButtons)
{
    // There is a single page, so 3 lies out of range. The dialog falls back to page 0 without
    // correcting the stored number.
    instance.plugin().getSettings().SetInt(LCOptionsWindow::kLastTabKey, 3);
    LCOptionsWindow& dialog = open();
    EXPECT_EQ(dialog.getCurrentTab(), 0u);
    EXPECT_TRUE(dialog.getOptionsTab()->isVisible());
    EXPECT_TRUE(dynamic_cast<UI::Tab*>(dialog.getTabButtons().front())->isSelected());
    // Page 0 is already current and 5 does not exist, so neither call counts as choosing a page
    // and the stored 3 stays. The fallback of -1 in the check tells a missing key from a kept one.
    dialog.selectTab(0);
    dialog.selectTab(5);
    EXPECT_EQ(instance.plugin().getSettings().GetInt(LCOptionsWindow::kLastTabKey, -1), 3)
        << "stays until a page is chosen";

    Window* tab = dialog.getTabButtons().front();
    const int before = tab->getRect().left;
    ASSERT_TRUE(dialog.SetValue<float>(LCOptionsWindow::kTabBorderWidthProperty, 10.0f));
    const UI::Size text = UI::Text::measureString(frame.get(), String("Options"), {});
    // The border width is added once in total, not once per side: a caption measuring 40 would
    // give a button 50 wide. The button grows to the right, as its left edge stays put.
    EXPECT_EQ(tab->getWidth(), text.width + 10);
    EXPECT_EQ(tab->getRect().left, before);
}

TEST_F(OptionsDialogTest, CheckNowSaysThatNoUpdateProgramRunsWhereNoneIsInstalled)
{
    LCOptionsWindow& dialog = open();
    auto* checkNow = dynamic_cast<UI::LCPushButton*>(page(dialog).getRunUpdaterButton());
    ASSERT_NE(checkNow, nullptr);
    struct Case {
        const char* checker;
        bool says;
    };
    for (const Case& c : {Case{"/nonexistent/Check for Updates", true}, Case{"/bin/true", false}}) {
        UI::Updater::setProgramsOverride(UI::Updater::Programs{String("/nonexistent/Updater"), String(c.checker)});
        // Taken anew in each pass, as the list of questions keeps growing across the cases.
        const std::size_t asked = system.getAskedQuestions().size();
        checkNow->clickedSignal().emit();
        ASSERT_EQ(system.getAskedQuestions().size(), asked + (c.says ? 1 : 0)) << c.checker;
        if (c.says) {
            EXPECT_EQ(system.getAskedQuestions().back().title, "Check for Updates");
            EXPECT_NE(
                system.getAskedQuestions().back().message.find("reach no server in this build"), std::string::npos);
        }
    }
    // The override is static and outlasts the fixture, so it is taken off for the tests that
    // follow.
    UI::Updater::setProgramsOverride(std::nullopt);
}
