#include "controller/PersistentParamsHolder.h"

namespace Controller {

PersistentParamsHolder::~PersistentParamsHolder()
{
    while (!owners_.empty())
        owners_.pop_back();
    params_.clear();
}

template <class Persistent, class Interface> void PersistentParamsHolder::Add(const String& key, Interface* param)
{
    if (auto found = params_.find(key); found != params_.end()) {
        if (auto* const* existing = std::get_if<Persistent*>(&found->second))
            (*existing)->Bind(param);
        return;
    }
    auto made = std::make_shared<Persistent>(param);
    params_.emplace(key, Entry(made.get()));
    owners_.push_back(std::move(made));
}

void PersistentParamsHolder::AddBoolParam(const String& key, BoolParam* param) { Add<PersistentBoolParam>(key, param); }

void PersistentParamsHolder::AddEnumParam(const String& key, EnumParam* param) { Add<PersistentEnumParam>(key, param); }

void PersistentParamsHolder::AddFloatParam(const String& key, FloatParam* param)
{
    Add<PersistentFloatParam>(key, param);
}

std::any PersistentParamsHolder::ValueForKey(const String& key)
{
    auto found = params_.find(key);
    if (found == params_.end())
        return {};
    return std::visit(
        [](auto* persistent) -> std::any {
            using Persistent = std::remove_pointer_t<decltype(persistent)>;
            if constexpr (std::is_same_v<Persistent, PersistentBoolParam>)
                return static_cast<BoolParam*>(persistent);
            else if constexpr (std::is_same_v<Persistent, PersistentEnumParam>)
                return static_cast<EnumParam*>(persistent);
            else
                return static_cast<FloatParam*>(persistent);
        },
        found->second);
}

std::set<String> PersistentParamsHolder::Keys()
{
    std::set<String> keys;
    for (const auto& [key, entry] : params_)
        keys.insert(key);
    return keys;
}

} // namespace Controller
