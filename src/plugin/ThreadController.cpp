/*
 * Creates two critical sections labelled with the instance's name and picks one by context index,
 * handing out a raw pointer that the caller does not own.
 */
#include "plugin/ThreadController.h"

ThreadController::ThreadController(const String& name)
    : name_(name)
    , processing_(std::make_shared<Atomic::CriticalSection>(String("%1 Processing CritSec").Arg(name)))
    , ui_(std::make_shared<Atomic::CriticalSection>(String("%1 UI CritSec").Arg(name)))
{
}

ThreadController::~ThreadController() = default;

Atomic::CriticalSection* ThreadController::getLock(std::uint32_t context) const
{
    return context == kUIContext ? ui_.get() : processing_.get();
}
