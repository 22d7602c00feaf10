#include "CommandLine.h"

#include <gtest/gtest.h>

using Adapter::CommandLine::UnknownCommand;
using Adapter::CommandLine::UnquotedSetting;

TEST(CommandLine, NamesTheNearestCommandForAWordThatIsNone)
{
    const std::vector<std::string> commands = {"render", "params", "edit"};
    struct Case {
        std::vector<std::string> arguments;
        const char* says; // null: no mistake
    };
    const Case cases[] = {
        {{"rendr", "in.wav", "out.wav"}, "there is no command \"rendr\"; did you mean \"render\"?"},
        {{"Render"}, "did you mean \"render\"?"},
        {{"param", "gain"}, "did you mean \"params\"?"},
        {{"eidt"}, "did you mean \"edit\"?"},
        {{"render", "in.wav"}, nullptr},
        {{"--version"}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string message = UnknownCommand(c.arguments, commands);
        if (!c.says) {
            EXPECT_EQ(message, "") << testing::PrintToString(c.arguments);
            continue;
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("render, params, edit"), std::string::npos) << message;
    }
}

TEST(CommandLine, ShowsHowToQuoteASettingTheShellSplit)
{
    EXPECT_EQ(UnquotedSetting({"render", "a.wav", "b.wav", "--set", "Loomcraft", "Scale", "Type=major", "--tail", "1"}),
        "--set takes NAME=VALUE as one word, and the shell split it at its spaces: quote it, as in "
        "--set \"Loomcraft Scale Type=major\"");
    for (const std::vector<std::string>& whole :
        std::vector<std::vector<std::string>>{{"render", "a.wav", "b.wav", "--set", "Loomcraft Scale Type=major"},
            {"render", "a.wav", "b.wav", "--set", "Gain"}, // no '=' anywhere: the value check says what is missing
            {"render", "a.wav", "b.wav", "--set", "Gain", "--tail", "x=1"}, {"params", "scale", "root"}})
        EXPECT_EQ(UnquotedSetting(whole), "") << testing::PrintToString(whole);
}
