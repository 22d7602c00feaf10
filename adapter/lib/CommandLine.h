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

/// For a `--set` whose NAME=VALUE the shell split at its spaces (`--set Loomcraft Scale Type=major`), how
/// to quote it; empty when every `--set` is whole.
std::string UnquotedSetting(const std::vector<std::string>& arguments);

} // namespace CommandLine

} // namespace Adapter
