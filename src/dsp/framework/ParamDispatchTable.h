#pragma once

#include "base/Signal.h"
#include "controller/ValueRange.h"
#include "dsp/framework/DSPCommand.h"
#include "dsp/framework/ElementParam.h"
#include "dsp/framework/ParamValueSource.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace DSP {

/// One parameter's two copies and what carries changes between them. The DSP copy is the
/// element's own member variable; the UI copy lives here.
///
/// Threads: the UI value, the UI setter, the changed signal, the host notification and the
/// UI-side forwarding run on the UI thread. The DSP copy, the last DSP source and the DSP setter
/// belong to the audio thread (and to the UI thread while commands run at once). The UI pass
/// reads the DSP copy whole, without a lock, while the audio thread may write it.
class DispatchInfoBase {
public:
    virtual ~DispatchInfoBase() = default;
    /// Copies a newer DSP value up, unless a UI value is still on its way down.
    virtual bool SyncFromDSP() = 0;
    /// Announces a value copied up by `SyncFromDSP`.
    virtual void NotifyUI() = 0;
    /// Calls the DSP setter and the forwarders with the DSP copy.
    virtual void PushToSetters() = 0;
    /// 0 float, 1 bool, 2 unsigned.
    virtual std::size_t GetTypeIndex() const = 0;

    void BeginPending() { pending_.fetch_add(1, std::memory_order_acq_rel); }
    void EndPending() { pending_.fetch_sub(1, std::memory_order_acq_rel); }
    bool IsPending() const { return pending_.load(std::memory_order_acquire) != 0; }

private:
    // UI-side writes sent down and not yet applied on the DSP side.
    std::atomic<std::int32_t> pending_{0};
};

template <class T> class DispatchInfo final : public DispatchInfoBase {
public:
    using Setter = std::function<void(T, ParamValueSource)>;
    using Forwarder = std::function<void(ElementThreadID, T, ParamValueSource)>;
    using HostNotification = std::function<void(T)>;

    DispatchInfo(T* storage, value_range<T> range, Setter dspSetter, Setter uiSetter, DSPCommandMailbox* mailbox)
        : storage_(storage)
        , uiValue_(LoadStorage(storage))
        , range_(range)
        , dspSetter_(std::move(dspSetter))
        , uiSetter_(std::move(uiSetter))
        , mailbox_(mailbox)
        , changed_(std::make_shared<Signal<T>>())
    {
    }

    void Set(T value, ElementThreadID side, ParamValueSource source);

    bool SyncFromDSP() override;
    void NotifyUI() override;
    void PushToSetters() override;
    std::size_t GetTypeIndex() const override;

    T GetDSPValue() const { return LoadStorage(storage_); }
    /// Writes the DSP copy clamped, without setter, change test or new source.
    void StoreDSPValue(T value) { StoreStorage(Clamp(value)); }
    T GetUIValue() const { return uiValue_; }
    /// Stores and announces a UI value when it differs; no clamping, no command, no setter.
    void StoreUIValue(T value);
    void SetHostNotification(HostNotification notification) { hostNotification_ = std::move(notification); }
    void AddForwarder(Forwarder forwarder) { forwarders_.push_back(std::move(forwarder)); }
    Signal<T>* GetChangedSignal() const { return changed_.get(); }
    ParamValueSource GetLastDSPSource() const { return lastDSPSource_.load(std::memory_order_relaxed); }

private:
    static T LoadStorage(const T* storage)
    {
        return std::atomic_ref<T>(*const_cast<T*>(storage)).load(std::memory_order_relaxed);
    }
    void StoreStorage(T value) { std::atomic_ref<T>(*storage_).store(value, std::memory_order_relaxed); }
    static bool Differs(T a, T b)
    {
        if constexpr (std::is_same_v<T, float>)
            return a != b || std::isnan(a) || std::isnan(b);
        else
            return a != b;
    }
    T Clamp(T value) const;

    T* storage_ = nullptr;
    std::atomic<ParamValueSource> lastDSPSource_{ParamValueSource{}};
    T uiValue_{};
    value_range<T> range_{};
    Setter dspSetter_;
    Setter uiSetter_;
    std::vector<Forwarder> forwarders_;
    HostNotification hostNotification_;
    DSPCommandMailbox* mailbox_ = nullptr;
    std::shared_ptr<Signal<T>> changed_;
    bool uiChanged_ = false;
};

/// Carries one UI-side write down to the DSP copy.
template <class T> class DispatcherCommand final : public DSPCommand {
public:
    DispatcherCommand(DispatchInfo<T>* target, T value, ParamValueSource source)
        : target_(target)
        , value_(value)
        , source_(source)
    {
    }

    bool executeDSP() override
    {
        target_->Set(value_, kDSPThread, source_);
        target_->EndPending();
        return false;
    }

private:
    DispatchInfo<T>* target_ = nullptr;
    T value_{};
    ParamValueSource source_{};
};

/// One dispatch record per parameter of an element, in parameter-index order. Records are made
/// while registration completes and live as long as the element.
class ParamDispatchTable {
public:
    explicit ParamDispatchTable(DSPCommandMailbox* mailbox)
        : mailbox_(mailbox)
    {
    }

    template <class T>
    unsigned Add(T* storage, value_range<T> range, typename DispatchInfo<T>::Setter dspSetter,
        typename DispatchInfo<T>::Setter uiSetter)
    {
        records_.push_back(
            std::make_unique<DispatchInfo<T>>(storage, range, std::move(dspSetter), std::move(uiSetter), mailbox_));
        return static_cast<unsigned>(records_.size() - 1);
    }

    template <class T>
    void SetHostNotification(unsigned position, typename DispatchInfo<T>::HostNotification notification)
    {
        if (auto* record = Find<T>(position))
            record->SetHostNotification(std::move(notification));
    }

    void AddForwarder(unsigned position, DispatchInfo<unsigned>::Forwarder forwarder)
    {
        if (auto* record = Find<unsigned>(position))
            record->AddForwarder(std::move(forwarder));
    }

    /// Side 0 reads the DSP copy, any other side the UI copy; outside the table, float 0.
    ElementParamValue GetValue(ElementThreadID side, unsigned position) const;
    /// Ignored outside the table or when the value's kind differs from the record's.
    void SetValue(ElementThreadID side, unsigned position, const ElementParamValue& value, ParamValueSource source);

    bool SyncAll();
    void NotifyAll();
    void PushAll();

    template <class T> Signal<T>* GetChangedSignal(unsigned position) const
    {
        const auto* record = Find<T>(position);
        return record != nullptr ? record->GetChangedSignal() : nullptr;
    }

    void StoreUIValue(unsigned position, float value)
    {
        if (auto* record = Find<float>(position))
            record->StoreUIValue(value);
    }
    void StoreDSPValue(unsigned position, float value)
    {
        if (auto* record = Find<float>(position))
            record->StoreDSPValue(value);
    }

    DispatchInfoBase* GetRecord(unsigned position) const
    {
        return position < records_.size() ? records_[position].get() : nullptr;
    }

    template <class T> DispatchInfo<T>* Find(unsigned position) const
    {
        DispatchInfoBase* record = GetRecord(position);
        if (record == nullptr || record->GetTypeIndex() != TypeIndexOf<T>())
            return nullptr;
        return static_cast<DispatchInfo<T>*>(record);
    }

    unsigned GetSize() const { return static_cast<unsigned>(records_.size()); }

    template <class T> static constexpr std::size_t TypeIndexOf()
    {
        if constexpr (std::is_same_v<T, float>)
            return 0;
        else if constexpr (std::is_same_v<T, bool>)
            return 1;
        else
            return 2;
    }

private:
    DSPCommandMailbox* mailbox_ = nullptr;
    std::vector<std::unique_ptr<DispatchInfoBase>> records_;
};

template <class T> T DispatchInfo<T>::Clamp(T value) const
{
    if constexpr (std::is_same_v<T, float>) {
        if (value < range_.min || std::isnan(value))
            return range_.min;
    } else if (value < range_.min) {
        return range_.min;
    }
    if (value > range_.max)
        return range_.max;
    return value;
}

template <class T> void DispatchInfo<T>::Set(T value, ElementThreadID side, ParamValueSource source)
{
    const T clamped = Clamp(value);
    for (const Forwarder& forward : forwarders_)
        forward(side, clamped, source);

    if (side == kDSPThread) {
        if (LoadStorage(storage_) == clamped)
            return;
        StoreStorage(clamped);
        lastDSPSource_.store(source, std::memory_order_relaxed);
        if (dspSetter_)
            dspSetter_(clamped, source);
        return;
    }

    if (uiValue_ == clamped)
        return;
    uiValue_ = clamped;
    if (uiSetter_) {
        // The element moves its DSP copy itself.
        uiSetter_(clamped, source);
    } else {
        BeginPending();
        mailbox_->PostCommand(new DispatcherCommand<T>(this, clamped, source));
    }
    changed_->emit(uiValue_);
    if (source.origin != kOriginHost && hostNotification_)
        hostNotification_(uiValue_);
}

template <class T> bool DispatchInfo<T>::SyncFromDSP()
{
    if (IsPending())
        return false;
    const T dspValue = LoadStorage(storage_);
    if (!Differs(uiValue_, dspValue))
        return false;
    uiValue_ = dspValue;
    uiChanged_ = true;
    return true;
}

template <class T> void DispatchInfo<T>::NotifyUI()
{
    if (!uiChanged_)
        return;
    uiChanged_ = false;
    changed_->emit(uiValue_);
    if (hostNotification_ && GetLastDSPSource().origin != kOriginHost)
        hostNotification_(uiValue_);
}

template <class T> void DispatchInfo<T>::PushToSetters()
{
    const T value = LoadStorage(storage_);
    if (dspSetter_)
        dspSetter_(value, ParamValueSource{});
    for (const Forwarder& forward : forwarders_)
        forward(kDSPThread, value, ParamValueSource{});
}

template <class T> std::size_t DispatchInfo<T>::GetTypeIndex() const { return ParamDispatchTable::TypeIndexOf<T>(); }

template <class T> void DispatchInfo<T>::StoreUIValue(T value)
{
    if (!Differs(uiValue_, value))
        return;
    uiValue_ = value;
    changed_->emit(uiValue_);
    if (hostNotification_)
        hostNotification_(uiValue_);
}

} // namespace DSP
