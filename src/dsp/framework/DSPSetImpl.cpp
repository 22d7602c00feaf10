/*
 * Keeps the element map and everything derived from it in step: the flat block order that the
 * audio round walks, the meter set, and the persistent holders that parameters are bound to.
 * Adding or removing an element changes the map, rebuilds the block order and rebinds or releases
 * parameters through a visitor. Commands run on two paths: `RunWaitingCommands` on the audio side,
 * which skips framework elements while no new push has been counted, and `ProcessUICommands` on
 * the UI side.
 */
#include "dsp/framework/DSPSetImpl.h"

#include "controller/PersistentParamsHolder.h"
#include "dsp/framework/DSPCommand.h"
#include "dsp/framework/Element.h"
#include "dsp/framework/ElementImpl.h"
#include "dsp/framework/MeterSet.h"
#include "dsp/framework/SharedDataLink.h"

#include <algorithm>

namespace DSP {

namespace {

/// Binds (or releases) every parameter of one element to the persistent parameter of its name.
class PersistentRegistrationVisitor final : public Element::ParamVisitor {
public:
    enum class Mode { Bind, Release };

    PersistentRegistrationVisitor(Controller::PersistentParamsHolder& holder, Element& element, Mode mode)
        : holder_(holder)
        , element_(element)
        , mode_(mode)
    {
    }

    void VisitFloatParam(const String& name, const ElementParam<float>&) override
    {
        // Release hands over null for every name. Bind can do so too, since the element's lookup
        // answers null when it has no controller set.
        holder_.AddFloatParam(name, mode_ == Mode::Bind ? element_.GetFloatController(name) : nullptr);
    }
    void VisitBoolParam(const String& name, const ElementParam<bool>&) override
    {
        holder_.AddBoolParam(name, mode_ == Mode::Bind ? element_.GetBoolController(name) : nullptr);
    }
    void VisitEnumParam(const String& name, const ElementParamEnum&) override
    {
        holder_.AddEnumParam(name, mode_ == Mode::Bind ? element_.GetEnumController(name) : nullptr);
    }

private:
    Controller::PersistentParamsHolder& holder_;
    Element& element_;
    Mode mode_ = Mode::Bind;
};

} // namespace

DSPSetImpl::DSPSetImpl(ElementHost* host)
    : host_(host)
    , meterSet_(std::make_shared<Meter::MeterSet>())
{
}

// Members go in reverse order: meter set, holders (before the elements whose controllers they
// point at), the shared-data link, the elements, then the signals.
DSPSetImpl::~DSPSetImpl() = default;

std::any DSPSetImpl::ValueForKey(const String& key)
{
    auto it = holders_.find(key);
    if (it == holders_.end())
        return {};
    // `std::any` matches the exact type, so the cast to the base pointer fixes what a caller must
    // name in `any_cast`. The pointer is not owning; holders are not erased while the set lives,
    // so it stays valid that long.
    return std::any(static_cast<Controller::KeyValueCoding*>(it->second.get()));
}

std::set<String> DSPSetImpl::Keys()
{
    // Built from the holders, not the elements, so the key of a removed element is still listed.
    std::set<String> keys;
    for (const auto& entry : holders_)
        keys.insert(entry.first);
    return keys;
}

std::shared_ptr<Element> DSPSetImpl::GetElement(const String& key) const
{
    auto it = elements_.find(key);
    return it != elements_.end() ? it->second : nullptr;
}

const DSPSetImpl::ElementMap& DSPSetImpl::GetElements() const { return elements_; }
std::shared_ptr<Meter::MeterSet> DSPSetImpl::GetMeterSet() const { return meterSet_; }

DSPSetImpl::ElementSignal& DSPSetImpl::GetElementRemovedSignal()
{
    if (!removedSignal_)
        removedSignal_ = std::make_unique<ElementSignal>();
    return *removedSignal_;
}

DSPSetImpl::ElementSignal& DSPSetImpl::GetElementAddingSignal()
{
    if (!addingSignal_)
        addingSignal_ = std::make_unique<ElementSignal>();
    return *addingSignal_;
}

DSPSetImpl::ElementSignal& DSPSetImpl::GetElementAddedSignal()
{
    if (!addedSignal_)
        addedSignal_ = std::make_unique<ElementSignal>();
    return *addedSignal_;
}

void DSPSetImpl::SetSharedDataLink(std::shared_ptr<SharedDataLink> link) { sharedData_ = std::move(link); }

void DSPSetImpl::RegisterPersistentParams(const String& key, const std::shared_ptr<Element>& element)
{
    if (!element)
        return;
    meterSet_->addElement(*element);
    // A key seen before keeps its holder and has the new element's controllers put into it, which
    // is why views bound to that holder survive a rebuild.
    std::shared_ptr<Controller::PersistentParamsHolder>& holder = holders_[key];
    if (!holder)
        holder = std::make_shared<Controller::PersistentParamsHolder>();
    PersistentRegistrationVisitor visitor(*holder, *element, PersistentRegistrationVisitor::Mode::Bind);
    element->VisitParams(visitor);
}

void DSPSetImpl::ReleasePersistentParams(const String& key, const std::shared_ptr<Element>& element)
{
    if (!element)
        return;
    // Looked up with `find`, so releasing under an unknown key does not create an empty entry as
    // `holders_[key]` would.
    auto it = holders_.find(key);
    if (it == holders_.end())
        return;
    PersistentRegistrationVisitor visitor(*it->second, *element, PersistentRegistrationVisitor::Mode::Release);
    element->VisitParams(visitor);
}

void DSPSetImpl::RebuildBlockOrder()
{
    // The entries are raw pointers into `elements_`, so this must follow each change of the map,
    // and no audio round may run while the vectors are refilled. The cast is made here once, which
    // spares every round a `dynamic_cast` per element.
    blockOrder_.clear();
    otherKinds_.clear();
    for (const auto& [key, element] : elements_) {
        blockOrder_.push_back({element.get(), dynamic_cast<ElementImpl*>(element.get())});
        if (blockOrder_.back().impl == nullptr)
            otherKinds_.push_back(element.get());
    }
    // A new element has not seen its tree yet, whatever the count.
    quietAtPushes_ = ~std::uint64_t{0};
}

void DSPSetImpl::RunWaitingCommands()
{
    // The count is read before any command runs. If it reads 7 and a push during the round makes
    // it 8, at most 7 is noted as quiet, so the next round reads 8 and walks all elements again.
    const std::uint64_t pushes = ElementImpl::PushCount();
    // Elements of another kind are still asked here, so they need not hold up the quiet state: the
    // test at the end of the round passes over them.
    if (pushes == quietAtPushes_) {
        for (Element* other : otherKinds_)
            other->ProcessBlock(0, nullptr);
        return;
    }
    for (const BlockEntry& entry : blockOrder_) {
        if (entry.impl != nullptr)
            entry.impl->RunWaitingCommands();
        else
            entry.element->ProcessBlock(0, nullptr);
    }
    // Each element that saw its tree at this count answers every round the same while the count stays: it
    // runs nothing. One that still waits for its commands keeps the rounds going; a push during this round
    // moved the count past the one noted.
    if (std::all_of(blockOrder_.begin(), blockOrder_.end(),
            [pushes](const BlockEntry& entry) { return entry.impl == nullptr || entry.impl->HasSeenPushes(pushes); }))
        quietAtPushes_ = pushes;
}

void DSPSetImpl::AddElement(const String& key, std::shared_ptr<Element> element)
{
    // Storing under a key already in use replaces that element without the removed signal or a
    // release. Observers of the adding signal find the element in the map but its parameters not
    // yet bound; those of the added signal find them bound.
    elements_[key] = element;
    RebuildBlockOrder();
    GetElementAddingSignal().emit(key, element);
    RegisterPersistentParams(key, element);
    GetElementAddedSignal().emit(key, element);
}

void DSPSetImpl::RemoveElement(const String& key)
{
    auto it = elements_.find(key);
    if (it == elements_.end())
        return;
    // This copy keeps the element alive until the function returns, after the block order has
    // dropped its raw pointer.
    std::shared_ptr<Element> old = it->second;
    // Observers run while the element is still in the map and its parameters are still bound.
    GetElementRemovedSignal().emit(key, old);
    ReleasePersistentParams(key, old);
    // Erased by key, so the step does not depend on `it` still being valid after the observers
    // have run.
    elements_.erase(key);
    RebuildBlockOrder();
}

void DSPSetImpl::ProcessUICommands()
{
    BeforeUICommands();
    if (sharedData_)
        DrainSharedData();
    for (const auto& entry : elements_)
        entry.second->ProcessUICommands();
    AfterUICommands();
}

void DSPSetImpl::DrainSharedData()
{
    SharedDataLink& link = *sharedData_;
    if (!link.currentIds)
        return;
    for (std::uint32_t id : link.currentIds()) {
        // An id without a mailbox yields a null pointer here and is passed over.
        std::shared_ptr<SharedDataMailbox>& mailbox = link.entries[id];
        if (!mailbox)
            continue;
        DSPCommand* command = nullptr;
        // Same rules as `CommandRelay::DrainUIFifo`: a done command skips its UI part, and one
        // whose UI part answers false is deleted. Active ones go to the other queue, so this loop
        // does not itself feed the queue it empties.
        while (mailbox->toUI.Pop(command)) {
            if (command->isDone())
                command->deactivate();
            if (command->isActive() && !command->executeUI())
                command->deactivate();
            if (command->isActive())
                mailbox->toDSP.Push(command);
            else
                delete command;
        }
    }
}

void DSPSetImpl::UpdateParamsUIThread()
{
    visitElements([](Element& element) { element.UpdateParamsUIThread(); });
}

void DSPSetImpl::visitElements(const std::function<void(Element&)>& visit) const
{
    // The map is walked directly, so `visit` must not remove the element it is given.
    for (const auto& entry : elements_)
        visit(*entry.second);
}

} // namespace DSP
