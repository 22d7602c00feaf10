/*
 * Supplies the parts of an element that rest on its parameter map, its parameter values and its
 * controller set: typed reads by name, handle lookup, a typed visit of every parameter and
 * controller lookup. Lookups that find nothing answer with a zero, a default handle or null. The
 * destroyed signal is created on first request and emitted from the destructor.
 */
#include "dsp/framework/Element.h"

#include "controller/ControllerSet.h"

namespace DSP {

Element::Element() = default;

// Derived parts are already gone when the signal is emitted here, so observers may drop their
// references to the element but must not use it as its full type.
Element::~Element()
{
    // A signal nobody asked for has no observers to tell; making one here would allocate in a destructor,
    // which may run while an exception for memory that ran short unwinds.
    if (destroyed_)
        destroyed_->emit();
    destroyed_.reset();
}

Signal<>& Element::GetDestroyedSignal()
{
    if (!destroyed_)
        destroyed_ = std::make_unique<Signal<>>();
    return *destroyed_;
}

float Element::GetFloatParamByName(ElementThreadID side, const String& name) const
{
    const ElementParamValue value = GetParamValue(side, name);
    // There is no conversion between kinds: a bool parameter that is true reads as 0.0f here, not
    // 1.0f.
    const float* f = std::get_if<float>(&value);
    return f != nullptr ? *f : 0.0f;
}

bool Element::GetBoolParamByName(ElementThreadID side, const String& name) const
{
    const ElementParamValue value = GetParamValue(side, name);
    const bool* b = std::get_if<bool>(&value);
    return b != nullptr && *b;
}

unsigned Element::GetEnumParamByName(ElementThreadID side, const String& name) const
{
    const ElementParamValue value = GetParamValue(side, name);
    const unsigned* u = std::get_if<unsigned>(&value);
    return u != nullptr ? *u : 0u;
}

ElementParamHandle Element::GetParamHandle(const String& name)
{
    const ElementParamMap& params = GetParamMap();
    auto it = params.find(name);
    // A default handle has index 0, the same as a float parameter, so the index alone does not
    // tell a caller that the name was missing.
    return it != params.end() ? it->second : ElementParamHandle{};
}

ElementParamHandle Element::GetParamHandle(const String& name) const
{
    const ElementParamMap& params = GetParamMap();
    auto it = params.find(name);
    return it != params.end() ? it->second : ElementParamHandle{};
}

void Element::VisitParams(ParamVisitor& visitor)
{
    for (const auto& [name, handle] : GetParamMap()) {
        // The cases follow the order of the handle's alternatives: float, bool, enum. A further
        // alternative would land in the default branch, where `std::get<2>` throws.
        switch (handle.index()) {
        case 0:
            visitor.VisitFloatParam(name, std::get<0>(handle));
            break;
        case 1:
            visitor.VisitBoolParam(name, std::get<1>(handle));
            break;
        default:
            visitor.VisitEnumParam(name, std::get<2>(handle));
            break;
        }
    }
}

Controller::FloatParam* Element::GetFloatController(const String& name)
{
    Controller::ControllerSet* set = GetControllerSet();
    return set != nullptr ? set->GetFloatController(name) : nullptr;
}

Controller::BoolParam* Element::GetBoolController(const String& name)
{
    Controller::ControllerSet* set = GetControllerSet();
    return set != nullptr ? set->GetBoolController(name) : nullptr;
}

Controller::EnumParam* Element::GetEnumController(const String& name)
{
    Controller::ControllerSet* set = GetControllerSet();
    return set != nullptr ? set->GetEnumController(name) : nullptr;
}

void ForceResetElement(Element* element)
{
    if (element != nullptr)
        element->ForceReset();
}

} // namespace DSP
