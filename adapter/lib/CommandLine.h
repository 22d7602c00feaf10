#pragma once

#include <string>
#include <vector>

namespace Adapter {

/// The command-line mistakes a parser reports badly, found before it runs, each as the one line that
/// says what to type instead. Plain functions; any thread.
namespace CommandLine {

/// For a first word that is no command (`rendr`, `Render`), the nearest commands; empty when the first
/// word is a command or an option.
std::string UnknownCommand(const std::vector<std::string>& arguments, const std::vector<std::string>& commands);

/// For an option that `command` (the first argument) does not take (`render ... --sett`), the nearest of
/// its `options`; empty when every option is one of them, or the first argument is not `command`. Words
/// after "--", and values such as "-3", are no options.
std::string UnknownOption(
    const std::vector<std::string>& arguments, const std::string& command, const std::vector<std::string>& options);

/// Where a command's own help is: "tessaly render --help", or "tessaly --help" without a command.
std::string HelpFor(const std::string& command);

/// For a `--set` whose NAME=VALUE the shell split at its spaces (`--set Loomcraft Scale Type=major`), how
/// to quote it; empty when every `--set` is whole.
std::string UnquotedSetting(const std::vector<std::string>& arguments);

} // namespace CommandLine

} // namespace Adapter
