/*
 * Keeps the process's single factory and makes the product's objects through parts that can be
 * replaced. Transforms and instances come from stored maker functions, which start as the
 * product's own, while canvas themes, editors and drawing diagnostics need editor parts that
 * someone has installed. Without those parts the editor calls return null or do nothing. The
 * makers and parts are plain members without a lock, so they must be installed before other
 * threads use the factory.
 */
#include "plugin/PluginFactoryImpl.h"

#include "base/ContextBase.h"
#include "base/DictionaryReaderJSON.h"
#include "base/JSONDictionaryWriter.h"

#include <array>
#include <mutex>

namespace {

// Holds a null pointer until getInstance fills it, so other code should go through getInstance.
std::shared_ptr<PluginFactoryImpl>& factorySlot()
{
    // Released by the module's static destructors when it unloads.
    static std::shared_ptr<PluginFactoryImpl> factory;
    return factory;
}

const std::array<std::uint32_t, 8> kDefaultColours
    = {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFFFFFFu};

} // namespace

PluginFactoryImpl::PluginFactoryImpl()
    : transformMaker_(ProductTransformMaker())
    , pluginMaker_(ProductPluginMaker())
{
}

PluginFactoryImpl::~PluginFactoryImpl() = default;

PluginFactoryImpl& PluginFactoryImpl::getInstance(const PluginCore::LocationRecord*)
{
    static std::once_flag once;
    // Threads that arrive during the first call wait until the slot is filled. If construction
    // throws, the next caller tries again.
    std::call_once(once, [] { factorySlot() = std::make_shared<PluginFactoryImpl>(); });
    return *factorySlot();
}

const PluginDefinition& PluginFactoryImpl::GetDefinition(const PluginCore::LocationRecord* location)
{
    return getInstance(location).getDefinition();
}

// The result is a raw pointer that the caller must take over, or null when there is no maker.
DSP::TransformBase* PluginFactoryImpl::createTransform(Plugin* plugin)
{
    return transformMaker_ ? transformMaker_(plugin) : nullptr;
}

void PluginFactoryImpl::SetCanvasTheme(UI::Canvas* canvas)
{
    if (canvas && editorParts_)
        editorParts_->setCanvasTheme(canvas);
}

std::unique_ptr<PluginEditor> PluginFactoryImpl::createEditor(Plugin& plugin, const PluginEditor::Placement& placement)
{
    return editorParts_ ? editorParts_->createEditor(plugin, placement) : nullptr;
}

std::unique_ptr<PluginCore> PluginFactoryImpl::createPlugin(const PluginCore::CreationArguments& arguments)
{
    // The product's instance is nothing without its transform: a module built without one makes none,
    // rather than instances that fail at their first request.
    if (!pluginMaker_ || (ownPluginMaker_ && !transformMaker_))
        return nullptr;
    return pluginMaker_(arguments);
}

std::unique_ptr<Util::DictionaryReader> PluginFactoryImpl::createDictionaryReader()
{
    return std::make_unique<Util::DictionaryReaderJSON>();
}

std::unique_ptr<Util::DictionaryWriter> PluginFactoryImpl::createDictionaryWriter()
{
    return std::make_unique<Util::JSONDictionaryWriter>();
}

std::unique_ptr<Context::ContextBase> PluginFactoryImpl::createContext(std::shared_ptr<void> payload)
{
    return std::make_unique<Context::ContextBase>(std::move(payload));
}

void PluginFactoryImpl::setTransformMaker(TransformMaker maker)
{
    // An empty function brings back the product's maker, which may itself be empty;
    // createTransform then returns null.
    transformMaker_ = maker ? std::move(maker) : ProductTransformMaker();
}

void PluginFactoryImpl::setPluginMaker(PluginMaker maker)
{
    // Must be read before the move below, which may leave maker empty. The flag limits the
    // transform requirement in createPlugin to the product's own maker, so an installed one works
    // without a transform.
    ownPluginMaker_ = !maker;
    pluginMaker_ = maker ? std::move(maker) : ProductPluginMaker();
}

// Replaces and destroys the earlier parts. Null removes them, after which createEditor returns
// null.
void PluginFactoryImpl::setEditorParts(std::unique_ptr<PluginEditorParts> parts) { editorParts_ = std::move(parts); }

void PluginFactoryImpl::setHotDrawMode(std::uint32_t mode)
{
    if (editorParts_)
        editorParts_->setHotDrawMode(mode);
}

void PluginFactoryImpl::setHotDrawTextOnly(bool textOnly)
{
    if (editorParts_)
        editorParts_->setHotDrawTextOnly(textOnly);
}

namespace UI {
// The index is not checked, so the caller must keep it within 0 to 7.
std::uint32_t GetDefaultColour(unsigned index) { return kDefaultColours[index]; }
} // namespace UI
