#include "plugin/Plugin.h"
#include "plugin/PluginFactoryImpl.h"

// The product's transform and instance classes are linked in here as they arrive.

PluginFactoryImpl::TransformMaker ProductTransformMaker()
{
    return {};
}

PluginFactoryImpl::PluginMaker ProductPluginMaker()
{
    return [](const PluginCore::CreationArguments& arguments) -> std::unique_ptr<PluginCore> {
        return std::make_unique<Plugin>(arguments);
    };
}
