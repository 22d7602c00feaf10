// tessaly: renders files through the Tessaly module, plays it live with its editor and lists its parameters,
// speaking only its C protocol.

#include "AdapterError.h"
#include "ContentInstaller.h"
#include "Module.h"
#include "OfflineRender.h"
#include "ParamTable.h"
#include "HostedInstance.h"
#include "LiveEdit.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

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

void listParams(const Adapter::Module& module, const std::string& text)
{
    Adapter::ContentInstaller::InstallForUser(module.folder() + "Content");
    Adapter::HostedInstance hosted(module, Adapter::InstanceOptions{});
    for (const Adapter::ParamInfo* param : hosted.params().filter(text)) {
        std::cout << param->name << "\t" << kindName(param->kind);
        if (param->kind == TESSALY_PARAM_CHOICE) {
            std::cout << " of";
            for (std::size_t i = 0; i < param->labels.size(); ++i)
                std::cout << (i ? " | " : " ") << param->labels[i];
        } else if (param->kind == TESSALY_PARAM_FLOAT) {
            std::cout << " from " << param->minimum << " to " << param->maximum;
        }
        if (!param->units.empty())
            std::cout << " " << param->units;
        std::cout << ", default " << Adapter::ParamTable::FormatValue(*param, param->defaultValue) << "\n";
    }
}

/// Shows the fraction done on one terminal line, only when standard error is a terminal.
class ProgressLine {
public:
    ProgressLine()
        : enabled_(::isatty(STDERR_FILENO) != 0)
    {
    }
    ~ProgressLine()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
    }
    void operator()(double fraction)
    {
        const int percent = int(fraction * 100.0);
        if (!enabled_ || percent == lastPercent_)
            return;
        lastPercent_ = percent;
        shown_ = true;
        std::fprintf(stderr, "\rRendering... %3d%%", percent);
        std::fflush(stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    int lastPercent_ = -1;
};

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Tessaly's standalone host: render files through the module, play it live, list its parameters."};
    app.require_subcommand(1);

    Adapter::RenderOptions render;
    CLI::App* renderCommand = app.add_subcommand("render", "Render IN through Tessaly into OUT");
    renderCommand->add_option("IN", render.input, "Voice file (mono or stereo)")->required();
    renderCommand->add_option("OUT", render.output, "Output file; written only once complete")->required();
    renderCommand->add_option("--midi", render.midiFile, "MIDI file that plays the synthesizer and harmonies");
    renderCommand->add_option("--sidechain", render.sidechainFile, "Side-chain file");
    renderCommand->add_option("--set", render.assignments, "NAME=VALUE: a parameter (see tessaly params)");
    renderCommand->add_option("--state", render.stateFile, "State file to start from");
    renderCommand->add_option("--save-state", render.saveStateFile, "Where to save the state afterwards");
    renderCommand->add_option("--tempo", render.tempoBpm, "Tempo in beats per minute (default 120)");
    renderCommand->add_option("--block", render.blockFrames, "Frames per block (default 512)");
    renderCommand->add_option("--tail", render.tailSeconds, "Seconds rendered after the input ends (default 0)");

    Adapter::EditOptions edit;
    CLI::App* editCommand = app.add_subcommand("edit", "Play Tessaly live with its editor (a JACK client when a server runs)");
    editCommand->add_option("IN", edit.input, "Voice file looped as the voice");
    editCommand->add_option("--set", edit.assignments, "NAME=VALUE: a parameter (see tessaly params)");
    editCommand->add_option("--state", edit.stateFile, "State file to start from");
    editCommand->add_option("--save-state", edit.saveStateFile, "Where to save the state on closing");

    std::string filter;
    CLI::App* paramsCommand = app.add_subcommand("params", "List parameters: names, ranges, defaults, units, labels");
    paramsCommand->add_option("TEXT", filter, "Show only parameters mentioning TEXT");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "tessaly: " << error.what() << "; see tessaly --help\n";
        return 2;
    }

    try {
        const Adapter::Module module(Adapter::Module::defaultPath());
        if (*renderCommand) {
            ProgressLine progress;
            Adapter::OfflineRender::Run(module, render, [&progress](double fraction) { progress(fraction); });
        } else if (*editCommand) {
            Adapter::LiveEdit::Run(module, edit);
        } else if (*paramsCommand) {
            listParams(module, filter);
        }
    } catch (const Adapter::AdapterError& error) {
        std::cerr << "tessaly: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
