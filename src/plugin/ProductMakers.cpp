#include "plugin/PluginFactoryImpl.h"

// The product's transform and instance classes are linked in here as they arrive.

PluginFactoryImpl::TransformMaker ProductTransformMaker()
{
    return {};
}

PluginFactoryImpl::PluginMaker ProductPluginMaker()
{
    return {};
}
