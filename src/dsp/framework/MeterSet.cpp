#include "dsp/framework/MeterSet.h"

#include "dsp/framework/Element.h"

namespace DSP::Meter {

std::any MeterDelegatesCollection::ValueForKey(const String& key)
{
    auto it = delegates_.find(key);
    return it != delegates_.end() ? it->second : std::any();
}

std::set<String> MeterDelegatesCollection::Keys()
{
    std::set<String> keys;
    for (const auto& entry : delegates_)
        keys.insert(entry.first);
    return keys;
}

void MeterSet::addElement(const Element& element)
{
    collections_[element.GetName()] = std::make_shared<MeterDelegatesCollection>(element.GetProperties());
}

std::any MeterSet::ValueForKey(const String& key)
{
    auto it = collections_.find(key);
    Controller::KeyValueCoding* collection = it != collections_.end() ? it->second.get() : nullptr;
    return std::any(collection);
}

std::set<String> MeterSet::Keys()
{
    std::set<String> keys;
    for (const auto& entry : collections_)
        keys.insert(entry.first);
    return keys;
}

} // namespace DSP::Meter
