#include "base/CanvasUICodeToken.h"

#include "base/Atomic.h"

namespace UI {

void CanvasUICodeToken::enter()
{
    if (Atomic::Increment(&nesting_) == 1)
        onFirstEnter();
}

void CanvasUICodeToken::leave()
{
    if (Atomic::Decrement(&nesting_) == 0)
        onLastLeave();
}

std::int32_t CanvasUICodeToken::getNestingCount() const { return Atomic::Load(&nesting_); }

} // namespace UI
