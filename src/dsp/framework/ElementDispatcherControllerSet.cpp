/*
 * Gives UI code named access to an element's registered parameters. The set looks a name up in the
 * owning element on first request, wraps the parameter it finds in a controller and keeps that in
 * a map for later requests. Controllers store no value: a write goes through the parameter into
 * the dispatch table's UI-side copy, and word of the change comes back through the table's signal,
 * which the controller re-emits to its observers.
 */
#include "dsp/framework/ElementDispatcherControllerSet.h"

#include "dsp/framework/ElementDispatcher.h"
#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/framework/ParamDispatchTable.h"

namespace Controller {

namespace {

// Shared by the three `Set` methods, so a change carries the same source whichever kind of
// controller wrote it.
constexpr DSP::ParamValueSource kEditorSource{DSP::kOriginSystem, DSP::kUIThread};

} // namespace

// The pointer is borrowed and used unchecked by the methods below, so it must be non-null and
// outlive the controller; the set builds one only after a successful lookup.
ElementDispatcherFloatController::ElementDispatcherFloatController(DSP::ElementDispatcherParam<float>* param)
    : param_(param)
{
}
void ElementDispatcherFloatController::Set(const float& value)
{
    // Nothing on the way down to the table clamps the value, so a `Get` afterwards can differ from
    // what was passed in.
    param_->SetValue(DSP::kUIThread, value, kEditorSource);
}
float ElementDispatcherFloatController::Get() const { return param_->GetValue(DSP::kUIThread); }
// Grab and Ungrab bracket one user gesture; the parameter reports both ends to the host and leaves
// the value alone.
void ElementDispatcherFloatController::Grab() { param_->BeginChange(); }
void ElementDispatcherFloatController::Ungrab() { param_->EndChange(); }
value_range<float> ElementDispatcherFloatController::GetRange() const { return param_->GetRange(); }
float ElementDispatcherFloatController::GetDefault() const { return param_->GetDefault(); }
String ElementDispatcherFloatController::GetUnits() const { return param_->GetInfo().GetUnits(); }
bool ElementDispatcherFloatController::HasMinusInfinityFloor() const
{
    return param_->GetInfo().HasMinusInfinityFloor();
}

ElementDispatcherBoolController::ElementDispatcherBoolController(DSP::ElementDispatcherParam<bool>* param)
    : param_(param)
{
}
void ElementDispatcherBoolController::Set(const bool& value) { param_->SetValue(DSP::kUIThread, value, kEditorSource); }
bool ElementDispatcherBoolController::Get() const { return param_->GetValue(DSP::kUIThread); }
void ElementDispatcherBoolController::Grab() { param_->BeginChange(); }
void ElementDispatcherBoolController::Ungrab() { param_->EndChange(); }
value_range<bool> ElementDispatcherBoolController::GetRange() const { return param_->GetRange(); }
bool ElementDispatcherBoolController::GetDefault() const { return param_->GetDefault(); }

ElementDispatcherEnumController::ElementDispatcherEnumController(DSP::ElementDispatcherParamEnum* param)
    : param_(param)
{
}
void ElementDispatcherEnumController::Set(const unsigned int& value)
{
    param_->SetValue(DSP::kUIThread, value, kEditorSource);
}
unsigned int ElementDispatcherEnumController::Get() const { return param_->GetValue(DSP::kUIThread); }
void ElementDispatcherEnumController::Grab() { param_->BeginChange(); }
void ElementDispatcherEnumController::Ungrab() { param_->EndChange(); }
value_range<unsigned int> ElementDispatcherEnumController::GetRange() const { return param_->GetRange(); }
unsigned int ElementDispatcherEnumController::GetDefault() const { return param_->GetDefault(); }
String ElementDispatcherEnumController::GetValueName(unsigned int value) const { return param_->GetValueName(value); }

ElementDispatcherControllerSet::ElementDispatcherControllerSet(DSP::ElementDispatcher* owner)
    : owner_(owner)
{
}
ElementDispatcherControllerSet::~ElementDispatcherControllerSet() = default;

namespace {

// Every change of the UI copy that the dispatch table announces, whoever made it, reaches the
// controller's observers; the controller's own `Set` emits nothing itself. The connection is
// owned by the controller, so it ends with whichever of the two goes first.
template <class T, class C> void ForwardChanges(DSP::ElementDispatcher& owner, std::uint32_t index, C* controller)
{
    // Without a signal for this index and type the controller is still handed out and can read and
    // write, but its observers are told nothing.
    if (Signal<T>* changed = owner.GetDispatchTable().template GetChangedSignal<T>(index))
        changed->connect(controller, [controller](T value) { controller->ValueChangedSignal().emit(value); });
}

// Inside this template `Controller` is the type parameter, not the enclosing namespace. The map is
// keyed by name alone, so a name holds one controller of one kind.
template <class Controller, class Entry, class Make>
Controller* FindOrMake(std::map<String, Entry>& controllers, const String& name, Make make)
{
    auto it = controllers.find(name);
    if (it != controllers.end()) {
        auto* held = std::get_if<std::shared_ptr<Controller>>(&it->second);
        // A stored controller of another kind gives null and is left in place, as pointers to it
        // may already be in use.
        return held != nullptr ? held->get() : nullptr;
    }
    std::shared_ptr<Controller> made = make();
    // A failed lookup stores nothing: asking for a float's name as a bool first gives null, yet a
    // later float request still succeeds.
    if (!made)
        return nullptr;
    controllers.emplace(name, made);
    // The raw pointer stays good because the map shares ownership and its entries are not erased
    // while the set lives.
    return made.get();
}

} // namespace

FloatParam* ElementDispatcherControllerSet::GetFloatController(const String& name)
{
    return FindOrMake<ElementDispatcherFloatController>(controllers_, name, [&]() {
        std::shared_ptr<ElementDispatcherFloatController> made;
        if (auto* param = owner_->FindFloatParam(name)) {
            made = std::make_shared<ElementDispatcherFloatController>(param);
            // Connected before the controller is handed out, so the caller cannot miss a change
            // made after it receives the pointer.
            ForwardChanges<float>(*owner_, param->GetIndex(), made.get());
        }
        return made;
    });
}

BoolParam* ElementDispatcherControllerSet::GetBoolController(const String& name)
{
    return FindOrMake<ElementDispatcherBoolController>(controllers_, name, [&]() {
        std::shared_ptr<ElementDispatcherBoolController> made;
        if (auto* param = owner_->FindBoolParam(name)) {
            made = std::make_shared<ElementDispatcherBoolController>(param);
            ForwardChanges<bool>(*owner_, param->GetIndex(), made.get());
        }
        return made;
    });
}

EnumParam* ElementDispatcherControllerSet::GetEnumController(const String& name)
{
    return FindOrMake<ElementDispatcherEnumController>(controllers_, name, [&]() {
        std::shared_ptr<ElementDispatcherEnumController> made;
        if (auto* param = owner_->FindEnumParam(name)) {
            made = std::make_shared<ElementDispatcherEnumController>(param);
            // Enum changes travel as plain unsigned values, so the signal is asked for by that
            // type.
            ForwardChanges<unsigned int>(*owner_, param->GetIndex(), made.get());
        }
        return made;
    });
}

} // namespace Controller
