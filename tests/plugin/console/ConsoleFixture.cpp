/*
 * Registers the test elements' parameters against plain members, builds the set that holds them,
 * and supplies helpers for turning the run loop and reading the clipboard. Each element
 * constructor registers its parameters first and calls CompleteParamRegistration last. The names,
 * ranges and defaults given here are repeated literally in the expectations of the console tests,
 * so a change here has to be made there too.
 */
#include "ConsoleFixture.h"

#include "base/Clipboard.h"
#include "dsp/blocks/ChannelConfig.h"
#include "platform/RunLoop.h"

#include <sstream>

namespace ConsoleTest {

namespace {
const char* const kModeNames[] = {"A", "B", "C", "D", "E"};
const char* const kFixedNames[] = {"Only"};
} // namespace

VoiceElement::VoiceElement(DSP::ElementHost* host, const String& name)
    : DSP::ElementDispatcher(host, name, 48000.0f, DSP::ChannelConfigForCount(2))
{
    RegisterFloatParam(0, "Level", {-10.0f, 10.0f}, 0.0f, &level);
    RegisterBoolParam(1, "Enabled", true, &enabled);
    RegisterEnumParam(2, "Mode", {0u, 4u}, 0u, kModeNames, &mode);
    RegisterEnumParam(3, "Fixed", {2u, 2u}, 2u, kFixedNames, &fixed);
    // Config and Internal set Trim and Hidden apart: the session filter leaves out both, and no
    // filter lists Hidden.
    RegisterFloatParam(4, "Trim", {0.0f, 1.0f}, 0.5f, &trim).Config();
    RegisterFloatParam(5, "Hidden", {0.0f, 1.0f}, 0.0f, &hidden).Internal();
    CompleteParamRegistration();
}

AuxElement::AuxElement(DSP::ElementHost* host, const String& name)
    : DSP::ElementDispatcher(host, name, 48000.0f, DSP::ChannelConfigForCount(2))
{
    RegisterFloatParam(0, "Send", {0.0f, 1.0f}, 0.25f, &send);
    CompleteParamRegistration();
}

ConsoleSet::ConsoleSet(DSP::ElementHost* host, bool withElements)
    : DSP::DSPSetImpl(host)
{
    if (!withElements)
        return;
    // The tests expect Aux rows before Voice rows, so listings do not follow the order of adding.
    AddElement("Voice", std::make_shared<VoiceElement>(host, "Voice Element"));
    AddElement("Aux", std::make_shared<AuxElement>(host, "Aux Element"));
}

void TurnRunLoop() { Platform::RunLoop::shared().pump(std::chrono::milliseconds(0)); }

std::vector<std::string> ClipboardLines()
{
    std::vector<std::string> lines;
    std::istringstream text(Util::Clipboard::GetText().ToStdString());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

} // namespace ConsoleTest
