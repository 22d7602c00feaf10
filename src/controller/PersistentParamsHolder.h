#pragma once

#include "base/Object.h"
#include "base/String.h"
#include "controller/KeyValueCoding.h"
#include "controller/PersistentBoolParam.h"
#include "controller/PersistentEnumParam.h"
#include "controller/PersistentFloatParam.h"

#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

namespace Controller {

/// The persistent parameters of one element, by parameter name. They live as long as the holder, so a key
/// path resolved once stays valid across rebuilds of the element. Names may contain dots: a key path is looked
/// up whole. The first registration of a key fixes its kind. UI thread only.
class PersistentParamsHolder : public KeyValueCoding {
public:
    PersistentParamsHolder() = default;
    ~PersistentParamsHolder() override;
    PersistentParamsHolder(const PersistentParamsHolder&) = delete;
    PersistentParamsHolder& operator=(const PersistentParamsHolder&) = delete;

    /// Binds the key's persistent parameter to `param` (null: to its fallback), making it on first use.
    void AddBoolParam(const String& key, BoolParam* param);
    void AddEnumParam(const String& key, EnumParam* param);
    void AddFloatParam(const String& key, FloatParam* param);

    /// The parameter interface pointer (`BoolParam*`, `EnumParam*` or `FloatParam*`), or nothing.
    std::any ValueForKey(const String& key) override;
    std::any ValueForKeyPath(const String& path) override { return ValueForKey(path); }
    std::set<String> Keys() override;

private:
    using Entry = std::variant<PersistentBoolParam*, PersistentEnumParam*, PersistentFloatParam*>;

    template <class Persistent, class Interface> void Add(const String& key, Interface* param);

    std::map<String, Entry> params_;
    std::vector<std::shared_ptr<Object>> owners_;
};

} // namespace Controller
