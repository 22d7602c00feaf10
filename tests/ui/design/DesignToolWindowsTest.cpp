/*
 * Opens the design tools (palette editor, design aid, property editor, window tree, window maker
 * and magnifier) and checks that each request reuses or rebuilds them correctly and that they
 * survive windows being destroyed under them. Windows are removed by the Backspace key, by a
 * layout reload and by a direct delete, after which the tools are stepped, ticked and pumped so
 * that a pointer kept to a gone window would be used. Pointers held by the tests go stale in the
 * same way, so windows are looked up again by name after a reload.
 */
#include "DesignFixture.h"

#include "ui/design/PaletteEditor.h"
#include "ui/design/PixelZoom.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace DesignTest;

namespace {

class DesignToolWindows : public DesignFixture {
protected:
    UI::Native::SystemHostWindow* paletteHost() const
    {
        return dynamic_cast<UI::Native::SystemHostWindow*>(canvas->getPaletteEditorHost());
    }
    // The host is dereferenced without a check, so the tests make sure paletteHost() is not null
    // before calling this.
    UI::PaletteEditor* paletteEditor() const
    {
        return dynamic_cast<UI::PaletteEditor*>(paletteHost()->getFrame()->getRootWindow());
    }
};

TEST_F(DesignToolWindows, ASecondRequestBringsUpTheOpenPaletteEditorAndAClosedOneIsBuiltAgain)
{
    canvas->mainFrame = frame;
    canvas->showPaletteEditor(frame);
    pump();
    ASSERT_NE(paletteHost(), nullptr);
    UI::Native::SystemHostWindow* first = paletteHost();
    UI::PaletteEditor* firstEditor = paletteEditor();
    ASSERT_NE(firstEditor, nullptr);
    EXPECT_TRUE(first->getFrame()->isRuntimeDesignDisabled()) << "the tool never edits itself";
    // Counted with the palette editor already open, so its frame is included. Reopening a hidden
    // editor must leave the count as it is, and a rebuilt one must replace the old frame, not add
    // to it.
    const std::size_t frames = canvas->frames.size();

    first->hide();
    canvas->showPaletteEditor(frame);
    pump();
    EXPECT_EQ(paletteHost(), first);
    EXPECT_EQ(paletteEditor(), firstEditor);
    EXPECT_EQ(canvas->frames.size(), frames);
    EXPECT_TRUE(first->isShowing());

    // Unlike hide() above, closing destroys the native window. The host object is still there to
    // answer with a null view, and it is the next request that builds a working editor, so `first`
    // is not used after that.
    system.requestClose(*first->getNativeWindow());
    pump();
    ASSERT_EQ(first->getNativeView(), nullptr) << "the user closed the window";
    canvas->showPaletteEditor(frame);
    pump();
    ASSERT_NE(paletteHost(), nullptr);
    EXPECT_NE(paletteHost()->getNativeView(), nullptr);
    EXPECT_NE(paletteEditor(), nullptr);
    EXPECT_TRUE(paletteHost()->isShowing());
    EXPECT_EQ(canvas->frames.size(), frames) << "the closed window's frame went with its host";
}

TEST_F(DesignToolWindows, TheDesignAidIsMadeOnceAndSettingsReachOnlyFramesThatTakePart)
{
    std::shared_ptr<UI::DesignAid> aid = canvas->showDesignAid();
    ASSERT_NE(aid, nullptr);
    EXPECT_EQ(canvas->showDesignAid(), aid);

    UI::Native::SystemHostWindow barred(canvas.get(), String("Barred"), nullptr, &settings);
    barred.open(nullptr, nullptr, String("Barred"), Rect(0, 99, 0, 99), false, true, UI::Native::HostWindowStyle(),
        false, false);
    pump();
    // The frame is barred before the preference changes, so the call to
    // applyRuntimeDesignSetting() below meets one frame that takes part and one that does not.
    barred.getFrame()->setRuntimeDesignDisabled(true);
    auto* barredSession = UI::DesignSession::of(barred.getFrame());
    ASSERT_NE(barredSession, nullptr);

    preferences.SetBool(UI::DesignSession::kPreventKey, true);
    canvas->applyRuntimeDesignSetting();
    EXPECT_TRUE(session().isPrevented());
    EXPECT_FALSE(barredSession->isPrevented()) << "a frame kept out of design never re-reads the settings";
    preferences.RemoveKey(UI::DesignSession::kPreventKey);
    canvas->applyRuntimeDesignSetting();
    EXPECT_FALSE(session().isPrevented());
}

} // namespace

namespace {

TEST_F(DesignToolWindows, DeletingAndReloadingWithEveryToolOpenLeavesNoToolOnAGoneWindow)
{
    const std::string overrideFolder = home.root() + "override/";
    // The layout is saved to and loaded from this folder, under the name given by the root's
    // layout key. Both have to be set before the save key is pressed.
    std::filesystem::create_directories(overrideFolder + "UI/Layout");
    Util::Resources::Instance().SetOverrideFolder({String(overrideFolder), true});
    root->setLayoutKey(String("Layout_Tools"));
    Window* outer = panel(root, "Outer", Rect(20, 219, 20, 219));
    Window* inner = panel(outer, "Inner", Rect(10, 59, 10, 39));

    setCapsLock(true);
    std::shared_ptr<UI::DesignAid> aid = canvas->showDesignAid();
    ASSERT_NE(aid, nullptr);
    session().setSelectedWindows({inner});
    aid->showPropertyEditor();
    aid->showWindowTree();
    aid->showWindowMaker();
    pump();
    ASSERT_NE(aid->getPropertyEditor(), nullptr);
    ASSERT_NE(aid->getWindowTree(), nullptr);
    ASSERT_NE(aid->getWindowMaker(), nullptr);
    // Saving has to come before the deletion, as the later loads rebuild Outer and Inner from this
    // file.
    key('s', Platform::ModifierShift);
    ASSERT_EQ(session().getStatusText(), "Saved layout to Layout_Tools.layout");

    // Each tool and the magnifier gets to look at the windows, then they go: deleted, then reloaded anew.
    const auto everyToolLooks = [&] {
        if (UI::DesignMagnifier* zoom = aid->getPixelZoom())
            zoom->setSourceFrame(frame);
        for (int turn = 0; turn < 3; ++turn) {
            aid->getWindowTree()->selectNextWindow();
            clock.advanceMilliseconds(100);
            tick();
            pump();
            for (UI::Frame* each : std::vector<UI::Frame*>(canvas->frames))
                if (each)
                    each->paint(false);
        }
    };
    everyToolLooks(); // the window tree moves the selection as it steps
    // The tree has moved the selection, so it is set again. Parent and child go in together, which
    // makes the deletion meet a window whose parent is also being deleted.
    session().setSelectedWindows({outer, inner});
    pump();
    key(Platform::KeyCharacter::Backspace);
    ASSERT_EQ(root->findChild(String("Outer")), nullptr);
    EXPECT_TRUE(aid->getSelectedWindows().empty());
    everyToolLooks();

    key('l', Platform::ModifierCommand);
    EXPECT_EQ(session().getStatusText(), "Loaded layout from Layout_Tools.layout");
    // `outer` and `inner` point to destroyed windows by now, so the new ones are found by name.
    Window* reloaded = root->findChild(String("Outer"));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_NE(reloaded->findChild(String("Inner")), nullptr);
    everyToolLooks();
    session().setSelectedWindows({reloaded->findChild(String("Inner"))});
    pump();
    key('l', Platform::ModifierCommand); // and once more with a reloaded window selected
    everyToolLooks();
    EXPECT_NE(root->findChild(String("Outer")), nullptr);
}

} // namespace

namespace {

TEST_F(DesignToolWindows, ToolsOpenWhileWindowsComeAndGoLeaveNothingDangling)
{
    setCapsLock(true);
    std::shared_ptr<UI::DesignAid> aid = canvas->getDesignAid();
    ASSERT_NE(aid, nullptr);
    aid->showPropertyEditor();
    aid->showWindowMaker();
    aid->showWindowTree();
    ASSERT_NE(aid->getPropertyEditor(), nullptr);
    ASSERT_NE(aid->getWindowMaker(), nullptr);
    ASSERT_NE(aid->getWindowTree(), nullptr);
    pump();

    Window* group = panel(root, "Group", Rect(10, 109, 10, 109));
    Window* inner = panel(group, "Inner", Rect(5, 24, 5, 24));
    Window* other = panel(root, "Other", Rect(150, 199, 10, 59));
    aid->notifyLayoutLoaded();
    session().setSelectedWindows({inner});
    tick();

    // The selected window and its parent go while every tool shows them.
    delete group;
    tick();
    session().setSelectedWindows({other});
    aid->notifyLayoutLoaded();
    // Emitted with no placement under way, just after the windows changed, to make its listeners
    // run in that state. The steps from here on pass by completing.
    aid->placementEnded.emit();
    tick();
    for (int i = 0; i < 3; ++i)
        aid->getWindowTree()->selectNextWindow();
    pump();
}

} // namespace
