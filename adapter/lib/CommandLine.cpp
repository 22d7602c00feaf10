/*
 * Checks the words of a command line before they are parsed and words a one-line correction for
 * the first mistake found. Each check returns an empty string when it has nothing to report, so a
 * caller can try them in turn. The command and option checks compare against lists the caller
 * passes in and take their suggestions from Nearest, while the check on settings looks only at the
 * shape of the words.
 */
#include "CommandLine.h"

#include "Nearest.h"

#include <algorithm>
#include <cctype>

namespace Adapter::CommandLine {

namespace {

// A lone "-" counts as an ordinary word, but "-3" counts as an option here, unlike in optionName.
bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

/// An option's name as typed, without a value joined to it: "--sett" of "--sett=1"; empty for a value
/// such as "-3" or "-0.5".
std::string optionName(const std::string& word)
{
    // The cast is needed because isalpha is undefined for negative char values.
    if (word.size() < 2 || word[0] != '-' || !(std::isalpha(static_cast<unsigned char>(word[1])) || word[1] == '-'))
        return {};
    if (word.size() > 2 && word[1] == '-' && !std::isalpha(static_cast<unsigned char>(word[2])))
        return {};
    // Without "=", find gives npos and substr keeps the whole word.
    return word.substr(0, word.find('='));
}

} // namespace

std::string UnknownCommand(const std::vector<std::string>& arguments, const std::vector<std::string>& commands)
{
    if (arguments.empty() || isOption(arguments.front()))
        return {};
    const std::string& word = arguments.front();
    if (std::find(commands.begin(), commands.end(), word) != commands.end())
        return {};
    std::string all;
    for (const std::string& command : commands)
        all += (all.empty() ? "" : ", ") + command;
    return "there is no command \"" + word + "\"; did you mean "
        + Nearest::QuotedList(Nearest::Names(word, commands, 1)) + "? (the commands: " + all + "; " + HelpFor({}) + ")";
}

std::string UnknownOption(
    const std::vector<std::string>& arguments, const std::string& command, const std::vector<std::string>& options)
{
    if (arguments.empty() || arguments.front() != command)
        return {};
    // Starts after the command itself and stops at "--".
    for (std::size_t i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
        const std::string name = optionName(arguments[i]);
        if (name.empty() || std::find(options.begin(), options.end(), name) != options.end())
            continue;
        return command + " has no option \"" + name + "\"; did you mean "
            + Nearest::QuotedList(Nearest::Names(name, options, 1)) + "? (" + HelpFor(command) + ")";
    }
    return {};
}

std::string HelpFor(const std::string& command)
{
    return command.empty() ? "tessaly --help" : "tessaly " + command + " --help";
}

std::string UnquotedSetting(const std::vector<std::string>& arguments)
{
    // Written as i + 1 < size so that an empty list does not wrap below zero.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--set" || isOption(arguments[i + 1]) || arguments[i + 1].find('=') != std::string::npos)
            continue;
        std::string setting = arguments[i + 1];
        // Joins words until one holds "=": "Loomcraft", "Scale", "Type=major" become "Loomcraft
        // Scale Type=major". If an option or the end comes first, nothing is reported for this
        // --set.
        for (std::size_t j = i + 2; j < arguments.size() && !isOption(arguments[j]); ++j) {
            setting += " " + arguments[j];
            if (arguments[j].find('=') != std::string::npos)
                return "--set takes NAME=VALUE as one word, and the shell split it at its spaces: quote it, as in "
                       "--set \""
                    + setting + "\"";
        }
    }
    return {};
}

} // namespace Adapter::CommandLine
