/*
 * Tests how the application delegate passes opened files, menu commands and quit requests to the
 * main window and the canvas. Files wait in the delegate until a main window is set and are then
 * handed over through its filesOpened signal, either directly or by a delivery scheduled on the
 * run loop. The tests turn that loop with pump(), or post work and call runApplication() when the
 * behaviour depends on being inside the loop.
 */
#include "HeadlessEditor.h"

#include "ui/core/Frame.h"
#include "ui/native/ApplicationDelegate.h"
#include "ui/native/Menu.h"

using NativeTest::HeadlessEditor;
using UI::Rect;
using UI::Native::ApplicationDelegate;
using UI::Native::ApplicationMainWindow;

namespace {

class Application : public HeadlessEditor {
protected:
    // The host window comes first because the main window is built on its frame. Every filesOpened
    // signal adds one entry to opened, so its size counts deliveries, not files.
    Application()
    {
        host = makeHostWindow("Main Window");
        host->createPopup(
            nullptr, nullptr, String("Main"), Rect(0, 399, 0, 299), false, true, UI::Native::HostWindowStyle(), false);
        mainWindow = std::make_unique<ApplicationMainWindow>(host->getFrame(), nullptr, String("Main"));
        mainWindow->filesOpened.connect([this](const std::vector<String>& paths) { opened.push_back(paths); });
        UI::Native::applicationCanvas = canvas.get();
    }
    // Takes things down in reverse: the main window goes before the host whose frame it uses, and
    // the global canvas pointer is cleared so that it does not outlive the test.
    ~Application() override
    {
        UI::Native::applicationCanvas = nullptr;
        mainWindow.reset();
        host->destroy(true);
    }

    std::unique_ptr<UI::Native::SystemHostWindow> host;
    std::unique_ptr<ApplicationMainWindow> mainWindow;
    std::vector<std::vector<String>> opened;
    ApplicationDelegate delegate;
};

std::vector<String> paths(std::initializer_list<const char*> names)
{
    std::vector<String> out;
    for (const char* name : names)
        out.emplace_back(name);
    return out;
}

TEST_F(Application, FilesOpenedEarlyWaitForTheMainWindowAndArriveTogether)
{
    delegate.openFiles(paths({"/a.tpreset", "/b.tpreset"}));
    delegate.openFiles(paths({"/c.tpreset"}));
    EXPECT_EQ(delegate.pendingOpenedPaths(), paths({"/a.tpreset", "/b.tpreset", "/c.tpreset"}));
    // The one scheduled delivery finds no main window yet: the files keep waiting.
    pump();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(delegate.pendingOpenedPaths().size(), 3u);
    delegate.setApplicationMainWindow(mainWindow.get());
    delegate.dealWithPendingOpenedFiles();
    // The three files came from two openFiles calls and must still arrive as one delivery.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], paths({"/a.tpreset", "/b.tpreset", "/c.tpreset"}));
    EXPECT_TRUE(delegate.pendingOpenedPaths().empty());

    // With the main window there, files arrive at once and in order.
    delegate.openFiles(paths({"/d.wav", "/e.wav"}));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], paths({"/d.wav", "/e.wav"}));

    // Files opened before the main window that is there when the scheduled turn comes are delivered by it.
    ApplicationDelegate later;
    later.openFiles(paths({"/f.wav"}));
    later.setApplicationMainWindow(mainWindow.get());
    pump();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2], paths({"/f.wav"}));
}

TEST_F(Application, MenuCommandsRunThroughTheMainWindowsMenuUnlessAModalPanelIsUp)
{
    int invoked = 0;
    // Without a main window there is no menu to search, so the command is reported as not handled.
    EXPECT_FALSE(delegate.invokeMenuCommand(7));
    delegate.setApplicationMainWindow(mainWindow.get());
    host->getMenu()->addCommand(7)->connect([&] { ++invoked; });
    EXPECT_TRUE(delegate.invokeMenuCommand(7));
    EXPECT_EQ(invoked, 1);
    EXPECT_FALSE(delegate.invokeMenuCommand(8));

    bool panelUp = false;
    // The query captures panelUp by reference, so changing the variable is enough to change the
    // next validation.
    delegate.setModalPanelQuery([&] { return panelUp; });
    EXPECT_TRUE(delegate.validateMenuItem());
    panelUp = true;
    EXPECT_FALSE(delegate.validateMenuItem());
}

TEST_F(Application, QuittingStopsTheLoopUnlessVetoedAndNeverEndsTheProcess)
{
    bool veto = true;
    int asked = 0;
    canvas->quitRequestSignal.connect([&] {
        ++asked;
        canvas->quitVetoed = veto;
    });
    delegate.quit();
    EXPECT_FALSE(delegate.shouldTerminate());
    // Both quit() and shouldTerminate() raise the request, one each. The allowed round below adds
    // two more, which makes four.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(UI::Native::isApplicationStopRequested());

    // Allowed, the Quit command given inside the application's loop ends the loop, and only the loop.
    veto = false;
    // Posted first because runApplication() blocks until something stops the loop.
    Platform::RunLoop::shared().post([&] { delegate.quit(); });
    UI::Native::runApplication();
    EXPECT_TRUE(UI::Native::isApplicationStopRequested());
    EXPECT_FALSE(delegate.shouldTerminate());
    EXPECT_EQ(asked, 4);
}

TEST_F(Application, ClosingTheMainWindowEndsTheApplicationButAnotherWindowDoesNot)
{
    // Marks the host as the main window; closing it is expected to stop the application because of
    // this.
    canvas->mainFrame = host->getFrame();
    auto other = makeHostWindow("Tool Window");
    other->createPopup(
        nullptr, nullptr, String("Tool"), Rect(0, 99, 0, 99), false, true, UI::Native::HostWindowStyle(), false);
    // Both flags start as the opposite of what is expected, so a posted task that never ran would
    // fail the test.
    bool stoppedByOther = true;
    bool stoppedByMain = false;
    Platform::RunLoop::shared().post([&] {
        other->destroy(true);
        // Read directly after the first window closes, before the second can stop the loop as
        // well.
        stoppedByOther = UI::Native::isApplicationStopRequested();
        host->destroy(true);
        stoppedByMain = UI::Native::isApplicationStopRequested();
        // Keeps a missing stop from turning into a hang.
        UI::Native::stopApplication();
    });
    UI::Native::runApplication();
    EXPECT_FALSE(stoppedByOther);
    EXPECT_TRUE(stoppedByMain);
    // The host's window is destroyed by now, so the canvas must not keep its frame into the
    // teardown.
    canvas->mainFrame = nullptr;
}

} // namespace
