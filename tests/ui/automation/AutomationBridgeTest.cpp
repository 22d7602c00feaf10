#include "ui/automation/AutomationBridge.h"
#include "base/AutomationServer.h"
#include "base/CanvasUICodeToken.h"
#include "base/ConfigFile.h"
#include "base/DynamicLibrary.h"
#include "base/TestAutomationEvents.h"
#include "base/TestAutomationTargets.h"
#include "controller/FloatParamMemory.h"
#include "platform/HeadlessWindowSystem.h"
#include "platform/RunLoop.h"
#include "support/TestHome.h"
#include "ui/browser/FileExplorerView.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/core/Window.h"
#include "ui/draw/DIBits.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/native/SystemHostWindow.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/controls/Knob.h"
#include "ui/widgets/display/ListBox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using UI::Rect;
using UI::Window;

const String kLibrary(TESSALY_TEST_AUTOMATION_LIBRARY);

/// The test library's own switches and records, reached through a second handle on the same module.
struct LibraryProbe {
    LibraryProbe() { EXPECT_TRUE(library.Load()); }

    template <typename F> F fn(const char* name) const { return reinterpret_cast<F>(library.GetSymbol(String(name))); }
    void configure(int version, int failingPorts) const
    {
        fn<void (*)(int, int)>("TestLibrary_Configure")(version, failingPorts);
    }
    int made() const { return fn<int (*)()>("TestLibrary_ServersMade")(); }
    int live() const { return fn<int (*)()>("TestLibrary_ServersLive")(); }
    int port() const { return fn<int (*)()>("TestLibrary_StartedPort")(); }
    int triedPorts() const { return fn<int (*)()>("TestLibrary_TriedPortCount")(); }
    std::string client() const { return fn<const char* (*)()>("TestLibrary_Client")(); }
    std::vector<std::string> handlers() const
    {
        std::vector<std::string> names;
        auto handler = fn<const char* (*)(int)>("TestLibrary_Handler");
        for (int i = 0; const char* name = handler(i); ++i)
            names.emplace_back(name);
        return names;
    }
    void post(const char* name, TestAutomation::AutomationRequest* request,
        TestAutomation::AutomationResponse* response) const
    {
        fn<void (*)(const char*, TestAutomation::AutomationRequest*, TestAutomation::AutomationResponse*)>(
            "TestLibrary_Post")(name, request, response);
    }

    Util::DynamicLibrary library{kLibrary};
};

using Strings = std::map<std::string, std::string>;

class Request final : public TestAutomation::AutomationRequest {
public:
    Request(std::map<std::string, std::string> strings = {}, std::map<std::string, bool> bools = {})
        : strings_(std::move(strings))
        , bools_(std::move(bools))
    {
    }
    bool getBool(const char* name) override { return bools_[name]; }
    float getFloat(const char*) override { return 0.0f; }
    const char* getString(const char* name) override { return strings_[name].c_str(); }

private:
    std::map<std::string, std::string> strings_;
    std::map<std::string, bool> bools_;
};

/// Keeps every result as text, repeated names in order.
class Response final : public TestAutomation::AutomationResponse {
public:
    void setBool(bool value, const char* name) override { put(name, value ? "true" : "false"); }
    void setInt(int value, const char* name) override { put(name, std::to_string(value)); }
    void setUInt(unsigned value, const char* name) override { put(name, std::to_string(value)); }
    void setFloat(float value, const char* name) override { put(name, std::to_string(value)); }
    void setString(const char* value, const char* name) override { put(name, value); }
    void setError(const char* message) override { error = message; }
    bool hasError() override { return !error.empty(); }

    std::string operator[](const std::string& name) const
    {
        auto found = values.find(name);
        return found == values.end() || found->second.empty() ? std::string("<unset>") : found->second.back();
    }
    std::vector<std::string> all(const std::string& name) const
    {
        auto found = values.find(name);
        return found == values.end() ? std::vector<std::string>{} : found->second;
    }

    std::map<std::string, std::vector<std::string>> values;
    std::string error;

private:
    void put(const char* name, std::string value) { values[name].push_back(std::move(value)); }
};

/// Plays the editor's main window: notes what it is asked and answers "GetPluginInfo".
class MainWindow final : public TestAutomation::MainWindowTarget {
public:
    bool answerAutomationRequest(
        const String& request, Window* window, TestAutomation::AutomationResponse& response) override
    {
        requests.push_back(request.ToStdString());
        if (request != String("GetPluginInfo"))
            return false;
        response.setString("Tessaly", "PluginName");
        return true;
    }
    void runAutomationConsoleCommand(const String& line) override { commands.push_back(line.ToStdString()); }

    std::vector<std::string> requests;
    std::vector<std::string> commands;
};

/// A headless editor window whose canvas is made after automation has started, as the instance does it.
class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        probe.configure(4, 0);
        Platform::WindowSystem::install(&system);
        UI::Native::initializePlatformSupport();
    }
    void TearDown() override
    {
        TestAutomation::clearMainPluginWindow(&mainWindow);
        editor.reset();
        canvas.reset();
        TestAutomation::shutdown();
        Platform::RunLoop::shared().pump();
        Platform::WindowSystem::install(nullptr);
    }

    void openEditor()
    {
        canvas = std::make_unique<UI::Canvas>(
            String("Tessaly"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        canvas->setUICodeToken(std::make_shared<UI::CanvasUICodeToken>());
        editor = std::make_unique<UI::Native::SystemHostWindow>(canvas.get(), String("Editor"), nullptr, &settings);
        editor->open(nullptr, nullptr, String("Editor"), Rect(100, 499, 100, 399), false, true,
            UI::Native::HostWindowStyle(), false, false);
        Platform::RunLoop::shared().pump();
        frame = editor->getFrame();
        root = new Window(frame, nullptr, String("Main"));
        root->setRect(0, 0, 400, 300);
        frame->setRootWindow(root);
        TestAutomation::setMainPluginWindow(&mainWindow);
    }
    void start() { ASSERT_TRUE(TestAutomation::initializeFromLibrary(kLibrary, String("PLG:Tessaly"))); }

    /// Sends one request the way a client would: the server runs it on the editor's next heartbeat.
    Response call(const char* name, Request request = {})
    {
        Response response;
        probe.post(name, &request, &response);
        if (canvas)
            canvas->tick();
        else
            TestAutomation::onIdle();
        return response;
    }

    TestSupport::TestHome home;
    LibraryProbe probe;
    Platform::HeadlessWindowSystem system{Platform::RunLoop::shared()};
    Util::ConfigFile settings{String("com.halvorn.automationtest")};
    std::unique_ptr<UI::Canvas> canvas;
    std::unique_ptr<UI::Native::SystemHostWindow> editor;
    UI::Frame* frame = nullptr;
    Window* root = nullptr;
    MainWindow mainWindow;
};

TEST_F(AutomationTest, StartsTheServerOnTheFirstPortAndRegistersTheTenHandlersInOrder)
{
    const int madeBefore = probe.made();
    start();
    EXPECT_TRUE(TestAutomation::isActive());
    EXPECT_EQ(probe.port(), 54321);
    EXPECT_EQ(probe.client(), "PLG:Tessaly");
    EXPECT_EQ(probe.handlers(),
        (std::vector<std::string>{"appAutomationRequest", "windowAutomationRequest", "pluginAutomationRequest",
            "dualListBoxEnsureVis", "executeConsoleCommand", "fileExplorerViewEnsureVis", "getWidgetInfo",
            "getMenuBarInfo", "getPluginInfo", "getMetaDataTags"}));

    // A second instance opening its editor shares the running server.
    EXPECT_TRUE(TestAutomation::initializeFromLibrary(kLibrary, String("PLG:Other")));
    EXPECT_EQ(probe.made(), madeBefore + 1);
    EXPECT_EQ(probe.client(), "PLG:Tessaly");

    TestAutomation::shutdown();
    EXPECT_EQ(probe.live(), 0) << "unloading deletes the server";
    EXPECT_FALSE(TestAutomation::isActive());
}

TEST_F(AutomationTest, LoadsThatFailLeaveAutomationInactiveAndTheEditorUnregistered)
{
    EXPECT_FALSE(TestAutomation::initializeFromLibrary(String("/nonexistent/automation.so"), String("PLG:Tessaly")));
    EXPECT_FALSE(TestAutomation::isActive());

    probe.configure(3, 0);
    EXPECT_FALSE(TestAutomation::initializeFromLibrary(kLibrary, String("PLG:Tessaly")));
    EXPECT_FALSE(TestAutomation::isActive());
    EXPECT_EQ(probe.live(), 0) << "an old library makes no server";

    openEditor();
    EXPECT_EQ(TestAutomation::getCanvas(), nullptr) << "registration waits for an active bridge";

    // The product's own path is fixed and, on a test machine, absent: nothing happens, silently.
    TestAutomation::initialize(String("PLG:Tessaly"));
    EXPECT_FALSE(TestAutomation::isActive());
}

TEST_F(AutomationTest, NoFreePortKeepsTheServerButRegistersNothing)
{
    probe.configure(4, 5);
    EXPECT_TRUE(TestAutomation::initializeFromLibrary(kLibrary, String("PLG:Tessaly")));
    EXPECT_TRUE(TestAutomation::isActive());
    EXPECT_EQ(probe.triedPorts(), 5);
    EXPECT_EQ(probe.live(), 1);
    EXPECT_TRUE(probe.handlers().empty());
}

TEST_F(AutomationTest, ClosingAnotherEditorLeavesTheRegistrationOfTheOpenOne)
{
    start();
    openEditor();
    EXPECT_EQ(TestAutomation::getCanvas(), canvas.get());
    {
        UI::Canvas other(String("Other"), 1000, 0, String(), String("UI/Layout"), UI::Canvas::WidthCacheOption{});
        EXPECT_EQ(TestAutomation::getCanvas(), &other);
        TestAutomation::setCanvas(canvas.get());
    }
    EXPECT_EQ(TestAutomation::getCanvas(), canvas.get());
    editor.reset();
    canvas.reset();
    EXPECT_EQ(TestAutomation::getCanvas(), nullptr);
}

TEST_F(AutomationTest, PathsSkipIntermediateWindowsAndNameTheWholeHierarchy)
{
    start();
    openEditor();
    Window* panel = new Window(frame, root, String("Panel"));
    Window* knob = new Window(frame, panel, String("Knob"));
    new Window(frame, root, String("Other"));

    struct Case {
        const char* path;
        Window* found;
    };
    for (const Case& c : {Case{"Main|Panel|Knob", knob}, Case{"Main|Knob", knob}, Case{"Knob", knob},
             Case{"Panel", panel}, Case{"Main|Panel|Nowhere", nullptr}, Case{"Nowhere", nullptr}, Case{"", nullptr}}) {
        Response response;
        EXPECT_EQ(TestAutomation::findWidget(String(c.path), response), c.found) << c.path;
        EXPECT_EQ(response.error, c.found ? "" : "Widget not found") << c.path;
    }
    Response response;
    TestAutomation::findWidget(String("Main|Knob"), response);
    EXPECT_EQ(response["hierarchy"], "Knob|Panel|Main[" + frame->GetName().ToStdString() + "]");
}

TEST_F(AutomationTest, EveryHandlerNeedsTheCanvasAndTheMainWindow)
{
    start();
    for (const char* handler : {"getWidgetInfo", "getPluginInfo", "executeConsoleCommand", "getMenuBarInfo"})
        EXPECT_EQ(call(handler, Request(Strings{{"widget", "Main"}})).error, "m_pCanvas is NULL") << handler;

    openEditor();
    TestAutomation::clearMainPluginWindow(&mainWindow);
    for (const char* handler : {"appAutomationRequest", "windowAutomationRequest", "pluginAutomationRequest",
             "dualListBoxEnsureVis", "executeConsoleCommand", "fileExplorerViewEnsureVis", "getWidgetInfo",
             "getMenuBarInfo", "getPluginInfo", "getMetaDataTags"})
        EXPECT_EQ(call(handler, Request(Strings{{"widget", "Main"}, {"command", "x"}})).error, "m_pAppMainWin is NULL")
            << handler;
    EXPECT_TRUE(mainWindow.commands.empty());
}

TEST_F(AutomationTest, PluginRequestsReachTheMainWindow)
{
    start();
    openEditor();
    const Response info = call("getPluginInfo");
    EXPECT_EQ(info["CodeModDate"], "20130823");
    EXPECT_EQ(info["CodeBranch"], "main");
    EXPECT_EQ(info["PluginName"], "Tessaly");
    EXPECT_EQ(call("getMetaDataTags")["tags"], "none");
    EXPECT_EQ(call("pluginAutomationRequest", Request(Strings{{"req", "GetPluginInfo"}}))["Handled"], "true");
    EXPECT_EQ(call("pluginAutomationRequest", Request(Strings{{"req", "Other"}}))["Handled"], "false");
    EXPECT_EQ(call("appAutomationRequest").error, "No ApplicationMainWindow has been registered");

    call("executeConsoleCommand", Request(Strings{{"command", "designaid"}}));
    EXPECT_EQ(mainWindow.commands, std::vector<std::string>{"designaid"});

    new Window(frame, root, String("Pair"));
    call("dualListBoxEnsureVis", Request(Strings{{"widget", "Pair"}, {"item", "Left Item"}}, {{"leftSide", true}}));
    call("dualListBoxEnsureVis", Request(Strings{{"widget", "Pair"}, {"item", "x"}}, {{"leftSide", false}}));
    EXPECT_EQ(mainWindow.requests.back(), "EnsureVisible:R:x");
    EXPECT_EQ(mainWindow.requests[mainWindow.requests.size() - 2], "EnsureVisible:L:Left Item");
}

TEST_F(AutomationTest, WidgetInfoReportsAKnobsParameterAndPlace)
{
    start();
    openEditor();
    Controller::FloatParamMemory gain(String("dB"), 0.0f, {-24.0f, 12.0f});
    gain.Set(-6.5f);
    Window* panel = new Window(frame, root, String("Panel"));
    panel->setRect(20, 30, 200, 100);
    auto* knob = new UI::Knob(frame, panel, String("Gain"), String("Gain"), 1);
    knob->setController(&gain);
    knob->setRect(5, 7, 40, 50);

    const Response info = call("getWidgetInfo", Request(Strings{{"widget", "Panel|Gain"}}));
    ASSERT_EQ(info.error, "");
    const UI::Point origin = frame->getScreenOrigin();
    EXPECT_EQ(info["x"], std::to_string(origin.x + 25));
    EXPECT_EQ(info["y"], std::to_string(origin.y + 37));
    EXPECT_EQ(info["width"], "40");
    EXPECT_EQ(info["height"], "50");
    EXPECT_EQ(info["visible"], "true");
    EXPECT_EQ(info["classname"], "PN2UI4KnobE");
    EXPECT_EQ(info["value"], std::to_string(-6.5f));
    EXPECT_EQ(info["min"], std::to_string(-24.0f));
    EXPECT_EQ(info["max"], std::to_string(12.0f));

    EXPECT_EQ(call("getWidgetInfo", Request(Strings{{"widget", ""}})).error, "Widget not found");
    EXPECT_EQ(call("getWidgetInfo", Request(Strings{{"widget", "Panel"}}))["classname"], "PN2UI6WindowE");
    knob->setController(nullptr);
}

TEST_F(AutomationTest, ComboBoxWithoutSelectionSaysSo)
{
    start();
    openEditor();
    auto* combo = new UI::ComboBox(
        frame, root, String("Mode"), String("Mode"), nullptr, {}, UI::ComboBox::PopupCreation::Caller);
    combo->setItems({String("Robot"), String("Choir")});
    const Response info = call("getWidgetInfo", Request(Strings{{"widget", "Mode"}}));
    EXPECT_EQ(info["classname"], "PN2UI8ComboBoxE");
    EXPECT_EQ(info.all("item"), (std::vector<std::string>{"Robot", "Choir"}));
    EXPECT_EQ(info["selectedItem"], "<no item selected>");
}

TEST_F(AutomationTest, EnsureVisibleInAListBoxReportsTheLastMatchingItem)
{
    start();
    openEditor();
    Window* holder = new Window(frame, root, String("Holder"));
    holder->setRect(10, 10, 200, 200);
    auto* list = new UI::ListBox(frame, holder, String("List"), {}, {}, {}, {}, nullptr, nullptr, {}, {}, {});
    list->setRect(0, 0, 150, 120);
    for (const char* text : {"Alpha", "Twin", "Beta", "Twin"})
        list->addItem(String(text));

    const Response found = call("fileExplorerViewEnsureVis", Request(Strings{{"widget", "List"}, {"item", "Twin"}}));
    ASSERT_EQ(found.error, "");
    const UI::Point origin = frame->getScreenOrigin();
    UI::ListBoxItem* later = list->getItem(3);
    EXPECT_EQ(found["y"], std::to_string(origin.y + later->getAbsolutePosition().y + 2));
    EXPECT_EQ(found.all("y").size(), 2u) << "both matches answered, the later last";

    EXPECT_EQ(call("fileExplorerViewEnsureVis", Request(Strings{{"widget", "List"}, {"item", "Gamma"}})).error,
        "ListBox could not find ListItem 'Gamma'");
    EXPECT_EQ(call("fileExplorerViewEnsureVis", Request(Strings{{"widget", "Holder"}, {"item", "Twin"}})).error,
        "fileExplorerViewEnsureVis could not find the right control");
}

TEST_F(AutomationTest, EnsureVisibleInAFileExplorerOpensTheFoldersAndPointsAtTheRow)
{
    namespace fs = std::filesystem;
    const std::string folder = home.documentsFolder() + "Presets";
    fs::create_directories(folder + "/Deep/Er");
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(TestSupport::writeFile(folder + "/p" + std::to_string(n + 10) + ".xml", "x"));
    ASSERT_TRUE(TestSupport::writeFile(folder + "/Deep/Er/Target.xml", "x"));

    start();
    openEditor();
    auto icon = [] { return UI::DIBits::create(UI::Size(11, 11), 0xFF808080u); };
    auto* view = new UI::FileExplorerView(frame, root, String("Explorer"), nullptr, String(), String(), icon(), nullptr,
        icon(), icon(), nullptr, icon(), false);
    view->setRect(10, 20, 200, 95);
    view->rescan(String(folder));

    const Response found
        = call("fileExplorerViewEnsureVis", Request(Strings{{"widget", "Explorer"}, {"item", "Deep/Er/Target.xml"}}));
    ASSERT_EQ(found.error, "");
    const String target = view->getRootFolder() + String("Deep/Er/Target.xml");
    const checked_value<unsigned> row = view->findRow(target);
    ASSERT_TRUE(row.m_bValid) << "the folders above it were opened";
    const int distance = static_cast<int>(row.m_val - view->getFirstVisibleRow());
    EXPECT_LE(distance, view->getVisibleRowCount());
    const UI::Point origin = frame->getScreenOrigin();
    EXPECT_EQ(found["x"], std::to_string(origin.x + 10 + 100));
    EXPECT_EQ(found["y"], std::to_string(origin.y + 20 + distance * 19 + 9));

    EXPECT_EQ(
        call("fileExplorerViewEnsureVis", Request(Strings{{"widget", "Explorer"}, {"item", "Missing.xml"}})).error,
        "The selection '" + (view->getRootFolder() + String("Missing.xml")).ToStdString() + "' was not found");
    const Response info = call("getWidgetInfo", Request(Strings{{"widget", "Explorer"}}));
    EXPECT_EQ(info["classname"], "PN2UI16FileExplorerViewE");
    EXPECT_EQ(info["rootDir"], view->getRootFolder().ToStdString());
}

} // namespace
