#pragma once

#include <memory>

namespace UI {
class Canvas;
class Window;
struct Size;
} // namespace UI
class Plugin;

/// What the factory needs of the editor layer: the product's window creators for a canvas and the product's
/// main window. The editor layer sits above the instance, so it hands the factory one of these; without one
/// no editor can be made. Main thread.
class PluginEditorParts {
public:
    virtual ~PluginEditorParts() = default;

    /// Gives `canvas` the product's window creators; a null canvas is ignored.
    virtual void setCanvasTheme(UI::Canvas* canvas) = 0;
    /// A new main window for `plugin`, which the caller owns (and deletes), or null when it cannot be made.
    virtual UI::Window* createMainWindow(UI::Canvas* canvas, UI::Window* parent, const UI::Size& size,
                                                         Plugin* plugin, std::shared_ptr<void> nativeState) = 0;
};
