#include "CommandLine.h"

#include "Nearest.h"

#include <algorithm>

namespace Adapter::CommandLine {

namespace {

bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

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
        + Nearest::QuotedList(Nearest::Names(word, commands, 1)) + "? (the commands: " + all + "; tessaly --help)";
}

std::string UnquotedSetting(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--set" || isOption(arguments[i + 1]) || arguments[i + 1].find('=') != std::string::npos)
            continue;
        std::string setting = arguments[i + 1];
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
