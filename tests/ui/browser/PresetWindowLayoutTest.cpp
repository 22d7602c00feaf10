/*
 * Drives a bare subclass of the generic preset window and checks where its controls land, what a
 * delete falls back to, and which changes count as edits. Each test calls open() first, which
 * builds the window on the fixture's frame, settings and hub. The hub applies a selected preset on
 * a later poll, so a test has to call poll() between selecting a file and reading the parameters.
 * An answer to a question is set before the call that asks it.
 */
#include "BrowserFixture.h"

#include "ui/browser/PresetExplorerViewBase.h"
#include "ui/browser/PresetWindowBase.h"
#include "ui/widgets/Edit.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/buttons/PushButton.h"
#include "ui/widgets/buttons/RadioButton.h"

#include <filesystem>

namespace {

/// The generic window with the toolkit's plain controls and a preset folder of its own.
class PlainPresetWindow final : public UI::PresetWindowBase {
public:
    PlainPresetWindow(UI::Frame* frame, Util::ConfigFile* config, Preset::PresetHubBase* hub, String folder)
        : PresetWindowBase(frame, nullptr, config, 7, hub)
        , folder_(std::move(folder))
    {
        // Virtual calls reach this class's overrides only once the base is built, and
        // getPresetFolder() needs folder_ set, so this comes last.
        init();
    }
    UI::PushButton* makeButton(UI::Frame* frame, UI::Window* parent, const String& name, const String& label) override
    {
        return new UI::PushButton(frame, parent, name, label);
    }
    UI::CheckBox* makeCheckBox(UI::Frame* frame, UI::Window* parent, const String& name, const String& label,
        Controller::BoolParam* param) override
    {
        return new UI::CheckBox(frame, parent, name, label, param);
    }
    UI::RadioButton* makeRadioButton(
        UI::Frame* frame, UI::Window* parent, const String& name, const String& label) override
    {
        return new UI::RadioButton(frame, parent, name, label);
    }
    UI::Edit* makeEdit(UI::Frame* frame, UI::Window* parent, const String& name, const String& text) override
    {
        return new UI::Edit(frame, parent, name, text, false);
    }
    String getPresetFolder() override { return folder_; }
    void setPresetFolder(const String& folder) override { folder_ = folder; }

private:
    String folder_;
};

class PresetWindowLayout : public BrowserTest::BrowserFixture {
protected:
    PlainPresetWindow& open()
    {
        // The new window is complete before the assignment destroys an old one, so a second call
        // would briefly have two windows on the same frame and hub.
        window = std::make_unique<PlainPresetWindow>(frame.get(), &access.getSettings(), &hub, String(presetFolder()));
        return *window;
    }
    ~PresetWindowLayout() override { window.reset(); }
    std::unique_ptr<PlainPresetWindow> window;
};

TEST_F(PresetWindowLayout, PlacesTheControlsByTheMarginsWhileDetached)
{
    open();
    // Attaching gives the window a width of its own, as the 471 below shows, so the mode is set
    // before the rectangle.
    window->setAttached(false);
    window->setRect(0, 0, 722, 328);
    const auto at = [](UI::Window* w) { return std::pair{w->getRect().left, w->getRect().top}; };
    UI::Window* view = window->getExplorerView();
    EXPECT_EQ(at(view), std::pair(10, 25));
    EXPECT_EQ(view->getWidth(), 627);
    // Rows are 19 pixels high: ten of them make 190, and the 18 pixels left of the 208 are
    // dropped.
    EXPECT_EQ(view->getHeight(), 190) << "208 pixels cut to whole rows";
    EXPECT_EQ(at(window->getCommentEdit()), std::pair(10, 220));
    EXPECT_EQ(window->getCommentEdit()->getHeight(), 48);
    // The button column starts ten pixels past the view's right edge: 10 + 627 + 10 = 647.
    EXPECT_EQ(at(window->getAddButton()), std::pair(647, 25));
    EXPECT_EQ(at(window->getDeleteButton()), std::pair(647, 49));
    EXPECT_EQ(at(window->getCloseButton()), std::pair(647, 300));
    EXPECT_EQ(at(window->getChangeFolderButton()), std::pair(10, 300));
    EXPECT_EQ(at(window->getAttachmentButton()), std::pair(100, 300));
    EXPECT_EQ(at(window->getHelpButton()), std::pair(622, 300));

    // The view pointer taken while detached is used again below, so a change of mode has to move
    // the view and not build another.
    window->setAttached(true);
    EXPECT_EQ(window->getWidth(), 471);
    EXPECT_EQ(at(view), std::pair(7, 57));
    EXPECT_EQ(window->getCloseButton()->getRect().top, 317 - 26);
}

TEST_F(PresetWindowLayout, DeletingTheCurrentPresetFallsBackToTheWorkingSettings)
{
    writePreset("Lead.xml", 0.25f, 0.5f);
    open();
    window->updatePresetList();
    window->onFileSelected(String(presetPath("Lead.xml")));
    // The handler above was called without a mouse click, so the row is selected in a step of its
    // own.
    window->getExplorerView()->selectFile(String(presetPath("Lead.xml")));
    answerQuestion(true);
    window->onDeleteClicked();
    EXPECT_FALSE(std::filesystem::exists(presetPath("Lead.xml")));
    EXPECT_EQ(hub.getCurrentPresetPath(), String("<Working Settings>"));
    EXPECT_EQ(window->getExplorerView()->getSelectedFiles(), (std::vector<String>{String("<Working Settings>")}));
}

TEST_F(PresetWindowLayout, AParameterChangeDuringAnApplyIsNotAnEdit)
{
    writePreset("Lead.xml", 0.25f, 0.5f);
    open();
    window->updatePresetList();
    window->onFileSelected(String(presetPath("Lead.xml")));
    // Shows that the values are still on their way; had they arrived already, the poll below would
    // not test a change during an apply.
    ASSERT_TRUE(hub.isApplyPending());
    poll(); // the values arrive now, each one reported as a change
    EXPECT_EQ(gain("Amp"), 0.25f);
    EXPECT_FALSE(window->isModified());
    // The counterpart: the same kind of change outside an apply has to count, so the window cannot
    // pass by ignoring every change.
    setGain("Amp", 0.5f);
    EXPECT_TRUE(window->isModified());
}

} // namespace
