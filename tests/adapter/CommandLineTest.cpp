/*
 * Pins down the hints given for three kinds of command-line mistake: a mistyped command, a setting
 * split at its spaces and a mistyped option. Each helper is expected to return an empty string
 * when it finds no mistake, so the harmless inputs matter as much as the wrong ones.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

using Adapter::CommandLine::UnknownCommand;
using Adapter::CommandLine::UnknownOption;
using Adapter::CommandLine::UnquotedSetting;

// The typos cover a missing letter, a wrong capital, a missing ending and two swapped letters. A
// leading option or an empty argument list is no mistyped command.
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
        // A null `says` demands an empty message and must skip the searches below, as find()
        // cannot take a null pointer.
        if (!c.says) {
            EXPECT_EQ(message, "") << testing::PrintToString(c.arguments);
            continue;
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Besides the suggestion, each message has to list all commands in the order given.
        EXPECT_NE(message.find("render, params, edit"), std::string::npos) << message;
    }
}

TEST(CommandLine, ShowsHowToQuoteASettingTheShellSplit)
{
    // Compared as a whole, so the wording counts. The words after --set are joined by spaces up to
    // the one with the '=', and --tail stays out of the quoted setting.
    EXPECT_EQ(UnquotedSetting({"render", "a.wav", "b.wav", "--set", "Loomcraft", "Scale", "Type=major", "--tail", "1"}),
        "--set takes NAME=VALUE as one word, and the shell split it at its spaces: quote it, as in "
        "--set \"Loomcraft Scale Type=major\"");
    // None of these is a split setting. In the third, the '=' comes only after another option, so
    // x=1 must not be taken for the rest of Gain.
    for (const std::vector<std::string>& whole :
        std::vector<std::vector<std::string>>{{"render", "a.wav", "b.wav", "--set", "Loomcraft Scale Type=major"},
            {"render", "a.wav", "b.wav", "--set", "Gain"}, // no '=' anywhere: the value check says what is missing
            {"render", "a.wav", "b.wav", "--set", "Gain", "--tail", "x=1"}, {"params", "scale", "root"}})
        EXPECT_EQ(UnquotedSetting(whole), "") << testing::PrintToString(whole);
}

TEST(CommandLine, NamesTheNearestOptionOfTheCommandForOneItDoesNotTake)
{
    const std::vector<std::string> options = {"--midi", "--sidechain", "--set", "--state", "--preset", "--save-state",
        "--tempo", "--block", "--tail", "--mono", "--help", "-h"};
    struct Case {
        std::vector<std::string> arguments;
        const char* says; // null: no mistake
    };
    const Case cases[] = {
        {{"render", "a.wav", "b.wav", "--sett", "Gain=1"},
            "render has no option \"--sett\"; did you mean \"--set\"? (tessaly render --help)"},
        {{"render", "a.wav", "b.wav", "--sidechian=s.wav"}, "no option \"--sidechian\"; did you mean \"--sidechain\"?"},
        {{"render", "a.wav", "b.wav", "--savestate", "s"}, "did you mean \"--save-state\"?"},
        {{"render", "a.wav", "b.wav", "--set", "Gain=1", "--tail", "-1"}, nullptr}, // a value, checked later
        {{"render", "a.wav", "b.wav", "--tempo=90", "--mono", "-h"}, nullptr},
        {{"render", "--", "-odd.wav", "b.wav"}, nullptr},
        {{"params", "--all"}, nullptr}, // another command's options are not these
    };
    for (const Case& c : cases) {
        // The command is fixed to render, so the arguments that start with params must give no
        // message, although --all is not in the list.
        const std::string message = UnknownOption(c.arguments, "render", options);
        if (!c.says)
            EXPECT_EQ(message, "") << testing::PrintToString(c.arguments);
        else
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}
