// tessaly: renders files through the Tessaly module, plays it live with its editor and lists its parameters,
// speaking only its C protocol.

#include "AdapterError.h"
#include "CommandLine.h"
#include "ContentInstaller.h"
#include "HostedInstance.h"
#include "LiveEdit.h"
#include "Module.h"
#include "Nearest.h"
#include "OfflineRender.h"
#include "ParamTable.h"
#include "PresetFile.h"
#include "ProgressLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace {

// Any kind other than a switch or a choice falls to the default and prints as "number", so a kind
// added to the protocol would show up that way with nothing here to say so.
const char* kindName(std::uint32_t kind)
{
    switch (kind) {
    case TESSALY_PARAM_SWITCH:
        return "switch";
    case TESSALY_PARAM_CHOICE:
        return "choice";
    default:
        return "number";
    }
}

/// Gives the user the factory content they lack. What cannot be installed (a read-only documents folder, say)
/// is said in one line ending in `goingOn`, and the command does its work without it.
void installContent(const Adapter::Module& module, const std::string& goingOn)
{
    // An empty text after the call means there is nothing to report. The content's path is joined
    // without adding a separator, so it relies on folder() ending in one.
    std::string notInstalled;
    Adapter::ContentInstaller::InstallForUser(module.folder() + "Content", &notInstalled);
    if (!notInstalled.empty())
        std::cerr << "tessaly: " << notInstalled << goingOn << "\n";
}

// Installs the content before it makes an instance, then prints one line for each parameter the
// filter finds. Finding none is an error: each path through that branch throws, so the loop at the
// end has at least one parameter to print.
void listParams(const Adapter::Module& module, const std::vector<std::string>& words, bool everything)
{
    installContent(module, "");
    Adapter::HostedInstance hosted(module, Adapter::InstanceOptions{});
    const Adapter::ParamTable& params = hosted.params();
    const std::vector<const Adapter::ParamInfo*> found = params.filter(words, everything);
    if (found.empty()) {
        std::string text;
        for (const std::string& word : words)
            text += (text.empty() ? "" : " ") + word;
        // Before the words are called unknown, the same search runs over the full list. A hit
        // there means the user lacked --all, which a list of similar spellings would hide.
        if (!everything && !params.filter(words, true).empty())
            throw Adapter::AdapterError("only settings of meters, displays and the module's own match \"" + text
                + "\"; tessaly params --all lists them");
        if (words.size() == 1) {
            // A search word is most often a misspelled word of the names, not a whole name.
            std::vector<std::string> nameWords;
            // The candidates come from the same set as the search, so without --all a word that
            // occurs just in the left-out settings is not suggested.
            for (const Adapter::ParamInfo* param : params.filter({}, everything)) {
                std::string spaced = param->name;
                // Letters, digits, '-' and '#' stay, in lower case; other characters become blanks
                // to split at. "Loomcraft MIDI Mode" gives loomcraft, midi and mode.
                for (char& c : spaced)
                    c = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '#' ? char(std::tolower(c))
                                                                                            : ' ';
                std::istringstream split(spaced);
                // A word shared by several names is kept once, or it could take up more than one
                // of the three suggestions.
                for (std::string word; split >> word;)
                    if (std::find(nameWords.begin(), nameWords.end(), word) == nameWords.end())
                        nameWords.push_back(word);
            }
            throw Adapter::AdapterError("no parameter matches \"" + text + "\"; did you mean "
                + Adapter::Nearest::QuotedList(Adapter::Nearest::Names(text, nameWords, 3)) + "?");
        }
        // Each word on its own shows which of them narrowed the list to nothing.
        std::string alone;
        // For the words gain and xyz this could read: "gain" alone matches 4, such as "..."; "xyz"
        // matches none. Where each word matches alone, it is their combination that no parameter
        // has.
        for (const std::string& word : words) {
            const auto matches = params.filter({word}, everything);
            alone += (alone.empty() ? "" : "; ") + ("\"" + word + "\"")
                + (matches.empty() ? " matches none"
                                   : " alone matches " + std::to_string(matches.size()) + ", such as \""
                            + matches.front()->name + "\"");
        }
        throw Adapter::AdapterError("no parameter matches every word of \"" + text + "\": " + alone);
    }
    // A tab parts the name from its description, so a name with spaces in it can still be cut off
    // whole.
    for (const Adapter::ParamInfo* param : found) {
        std::cout << param->name << "\t" << kindName(param->kind);
        if (param->kind == TESSALY_PARAM_CHOICE) {
            std::cout << " of";
            // Where the editor shows other words, they are given too: --set takes either.
            const std::vector<std::string> shown = Adapter::ParamTable::ShownLabels(*param);
            for (std::size_t i = 0; i < param->labels.size(); ++i) {
                std::cout << (i ? " | " : " ") << param->labels[i];
                // The editor's labels may be fewer than the protocol's, so the index is checked
                // before it is used. A label that reads the same in both is printed once.
                if (i < shown.size() && shown[i] != param->labels[i])
                    std::cout << " (editor: " << shown[i] << ")";
            }
        } else if (param->kind == TESSALY_PARAM_FLOAT) {
            // The range goes with this one kind, not with whatever else kindName calls a number by
            // default.
            std::cout << " from " << param->minimum << " to " << param->maximum;
        }
        if (!param->units.empty())
            std::cout << " " << param->units;
        std::cout << ", default " << Adapter::ParamTable::FormatValue(*param, param->defaultValue) << "\n";
    }
}

void listPresets(const Adapter::Module& module)
{
    // The factory's presets are listed from the module's own content where they could not be installed.
    installContent(module, "; listing the presets there are");
    // Read after the installation, so that presets just put in place are listed too. An empty list
    // ends as an error with status 1, not as empty output.
    const std::vector<Adapter::PresetFile::Entry> presets
        = Adapter::PresetFile::List(Adapter::OfflineRender::PresetFolders(module));
    if (presets.empty())
        throw Adapter::AdapterError("there are no presets yet in " + Adapter::ContentInstaller::UserPresetFolder());
    for (const Adapter::PresetFile::Entry& preset : presets)
        std::cout << preset.name << "\t" << preset.path << "\n";
}

} // namespace

// Returns 0 on success and for help or the version, 2 for a command line that cannot be
// understood, and 1 for a refused number or a failure at work. The checks go from cheap to costly:
// the raw arguments, the parser, the numbers, and then the module is loaded; --version alone loads
// it during parsing.
int main(int argc, char** argv)
{
    CLI::App app{"Tessaly's standalone host: render files through the module, play it live, list its parameters."};
    // Exactly one command must be given, so the chain of tests at the end has one match to find.
    app.require_subcommand(1);
    // The command's own version, and the module's as its editor's Options show it, which is the product's.
    app.set_version_flag("--version", [] {
        // Runs during parsing, when --version is met; CLI11 then throws the returned text as
        // CallForVersion.
        std::string text = std::string("tessaly ") + TESSALY_VERSION_TEXT;
        // A module that cannot be loaded adds its error to the text in place of its version, so
        // --version still answers and ends with 0.
        try {
            const Adapter::Module module(Adapter::Module::defaultPath());
            const TessalyDescription description = Adapter::HostedInstance::Describe(module);
            // The name sits in an array of fixed size, which has no closing zero if the name fills
            // it; strnlen stops at the array's end.
            text += "\n"
                + std::string(description.productName, strnlen(description.productName, sizeof description.productName))
                + " " + Adapter::HostedInstance::VersionText(description) + " (the module " + module.path() + ")";
        } catch (const Adapter::AdapterError& error) {
            text += "\n" + std::string(error.what());
        }
        return text;
    });

    // Mistakes that the parser would report in its own terms are caught first, in ours.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Both checks are made before the loop starts, and the first mistake found is the one
    // reported. The command names repeat those given to add_subcommand below, so a new command has
    // to be added in both places.
    for (const std::string& mistake :
        {Adapter::CommandLine::UnknownCommand(arguments, {"render", "params", "presets", "edit"}),
            Adapter::CommandLine::UnquotedSetting(arguments)}) {
        if (!mistake.empty()) {
            std::cerr << "tessaly: " << mistake << "\n";
            return 2;
        }
    }

    // CLI11 keeps references to these fields and fills them in during the parse, so the struct
    // must still be alive then.
    Adapter::RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand("render", "Render IN through Tessaly into OUT");
    renderCommand->add_option("IN", render.input, "Voice file (mono or stereo)")->required();
    renderCommand->add_option("OUT", render.output, "Output file; written only once complete")->required();
    renderCommand->add_option(
        "--midi", render.midiFile, "MIDI file whose notes play the voice modes, with \"Loomcraft MIDI Mode=1\"");
    renderCommand->add_option("--sidechain", render.sidechainFile, "Side-chain file");
    renderCommand->add_option("--set", render.assignments, "NAME=VALUE: a parameter (see tessaly params)");
    renderCommand->add_option("--state", render.stateFile, "State file to start from");
    renderCommand->add_option("--preset", render.preset,
        "Preset to start from: a name that tessaly presets lists (\"Harmony\", \"Mine/Harmony\"), or a file");
    renderCommand->add_option("--save-state", render.saveStateFile, "Where to save the state afterwards");
    // The numbers are read after parsing, so that a mistake in one says what the option takes.
    std::vector<std::pair<std::string, std::string>> renderNumbers = {{"--tempo", ""}, {"--block", ""}, {"--tail", ""}};
    // Each option is tied by reference to the text of the pair at its index. The order must
    // therefore match the names above, and the vector must not grow from here on: a reallocation
    // would leave the parser writing into freed strings.
    renderCommand->add_option("--tempo", renderNumbers[0].second, "Tempo in beats per minute (default 120)");
    renderCommand->add_option("--block", renderNumbers[1].second, "Frames per block (default 512)");
    renderCommand->add_option("--tail", renderNumbers[2].second, "Seconds rendered after the input ends (default 0)");
    renderCommand->add_flag(
        "--mono", render.mono, "Render in mono (a stereo input gives its left channel); stereo otherwise");

    Adapter::EditOptions edit;
    CLI::App* editCommand
        = app.add_subcommand("edit", "Play Tessaly live with its editor (a JACK client when a server runs)");
    // Not required, unlike the input of render, so edit is accepted without a voice file.
    editCommand->add_option("IN", edit.input, "Voice file looped as the voice");
    editCommand->add_option("--set", edit.assignments, "NAME=VALUE: a parameter (see tessaly params)");
    editCommand->add_option("--state", edit.stateFile, "State file to start from");
    editCommand->add_option("--save-state", edit.saveStateFile, "Where to save the state on closing");
    editCommand->add_flag("--block-times", edit.blockTimes,
        "On closing, say how long the blocks took against their period (worst, 99.9th percentile, median)");

    std::vector<std::string> words;
    bool everything = false;
    CLI::App* paramsCommand = app.add_subcommand("params", "List parameters: names, ranges, defaults, units, labels");
    paramsCommand->add_option("WORD", words, "Show only the parameters that mention every WORD");
    paramsCommand->add_flag("--all", everything, "Also list the meters', displays' and the module's own settings");
    CLI::App* presetsCommand = app.add_subcommand(
        "presets", "List the presets that render --preset finds: the name to give it, and the file");

    // The command's own help is where a mistake in its options points.
    std::string command;
    // The empty filter makes CLI11 return the commands registered; without an argument it would
    // return those parsed, and there are none yet. Just the first argument is compared, so with
    // --version in front the command stays empty and the check of options is skipped.
    for (const CLI::App* subcommand : app.get_subcommands({}))
        if (!arguments.empty() && subcommand->get_name() == arguments.front())
            command = arguments.front();
    if (!command.empty()) {
        std::vector<std::string> options;
        // CLI11 stores names without their dashes, which are put back here to compare with what
        // was typed. Positionals such as IN have neither long nor short names and add nothing; the
        // command's help option is in the list as well.
        for (const CLI::Option* option : app.get_subcommand(command)->get_options()) {
            for (const std::string& name : option->get_lnames())
                options.push_back("--" + name);
            for (const std::string& name : option->get_snames())
                options.push_back("-" + name);
        }
        if (const std::string mistake = Adapter::CommandLine::UnknownOption(arguments, command, options);
            !mistake.empty()) {
            std::cerr << "tessaly: " << mistake << "\n";
            return 2;
        }
    }

    try {
        // The exceptions for help and version derive from ParseError in CLI11, so their handlers
        // must stand before its own. Otherwise a request for help would be reported as a mistake
        // with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << "tessaly: " << error.what() << "; see " << Adapter::CommandLine::HelpFor(command) << "\n";
        return 2;
    }

    if (*renderCommand) {
        // An option left out has no text and a count of zero, and is passed over. One given an
        // empty value, as in --tempo "", has a count of one, so it is still read and can be
        // refused.
        for (const auto& [option, text] : renderNumbers) {
            const std::string mistake = text.empty() && !renderCommand->count(option)
                ? std::string()
                : Adapter::OfflineRender::ReadNumberOption(option, text, render);
            if (!mistake.empty()) {
                // A value refused, as a --set value is: the same status.
                std::cerr << "tessaly: " << mistake << "; see " << Adapter::CommandLine::HelpFor(command) << "\n";
                return 1;
            }
        }
    }

    try {
        // Loaded once the arguments have passed their checks, so a mistake in them is reported
        // without waiting for the module. It is declared inside the try so that a failure to load
        // is reported like the others.
        const Adapter::Module module(Adapter::Module::defaultPath());
        if (*renderCommand) {
            // Both callbacks hold this object by reference, so it has to outlive the call to Run.
            Adapter::ProgressLine progress = Adapter::ProgressLine::ForStandardError();
            Adapter::OfflineRender::Run(
                module, render, [&progress](double done, double total) { progress.show(done, total); },
                [&progress](const std::string& line) {
                    // The progress line is cleared first, or the message would be written onto the
                    // end of it.
                    progress.clear();
                    std::cerr << "tessaly: " << line << "\n";
                });
        } else if (*editCommand) {
            Adapter::LiveEdit::Run(module, edit);
        } else if (*paramsCommand) {
            listParams(module, words, everything);
        } else if (*presetsCommand) {
            listPresets(module);
        }
    } catch (const Adapter::AdapterError& error) {
        std::cerr << "tessaly: " << error.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come before the general one
        // to give its own message.
        std::cerr << "tessaly: out of memory; nothing was changed\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tessaly: " << error.what() << "; nothing was changed\n";
        return 1;
    } catch (...) {
        // Catches what does not derive from std::exception; uncaught, it would end the process
        // through std::terminate instead of with a status.
        std::cerr << "tessaly: an unexpected failure; nothing was changed\n";
        return 1;
    }
    return 0;
}
