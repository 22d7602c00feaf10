#include "base/TestAutomationEvents.h"
#include "base/AutomationServer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// Writes every report as one line, so a test compares the whole conversation at once.
class RecordingServer : public TestAutomation::AutomationServer {
public:
    int start(const char*, int) override { return 0; }
    void onIdle() override { }
    void registerHandler(const char*, TestAutomation::AutomationRequestHandler) override { }
    void reportDialog(const char* title, const char* text, const char* buttons) override
    {
        lines.push_back(std::string("dialog|") + title + "|" + text + "|" + buttons);
    }
    void logMessage(const char* category, const char* text, int code) override
    {
        lines.push_back(std::string("message|") + category + "|" + text + "|" + std::to_string(code));
    }
    void logWindowEvent(const char* first, const char* second, const char* event) override
    {
        lines.push_back(std::string("window|") + first + "|" + second + "|" + event);
    }

    std::vector<std::string> lines;
};

class AutomationEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestAutomation::setServer(&server);
        TestAutomation::setActive(true);
    }
    void TearDown() override
    {
        TestAutomation::setActive(false);
        TestAutomation::setServer(nullptr);
    }

    RecordingServer server;
};

const TestAutomation::FrameScreenPlacement kShownAt{true, 100, 200};

TEST_F(AutomationEvents, HandledMouseEventsAreReportedOnTheScreenWithTheirKindNames)
{
    const std::vector<std::pair<int, const char*>> kinds{{0, "LeftDown"}, {1, "LeftUp"}, {2, "LeftDblClk"},
        {3, "RightDown"}, {4, "RightUp"}, {5, "RightDblClk"}, {6, "Move"}, {7, "Wheel"}};
    for (auto [kind, name] : kinds) {
        server.lines.clear();
        TestAutomation::logMouseEvent(kind, 20, 145, 9, true, kShownAt);
        ASSERT_EQ(server.lines.size(), 1u) << name;
        EXPECT_EQ(server.lines[0], std::string("message|MouseEvent|") + name + "(120,346)|9");
    }
}

TEST_F(AutomationEvents, MouseEventsNobodyHandledOrOfUnknownKindsAreNotReported)
{
    TestAutomation::logMouseEvent(0, 20, 145, 0, false, kShownAt);
    TestAutomation::logMouseEvent(8, 20, 145, 0, true, kShownAt);
    TestAutomation::logMouseEvent(-1, 20, 145, 0, true, kShownAt);
    EXPECT_TRUE(server.lines.empty());
}

TEST_F(AutomationEvents, AFrameWithoutHostWindowReportsTheOrigin)
{
    TestAutomation::logMouseEvent(0, 20, 145, 1, true, TestAutomation::FrameScreenPlacement{});
    EXPECT_EQ(server.lines, std::vector<std::string>{"message|MouseEvent|LeftDown(0,0)|1"});
}

TEST_F(AutomationEvents, HandledKeysReportPressAndReleaseWithTheirCode)
{
    TestAutomation::logKeyEvent(0, 0x41, 'a', 0, true);
    TestAutomation::logKeyEvent(1, 0x41, 'a', 0, true);
    TestAutomation::logKeyEvent(0, 0x42, 'b', 0, false);
    TestAutomation::logKeyEvent(2, 0x43, 'c', 0, true);
    EXPECT_EQ(server.lines,
        (std::vector<std::string>{"message|KeyboardEvent|KeyPress|65", "message|KeyboardEvent|KeyRelease|65"}));
}

TEST_F(AutomationEvents, ADialogReportsItselfAndItsDismissalByTextOrElseTitle)
{
    {
        TestAutomation::DialogScope box("Error", "Something failed");
    }
    {
        TestAutomation::DialogScope box("Only a title", "");
    }
    EXPECT_EQ(server.lines,
        (std::vector<std::string>{"dialog|Error|Something failed|Buttons", "message|DLOG Dismissed|Something failed|0",
            "dialog|Only a title||Buttons", "message|DLOG Dismissed|Only a title|0"}));
}

TEST_F(AutomationEvents, AnEventScopeReportsItsLastEndTextEvenWhenLeftByAnException)
{
    try {
        TestAutomation::EventScope scope("MenuInvoke", "Invoking", "Handled", 1042);
        scope.setText("Not Handled");
        throw std::runtime_error("menu command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(server.lines,
        (std::vector<std::string>{"message|MenuInvoke|Invoking|1042", "message|MenuInvoke|Not Handled|1042"}));
}

TEST_F(AutomationEvents, TextsAndWindowEventsGoToTheirOperations)
{
    TestAutomation::logText("Options Dialog", "FullyVisible");
    TestAutomation::logMessage("PresetLoaded", "Bright Lead", 0);
    TestAutomation::logEvent("Show", "ParamPanel", "ParamPanel HostWindow");
    EXPECT_EQ(server.lines,
        (std::vector<std::string>{"message|Options Dialog|FullyVisible|0", "message|PresetLoaded|Bright Lead|0",
            "window|ParamPanel|ParamPanel HostWindow|Show"}));
}

TEST_F(AutomationEvents, NothingReachesTheServerWhileAutomationIsInactive)
{
    TestAutomation::setActive(false);
    TestAutomation::logMessage("EditText", "InLineEdit", 0);
    TestAutomation::logText("Dialog", "FullyHidden");
    TestAutomation::logKeyEvent(0, 0x41, 'a', 0, true);
    TestAutomation::logMouseEvent(0, 1, 1, 0, true, kShownAt);
    TestAutomation::logEvent("Hide", "a", "b");
    {
        TestAutomation::DialogScope box("Title", "Text");
        TestAutomation::EventScope scope("MenuInvoke", "Invoking", "Handled", 1);
    }
    EXPECT_TRUE(server.lines.empty());
}

TEST(AutomationEventsWithoutServer, ActiveWithoutServerReportsNothingAndDoesNotCrash)
{
    TestAutomation::setActive(true);
    TestAutomation::logMessage("EditText", "InLineEdit", 0);
    {
        TestAutomation::DialogScope box("Title", "Text");
    }
    TestAutomation::setActive(false);
    SUCCEED();
}

} // namespace
