#pragma once

#include "ui/core/ControllerSetFrame.h"

#include <cstdint>

class Plugin;
namespace DSP {
class DSPSetImpl;
}
namespace Util {
class ConfigFile;
}

namespace UI {

class MainPluginWindow;

/// The editor's frame: the root of the window tree inside the host window, and the controller set the
/// editor's controls bind to. It hands out the DSP elements' controller parameters by key path
/// ("dsp.Loomcraft.MIDI Mode") or by element and parameter name, and answers null for a path that leads
/// nowhere or to a parameter of another type. A hidden gesture in its top-left corner opens the console
/// line. Made by the main plug-in window, owned by the host window. Main thread.
class DSPFrame : public ControllerSetFrame {
public:
    /// The console's hot corner: the click must fall inside this square at the top-left.
    static constexpr unsigned kHotCornerSize = 20;

    DSPFrame(Canvas* canvas, Point origin, Plugin* plugin, const String& name, const Rect& rect,
        MainPluginWindow* mainWindow);

    bool filterMouseEvent(int kind, Point point, std::uint32_t flags, int wheel) override;

    // Controller::ControllerSet: the id is a key path.
    Controller::FloatParam* GetFloatController(const String& keyPath) override { return getFloatParam(keyPath); }
    Controller::BoolParam* GetBoolController(const String& keyPath) override { return getBoolParam(keyPath); }
    Controller::EnumParam* GetEnumController(const String& keyPath) override { return getEnumParam(keyPath); }

    Controller::FloatParam* getFloatParam(const String& keyPath);
    Controller::BoolParam* getBoolParam(const String& keyPath);
    Controller::EnumParam* getEnumParam(const String& keyPath);

    Controller::FloatParam* getFloatController(const String& element, const String& param);
    Controller::BoolParam* getBoolController(const String& element, const String& param);
    Controller::EnumParam* getEnumController(const String& element, const String& param);

    Plugin* getPlugin() const { return plugin_; }
    MainPluginWindow* getMainWindow() const { return mainWindow_; }
    float getSampleRate() const { return sampleRate_; }
    std::uint32_t getChannelCount() const { return channelCount_; }
    std::int32_t getMaxBlockSize() const { return maxBlockSize_; }

private:
    template <class T> T* paramAt(const String& keyPath);

    Plugin* plugin_ = nullptr;
    DSP::DSPSetImpl* dspSet_ = nullptr;
    Util::ConfigFile* configFile_ = nullptr;
    MainPluginWindow* mainWindow_ = nullptr;
    float sampleRate_ = 0.0f;
    std::uint32_t channelCount_ = 0;
    std::int32_t maxBlockSize_ = 0;
};

/// The parameter a key path reaches on the canvas (or any key-value root), when the value held is exactly a
/// pointer to `T`; null otherwise.
template <class T> T* findParam(Controller::KeyValueCoding& root, const String& keyPath);

} // namespace UI
