#pragma once

#include "platform/RunLoop.h"

#include <functional>
#include <memory>
#include <vector>

namespace NativeTest {

/// Runs `steps` one per turn of the run loop, from inside whatever modal loop is turning it.
inline void runStepsInTurns(std::vector<std::function<void()>> steps)
{
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [shared, next](std::size_t i) {
        if (i >= shared->size()) {
            // Breaks the cycle between the function and its own copy.
            Platform::RunLoop::shared().post([next] { *next = nullptr; });
            return;
        }
        (*shared)[i]();
        Platform::RunLoop::shared().post([next, i] {
            if (*next)
                (*next)(i + 1);
        });
    };
    Platform::RunLoop::shared().post([next] { (*next)(0); });
}

} // namespace NativeTest
