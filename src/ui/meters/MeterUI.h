#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "dsp/meter/MeterResultDelegate.h"
#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/core/Window.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

namespace UI {

/// Mixed into a view that shows the results of DSP meter streams with record type `T`. For every stream
/// it serves, the owner window gets a "KeyPath" property named after the stream plus " Result Delegate";
/// setting it to a key path that the frame resolves to a `MeterResultDelegate<T>` subscribes the view,
/// and each batch the delegate delivers reaches `onResults`. Subscriptions keep the meter delivering for
/// as long as the view lives. UI thread only; the audio side is the delegate's business.
template <class T> class MeterUI {
public:
    using Delegate = DSP::Meter::MeterResultDelegate<T>;
    using Batch = std::vector<T*>;
    using Handler = std::function<void(const Batch&, checked_value<unsigned int>)>;

    /// What the storage step keeps of each batch.
    enum StorageMode : std::uint32_t { kStoreNothing = 0, kStoreNewest = 1, kStoreHistory = 2, kStoreCustom = 3 };
    static constexpr std::uint32_t kHistoryLimit = 255;
    static inline const char* const kPropertySuffix = " Result Delegate";

    /// Receives the delegates' signals; every slot the mix-in connects is tied to its life.
    class SlotForwarder : public Trackable {
    public:
        explicit SlotForwarder(MeterUI* meter)
            : meter_(meter)
        {
        }
        ~SlotForwarder() { DisconnectTracked(); }
        void forwardResults(void* context, const Batch& batch) { meter_->forwardResults(context, batch); }
        void delegateDestroyed(Delegate* delegate) { meter_->delegateDestroyed(delegate); }

    private:
        MeterUI* const meter_;
    };

    MeterUI(Window* owner, std::uint32_t storageMode, const String& stream, Handler results = {}, Handler store = {},
        Handler batch = {}, Handler dispatch = {})
        : owner_(owner)
        , storageMode_(storageMode)
        , resultsFunction_(std::move(results))
        , storeFunction_(std::move(store))
        , batchFunction_(std::move(batch))
        , dispatchFunction_(std::move(dispatch))
    {
        streams_[stream] = nullptr;
        initMeterUI();
    }

    virtual ~MeterUI() { disconnectDelegates(); }
    MeterUI(const MeterUI&) = delete;
    MeterUI& operator=(const MeterUI&) = delete;

    /// The name of the property that carries a stream's key path.
    static String delegatePropertyName(const String& stream) { return stream + kPropertySuffix; }

    /// Makes `delegate` the stream's delegate and renews every subscription of the view.
    void setResultDelegate(Delegate* delegate, checked_value<String> stream)
    {
        disconnectDelegates();
        if (stream.m_bValid) {
            Delegate*& current = streams_[stream.m_val];
            bool replaced = false;
            for (Delegate*& entry : delegates_) {
                if (entry == current) {
                    entry = delegate;
                    replaced = true;
                }
            }
            if (!replaced)
                delegates_.push_back(delegate);
            current = delegate;
        } else {
            delegates_.push_back(delegate);
        }
        connectDelegates();
        onDelegatesChanged(std::vector<Delegate*>(delegates_));
    }

    const std::vector<Delegate*>& getDelegates() const { return delegates_; }
    const std::vector<T>& getStoredResults() const { return storedResults_; }
    std::uint32_t getStorageMode() const { return storageMode_; }

protected:
    /// After every `setResultDelegate`, with the delegates now subscribed.
    virtual void onDelegatesChanged(const std::vector<Delegate*>& delegates) { }
    /// Batches of two results or more, before `onResults`.
    virtual void onMultipleResults(const Batch& batch, checked_value<unsigned int> index) { }
    /// The storage of `kStoreCustom`.
    virtual void onStoreResults(const Batch& batch, checked_value<unsigned int> index) { }
    /// Every non-empty batch. The records belong to the delegate's pool: copy what must outlive the call.
    virtual void onResults(const Batch& batch, checked_value<unsigned int> index) { }
    /// The default dispatch: the batch hook, the results hook, then the storage step.
    virtual void dispatchResults(const Batch& batch, checked_value<unsigned int> index)
    {
        if (batch.empty())
            return;
        if (batch.size() >= 2)
            batchFunction_(batch, index);
        resultsFunction_(batch, index);
        storeResults(batch, index);
    }

    void storeResults(const Batch& batch, checked_value<unsigned int> index)
    {
        switch (storageMode_) {
        case kStoreNewest:
            storedResults_.clear();
            storedResults_.push_back(*batch.back());
            break;
        case kStoreHistory:
            for (const T* result : batch) {
                if (storedResults_.size() + 1 > kHistoryLimit)
                    storedResults_.erase(storedResults_.begin());
                storedResults_.push_back(*result);
            }
            break;
        case kStoreCustom:
            storeFunction_(batch, index);
            break;
        default:
            break;
        }
    }

private:
    void initMeterUI()
    {
        if (owner_ != nullptr) {
            for (const auto& [stream, delegate] : streams_) {
                const String property = delegatePropertyName(stream);
                owner_->template AddStyledProperty<String>(property, PropertyType::kKeyPath, String());
                if (owner_->FindEntry(property) != nullptr && !owner_->GetAttachment(property).first)
                    owner_->SetAttachment(property, std::make_shared<String>(typeid(Delegate*).name()), true);
                Util::PropertyHolder::ObtainSignal(owner_->GetPropertySignal(property))
                    .connect(owner_, [this, property, stream = stream] { keyPathChanged(property, stream); });
            }
        }
        installDefaultHandlers();
        connectDelegates();
    }

    void keyPathChanged(const String& property, const String& stream)
    {
        const checked_value<String> path = owner_->template GetValue<String>(property);
        if (!path.m_bValid || path.m_val.IsEmpty() || owner_->getFrame() == nullptr)
            return;
        const std::any found = owner_->getFrame()->ValueForKeyPath(path.m_val);
        // Exactly the delegate pointer of this record type; anything else leaves the subscriptions alone.
        const auto* delegate = std::any_cast<Delegate*>(&found);
        if (delegate != nullptr && *delegate != nullptr)
            setResultDelegate(*delegate, checked_value<String>(stream, true));
    }

    void installDefaultHandlers()
    {
        using Index = checked_value<unsigned int>;
        if (!resultsFunction_)
            resultsFunction_ = [this](const Batch& b, Index i) { onResults(b, i); };
        if (!storeFunction_)
            storeFunction_ = [this](const Batch& b, Index i) { onStoreResults(b, i); };
        if (!batchFunction_)
            batchFunction_ = [this](const Batch& b, Index i) { onMultipleResults(b, i); };
        if (!dispatchFunction_)
            dispatchFunction_ = [this](const Batch& b, Index i) { dispatchResults(b, i); };
    }

    void disconnectDelegates()
    {
        for (Connection& connection : resultConnections_)
            connection.Disconnect();
        for (Connection& connection : destroyedConnections_)
            connection.Disconnect();
        while (!resultConnections_.empty())
            resultConnections_.pop_back();
        while (!destroyedConnections_.empty())
            destroyedConnections_.pop_back();
        // Each sentry removes the view as a subscriber as it goes.
        while (!subscriptions_.empty())
            subscriptions_.pop_back();
    }

    void connectDelegates()
    {
        // Connected before subscribing, so the first delivery finds the view listening; and on destruction
        // of the delegate this slot runs before the sentry's own, while the sentry still names it.
        // The results slot is not tied to the forwarder's life: checking a tied slot costs an allocation on
        // every delivery. It needs no tie, since every path that drops the forwarder ends it first.
        for (Delegate* delegate : delegates_) {
            resultConnections_.push_back(delegate->resultsSignal.connect(
                [f = &forwarder_](void* context, const Batch& batch) { f->forwardResults(context, batch); }));
            destroyedConnections_.push_back(delegate->destroyedSignal.connect(
                &forwarder_, [f = &forwarder_, delegate] { f->delegateDestroyed(delegate); }));
            subscriptions_.push_back(DSP::Meter::MeterSubscriberSentry::Create(delegate));
        }
    }

    void forwardResults(void* context, const Batch& batch)
    {
        if (batch.empty())
            return;
        dispatchFunction_(batch, checked_value<unsigned int>());
    }

    void delegateDestroyed(Delegate* delegate)
    {
        for (std::size_t i = delegates_.size(); i-- > 0;)
            if (delegates_[i] == delegate)
                removeDelegateAt(static_cast<unsigned>(i));
    }

    void removeDelegateAt(unsigned index)
    {
        if (index >= delegates_.size())
            return;
        resultConnections_[index].Disconnect();
        destroyedConnections_[index].Disconnect();
        resultConnections_.erase(resultConnections_.begin() + index);
        destroyedConnections_.erase(destroyedConnections_.begin() + index);
        delegates_.erase(delegates_.begin() + index);
        subscriptions_.erase(subscriptions_.begin() + index);
    }

    std::vector<T> storedResults_;
    // Parallel lists: entry i of each belongs to the same delegate.
    std::vector<Delegate*> delegates_;
    std::vector<Connection> resultConnections_;
    std::vector<Connection> destroyedConnections_;
    std::vector<std::shared_ptr<DSP::Meter::MeterSubscriberSentry>> subscriptions_;
    Window* const owner_;
    const std::uint32_t storageMode_;
    std::map<String, Delegate*> streams_;
    Handler resultsFunction_;
    Handler storeFunction_;
    Handler batchFunction_;
    Handler dispatchFunction_;
    SlotForwarder forwarder_{this};
};

} // namespace UI
