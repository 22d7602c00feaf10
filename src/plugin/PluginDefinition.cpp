#include "plugin/PluginDefinition.h"

#include "base/Resources.h"
#include "base/SystemFolders.h"

PluginDefinition::PluginDefinition()
{
    // Resources must be reachable before any instance exists: the description and the parameter list use them.
    Util::Resources::Instance().SetBaseLocation(Util::GetBundleFolder(false));
}

PluginDefinition::~PluginDefinition() = default;
