/*
 * Ties a memory switch to a settings entry: the constructor loads it, a handler on its own change
 * signal optionally stores it, and the destructor stores it a last time.
 */
#include "controller/BoolParamConfigFile.h"

#include "base/ConfigFile.h"

#include <utility>

namespace Controller {

BoolParamConfigFile::BoolParamConfigFile(bool defaultValue, Util::ConfigFile* settings, String key, bool writeOnChange)
    : BoolParamMemory(defaultValue)
    , settings_(settings)
    , key_(std::move(key))
    , writeOnChange_(writeOnChange)
{
    // Connected before the load below, so a change made by loading also reaches the handler.
    ValueChangedSignal().connect(this, [this](bool) { WriteBack(); });
    if (settings_)
        SetWithGesture<bool>(*this, settings_->GetBool(key_, GetDefault()));
}

BoolParamConfigFile::~BoolParamConfigFile()
{
    if (settings_)
        settings_->SetBool(key_, Get());
}

void BoolParamConfigFile::WriteBack()
{
    if (writeOnChange_ && settings_)
        settings_->SetBool(key_, Get());
}

} // namespace Controller
