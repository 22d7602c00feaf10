#pragma once

#include "controller/KeyValueCoding.h"

#include <any>
#include <map>
#include <memory>

namespace DSP {
class Element;
}

namespace DSP::Meter {

/// The meter result streams of one element, by stream name. Each value holds a pointer to the
/// stream's typed delegate, which the element owns. UI thread only.
class MeterDelegatesCollection final : public Controller::KeyValueCoding {
public:
    explicit MeterDelegatesCollection(std::map<String, std::any> delegates)
        : delegates_(std::move(delegates))
    {
    }

    /// A copy of the stream's value; empty when there is none.
    std::any ValueForKey(const String& key) override;
    std::set<String> Keys() override;

private:
    std::map<String, std::any> delegates_;
};

/// Makes every element's meter streams reachable by the key path "element name.stream name".
/// Filled while the DSP set is built or rebuilt; read by views on the UI thread. Entries are
/// replaced when an element of the same name is added again, never removed.
class MeterSet final : public Controller::KeyValueCoding {
public:
    /// Files the element's published streams under its own name (not its key in the set),
    /// replacing what was filed under that name before.
    void addElement(const Element& element);

    /// The element's collection as a `Controller::KeyValueCoding*`, null for a name never added.
    std::any ValueForKey(const String& key) override;
    std::set<String> Keys() override;

private:
    std::map<String, std::shared_ptr<MeterDelegatesCollection>> collections_;
};

} // namespace DSP::Meter
