/*
 * Gathers an element's parameters by index, then turns them into live records. The registration
 * calls fill a temporary list, and CompleteParamRegistration moves each entry into the dispatch
 * table and the name map, runs its deferred actions and throws the list away. From then on, calls
 * by index go to the table's records and calls by name go through the handles in the map. Each
 * side has a slot for the source of the change now being carried out, so an index-based write made
 * inside a setter passes that source on. UpdateParamsUIThread syncs the table, lets the element
 * react and then notifies.
 */
#include "dsp/framework/ElementDispatcher.h"

#include "controller/ControllerSet.h"
#include "dsp/framework/ElementDispatcherControllerSet.h"
#include "dsp/framework/ElementDispatcherParam.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/framework/ParamDispatchTable.h"

#include <list>
#include <map>
#include <stdexcept>
#include <variant>

namespace DSP {

namespace {

// Holds the arguments of one registration call until completion. `storage` is borrowed and is
// handed on to the dispatch table, so it must stay valid long after this record is gone.
struct FloatParamRegistrationInfo {
    String name;
    value_range<float> range{};
    float defaultValue = 0.0f;
    float* storage = nullptr;
    ElementDispatcher::FloatSetter dspSetter;
    ElementDispatcher::FloatSetter uiSetter;
};

struct BoolParamRegistrationInfo {
    String name;
    bool defaultValue = false;
    bool* storage = nullptr;
    ElementDispatcher::BoolSetter dspSetter;
    ElementDispatcher::BoolSetter uiSetter;
};

struct EnumParamRegistrationInfo {
    String name;
    value_range<unsigned int> range{};
    unsigned int defaultValue = 0;
    // Borrowed, and carries no count of its own. The finished parameter receives the same pointer,
    // so the labels must outlive registration.
    const char* const* valueLabels = nullptr;
    unsigned int* storage = nullptr;
    ElementDispatcher::EnumSetter dspSetter;
    ElementDispatcher::EnumSetter uiSetter;
};

/// Sets an element's current source of one side for a scope and puts the previous one back.
class CurrentSourceScope {
public:
    // `saved_` is copied in the initialiser list, before the body overwrites the slot. Since each
    // scope keeps its own copy, scopes may nest: the inner one puts back the outer one's source.
    CurrentSourceScope(std::optional<ParamValueSource>& slot, ParamValueSource source)
        : slot_(slot)
        , saved_(slot)
    {
        slot_ = source;
    }
    // Runs also when the setter throws, so a failed change does not leave its source behind for
    // later writes.
    ~CurrentSourceScope() { slot_ = saved_; }
    CurrentSourceScope(const CurrentSourceScope&) = delete;
    CurrentSourceScope& operator=(const CurrentSourceScope&) = delete;

private:
    std::optional<ParamValueSource>& slot_;
    std::optional<ParamValueSource> saved_;
};

/// While the setter runs, the element knows which change it is carrying out, so writes the setter
/// makes to other parameters pass the same source on.
template <class T>
std::function<void(T, ParamValueSource)> BindSetterIfNotNull(
    std::function<void(T)> setter, std::optional<ParamValueSource>* current)
{
    // An empty setter must stay empty. Wrapped in the lambda below it would look callable and
    // throw std::bad_function_call when run.
    if (!setter)
        return {};
    // `current` points at a slot inside the heap-allocated ParamState, which also owns the table
    // that keeps this function.
    return [setter = std::move(setter), current](T value, ParamValueSource source) {
        CurrentSourceScope scope(*current, source);
        setter(value);
    };
}

} // namespace

// One index's worth of registration data. The monostate alternative marks an index that exists
// only because a higher one was registered.
struct ElementDispatcher::RegistrationEntry {
    std::variant<std::monostate, FloatParamRegistrationInfo, BoolParamRegistrationInfo, EnumParamRegistrationInfo>
        registration;
    // Work that needs the finished table record, run once that record has been added.
    std::vector<std::function<void()>> actions;
    // Filled in through the registration handles and passed to the parameter object at completion.
    ElementParamInfo info;
};

struct ElementDispatcher::ParamState {
    explicit ParamState(DSPCommandMailbox* mailbox)
        : table(mailbox)
    {
    }

    // Any side other than kUIThread gets the DSP slot.
    std::optional<ParamValueSource>& CurrentSource(ElementThreadID side)
    {
        return side == kUIThread ? uiCurrentSource : dspCurrentSource;
    }

    // Torn down from the last field to the first, so the controller set goes last.
    std::unique_ptr<Controller::ControllerSet> controllerSet;
    // True only while CreateControllerSet runs; GetControllerSet uses it to detect a call back
    // into itself.
    bool creatingControllerSet = false;
    ElementParamMap params;
    ParamDispatchTable table;
    // Growing this vector can move its entries, which is why the registration handles keep an
    // index and not a reference.
    std::vector<RegistrationEntry> registration;
    // Finds an entry by name before completion, while `params` is still empty. If a name is
    // registered twice, the later index wins here.
    std::map<String, std::uint32_t> nameIndex;
    bool completed = false;
    // Value cells for mirrored parameters, which have no field in the element. A list keeps each
    // cell's address fixed when more are added, and the table holds those addresses.
    std::list<unsigned int> mirrorStorage;
    // Owns the label strings that the pointer arrays in `mirrorLabels` refer to; both are lists so
    // that earlier entries stay where they are.
    std::list<std::vector<String>> mirrorLabelTexts;
    std::list<std::vector<const char*>> mirrorLabels;
    // Empty unless a setter or a forwarded change is running on that side.
    std::optional<ParamValueSource> uiCurrentSource;
    std::optional<ParamValueSource> dspCurrentSource;
    std::vector<String> problems;
};

ElementDispatcher::ElementDispatcher(ElementHost* host, String name, float sampleRate, ChannelConfig config,
    unsigned extraInputBuses, unsigned extraOutputBuses, unsigned lanes)
    : ElementImpl(host, std::move(name), sampleRate, config, extraInputBuses, extraOutputBuses, lanes)
    , params_(std::make_unique<ParamState>(this))
{
}

// Defined here because ParamState is an incomplete type in the header, and unique_ptr needs the
// full type to delete it.
ElementDispatcher::~ElementDispatcher() = default;

// ---- registration handles

ElementDispatcher::RegisterFloatParamHandle ElementDispatcher::RegisterFloatParamHandle::SetKind(
    std::int32_t kind) const
{
    // Has an effect only before CompleteParamRegistration, which passes the info to the parameter
    // and empties the list. The same goes for the other handle calls below.
    element_->EntryAt(index_).info.SetKind(kind);
    return *this;
}

ElementDispatcher::RegisterFloatParamHandle ElementDispatcher::RegisterFloatParamHandle::Units(
    const String& units) const
{
    element_->EntryAt(index_).info.SetUnits(units);
    return *this;
}

ElementDispatcher::RegisterFloatParamHandle ElementDispatcher::RegisterFloatParamHandle::MinusInfinityFloor() const
{
    element_->EntryAt(index_).info.SetMinusInfinityFloor(true);
    return *this;
}

ElementDispatcher::RegisterBoolParamHandle ElementDispatcher::RegisterBoolParamHandle::SetKind(std::int32_t kind) const
{
    element_->EntryAt(index_).info.SetKind(kind);
    return *this;
}

ElementDispatcher::RegisterBoolParamHandle ElementDispatcher::RegisterBoolParamHandle::SetNumber(unsigned number) const
{
    element_->EntryAt(index_).info.SetNumber(number);
    return *this;
}

ElementDispatcher::RegisterEnumParamHandle ElementDispatcher::RegisterEnumParamHandle::SetKind(std::int32_t kind) const
{
    element_->EntryAt(index_).info.SetKind(kind);
    return *this;
}

namespace {

// Builds the function that carries a change of one enum parameter over to another, possibly in a
// different element. `target` is a plain pointer, so it must outlive the function.
std::function<void(ElementThreadID, unsigned int, ParamValueSource)> MakeBindForwardingFunction(
    ElementDispatcher* target, std::uint32_t targetIndex, ElementDispatcher::ValueMap map)
{
    return [target, targetIndex, map = std::move(map)](
               ElementThreadID thread, unsigned int value, ParamValueSource source) {
        // A change is forwarded on the side where it entered only; when a command later applies
        // it on the DSP side, it is not forwarded a second time.
        if (source.thread != thread)
            return;
        // Set before `map` runs, so that index-based writes `map` makes on the target carry the
        // source of the change being forwarded. The Restore object puts the old source back on
        // each way out, exceptions included.
        const std::optional<ParamValueSource> saved = target->ExchangeCurrentSource(thread, source);
        struct Restore {
            ElementDispatcher* target;
            ElementThreadID thread;
            std::optional<ParamValueSource> saved;
            ~Restore() { target->ExchangeCurrentSource(thread, saved); }
        } restore{target, thread, saved};
        const unsigned int mapped = map(value);
        // Reads the slot again because `map` ran in between; `source` itself is the fallback if
        // the slot has been emptied.
        target->GetDispatchTable().SetValue(
            thread, targetIndex, ElementParamValue(mapped), target->GetCurrentSource(thread).value_or(source));
    };
}

} // namespace

ElementDispatcher::RegisterEnumParamHandle ElementDispatcher::RegisterEnumParamHandle::Bind(
    ElementDispatcher* target, std::uint32_t targetIndex, ValueMap map) const
{
    ElementDispatcher* element = element_;
    const std::uint32_t index = index_;
    // Deferred, because this parameter has no table record to attach a forwarder to until
    // completion. The lambda copies the element and index instead of keeping the handle, which is
    // usually a temporary.
    element->EntryAt(index).actions.push_back([element, index, target, targetIndex, map = std::move(map)]() {
        element->GetDispatchTable().AddForwarder(index, MakeBindForwardingFunction(target, targetIndex, map));
    });
    return *this;
}

// ---- registration

ElementDispatcher::RegistrationEntry& ElementDispatcher::EntryAt(unsigned index)
{
    // Indices may arrive in any order, so the list grows to fit. Registering index 3 first makes
    // four entries, with 0 to 2 left as monostate; completion reports those still unfilled. The
    // returned reference holds only until the next growth.
    auto& table = params_->registration;
    if (index >= table.size())
        table.resize(static_cast<std::size_t>(index) + 1);
    return table[index];
}

// Writes the default into the storage at once, so the element reads a sensible value even before
// completion. Registering an index again replaces the record but keeps the info and actions
// already on the entry.
ElementDispatcher::RegisterFloatParamHandle ElementDispatcher::RegisterFloatParamFn(unsigned index, String name,
    value_range<float> range, float defaultValue, float* storage, FloatSetter dspSetter, FloatSetter uiSetter)
{
    *storage = defaultValue;
    RegistrationEntry& entry = EntryAt(index);
    // Must come before the record is built, because `name` is moved from there.
    params_->nameIndex[name] = index;
    entry.registration = FloatParamRegistrationInfo{
        std::move(name), range, defaultValue, storage, std::move(dspSetter), std::move(uiSetter)};
    return {this, index};
}

ElementDispatcher::RegisterBoolParamHandle ElementDispatcher::RegisterBoolParamFn(
    unsigned index, String name, bool defaultValue, bool* storage, BoolSetter dspSetter, BoolSetter uiSetter)
{
    *storage = defaultValue;
    RegistrationEntry& entry = EntryAt(index);
    params_->nameIndex[name] = index;
    entry.registration
        = BoolParamRegistrationInfo{std::move(name), defaultValue, storage, std::move(dspSetter), std::move(uiSetter)};
    return {this, index};
}

ElementDispatcher::RegisterEnumParamHandle ElementDispatcher::RegisterEnumParamFn(unsigned index, String name,
    value_range<unsigned int> range, unsigned int defaultValue, const char* const* valueLabels, unsigned int* storage,
    EnumSetter dspSetter, EnumSetter uiSetter)
{
    *storage = defaultValue;
    RegistrationEntry& entry = EntryAt(index);
    params_->nameIndex[name] = index;
    entry.registration = EnumParamRegistrationInfo{
        std::move(name), range, defaultValue, valueLabels, storage, std::move(dspSetter), std::move(uiSetter)};
    return {this, index};
}

// Registers an enum parameter here that drives an enum parameter of `source`, with `map` turning a
// value of this one into a value of the other. The source must have completed its own
// registration, since the look-up uses its finished map; if the name is not found, nothing is
// registered.
void ElementDispatcher::RegisterEnumParamMirror(unsigned index, String name, ElementDispatcher* source,
    const String& sourceName, ValueMap map, value_range<unsigned int> range, checked_value<unsigned int>& defaultValue,
    std::span<const char* const> valueLabels)
{
    const ElementDispatcherParamEnum* sourceParam = source->FindEnumParam(sourceName);
    if (sourceParam == nullptr)
        return;

    // A range with min above max is the caller's way to ask for the source's range.
    if (range.min > range.max)
        range = sourceParam->GetRange();
    // Written back through the reference, so the caller also learns which default was used.
    if (!defaultValue.m_bValid)
        defaultValue = checked_value<unsigned int>(sourceParam->GetDefault());
    const unsigned int chosenDefault = defaultValue.m_val;

    const char* const* labels = valueLabels.data();
    // Without labels from the caller, each value is named after the source value it maps to. With
    // range 0 to 2 and a map of 2 - v, the labels are the source's names for 2, 1 and 0.
    if (valueLabels.empty()) {
        std::vector<String>& texts = params_->mirrorLabelTexts.emplace_back();
        for (unsigned int v = range.min; v <= range.max; ++v) {
            texts.push_back(sourceParam->GetValueName(map(v)));
            // Leaves before the increment: with range.max at the largest unsigned value, `++v`
            // would wrap to 0 and the loop would never end.
            if (v == range.max)
                break;
        }
        // Pointers are taken only once `texts` is full, because adding a string can move the
        // earlier ones and leave their pointers dangling.
        std::vector<const char*>& pointers = params_->mirrorLabels.emplace_back();
        for (const String& text : texts)
            pointers.push_back(text.c_str());
        labels = pointers.data();
    }

    unsigned int& cell = params_->mirrorStorage.emplace_back(0u);
    const std::uint32_t sourceIndex = sourceParam->GetIndex();
    // Both setters are empty: a change to the mirror acts solely through the forwarder that Bind
    // adds.
    RegisterEnumParamFn(index, std::move(name), range, chosenDefault, labels, &cell, {}, {})
        .Bind(source, sourceIndex, map);
    EntryAt(index).info = sourceParam->GetInfo();

    // Forwarders act on changes, so the source is set by hand to match the mirror's default at the
    // start. The update that follows runs the source's sync and notifications.
    source->SetEnumParamValue(kDSPThread, sourceIndex, map(chosenDefault));
    source->UpdateParamsUIThread();
}

// Turns the collected entries into table records and named parameters. It works once; later calls
// return at once. Problems are recorded as text and the faulty entry is skipped, so the rest still
// get registered.
void ElementDispatcher::CompleteParamRegistration()
{
    ParamState& state = *params_;
    if (state.completed)
        return;
    // Set before any work, so a call made from an action or setter during completion returns
    // instead of starting over.
    state.completed = true;

    for (std::uint32_t i = 0; i < state.registration.size(); ++i) {
        RegistrationEntry& entry = state.registration[i];
        if (std::holds_alternative<std::monostate>(entry.registration)) {
            state.problems.push_back(String("Parameter index %1 has not been registered").Arg(i));
            continue;
        }
        const String name = std::visit(
            [](const auto& record) -> String {
                // Already ruled out above, but std::visit must compile for each alternative and
                // monostate has no name.
                if constexpr (std::is_same_v<std::decay_t<decltype(record)>, std::monostate>)
                    return String();
                else
                    return record.name;
            },
            entry.registration);
        // The first registration of a name wins; a later one gets no record and no handle.
        if (state.params.count(name) != 0) {
            state.problems.push_back(String("Parameter \"%1\" has already been registered").Arg(name));
            state.problems.push_back(String(
                "Parameter registration for parameter index %1 failed. Was there already a parameter with the same ID?")
                                         .Arg(i));
            continue;
        }

        ElementHost* host = GetHost();
        unsigned position = 0;
        // In each branch the default is stored again, since the element may have written to its
        // field after registering.
        if (auto* f = std::get_if<FloatParamRegistrationInfo>(&entry.registration)) {
            *f->storage = f->defaultValue;
            position = state.table.Add<float>(f->storage, f->range,
                BindSetterIfNotNull<float>(f->dspSetter, &state.dspCurrentSource),
                BindSetterIfNotNull<float>(f->uiSetter, &state.uiCurrentSource));
            // `name` is captured by value because the entry it came from is destroyed at the end
            // of this method, while the notification lives on in the table.
            state.table.SetHostNotification<float>(
                position, [host, this, name](float) { host->ParamChanged(this, name); });
            state.params[name] = ElementParam<float>(std::make_shared<ElementDispatcherParam<float>>(
                name, this, state.table, position, f->range, f->defaultValue, entry.info));
        } else if (auto* b = std::get_if<BoolParamRegistrationInfo>(&entry.registration)) {
            *b->storage = b->defaultValue;
            const value_range<bool> range{false, true};
            position = state.table.Add<bool>(b->storage, range,
                BindSetterIfNotNull<bool>(b->dspSetter, &state.dspCurrentSource),
                BindSetterIfNotNull<bool>(b->uiSetter, &state.uiCurrentSource));
            state.table.SetHostNotification<bool>(
                position, [host, this, name](bool) { host->ParamChanged(this, name); });
            state.params[name] = ElementParam<bool>(std::make_shared<ElementDispatcherParam<bool>>(
                name, this, state.table, position, range, b->defaultValue, entry.info));
        } else if (auto* e = std::get_if<EnumParamRegistrationInfo>(&entry.registration)) {
            *e->storage = e->defaultValue;
            position = state.table.Add<unsigned int>(e->storage, e->range,
                BindSetterIfNotNull<unsigned int>(e->dspSetter, &state.dspCurrentSource),
                BindSetterIfNotNull<unsigned int>(e->uiSetter, &state.uiCurrentSource));
            state.table.SetHostNotification<unsigned int>(
                position, [host, this, name](unsigned int) { host->ParamChanged(this, name); });
            state.params[name] = ElementParamEnum(std::make_shared<ElementDispatcherParamEnum>(
                name, this, state.table, position, e->range, e->defaultValue, e->valueLabels, entry.info));
        }

        // Index-based calls use the registration index as the table position, so the two must
        // agree. A skipped entry adds nothing to the table, so later positions can fall behind. On
        // a mismatch the actions are left out, as they would address the wrong record.
        if (position != i) {
            state.problems.push_back(
                String("Parameter registration for parameter index %1 returned in the wrong index: %2")
                    .Arg(i)
                    .Arg(position));
            continue;
        }
        for (const auto& action : entry.actions)
            action();
    }

    // Comes after the loop, so whatever the push sets off finds all accepted parameters in place.
    // The bracket makes it one batch for this element and its children.
    BeginStateChange();
    state.table.PushAll();
    EndStateChange();

    for (Element* child : GetChildren())
        child->UpdateParamsUIThread();
    ReserveScratchWithHost();
    // Removes entries from last to first, an order that clear() does not promise, and releases the
    // setters and actions they hold.
    while (!state.registration.empty())
        state.registration.pop_back();
}

bool ElementDispatcher::IsParamRegistrationComplete() const { return params_->completed; }
const std::vector<String>& ElementDispatcher::GetRegistrationProblems() const { return params_->problems; }

// The pointer is for immediate use during registration: the next new index may move the entry, and
// completion destroys it. After completion the result is null for any name.
ElementParamInfo* ElementDispatcher::FindRegisteringParamInfo(const String& name)
{
    auto it = params_->nameIndex.find(name);
    if (params_->completed || it == params_->nameIndex.end() || it->second >= params_->registration.size())
        return nullptr;
    return &params_->registration[it->second].info;
}

// ---- look-up

namespace {

// Gives callers something to refer to when a name is unknown, since GetParamInfo returns a
// reference.
const ElementParamInfo& SharedDefaultParamInfo()
{
    static const ElementParamInfo info;
    return info;
}

} // namespace

const ElementParamInfo& ElementDispatcher::GetParamInfo(const String& name) const
{
    const ParamState& state = *params_;
    // The info lives in the parameter objects after completion and in the registration list before
    // it, so a reference obtained before completion must not be kept beyond it.
    if (state.completed) {
        auto it = state.params.find(name);
        if (it != state.params.end())
            return std::visit(
                [](const auto& handle) -> const ElementParamInfo& { return handle.GetInfo(); }, it->second);
        return SharedDefaultParamInfo();
    }
    auto it = state.nameIndex.find(name);
    if (it != state.nameIndex.end() && it->second < state.registration.size())
        return state.registration[it->second].info;
    return SharedDefaultParamInfo();
}

// An unknown name yields 0, which is also a valid index, so callers that need to tell them apart
// must check the name first.
unsigned ElementDispatcher::GetParamIndexForID(const String& id) const
{
    auto it = params_->params.find(id);
    if (it == params_->params.end())
        return 0;
    // The map's variant holds float at 0, bool at 1 and enum at 2; the look-ups below rely on the
    // same numbering.
    switch (it->second.index()) {
    case 0:
        if (const auto* p = FindFloatParam(id))
            return p->GetIndex();
        break;
    case 1:
        if (const auto* p = FindBoolParam(id))
            return p->GetIndex();
        break;
    default:
        if (const auto* p = FindEnumParam(id))
            return p->GetIndex();
        break;
    }
    return 0;
}

ElementDispatcherParam<float>* ElementDispatcher::FindFloatParam(const String& name)
{
    return const_cast<ElementDispatcherParam<float>*>(std::as_const(*this).FindFloatParam(name));
}

const ElementDispatcherParam<float>* ElementDispatcher::FindFloatParam(const String& name) const
{
    // The kind is checked first because std::get throws on the wrong alternative. The cast then
    // gives null if the handle's implementation is not this dispatcher's own class.
    auto it = params_->params.find(name);
    if (it == params_->params.end() || it->second.index() != 0)
        return nullptr;
    return dynamic_cast<const ElementDispatcherParam<float>*>(std::get<0>(it->second).GetImpl().get());
}

ElementDispatcherParam<bool>* ElementDispatcher::FindBoolParam(const String& name)
{
    return const_cast<ElementDispatcherParam<bool>*>(std::as_const(*this).FindBoolParam(name));
}

const ElementDispatcherParam<bool>* ElementDispatcher::FindBoolParam(const String& name) const
{
    auto it = params_->params.find(name);
    if (it == params_->params.end() || it->second.index() != 1)
        return nullptr;
    return dynamic_cast<const ElementDispatcherParam<bool>*>(std::get<1>(it->second).GetImpl().get());
}

ElementDispatcherParamEnum* ElementDispatcher::FindEnumParam(const String& name)
{
    return const_cast<ElementDispatcherParamEnum*>(std::as_const(*this).FindEnumParam(name));
}

const ElementDispatcherParamEnum* ElementDispatcher::FindEnumParam(const String& name) const
{
    auto it = params_->params.find(name);
    if (it == params_->params.end() || it->second.index() != 2)
        return nullptr;
    return dynamic_cast<const ElementDispatcherParamEnum*>(std::get<2>(it->second).GetEnumImpl().get());
}

// ---- element operations

unsigned ElementDispatcher::GetNumParams() const { return static_cast<unsigned>(params_->params.size()); }
ElementParamMap& ElementDispatcher::GetParamMap() { return params_->params; }
const ElementParamMap& ElementDispatcher::GetParamMap() const { return params_->params; }

ElementParamValue ElementDispatcher::GetParamValue(ElementThreadID side, const String& name) const
{
    auto it = params_->params.find(name);
    if (it == params_->params.end())
        return 0.0f;
    return std::visit([side](const auto& handle) -> ElementParamValue { return handle.GetValue(side); }, it->second);
}

void ElementDispatcher::SetParamValue(ElementThreadID side, const String& name, const ElementParamValue& value)
{
    auto it = params_->params.find(name);
    // Compares the two variants by position, so the parameter and value types must list float,
    // bool and enum in the same order.
    if (it == params_->params.end() || it->second.index() != value.index())
        return;
    // Writes by name are marked as coming from the system even inside a setter, unlike the
    // index-based writes, which pass on the current source.
    const ParamValueSource source{kOriginSystem, side};
    switch (value.index()) {
    case 0:
        std::get<0>(it->second).SetValue(side, std::get<0>(value), source);
        break;
    case 1:
        std::get<1>(it->second).SetValue(side, std::get<1>(value), source);
        break;
    default:
        std::get<2>(it->second).SetValue(side, std::get<2>(value), source);
        break;
    }
}

void ElementDispatcher::UpdateParamsUIThread()
{
    // Children go first, so OnParamsUpdated already sees them up to date.
    for (Element* child : GetChildren())
        child->UpdateParamsUIThread();
    const bool changed = params_->table.SyncAll();
    // Notification waits until the element has reacted to the new values. If the reaction throws,
    // listeners are still notified before the same exception goes on to the caller.
    try {
        OnParamsUpdated(changed);
    } catch (...) {
        params_->table.NotifyAll();
        throw;
    }
    params_->table.NotifyAll();
}

// Creates the set on first request and keeps it for the life of the parameter state. The pointer
// returned is not the caller's to delete.
Controller::ControllerSet* ElementDispatcher::GetControllerSet()
{
    ParamState& state = *params_;
    // The set is stored only after creation ends, so without this check a constructor calling back
    // here would recurse without limit.
    if (state.creatingControllerSet)
        throw std::logic_error("Calling ElementDispatcher::GetControllerSet() recursively. Make sure your custom "
                               "controller set's constructor does not call through to GetControllerSet()!");
    if (state.controllerSet)
        return state.controllerSet.get();
    state.creatingControllerSet = true;
    std::unique_ptr<Controller::ControllerSet> created;
    try {
        created = CreateControllerSet();
    } catch (...) {
        // A failed creation must not leave every later request refused as recursive.
        state.creatingControllerSet = false;
        throw;
    }
    state.creatingControllerSet = false;
    state.controllerSet = std::move(created);
    return state.controllerSet.get();
}

std::unique_ptr<Controller::ControllerSet> ElementDispatcher::CreateControllerSet()
{
    return std::make_unique<Controller::ElementDispatcherControllerSet>(this);
}

// ---- index-based values

ParamValueSource ElementDispatcher::SourceForWrite(ElementThreadID side) const
{
    // Inside a setter this is the source of the change being carried out, whose thread can differ
    // from `side`: a UI change being applied on the DSP side still names kUIThread. Outside one it
    // is a system source for `side`.
    const std::optional<ParamValueSource>& current
        = side == kUIThread ? params_->uiCurrentSource : params_->dspCurrentSource;
    return current.value_or(ParamValueSource{kOriginSystem, side});
}

std::optional<ParamValueSource> ElementDispatcher::GetCurrentSource(ElementThreadID side) const
{
    return side == kUIThread ? params_->uiCurrentSource : params_->dspCurrentSource;
}

// Returns the old source so that the caller can put it back afterwards; an empty value clears the
// slot.
std::optional<ParamValueSource> ElementDispatcher::ExchangeCurrentSource(
    ElementThreadID side, std::optional<ParamValueSource> source)
{
    std::optional<ParamValueSource>& slot = params_->CurrentSource(side);
    std::optional<ParamValueSource> previous = slot;
    slot = source;
    return previous;
}

// The typed reads and writes go to their record directly: elements read their settings every block, and
// a value of any type, built and taken apart again, costs more than the read. A missing record or one of
// another type reads as zero and ignores a write, as through the table's own calls.
namespace {
template <class T> T ReadParam(const ParamDispatchTable& table, ElementThreadID side, unsigned index)
{
    const DispatchInfo<T>* record = table.Find<T>(index);
    if (record == nullptr)
        return T{};
    return side == kDSPThread ? record->GetDSPValue() : record->GetUIValue();
}
} // namespace

float ElementDispatcher::GetFloatParamValue(ElementThreadID side, unsigned index) const
{
    return ReadParam<float>(params_->table, side, index);
}

bool ElementDispatcher::GetBoolParamValue(ElementThreadID side, unsigned index) const
{
    return ReadParam<bool>(params_->table, side, index);
}

unsigned int ElementDispatcher::GetEnumParamValue(ElementThreadID side, unsigned index) const
{
    return ReadParam<unsigned>(params_->table, side, index);
}

void ElementDispatcher::SetFloatParamValue(ElementThreadID side, unsigned index, float value)
{
    // SourceForWrite is asked at the time of the write, so the same call is tagged differently
    // inside and outside a setter.
    if (DispatchInfo<float>* record = params_->table.Find<float>(index))
        record->Set(value, side, SourceForWrite(side));
}

void ElementDispatcher::SetBoolParamValue(ElementThreadID side, unsigned index, bool value)
{
    if (DispatchInfo<bool>* record = params_->table.Find<bool>(index))
        record->Set(value, side, SourceForWrite(side));
}

void ElementDispatcher::SetEnumParamValue(ElementThreadID side, unsigned index, unsigned int value)
{
    if (DispatchInfo<unsigned>* record = params_->table.Find<unsigned>(index))
        record->Set(value, side, SourceForWrite(side));
}

ParamDispatchTable& ElementDispatcher::GetDispatchTable() { return params_->table; }
const ParamDispatchTable& ElementDispatcher::GetDispatchTable() const { return params_->table; }

void ElementDispatcher::BeginPendingParamChange(unsigned index)
{
    // Uses the untyped record, so it serves all parameter kinds. An index without a record is
    // ignored here and reported as not pending by IsParamChangePending.
    if (DispatchInfoBase* record = params_->table.GetRecord(index))
        record->BeginPending();
}

void ElementDispatcher::EndPendingParamChange(unsigned index)
{
    if (DispatchInfoBase* record = params_->table.GetRecord(index))
        record->EndPending();
}

bool ElementDispatcher::IsParamChangePending(unsigned index) const
{
    const DispatchInfoBase* record = params_->table.GetRecord(index);
    return record != nullptr && record->IsPending();
}

void ElementDispatcher::StoreFloatParamUIValue(unsigned index, float value)
{
    // Goes straight to the table with no source, unlike SetFloatParamValue, so the current source
    // of either side plays no part.
    params_->table.StoreUIValue(index, value);
}
void ElementDispatcher::StoreFloatParamDSPValue(unsigned index, float value)
{
    params_->table.StoreDSPValue(index, value);
}

} // namespace DSP
