/*
 * Answers the preset layer by forwarding to the instance behind `plugin_`. Product names, versions
 * and the preset folder template come from its definition; settings, data folder and processing
 * state come from the instance itself. Nothing is cached here, so the instance must outlive this
 * object.
 */
#include "plugin/PluginPresetAccess.h"

#include "dsp/framework/DSPSetImpl.h"
#include "plugin/Plugin.h"
#include "plugin/PluginDefinition.h"
#include "preset/PresetDSPInterfaceBase.h"

Preset::PresetDSPInterfaceBase* PluginPresetAccess::getPresetBinding()
{
    DSP::DSPSetImpl* set = plugin_->getDSPSet();
    // Null while the instance has no element set, so callers must check the result.
    return set ? set->GetPresetDSPInterface() : nullptr;
}

String PluginPresetAccess::getShortName() const { return plugin_->getDefinition().getShortProductName(); }
std::uint32_t PluginPresetAccess::getVersionNumber() const { return plugin_->getDefinition().getVersionNumber(); }
std::uint32_t PluginPresetAccess::getBuildNumber() const { return plugin_->getDefinition().getBuildNumber(); }
Util::ConfigFile& PluginPresetAccess::getSettings() { return plugin_->getSettings(); }
// The instance writes the folder to its settings under Preset::kPresetFolderKey.
void PluginPresetAccess::setPresetFolderSetting(const String& folder) { plugin_->setPresetFolderSetting(folder); }
String PluginPresetAccess::getProductDataFolder() { return plugin_->getProductDataFolder(); }
String PluginPresetAccess::getPresetFolderTemplate() const
{
    return plugin_->getDefinition().getPresetFolderTemplate();
}
String PluginPresetAccess::getProductFolderName() const { return plugin_->getDefinition().getContentFolderName(); }
bool PluginPresetAccess::isProcessingActive() const { return plugin_->isProcessingActive(); }
