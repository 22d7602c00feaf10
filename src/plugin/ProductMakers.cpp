#include "plugin/Plugin.h"
#include "plugin/PluginFactoryImpl.h"
#include "plugin/product/Transform.h"

// The product's transform keeps 200 ms of delay room for the base's delay lines.
namespace {
constexpr std::uint32_t kTransformDelayMs = 200;
}

PluginFactoryImpl::TransformMaker ProductTransformMaker()
{
    return [](Plugin* plugin) -> DSP::TransformBase* { return new DSP::Transform(plugin, kTransformDelayMs); };
}

PluginFactoryImpl::PluginMaker ProductPluginMaker()
{
    return [](const PluginCore::CreationArguments& arguments) -> std::unique_ptr<PluginCore> {
        return std::make_unique<Plugin>(arguments);
    };
}
