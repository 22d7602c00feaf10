#pragma once

#include "base/Signal.h"
#include "controller/KeyValueCoding.h"
#include "dsp/blocks/ChannelConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Controller {
class PersistentParamsHolder;
}
namespace Preset {
class PresetDSPSetInterface;
class PresetMetadataBase;
} // namespace Preset

namespace DSP {

class Element;
class ElementHost;
class ElementImpl;
struct SharedDataLink;
namespace Meter {
class MeterSet;
}

/// What code outside holds an element set as.
class DSPSetBase : public Controller::KeyValueCoding { };

/// The reusable base of an instance's element set: the named elements, the meter set that makes
/// their meters reachable, and one holder of persistent parameters per element key, so that a view
/// bound by the key path "key.parameter" survives the element being rebuilt. It also drives the
/// elements' UI-side housekeeping. UI thread only (or with the instance's UI section held).
class DSPSetImpl : public DSPSetBase {
public:
    using ElementMap = std::map<String, std::shared_ptr<Element>>;
    using ElementSignal = Signal<const String&, const std::shared_ptr<Element>&>;

    explicit DSPSetImpl(ElementHost* host);
    ~DSPSetImpl() override;

    /// The persistent holder of the key as a `Controller::KeyValueCoding*`; empty when none.
    std::any ValueForKey(const String& key) override;
    std::set<String> Keys() override;

    virtual void SetAudioConfiguration(float sampleRate, ChannelConfig config) = 0;
    /// The UI timer's tick: shared-data mailboxes, then every element's UI drain in key order.
    virtual void ProcessUICommands();
    /// Every element's UI-side parameter pass, in key order.
    virtual void UpdateParamsUIThread();
    /// Calls `visit` once for every element, in name order. UI thread.
    void visitElements(const std::function<void(Element&)>& visit) const;
    virtual void* GetEditorAccessory() { return nullptr; }
    virtual void* GetRenderAccessory() { return nullptr; }
    virtual Preset::PresetDSPSetInterface* GetPresetDSPInterface() { return nullptr; }
    /// A table of what presets store that the parameter list's category column fills, for a set that keeps
    /// one here; the product's set files its categories through its preset binding instead.
    virtual Preset::PresetMetadataBase* GetPresetMetadata() { return nullptr; }
    virtual std::shared_ptr<Element> GetElement(const String& key) const;
    virtual const ElementMap& GetElements() const;
    virtual std::shared_ptr<Meter::MeterSet> GetMeterSet() const;
    /// The elements in key order, each with its framework side where it has one, for the round that the
    /// host makes of every element before each block. Follows every change of the elements.
    struct BlockEntry {
        Element* element = nullptr;
        ElementImpl* impl = nullptr;
    };
    const std::vector<BlockEntry>& GetBlockOrder() const { return blockOrder_; }
    /// That round: the commands waiting anywhere in each element's tree run, element by element in the
    /// block order (`ProcessBlock(0, nullptr)` for an element of another kind). A round that found every
    /// element's tree seen empty at the count of commands pushed so far is the answer of every later round
    /// until the count moves or the elements change: those rounds ask only the elements of another kind.
    /// Audio thread, holding the processing section.
    void RunWaitingCommands();
    virtual void BeforeUICommands() { }
    virtual void AfterUICommands() { }

    /// Binds the element's parameters to the persistent parameters of the key (made when new).
    void RegisterPersistentParams(const String& key, const std::shared_ptr<Element>& element);
    /// Switches the persistent parameters the element had to their fallbacks.
    void ReleasePersistentParams(const String& key, const std::shared_ptr<Element>& element);

    ElementSignal& GetElementRemovedSignal();
    ElementSignal& GetElementAddingSignal();
    ElementSignal& GetElementAddedSignal();

    void SetSharedDataLink(std::shared_ptr<SharedDataLink> link);
    ElementHost* GetHost() const { return host_; }

protected:
    /// Files a new element under the key: stored, announced as adding, registered, announced as
    /// added.
    void AddElement(const String& key, std::shared_ptr<Element> element);
    /// Takes the element of the key out: announced as removed, then released.
    void RemoveElement(const String& key);

private:
    void DrainSharedData();
    void RebuildBlockOrder();

    std::unique_ptr<ElementSignal> removedSignal_;
    std::unique_ptr<ElementSignal> addingSignal_;
    std::unique_ptr<ElementSignal> addedSignal_;
    ElementMap elements_;
    std::vector<BlockEntry> blockOrder_;
    // The entries without a framework side, which every round asks.
    std::vector<Element*> otherKinds_;
    // The push count at which a round last found every framework element's tree seen empty; none at first.
    std::uint64_t quietAtPushes_ = ~std::uint64_t{0};
    ElementHost* host_ = nullptr;
    std::shared_ptr<SharedDataLink> sharedData_;
    std::map<String, std::shared_ptr<Controller::PersistentParamsHolder>> holders_;
    std::shared_ptr<Meter::MeterSet> meterSet_;
};

} // namespace DSP
