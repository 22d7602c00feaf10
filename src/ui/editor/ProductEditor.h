#pragma once

#include "plugin/PluginEditor.h"
#include "plugin/PluginEditorParts.h"

#include <memory>

namespace Util {
class ConfigFile;
}

namespace UI {

class Canvas;
class WindowFactory;
class MainPluginWindow;

/// The product's editor as the instance sees it: it opens the main window in the host's view (or finds the
/// window a rebuild kept), forwards the instance's editor requests to it, and hands back where it stands
/// so that a rebuild can reopen it in place. Main thread, inside the instance's UI code token.
class ProductEditor final : public PluginEditor {
public:
    /// Null when no host window could be made (no window system).
    static std::unique_ptr<ProductEditor> open(Plugin& plugin, const Placement& placement);
    ~ProductEditor() override;

    MainPluginWindow& getWindow() const { return *window_; }

    void* getNativeView() override;
    Placement getPlacement() override;
    void setActive(bool active, bool fullChange) override;
    void setActiveFromProcessing(bool active) override;
    void onStateRestoreBegin() override;
    void onStateRestoreEnd() override;
    bool onCustomMessage(std::uint32_t message, std::uint32_t value, void* pointer) override;
    void postEvent(std::int32_t code, std::uint32_t value) override;
    void invalidate() override;
    void showMessage(const String& title, const String& message) override;
    void onEditorCommand2() override;
    void onEditorCommand3() override;
    void setViewOffset(std::int32_t x, std::int32_t y) override;
    void setWindowRect(std::int32_t width, std::int32_t height) override;
    std::uint32_t countTopWindows() override;

private:
    ProductEditor() = default;

    std::unique_ptr<MainPluginWindow> window_;
    Placement placement_;
};

/// The editor layer's half of the product's factory: the look every editor canvas gets and the editor itself.
class ProductEditorParts final : public PluginEditorParts {
public:
    void setCanvasTheme(Canvas* canvas) override;
    std::unique_ptr<PluginEditor> createEditor(Plugin& plugin, const PluginEditor::Placement& placement) override;
    void setHotDrawMode(std::uint32_t mode) override;
    void setHotDrawTextOnly(bool textOnly) override;
};

/// Gives a canvas the product's look: fonts, the canvas's and the product's widget kinds, the product palette,
/// then the user's saved custom palette from the canvas's settings.
void prepareProductCanvas(Canvas& canvas);

/// The editor's knob kinds, "LCKnob (Whole)" and "LCKnob (Tenths)": the product knob with a fixed number of
/// decimals in its readout. Part of `prepareProductCanvas`; panels shown on their own canvas need them too.
void registerProductKnobKinds(WindowFactory& factory);

/// Offers the toolkit's and the product's widgets to every canvas, gives the factory the product's editor
/// parts, lets instances open editors through it and watch their reload list, and installs the layout
/// designer. The module calls it once before its first request;
/// calling it again changes nothing. Main thread.
void installProductEditor();

} // namespace UI
