#pragma once

#include "base/Signal.h"

/// An object that announces its own end. Handlers of `destroyedSignal` run while the derived parts are already
/// gone, so they may use the object's address only as an identity. Same thread as the object.
class DestructorObserver {
public:
    DestructorObserver() = default;
    DestructorObserver(const DestructorObserver&) = delete;
    DestructorObserver& operator=(const DestructorObserver&) = delete;
    virtual ~DestructorObserver();

    Signal<>& destroyedSignal() { return destroyed_; }

private:
    Signal<> destroyed_;
};
