#include "DesignFixture.h"

#include "ui/design/PaletteEditor.h"

using namespace DesignTest;

namespace {

class DesignToolWindows : public DesignFixture {
protected:
    UI::Native::SystemHostWindow* paletteHost() const
    {
        return dynamic_cast<UI::Native::SystemHostWindow*>(canvas->getPaletteEditorHost());
    }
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
    const std::size_t frames = canvas->frames.size();

    first->hide();
    canvas->showPaletteEditor(frame);
    pump();
    EXPECT_EQ(paletteHost(), first);
    EXPECT_EQ(paletteEditor(), firstEditor);
    EXPECT_EQ(canvas->frames.size(), frames);
    EXPECT_TRUE(first->isShowing());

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
