#pragma once

#include "plugin/PluginCore.h"

#include <memory>

namespace DSP {
class TransformBase;
}
namespace Util {
class DictionaryReader;
class DictionaryWriter;
} // namespace Util
namespace Context {
class ContextBase;
}
namespace UI {
class Canvas;
class Window;
struct Size;
} // namespace UI
class Plugin;
class PluginDefinition;

/// The one place where the product-independent core meets the product: every object whose class belongs to
/// the product is made here. The caller owns what it gets. Any thread, unless an operation says otherwise.
class PluginFactory {
public:
    virtual ~PluginFactory() = default;

    virtual const PluginDefinition& getDefinition() const = 0;
    /// The instance's transform, built for `plugin`; null when the product has none.
    virtual DSP::TransformBase* createTransform(Plugin* plugin) = 0;
    /// Main thread.
    virtual void SetCanvasTheme(UI::Canvas* canvas) = 0;
    /// Main thread. Gives the canvas its theme first; the caller owns the window. Null when no editor can be made.
    virtual UI::Window* createMainWindow(UI::Canvas* canvas, UI::Window* parent, const UI::Size& size,
                                                         Plugin* plugin, std::shared_ptr<void> nativeState) = 0;
    /// A new instance; null when the product cannot make one.
    virtual std::unique_ptr<PluginCore> createPlugin(const PluginCore::CreationArguments& arguments) = 0;
    virtual std::unique_ptr<Util::DictionaryReader> createDictionaryReader() = 0;
    virtual std::unique_ptr<Util::DictionaryWriter> createDictionaryWriter() = 0;
    virtual std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> payload) = 0;
};
