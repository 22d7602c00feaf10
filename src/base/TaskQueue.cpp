#include "base/TaskQueue.h"

#include <atomic>

namespace Util {

namespace {

constexpr int kDefaultQueuePriority = 0;

/// The background queue every instance shares; it exists for the life of the process.
struct SharedQueue {
    int priority = kDefaultQueuePriority;
};

SharedQueue& sharedQueue(int priority)
{
    static SharedQueue queue{priority};
    return queue;
}

} // namespace

struct TaskQueue::Impl {
    SharedQueue* queue = nullptr;
    std::atomic<int> groupPending{0};
};

TaskQueue::TaskQueue(bool sharedWithInstance)
    : independent_(!sharedWithInstance)
    , impl_(std::make_unique<Impl>())
{
    impl_->queue = &sharedQueue(kDefaultQueuePriority);
}

// The group ends with the queue object; the shared queue is not ours to release.
TaskQueue::~TaskQueue() = default;

int TaskQueue::GetQueuePriority() const { return impl_->queue->priority; }

int TaskQueue::GetPendingTaskCount() const { return impl_->groupPending.load(); }

} // namespace Util
