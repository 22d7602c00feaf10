#include "controller/PersistentEnumParam.h"

#include <vector>

namespace Controller {

namespace {
// Choices are lists a person picks from; a range wider than this is not a list of names.
constexpr unsigned int kMaxNamedChoices = 65536;
} // namespace

PersistentEnumParam::PersistentEnumParam(EnumParam* param) { Bind(param); }

std::unique_ptr<EnumParamMemory> PersistentEnumParam::MakeFallback(const EnumParam* from) const
{
    if (!from)
        return std::make_unique<EnumParamMemory>(0u, std::vector<String>{});
    const auto range = from->GetRange();
    std::vector<String> names;
    if (!range.IsEmpty() && range.max - range.min < kMaxNamedChoices) {
        names.reserve(range.max - range.min + 1);
        for (unsigned int i = range.min;; ++i) {
            names.push_back(from->GetValueName(i));
            if (i == range.max)
                break;
        }
    }
    return std::make_unique<EnumParamMemory>(from->GetDefault(), range, std::move(names));
}

} // namespace Controller
