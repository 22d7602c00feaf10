/*
 * Steps an atomic time count by hand for a run loop, which must outlive the clock because the
 * destructor still calls it.
 */
#include "support/ManualClock.h"

namespace TestSupport {

ManualClock::ManualClock(Platform::RunLoop* loop)
    : loop_(loop)
{
    if (loop_)
        loop_->setClock(this);
}

ManualClock::~ManualClock()
{
    if (loop_)
        loop_->setClock(nullptr);
}

void ManualClock::advance(Duration step)
{
    // The time moves before the refresh, so the loop sees the new time.
    now_.fetch_add(step.count());
    if (loop_)
        loop_->refresh();
}

} // namespace TestSupport
