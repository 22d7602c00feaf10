#include "controller/PersistentBoolParam.h"

namespace Controller {

PersistentBoolParam::PersistentBoolParam(BoolParam* param) { Bind(param); }

std::unique_ptr<BoolParamMemory> PersistentBoolParam::MakeFallback(const BoolParam* from) const
{
    return std::make_unique<BoolParamMemory>(from ? from->GetDefault() : false);
}

} // namespace Controller
