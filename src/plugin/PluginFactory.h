#pragma once

#include "plugin/PluginCore.h"
#include "plugin/PluginEditor.h"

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
}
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
    /// Main thread. The product's editor for `plugin`, opened as `placement` says; null when none can be made.
    virtual std::unique_ptr<PluginEditor> createEditor(Plugin& plugin, const PluginEditor::Placement& placement) = 0;
    /// A new instance; null when the product cannot make one.
    virtual std::unique_ptr<PluginCore> createPlugin(const PluginCore::CreationArguments& arguments) = 0;
    virtual std::unique_ptr<Util::DictionaryReader> createDictionaryReader() = 0;
    virtual std::unique_ptr<Util::DictionaryWriter> createDictionaryWriter() = 0;
    virtual std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> payload) = 0;
};
