#pragma once

#include "base/CheckedValue.h"
#include "base/Signal.h"
#include "base/String.h"
#include "base/Trackable.h"
#include "dsp/framework/DSPCommand.h"
#include "dsp/framework/ElementHost.h"
#include "dsp/meter/MeterDSPHolder.h"
#include "dsp/meter/ResultBase.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Delivery of meter results from the audio thread to the views, without locks or allocation on the
// audio side. Each stream owns a fixed pool of records and two pointer lists: the producer takes
// records from the free list and appends them to the filled list; a shuttle command circulating
// through the element's two command queues gives delivered records back and takes the filled ones
// to the UI thread, where the stream's signals hand them to the views.
//
// Threads: subscription, pool preparation, building commands and the signals are UI-thread only.
// The lists and the records in the producer's hands belong to the audio side, which touches them
// only under the host's processing lock (inside the block, or in a command run at once when audio
// is stopped). Records on their way belong to whichever side holds the shuttle.

namespace DSP::Meter {

template <class R> class MeterResultDelegate;

/// The untyped face of a result stream, for code that does not know the record type.
class MeterResultDelegateBase {
public:
    MeterResultDelegateBase() = default;
    MeterResultDelegateBase(const MeterResultDelegateBase&) = delete;
    MeterResultDelegateBase& operator=(const MeterResultDelegateBase&) = delete;
    virtual ~MeterResultDelegateBase() = default;

    virtual void addSubscriber() = 0;
    virtual void removeSubscriber() = 0;

    /// Each batch again, as base pointers, right after the typed signal. UI thread.
    Signal<const std::vector<ResultBase*>&> genericResultsSignal;
    /// The stream is being destroyed, on the thread that destroys its element.
    Signal<> destroyedSignal;
};

/// Keeps one subscription to a stream alive for as long as it lives. Held by shared pointer; UI
/// thread only. It forgets a stream that is destroyed first.
class MeterSubscriberSentry : public Trackable {
public:
    explicit MeterSubscriberSentry(MeterResultDelegateBase* delegate);
    ~MeterSubscriberSentry();
    MeterSubscriberSentry(const MeterSubscriberSentry&) = delete;
    MeterSubscriberSentry& operator=(const MeterSubscriberSentry&) = delete;

    static std::shared_ptr<MeterSubscriberSentry> Create(MeterResultDelegateBase* delegate)
    {
        return std::make_shared<MeterSubscriberSentry>(delegate);
    }

    void delegateDestroyed() { delegate_ = nullptr; }
    MeterResultDelegateBase* delegate() const { return delegate_; }

private:
    MeterResultDelegateBase* delegate_ = nullptr;
    ScopedConnection destroyedConnection_;
};

/// The pool of one stream and its two lists.
template <class R> class MeterResultManager {
public:
    /// Installs fresh lists on the audio side: every pool record free, nothing filled. Runs once.
    /// The lists it replaces are freed with the command, on the UI thread.
    class SetupResultsCommand final : public DSPCommand {
    public:
        explicit SetupResultsCommand(MeterResultManager& manager)
            : manager_(manager)
        {
            newFreeList.reserve(manager.poolSize);
            for (std::uint32_t i = 0; i < manager.poolSize; ++i)
                newFreeList.push_back(&manager.pool[i]);
            newFilledList.reserve(manager.poolSize);
        }

        bool executeDSP() override
        {
            manager_.freeList.swap(newFreeList);
            manager_.filledList.swap(newFilledList);
            return false;
        }

        std::vector<R*> newFreeList;
        std::vector<R*> newFilledList;

    private:
        MeterResultManager& manager_;
    };

    MeterResultManager(MeterDSPHolder* holder, MeterResultDelegate<R>* delegate, std::function<void(R&)> configure)
        : holder(holder)
        , configure(std::move(configure))
        , delegate(delegate)
    {
    }
    MeterResultManager(const MeterResultManager&) = delete;
    MeterResultManager& operator=(const MeterResultManager&) = delete;

    /// UI thread. Makes the pool once in the stream's life. The records are prepared here and only
    /// here: this is the one moment no producer can reach any of them, so configuration functions
    /// that resize arrays are safe.
    void allocateResults(std::uint32_t size)
    {
        if (pool)
            return;
        pool = std::make_unique<R[]>(size);
        for (std::uint32_t i = 0; i < size; ++i) {
            if (configure)
                configure(pool[i]);
            pool[i].holder = holder;
        }
        poolSize = size;
    }

    /// Audio side: the free record given back most recently, with its stamp and tag cleared; null
    /// when the pool is used up.
    R* takeFreeResult() noexcept
    {
        if (freeList.empty())
            return nullptr;
        R* result = freeList.back();
        freeList.pop_back();
        result->timeSet = false;
        result->tag = {};
        return result;
    }

    /// Audio side: stamps the record with its sample position (unless it already has one) and queues
    /// it for the next shuttle. `frameOffset` is the frame within the block that it stands for.
    void addFilledResult(R* result, checked_value<unsigned int> frameOffset) noexcept;

    MeterDSPHolder* const holder;
    const std::function<void(R&)> configure;
    MeterResultDelegate<R>* const delegate;
    std::uint32_t poolSize = 0;
    std::vector<R*> freeList;
    std::vector<R*> filledList;
    std::unique_ptr<R[]> pool;
};

/// The command that carries a stream's records between the threads for as long as it has subscribers.
/// Once stopped it runs neither part again and is deleted at its next UI-side visit. The instance's
/// sweep that marks every command done before a rebuild leaves it running: only its stream stops it.
template <class R> class MeterDataShuttle final : public DSPCommand {
public:
    MeterDataShuttle(MeterResultDelegate<R>* delegate, std::uint32_t capacity)
        : delegate_(delegate)
    {
        carried.reserve(capacity);
    }

    bool executeDSP() override;
    bool executeUI() override;
    bool isActive() const override { return !stopped_.load(std::memory_order_acquire) && DSPCommand::isActive(); }
    void markDone() override { }

    /// UI thread; the audio side may be running the shuttle at that moment, hence the atomic flag.
    void stop() noexcept { stopped_.store(true, std::memory_order_release); }

    /// Records on their way: filled ones towards the UI, delivered ones back to the free list.
    std::vector<R*> carried;

private:
    MeterResultDelegate<R>* const delegate_;
    std::atomic<bool> stopped_{false};
};

/// One named result stream of an element, for record type `R`. Built while its element is built,
/// destroyed with it. The producer fields (`enabled`, `subscriberCount`, `started`,
/// `productionInterval`, `productionPhase`) are read by the element's block processing.
template <class R> class MeterResultDelegate : public MeterResultDelegateBase {
public:
    using Configure = std::function<void(R&)>;
    using Manager = MeterResultManager<R>;
    using Shuttle = MeterDataShuttle<R>;

    /// The stream's pool takes about this much memory, and never more records than `kMaxPoolSize`.
    static constexpr std::uint32_t kPoolBudgetBytes = 512000;
    static constexpr std::uint32_t kMaxPoolSize = 4096;

    /// Registers the stream under its name in both of the element's published maps, replacing an
    /// entry of the same name. `E` derives from `DSP::ElementImpl`.
    template <class E>
    MeterResultDelegate(E* element, String streamName, Configure configureRecord = {})
        : configure(std::move(configureRecord))
        , holder(std::make_unique<MeterDSPHolderImpl<E>>(streamName, element))
        , name(std::move(streamName))
    {
        registerWithElement(*element);
        manager = std::make_shared<Manager>(holder.get(), this, configure);
    }

    ~MeterResultDelegate() override
    {
        if (Shuttle* current = shuttle.exchange(nullptr, std::memory_order_acq_rel))
            current->stop();
        destroyedSignal.emit();
    }

    void addSubscriber() override
    {
        if (subscriberCount.fetch_add(1, std::memory_order_acq_rel) + 1 == 1)
            startDelivery();
    }

    void removeSubscriber() override
    {
        if (subscriberCount.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
            return;
        if (Shuttle* current = shuttle.exchange(nullptr, std::memory_order_acq_rel))
            current->stop();
        // Every record becomes free again once this has run on the audio side.
        holder->postCommand(new typename Manager::SetupResultsCommand(*manager));
    }

    /// Records in the pool: about `kPoolBudgetBytes` of them, measured on a prepared prototype.
    virtual std::uint32_t resultPoolSize()
    {
        R prototype;
        if (configure)
            configure(prototype);
        prototype.holder = holder.get();
        const std::uint32_t size = kPoolBudgetBytes / prototype.getByteSize();
        return std::min(size, kMaxPoolSize);
    }

    /// Called once, right after the pool was made. Nothing to do for the streams of this system.
    virtual void resultsAllocated(R* pool, std::uint32_t count, Manager* manager) { }

    /// UI thread: hands a batch, oldest first, to the views, unless the element is inactive.
    virtual void deliverResults(Shuttle* carrier, const std::vector<R*>& results)
    {
        if (!holder->isElementActive(kUISide))
            return;
        resultsSignal.emit(holder.get(), results);
        genericBatch_.assign(results.begin(), results.end());
        genericResultsSignal.emit(genericBatch_);
    }

    virtual void postShuttle()
    {
        if (Shuttle* current = shuttle.load(std::memory_order_acquire))
            holder->postCommand(current);
    }

    // Producer side, audio thread.

    /// Whether results may be published now. The meter elements and chunked streams also wait for
    /// the shuttle's first audio-side pass.
    bool isPublishing(bool needsStarted) const noexcept
    {
        return enabled.load(std::memory_order_relaxed) && subscriberCount.load(std::memory_order_relaxed) != 0
            && (!needsStarted || started.load(std::memory_order_relaxed));
    }

    /// Counts one block or chunk; true when a result falls on it.
    bool advancePhase() noexcept
    {
        ++productionPhase;
        const std::uint32_t interval = std::max<std::uint32_t>(productionInterval.load(std::memory_order_relaxed), 1);
        return productionPhase % interval == 0;
    }

    /// Calls `fill(record, frame)` for every frame of a block of `frames` whose running frame count
    /// is a multiple of the interval; a point without a free record is dropped, the later ones keep
    /// their frames. Only while publishing.
    template <class Fill> void publishPerFrame(std::uint32_t frames, Fill&& fill) noexcept
    {
        if (!isPublishing(false))
            return;
        const std::uint32_t interval = std::max<std::uint32_t>(productionInterval.load(std::memory_order_relaxed), 1);
        const std::uint32_t rest = productionPhase % interval;
        for (std::uint32_t frame = rest == 0 ? 0 : interval - rest; frame < frames; frame += interval) {
            if (R* result = manager->takeFreeResult()) {
                fill(*result, frame);
                manager->addFilledResult(result, checked_value<unsigned int>(frame));
            }
        }
        productionPhase += frames;
    }

    Signal<void*, const std::vector<R*>&> resultsSignal;
    std::shared_ptr<Manager> manager;
    /// The shuttle in circulation; null while not delivering. Read on both sides.
    std::atomic<Shuttle*> shuttle{nullptr};
    const Configure configure;
    const std::unique_ptr<MeterDSPHolder> holder;
    const String name;
    std::atomic<std::int32_t> subscriberCount{0};
    checked_value<unsigned int> defaultTag;
    std::atomic<std::uint32_t> productionInterval{1};
    std::uint32_t productionPhase = 0;
    std::atomic<bool> enabled{true};
    /// Set by every audio-side pass of a shuttle, never cleared.
    std::atomic<bool> started{false};

private:
    static constexpr unsigned kUISide = 1;

    void registerWithElement(ElementImpl& element)
    {
        element.SetProperty(name, std::any(this));
        element.GetKeyedValues()[name] = this;
    }

    void startDelivery()
    {
        if (shuttle.load(std::memory_order_acquire) != nullptr)
            return;
        if (!manager->pool) {
            manager->allocateResults(resultPoolSize());
            resultsAllocated(manager->pool.get(), manager->poolSize, manager.get());
        }
        auto* carrier = new Shuttle(this, manager->poolSize);
        shuttle.store(carrier, std::memory_order_release);
        // Both travel the same queue, so the lists are in place before the shuttle's first pass.
        holder->postCommand(new typename Manager::SetupResultsCommand(*manager));
        postShuttle();
    }

    std::vector<ResultBase*> genericBatch_;
};

template <class R>
void MeterResultManager<R>::addFilledResult(R* result, checked_value<unsigned int> frameOffset) noexcept
{
    if (!result->timeSet) {
        ElementHost* host = result->holder->getHost();
        const checked_value<std::int64_t> transport = host->GetSamplePosition();
        const std::int64_t subBlock = host->GetSubBlockOffset();
        // The running count already includes the sub-block offset; the transport position does not.
        const std::int64_t base
            = transport.IsValid() && transport.Value() != 0 ? transport.Value() + subBlock : host->GetBlockOffset();
        result->time = base + std::int64_t(result->holder->getTimeOffset()) + std::int64_t(frameOffset.ValueOr(0));
        result->timeSet = true;
    }
    if (!result->tag.IsValid() && delegate->defaultTag.IsValid())
        result->tag = delegate->defaultTag;
    filledList.push_back(result);
}

template <class R> bool MeterDataShuttle<R>::executeDSP()
{
    // A stopped shuttle may still be on its way; its records were handed back by the setup command.
    if (stopped_.load(std::memory_order_acquire) || delegate_->shuttle.load(std::memory_order_acquire) != this)
        return true;
    delegate_->started.store(true, std::memory_order_relaxed);
    MeterResultManager<R>& manager = *delegate_->manager;
    manager.freeList.insert(manager.freeList.end(), carried.begin(), carried.end());
    carried.assign(manager.filledList.begin(), manager.filledList.end());
    manager.filledList.clear();
    return true;
}

template <class R> bool MeterDataShuttle<R>::executeUI()
{
    if (!carried.empty())
        delegate_->deliverResults(this, carried);
    return true;
}

} // namespace DSP::Meter
