#pragma once

#include <memory>

namespace Util {

/// Binds an instance to the process's shared background queue and a group of its own for the work it would
/// hand there. No work is ever submitted, so it starts no thread. Owner's thread.
class TaskQueue {
public:
    /// `sharedWithInstance` is what the plug-in instance passes (true); the queue remembers its negation.
    explicit TaskQueue(bool sharedWithInstance);
    virtual ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    bool IsIndependent() const { return independent_; }
    /// The shared queue's priority (0, the default).
    int GetQueuePriority() const;
    /// Tasks of the group not yet finished; always 0, since nothing submits any.
    int GetPendingTaskCount() const;

private:
    struct Impl;
    bool independent_ = false;
    std::unique_ptr<Impl> impl_;
};

} // namespace Util
