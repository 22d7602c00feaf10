/*
 * Loads a clamped float from the settings on construction and writes it back only on destruction,
 * so changes made in between stay in memory until then.
 */
#include "controller/FloatParamConfigFile.h"

#include "base/ConfigFile.h"

#include <utility>

namespace Controller {

FloatParamConfigFile::FloatParamConfigFile(
    Util::ConfigFile* settings, String key, float defaultValue, value_range<float> range)
    : FloatParamMemory(String(), defaultValue, range)
    , settings_(settings)
    , key_(std::move(key))
{
    if (settings_)
        SetWithGesture<float>(*this, settings_->GetFloat(key_, GetDefault()));
}

FloatParamConfigFile::~FloatParamConfigFile()
{
    if (settings_)
        settings_->SetFloat(key_, Get());
}

} // namespace Controller
