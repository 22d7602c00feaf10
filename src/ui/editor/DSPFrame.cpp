/*
 * Gives the editor's controls their DSP parameters and watches for the console gesture. Key paths
 * are resolved through the frame's own key-value lookup, and element and parameter names through
 * the plug-in's DSP set; both ways answer null when the lookup fails.
 */
#include "ui/editor/DSPFrame.h"

#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "plugin/Plugin.h"
#include "ui/core/HostWindow.h"
#include "ui/editor/MainPluginWindow.h"

#include <any>

namespace UI {

template <class T> T* findParam(Controller::KeyValueCoding& root, const String& keyPath)
{
    // Exactly the pointer type asked for: a derived or other parameter type counts as absent.
    std::any value = root.ValueForKeyPath(keyPath);
    // The pointer form of any_cast returns null on a type mismatch instead of throwing.
    if (T** held = std::any_cast<T*>(&value))
        return *held;
    return nullptr;
}

// The template's body is in this source file, so other files can link only against the types
// instantiated here. A new parameter type needs its own line.
template Controller::FloatParam* findParam<Controller::FloatParam>(Controller::KeyValueCoding&, const String&);
template Controller::BoolParam* findParam<Controller::BoolParam>(Controller::KeyValueCoding&, const String&);
template Controller::EnumParam* findParam<Controller::EnumParam>(Controller::KeyValueCoding&, const String&);

// The plug-in is dereferenced at once and must not be null. Sample rate, channel count and block
// size are copied here, and the getters keep returning those values if the plug-in's change later.
DSPFrame::DSPFrame(
    Canvas* canvas, Point origin, Plugin* plugin, const String& name, const Rect& rect, MainPluginWindow* mainWindow)
    : ControllerSetFrame(canvas, nullptr, nullptr, origin, name, rect)
    , plugin_(plugin)
    , dspSet_(plugin->getDSPSet())
    , configFile_(&plugin->getSettings())
    , mainWindow_(mainWindow)
    , sampleRate_(plugin->getSampleRate())
    , channelCount_(plugin->getMainChannelCount())
    , maxBlockSize_(static_cast<std::int32_t>(plugin->getMaxSubBlockSize()))
{
}

template <class T> T* DSPFrame::paramAt(const String& keyPath) { return findParam<T>(*this, keyPath); }

Controller::FloatParam* DSPFrame::getFloatParam(const String& keyPath)
{
    return paramAt<Controller::FloatParam>(keyPath);
}
Controller::BoolParam* DSPFrame::getBoolParam(const String& keyPath) { return paramAt<Controller::BoolParam>(keyPath); }
Controller::EnumParam* DSPFrame::getEnumParam(const String& keyPath) { return paramAt<Controller::EnumParam>(keyPath); }

// Searches the DSP set directly, without a key path. A missing set or an unknown element gives
// null before the parameter is looked up.
Controller::FloatParam* DSPFrame::getFloatController(const String& element, const String& param)
{
    auto found = dspSet_ ? dspSet_->GetElement(element) : nullptr;
    return found ? found->GetFloatController(param) : nullptr;
}

Controller::BoolParam* DSPFrame::getBoolController(const String& element, const String& param)
{
    auto found = dspSet_ ? dspSet_->GetElement(element) : nullptr;
    return found ? found->GetBoolController(param) : nullptr;
}

Controller::EnumParam* DSPFrame::getEnumController(const String& element, const String& param)
{
    auto found = dspSet_ ? dspSet_->GetElement(element) : nullptr;
    return found ? found->GetEnumController(param) : nullptr;
}

bool DSPFrame::filterMouseEvent(int kind, Point point, std::uint32_t flags, int wheel)
{
    const bool doubleClick = kind == LeftDoubleClick || kind == RightDoubleClick;
    const bool modifiers = (flags & CommandFlag) != 0 && (flags & ShiftFlag) != 0;
    // Read as unsigned, a negative coordinate is far outside the corner.
    const bool inCorner
        = static_cast<unsigned>(point.x) < kHotCornerSize && static_cast<unsigned>(point.y) < kHotCornerSize;
    // Every condition must hold: a double click of either button, Command and Shift in the event's
    // flags, Alt read from the keyboard, and both coordinates from 0 to 19.
    if (!doubleClick || !modifiers || !Keyboard::isAltDown() || !inCorner)
        return false;
    if (mainWindow_)
        mainWindow_->openConsoleLine();
    // The gesture counts as handled even when there is no main window to open the console.
    return true;
}

} // namespace UI
