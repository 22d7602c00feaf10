#pragma once

#include <functional>
#include <memory>
#include <utility>

/// Base of every object that connects its own handlers to signals. A handler connected with a `Trackable` as its
/// owner is never called again once the owner is destroyed, even when the signal lives on or is emitting at that
/// moment. Not synchronised: owners and their signals live on one thread.
class Trackable {
public:
    /// Calls `function` with the signal's arguments; an empty function object is a programming error.
    template <class Function, class... Args> static void Invoke(const Function& function, Args&&... args)
    {
        if constexpr (requires { static_cast<bool>(function); }) {
            if (!static_cast<bool>(function))
                throw std::bad_function_call();
        }
        std::invoke(function, std::forward<Args>(args)...);
    }

    /// What signals watch to learn that this object is gone. Made on first use, so objects nobody
    /// connects to cost nothing.
    std::weak_ptr<void> TrackingToken() const
    {
        if (!token_)
            token_ = std::make_shared<char>(0);
        return token_;
    }

protected:
    Trackable() = default;
    // A copy is a new owner: the connections of the original stay with the original.
    Trackable(const Trackable&) { }
    Trackable& operator=(const Trackable&) { return *this; }
    ~Trackable() = default;

    /// Ends every connection owned by this object at once, before the derived parts are torn down.
    void DisconnectTracked() { token_.reset(); }

private:
    mutable std::shared_ptr<void> token_;
};
