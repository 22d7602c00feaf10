/*
 * Gives the console tests a real command manager wired to recording fakes. A test feeds text lines
 * to the manager, which calls FakeDelegate and, through it, FakeSurface; both note the calls in
 * public fields that the test then reads. Parameter commands act on a real set with two elements,
 * so their effect is read from the elements and not from a fake. Nothing is reset between lines,
 * so a test clears a field or builds a new Console when it needs a fresh record.
 */
#pragma once

#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/ElementDispatcher.h"
#include "plugin/ParamSetImpl.h"
#include "plugin/console/ConsoleCommandManager.h"
#include "support/TestElementHost.h"

#include "base/ConfigFile.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ConsoleTest {

/// "Voice": a float, a bool, two enums (one allowing a single value), a configuration float and an internal
/// float. "Aux": one float. Parameters in name order: Enabled, Fixed, Hidden, Level, Mode, Trim.
class VoiceElement final : public DSP::ElementDispatcher {
public:
    VoiceElement(DSP::ElementHost* host, const String& name);

    // The starting values repeat the defaults registered in the constructor, so change both
    // together.
    float level = 0.0f;
    bool enabled = true;
    unsigned mode = 0;
    unsigned fixed = 2;
    float trim = 0.5f;
    float hidden = 0.0f;
};

class AuxElement final : public DSP::ElementDispatcher {
public:
    AuxElement(DSP::ElementHost* host, const String& name);
    float send = 0.25f;
};

class ConsoleSet final : public DSP::DSPSetImpl {
public:
    // Without elements the set has no parameters, which is the case where dumpparams finds nothing
    // to copy.
    explicit ConsoleSet(DSP::ElementHost* host, bool withElements = true);
    void SetAudioConfiguration(float, DSP::ChannelConfig) override { }
};

struct Message {
    ConsoleCommand::MessageKind kind;
    std::string title;
    std::string text;
};

class FakePanel final : public ConsoleCommand::ParamPanelWindow {
public:
    bool isOpen() const override { return open_; }
    // Keeps the request of the latest opening and counts the openings; close leaves both as they
    // are, so they can still be read afterwards.
    void open(const OpenRequest& request) override
    {
        open_ = true;
        lastRequest = request;
        ++opens;
    }
    void close() override { open_ = false; }

    OpenRequest lastRequest;
    int opens = 0;

private:
    bool open_ = false;
};

class FakeSurface final : public ConsoleCommand::EditorSurface {
public:
    void showMessageBox(ConsoleCommand::MessageKind kind, const String& title, const String& text) override
    {
        messages.push_back({kind, title.ToStdString(), text.ToStdString()});
    }
    // Answers at once with the preset value, so a test sets answer before it runs the command. The
    // starting value, false, means no.
    bool askYesNo(const String& title, const String& text) override
    {
        questions.push_back(title.ToStdString() + "|" + text.ToStdString());
        return answer;
    }
    void applyRuntimeDesignSetting() override { ++designReads; }
    void showDesignAid() override { ++designAids; }
    std::unique_ptr<ConsoleCommand::ParamPanelWindow> createParamPanel(
        const ConsoleCommand::ParamPanelStyle& style, DSP::DSPSetImpl&, DSP::ParamSetBase&, Util::ConfigFile&) override
    {
        ++panelsMade;
        panelStyle = style;
        auto made = std::make_unique<FakePanel>();
        // Ownership goes to the caller, so this pointer is only for looking at the panel and is
        // valid as long as the caller keeps it.
        panel = made.get();
        return made;
    }

    std::vector<Message> messages;
    std::vector<std::string> questions;
    bool answer = false;
    int designReads = 0;
    int designAids = 0;
    int panelsMade = 0;
    ConsoleCommand::ParamPanelStyle panelStyle;
    FakePanel* panel = nullptr;
};

class FakeDelegate final : public ConsoleCommand::Delegate {
public:
    explicit FakeDelegate(DSP::DSPSetImpl& set)
        : set_(set)
    {
    }

    ConsoleCommand::EditorSurface& getSurface() override { return surface; }
    Util::ConfigFile& getConfigFile() override { return config; }
    void handleUnknownCommand(const String& line) override { unknown.push_back(line.ToStdString()); }
    void showPaletteEditor() override { ++paletteEditors; }
    void setResourceOverridePath(const String& folder) override { overrides.push_back(folder.ToStdString()); }
    String getVersionInfo() override { return "Tessaly 1.00\nhost 2.1\nplatform 6.1"; }
    DSP::DSPSetImpl& getDSPSet() override { return set_; }
    DSP::ParamSetBase& getParamSet() override { return params; }
    void onParamsChanged() override { ++paramsChanged; }
    void onPresetCommand(int command, bool flag) override { presetCommands.emplace_back(command, flag); }
    void showScriptConsole() override { ++scriptConsoles; }
    void addBugReportFields(std::map<String, String>& fields) override { fields["build"] = "14"; }

    FakeSurface surface;
    Util::ConfigFile config{String("com.halvorn.audioplugins.Tessaly")};
    DSP::ParamSetImpl params;
    std::vector<std::string> unknown;
    std::vector<std::string> overrides;
    std::vector<std::pair<int, bool>> presetCommands;
    int paletteEditors = 0;
    int paramsChanged = 0;
    int scriptConsoles = 0;

private:
    // Not owned: the set must outlive the delegate.
    DSP::DSPSetImpl& set_;
};

/// A console over the test set, with the elements reachable.
struct Console {
    explicit Console(bool withElements = true)
        : set(&host, withElements)
        , delegate(set)
        , manager(&delegate)
    {
    }

    // The cast relies on the ConsoleSet constructor having added a VoiceElement as "Voice", so it
    // holds only for a console built with elements.
    VoiceElement& voice() { return static_cast<VoiceElement&>(*set.GetElement("Voice")); }
    float uiFloat(const char* element, const char* name)
    {
        return set.GetElement(element)->GetFloatParamByName(DSP::kUIThread, name);
    }
    const std::vector<Message>& messages() { return delegate.surface.messages; }

    // Declaration order is construction order: the set needs the host, the delegate needs the set
    // and the manager needs the delegate. Destruction runs backwards, so the manager goes first,
    // while what it points to is still alive.
    TestSupport::TestElementHost host;
    ConsoleSet set;
    FakeDelegate delegate;
    ConsoleCommand::Manager manager;
};

/// Turns the main run loop once, which shows a deferred message.
void TurnRunLoop();

/// The clipboard's text as lines, split at line feeds (a trailing one gives no extra line).
std::vector<std::string> ClipboardLines();

} // namespace ConsoleTest
