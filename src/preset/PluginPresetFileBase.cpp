/*
 * Answers a preset file's questions about names, versions, settings and parameter values by asking
 * the plugin instance it is bound to.
 */
#include "preset/PluginPresetFileBase.h"

#include "base/ConfigFile.h"
#include "preset/PresetPluginAccess.h"

namespace Preset {

PresetDSPInterfaceBase* PluginPresetFileBase::getDSPInterface() { return plugin_->getPresetBinding(); }
String PluginPresetFileBase::getRootElementName() const { return plugin_->getShortName(); }
std::uint32_t PluginPresetFileBase::getCurrentPluginVersion() const { return plugin_->getVersionNumber(); }
std::uint32_t PluginPresetFileBase::getCurrentPluginBuild() const { return plugin_->getBuildNumber(); }
std::uint32_t PluginPresetFileBase::getCurrentParamsVersion() const { return plugin_->getPresetParamsVersion(); }

bool PluginPresetFileBase::isParamsVersionSupported(checked_value<std::uint32_t> version) const
{
    // The value is read only once it is known to be valid. Older parameter layouts are accepted,
    // newer ones refused.
    return version.IsValid() && version.Value() <= plugin_->getPresetParamsVersion();
}

bool PluginPresetFileBase::isPluginVersionSupported(checked_value<std::uint32_t> version) const
{
    if (!version.IsValid())
        return false;
    const std::uint32_t current = plugin_->getVersionNumber();
    // Integer division finds the start of the thousand: with current version 2345, versions 2000
    // to 2345 are accepted, while 1999 and 2346 are refused.
    return (current / 1000u) * 1000u <= version.Value() && version.Value() <= current;
}

Util::ConfigFile* PluginPresetFileBase::getConfigFile() { return &plugin_->getSettings(); }

} // namespace Preset
