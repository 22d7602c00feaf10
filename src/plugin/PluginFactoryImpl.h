#pragma once

#include "plugin/PluginDefinitionImpl.h"
#include "plugin/PluginEditorParts.h"
#include "plugin/PluginFactory.h"

#include <functional>
#include <memory>

/// Tessaly's factory, one per process, made by the first request that needs it and kept until the module
/// unloads. The layers above the instance plug their parts in: the transform maker, the instance maker and
/// the editor parts. Installing happens at start-up (or in a test's set-up), before instances are made.
class PluginFactoryImpl final : public PluginFactory {
public:
    using TransformMaker = std::function<DSP::TransformBase*(Plugin*)>;
    using PluginMaker = std::function<std::unique_ptr<PluginCore>(const PluginCore::CreationArguments&)>;

    PluginFactoryImpl();
    ~PluginFactoryImpl() override;

    /// The process's factory, made once even when two threads ask first at the same time. The location
    /// record is not looked at.
    static PluginFactoryImpl& getInstance(const PluginCore::LocationRecord* location = nullptr);
    /// The definition of the process's factory.
    static const PluginDefinition& GetDefinition(const PluginCore::LocationRecord* location = nullptr);

    const PluginDefinition& getDefinition() const override { return definition_; }
    DSP::TransformBase* createTransform(Plugin* plugin) override;
    void SetCanvasTheme(UI::Canvas* canvas) override;
    std::unique_ptr<PluginEditor> createEditor(Plugin& plugin, const PluginEditor::Placement& placement) override;
    std::unique_ptr<PluginCore> createPlugin(const PluginCore::CreationArguments& arguments) override;
    std::unique_ptr<Util::DictionaryReader> createDictionaryReader() override;
    std::unique_ptr<Util::DictionaryWriter> createDictionaryWriter() override;
    std::unique_ptr<Context::ContextBase> createContext(std::shared_ptr<void> payload) override;

    /// Replaces what makes transforms and instances; an empty function restores the product's own.
    void setTransformMaker(TransformMaker maker);
    void setPluginMaker(PluginMaker maker);
    void setEditorParts(std::unique_ptr<PluginEditorParts> parts);
    bool hasEditorParts() const { return editorParts_ != nullptr; }
    /// Hands the drawing diagnostics' switches to the editor parts (see PluginEditorParts); nothing without them.
    void setHotDrawMode(std::uint32_t mode);
    void setHotDrawTextOnly(bool textOnly);

private:
    PluginDefinitionImpl definition_;
    TransformMaker transformMaker_;
    PluginMaker pluginMaker_;
    bool ownPluginMaker_ = true;
    std::unique_ptr<PluginEditorParts> editorParts_;
};

/// The product's own makers: its transform and its instance class (defined beside the product's classes).
PluginFactoryImpl::TransformMaker ProductTransformMaker();
PluginFactoryImpl::PluginMaker ProductPluginMaker();

namespace UI {
/// The main window's eight default colours, ARGB with alpha in the top byte; `index` is 0 to 7.
std::uint32_t GetDefaultColour(unsigned index);
} // namespace UI
