#include "plugin/PluginDefinition.h"

#include "base/Resources.h"
#include "base/SystemFolders.h"
#include "base/Translator.h"

PluginDefinition::PluginDefinition()
    : translator_(std::make_shared<Language::Translator>())
{
    // Resources must be reachable before any instance exists: the description and the parameter list use them.
    Util::Resources::Instance().SetBaseLocation(Util::GetBundleFolder(false));
}

PluginDefinition::~PluginDefinition() = default;
