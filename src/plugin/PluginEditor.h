#pragma once

#include "base/String.h"

#include <cstdint>
#include <functional>
#include <memory>

class Plugin;
namespace DSP {
class Element;
}

/// An open editor as the instance drives it. The instance knows editors only through this interface;
/// the editor layer, which sits above the instance, installs a maker with `Plugin::setEditorMaker`.
/// Without a maker no editor can open. Main thread, inside the instance's UI code token.
class PluginEditor {
public:
    /// Where and how an editor was opened, kept so that a rebuild can reopen it the same way.
    struct Placement {
        void* parentView = nullptr;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t hostFlags = 0;
        bool activateOnClick = false;
        std::shared_ptr<void> nativeState;
    };

    using Maker = std::function<std::unique_ptr<PluginEditor>(Plugin& plugin, const Placement& placement)>;

    virtual ~PluginEditor() = default;

    /// The native view the editor lives in; never null while it is open.
    virtual void* getNativeView() = 0;
    /// The placement as it stands now (the view offset may have moved since opening).
    virtual Placement getPlacement() = 0;

    virtual void setActive(bool active, bool fullChange) { }
    virtual void setActiveFromProcessing(bool active) { }
    virtual void onParamChanged(const DSP::Element* element, const String& name) { }
    virtual void onStateRestoreBegin() { }
    virtual void onStateRestoreEnd() { }
    virtual bool onCustomMessage(std::uint32_t message, std::uint32_t value, void* pointer) { return false; }
    /// The editor event that asks the window for one refresh; it answers with `Plugin::clearEditorRefreshPending`.
    static constexpr std::int32_t kRefreshEvent = 0;
    /// Posts an editor event to the editor's window, which handles it on the main thread. Any thread; it
    /// allocates nothing, so `value` travels in the event itself (32 bits).
    virtual void postEvent(std::int32_t code, std::uint32_t value) { }
    virtual void invalidate() { }
    /// A modal message with one "OK" button over the editor, for what the user must hear of (a damaged
    /// impulse file, an override of the resources). Returns once it is dismissed.
    virtual void showMessage(const String& title, const String& message) { }
    virtual bool query() { return true; }
    virtual void onEditorCommand2() { }
    virtual void onEditorCommand3() { }
    virtual void setViewOffset(std::int32_t x, std::int32_t y) { }
    virtual void setWindowRect(std::int32_t width, std::int32_t height) { }
    virtual std::uint32_t countTopWindows() { return 0; }
    virtual bool handleKey(
        std::uint32_t kind, std::uint32_t virtualKey, std::int8_t character, std::uint32_t modifiers, bool repeat)
    {
        return false;
    }
    virtual bool handleMouse(std::int32_t x, std::int32_t y, std::int32_t wheel, std::uint32_t kind,
        std::uint32_t modifiers, bool useCurrentPosition)
    {
        return false;
    }
};
