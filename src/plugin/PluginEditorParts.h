#pragma once

#include "plugin/PluginEditor.h"

#include <cstdint>
#include <memory>

namespace UI {
class Canvas;
}
class Plugin;

/// What the factory needs of the editor layer: the product's look for a canvas and the product's editor.
/// The editor layer sits above the instance, so it hands the factory one of these; without one no editor
/// can be made. Main thread.
class PluginEditorParts {
public:
    virtual ~PluginEditorParts() = default;

    /// Gives `canvas` the product's fonts, widget kinds and palette; a null canvas is ignored.
    virtual void setCanvasTheme(UI::Canvas* canvas) = 0;
    /// A new editor for `plugin`, opened as `placement` says, or null when it cannot be made.
    virtual std::unique_ptr<PluginEditor> createEditor(Plugin& plugin, const PluginEditor::Placement& placement) = 0;
    /// The drawing diagnostics that flash what gets drawn, process-wide: the mode as the host's drawing request
    /// numbers it (0 off, 1 while Caps Lock is down, 2 while the pointer is in the screen's top-left corner,
    /// 3 always), and whether only text flashes.
    virtual void setHotDrawMode(std::uint32_t mode) { }
    virtual void setHotDrawTextOnly(bool textOnly) { }
};
