#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

Clock::Duration SystemClock::now() const
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

namespace {

// Tags of the loop's own descriptors in the epoll set; watcher ids count up from 1 and never reach them.
constexpr std::uint64_t kWakeTag = ~std::uint64_t(0);
constexpr std::uint64_t kTimerTag = ~std::uint64_t(0) - 1;
constexpr int kEventsPerPass = 32;

const SystemClock& systemClock()
{
    static const SystemClock clock;
    return clock;
}

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

struct RunLoop::State {
    using SharedCallback = std::shared_ptr<const Callback>;

    struct Timer {
        Duration deadline{};
        Duration interval{};
        SharedCallback call;
        bool running = false; ///< its callback is under way further up the stack
    };

    struct Watcher {
        int ownFd = -1; // our duplicate, so one descriptor may be watched for both directions
        SharedCallback call;
        bool running = false;
    };

    std::atomic<const Clock*> clock{&systemClock()};
    std::atomic<Duration::rep> skipped{0};
    std::atomic<std::thread::id> owner{};
    std::atomic<std::thread::id> pumpingThread{};
    // A signal handler may count here; a lock there could deadlock against the thread it interrupted.
    std::atomic<std::uint64_t> nestedEndRequests{0};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
    std::uint64_t nestedEndRequestsAtPumpStart = 0; ///< the pumping thread's alone

    int epollFd = -1;
    int wakeFd = -1;
    int timerFd = -1;

    struct Posted {
        std::uint64_t number = 0; ///< counts up with every post
        Callback call;
    };

    mutable std::mutex mutex;
    std::deque<Posted> posted;
    std::uint64_t nextPostNumber = 0;
    std::map<Id, Timer> timers;
    std::map<Id, Watcher> watchers;
    Id nextId = 1;

    Duration now() const { return clock.load()->now() + Duration(skipped.load()); }

    void wake() const
    {
        const std::uint64_t one = 1;
        // A full counter is already readable, which is all a failed write could have achieved.
        [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
    }

    void drain(int fd) const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(fd, &count, sizeof count);
    }

    // Makes the descriptor readable now if something waits, or when the earliest timer comes due by the
    // machine's clock. With a clock moved by hand the timer descriptor may fire early; the pump then finds
    // nothing due and arms it again.
    void rearmLocked() const
    {
        itimerspec spec{};
        if (!posted.empty()) {
            wake();
        } else if (!timers.empty()) {
            const Duration current = now();
            Duration earliest = Duration::max();
            for (const auto& [id, timer] : timers)
                earliest = std::min(earliest, timer.deadline);
            if (earliest <= current) {
                wake();
            } else {
                const auto wait = earliest - current;
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
                spec.it_value.tv_sec = seconds.count();
                spec.it_value.tv_nsec = static_cast<long>((wait - seconds).count());
            }
        }
        ::timerfd_settime(timerFd, 0, &spec, nullptr);
    }
};

RunLoop::RunLoop()
    : state_(std::make_unique<State>())
{
    state_->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (state_->epollFd < 0)
        throwErrno("epoll_create1");
    state_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    state_->timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (state_->wakeFd < 0 || state_->timerFd < 0) {
        const int error = errno;
        if (state_->wakeFd >= 0)
            ::close(state_->wakeFd);
        if (state_->timerFd >= 0)
            ::close(state_->timerFd);
        ::close(state_->epollFd);
        throw std::system_error(error, std::generic_category(), "run loop descriptors");
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeTag;
    epoll_event timer{};
    timer.events = EPOLLIN;
    timer.data.u64 = kTimerTag;
    ::epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &wake);
    ::epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->timerFd, &timer);
}

RunLoop::~RunLoop()
{
    for (auto& [id, watcher] : state_->watchers)
        ::close(watcher.ownFd);
    ::close(state_->timerFd);
    ::close(state_->wakeFd);
    ::close(state_->epollFd);
}

RunLoop& RunLoop::shared()
{
    static RunLoop loop;
    return loop;
}

void RunLoop::setClock(const Clock* clock)
{
    state_->clock.store(clock ? clock : &systemClock());
    refresh();
}

RunLoop::Duration RunLoop::now() const { return state_->now(); }

void RunLoop::post(Callback call)
{
    if (!call)
        return;
    std::lock_guard lock(state_->mutex);
    state_->posted.push_back({state_->nextPostNumber++, std::move(call)});
    state_->wake();
}

RunLoop::Id RunLoop::addTimer(Duration delay, Duration interval, Callback call)
{
    if (!call)
        return 0;
    std::lock_guard lock(state_->mutex);
    const Id id = state_->nextId++;
    State::Timer timer;
    timer.deadline = state_->now() + std::max(delay, Duration::zero());
    timer.interval = std::max(interval, Duration::zero());
    timer.call = std::make_shared<const Callback>(std::move(call));
    state_->timers.emplace(id, std::move(timer));
    state_->rearmLocked();
    return id;
}

void RunLoop::cancelTimer(Id timer)
{
    std::lock_guard lock(state_->mutex);
    if (state_->timers.erase(timer) != 0)
        state_->rearmLocked();
}

RunLoop::Id RunLoop::addDescriptor(int fd, Watch watch, Callback call)
{
    if (fd < 0 || !call)
        return 0;
    const int ownFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (ownFd < 0)
        return 0;
    std::lock_guard lock(state_->mutex);
    const Id id = state_->nextId++;
    epoll_event event{};
    event.events = watch == Watch::Readable ? EPOLLIN : EPOLLOUT;
    event.data.u64 = id;
    if (::epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, ownFd, &event) != 0) {
        // Regular files cannot be polled; they would be ready at every pump anyway.
        ::close(ownFd);
        return 0;
    }
    state_->watchers.emplace(id, State::Watcher{ownFd, std::make_shared<const Callback>(std::move(call))});
    return id;
}

void RunLoop::removeDescriptor(Id watcher)
{
    std::lock_guard lock(state_->mutex);
    auto found = state_->watchers.find(watcher);
    if (found == state_->watchers.end())
        return;
    ::epoll_ctl(state_->epollFd, EPOLL_CTL_DEL, found->second.ownFd, nullptr);
    ::close(found->second.ownFd);
    state_->watchers.erase(found);
}

int RunLoop::descriptor() const { return state_->epollFd; }

void RunLoop::requestNestedLoopsEnd() noexcept
{
    state_->nestedEndRequests.fetch_add(1);
    state_->wake();
}

std::uint64_t RunLoop::nestedLoopMark() const
{
    const State& s = *state_;
    if (s.pumpingThread.load() == std::this_thread::get_id())
        return s.nestedEndRequestsAtPumpStart;
    return s.nestedEndRequests.load();
}

bool RunLoop::nestedLoopsEndRequestedSince(std::uint64_t mark) const
{
    return state_->nestedEndRequests.load() != mark;
}

void RunLoop::pump(Duration skip)
{
    State& s = *state_;
    const auto self = std::this_thread::get_id();
    // A callback that pumps again is a nested loop (a modal session, a menu, a drag) that stays until the
    // user ends it; meanwhile the editor behind it must go on drawing and ticking. So a nested pump runs the
    // calls that wait and whatever else is due, except the timers and descriptors whose callbacks are under
    // way further up: entering those twice would run their handlers inside themselves.
    const bool nested = s.pumpingThread.load() == self;
    if (!nested)
        s.nestedEndRequestsAtPumpStart = s.nestedEndRequests.load();

    std::exception_ptr firstFailure;
    auto run = [&firstFailure](const Callback& call) {
        try {
            call();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    };

    // The calls posted before this pump began run now, one at a time from the queue: a call that starts a
    // nested loop leaves the ones behind it in the queue, where the nested pump finds them. Taken out as a
    // batch they would wait for the session to end, and a call that is posted only once until it has run
    // (a drawing pass, a connection's dispatch) would be stuck behind it. Calls posted meanwhile wait for
    // the next pump, so a call that posts itself again runs once a turn.
    std::uint64_t postedBefore = 0;
    {
        std::lock_guard lock(s.mutex);
        s.pumpingThread = self;
        if (skip > Duration::zero())
            s.skipped.fetch_add(skip.count());
        s.drain(s.wakeFd);
        s.drain(s.timerFd);
        postedBefore = s.nextPostNumber;
    }
    for (;;) {
        Callback call;
        {
            std::lock_guard lock(s.mutex);
            if (s.posted.empty() || s.posted.front().number >= postedBefore)
                break;
            call = std::move(s.posted.front().call);
            s.posted.pop_front();
        }
        run(call);
    }

    // Timers due at this moment, earliest first; those added or coming due while they run wait for the next pump.
    std::vector<std::pair<Duration, Id>> due;
    Duration current{};
    {
        std::lock_guard lock(s.mutex);
        current = s.now();
        for (const auto& [id, timer] : s.timers)
            if (timer.deadline <= current && !timer.running)
                due.emplace_back(timer.deadline, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [deadline, id] : due) {
        State::SharedCallback call;
        {
            std::lock_guard lock(s.mutex);
            auto found = s.timers.find(id);
            if (found == s.timers.end())
                continue; // cancelled by an earlier callback
            State::Timer& timer = found->second;
            if (timer.running)
                continue; // a nested pump in an earlier callback ran it
            call = timer.call;
            if (timer.interval > Duration::zero()) {
                const auto missed = (current - timer.deadline) / timer.interval;
                timer.deadline += (missed + 1) * timer.interval;
                timer.running = true;
            } else {
                s.timers.erase(found);
            }
        }
        run(*call);
        std::lock_guard lock(s.mutex);
        // Gone if it cancelled itself; a new timer never takes an old id.
        if (auto found = s.timers.find(id); found != s.timers.end())
            found->second.running = false;
    }

    epoll_event events[kEventsPerPass];
    const int ready = ::epoll_wait(s.epollFd, events, kEventsPerPass, 0);
    for (int i = 0; i < ready; ++i) {
        const std::uint64_t tag = events[i].data.u64;
        if (tag == kWakeTag || tag == kTimerTag)
            continue;
        State::SharedCallback call;
        {
            std::lock_guard lock(s.mutex);
            auto found = s.watchers.find(tag);
            if (found == s.watchers.end() || found->second.running)
                continue;
            call = found->second.call;
            found->second.running = true;
        }
        run(*call);
        std::lock_guard lock(s.mutex);
        if (auto found = s.watchers.find(tag); found != s.watchers.end())
            found->second.running = false;
    }

    {
        std::lock_guard lock(s.mutex);
        if (!nested)
            s.pumpingThread = std::thread::id{};
        s.drain(s.wakeFd);
        s.rearmLocked();
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void RunLoop::refresh()
{
    std::lock_guard lock(state_->mutex);
    state_->rearmLocked();
}

RunLoop::Duration RunLoop::timeUntilNextTimer() const
{
    std::lock_guard lock(state_->mutex);
    if (state_->timers.empty())
        return Duration(-1);
    Duration earliest = Duration::max();
    for (const auto& [id, timer] : state_->timers)
        earliest = std::min(earliest, timer.deadline);
    return std::max(earliest - state_->now(), Duration::zero());
}

bool RunLoop::claimOwnership()
{
    std::thread::id none{};
    const auto self = std::this_thread::get_id();
    state_->owner.compare_exchange_strong(none, self);
    return state_->owner.load() == self;
}

bool RunLoop::isOwnerThread() const
{
    const auto owner = state_->owner.load();
    if (owner == std::thread::id{})
        return ::gettid() == ::getpid();
    return owner == std::this_thread::get_id();
}

} // namespace Platform
