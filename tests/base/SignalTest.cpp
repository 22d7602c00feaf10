/*
 * Drives signals through their whole life: connecting handlers, emitting, and cutting handlers off
 * by handle, by owner or by destroying the signal. Most tests let each handler append a letter to
 * a shared log, so one string comparison checks which handlers ran, how often and in what order.
 * Several tests change the connections from inside a running emission, where the list of handlers
 * shifts under the loop that walks it.
 */
#include "base/Signal.h"
#include "base/DestructorObserver.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// `log` must be set before `note` runs, because `note` dereferences it without a check.
struct Owner : Trackable {
    std::string* log = nullptr;
    char mark = '?';
    void note(float) { *log += mark; }
};

} // namespace

TEST(Signal, CallsHandlersInConnectionOrderWithTheArguments)
{
    Signal<int, bool&> signal;
    std::string log;
    signal.connect([&](int v, bool& handled) { log += "a" + std::to_string(v); });
    signal.connect([&](int v, bool& handled) {
        log += "b" + std::to_string(v);
        handled = true;
    });
    bool handled = false;
    signal.emit(7, handled);
    EXPECT_EQ(log, "a7b7");
    EXPECT_TRUE(handled) << "a reference argument reaches the emitter again";
}

TEST(Signal, AnUnusedSignalCostsNothingToEmit)
{
    Signal<float> signal;
    // Counting starts after the signal is constructed, so only what `emit` itself allocates falls
    // between here and the check.
    TestSupport::AllocationCounter counter;
    signal.emit(1.0f);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(signal.connectionCount(), 0u);
}

TEST(Signal, HandlersEndWithTheirOwner)
{
    Signal<float> signal;
    std::string log;
    auto first = std::make_unique<Owner>();
    first->log = &log;
    first->mark = 'f';
    Owner second;
    second.log = &log;
    second.mark = 's';
    signal.connect(first.get(), [&](float) { log += 'f'; });
    signal.connect(&second, &Owner::note); // tracked because Owner is Trackable
    signal.emit(1);
    first.reset();
    // The first emission logs "fs". With the first owner gone this one adds only "s", which gives
    // "fss".
    signal.emit(2);
    EXPECT_EQ(log, "fss");
}

TEST(Signal, SurvivesAnOwnerDestroyedDuringEmission)
{
    Signal<> signal;
    std::string log;
    auto victim = std::make_unique<Owner>();
    signal.connect([&] {
        log += 'k';
        // Runs before the victim's own handler gets its turn, so 'v' must be skipped within the
        // same emission. In the second emission the pointer is already empty and the reset does
        // nothing.
        victim.reset();
    });
    signal.connect(victim.get(), [&] { log += 'v'; });
    signal.connect([&] { log += 'z'; });
    signal.emit();
    signal.emit();
    EXPECT_EQ(log, "kzkz");
}

TEST(Signal, SurvivesDisconnectionDuringEmission)
{
    Signal<> signal;
    std::string log;
    // Both handles are declared ahead of the handlers because the first lambda captures them by
    // reference, and they are assigned before `emit` runs it.
    Connection self;
    Connection later;
    self = signal.connect([&] {
        log += 'a';
        self.Disconnect();
        later.Disconnect();
    });
    later = signal.connect([&] { log += 'b'; });
    signal.connect([&] { log += 'c'; });
    signal.emit();
    signal.emit();
    // The first emission logs "ac", since 'b' is cut off before its turn. The second logs only
    // "c".
    EXPECT_EQ(log, "acc");
    EXPECT_FALSE(self.IsConnected());
}

TEST(Signal, SurvivesItsOwnDestructionDuringEmission)
{
    // Held on the heap so that a handler can destroy the signal while its `emit` is still on the
    // stack.
    auto signal = std::make_unique<Signal<>>();
    std::string log;
    signal->connect([&] {
        log += 'a';
        signal.reset();
    });
    signal->connect([&] { log += 'b'; });
    signal->emit();
    EXPECT_EQ(log, "a") << "handlers after the destruction are disconnected";
}

TEST(Signal, ConnectionHandlesDisconnectOnlyWhenAsked)
{
    Signal<> signal;
    int calls = 0;
    signal.connect([&] { ++calls; }); // the handle is dropped: the connection stays
    Connection kept = signal.connect([&] { ++calls; });
    {
        ScopedConnection scoped = signal.connect([&] { ++calls; });
        signal.emit();
    }
    // Three handlers ran once. After the scope ends and `kept` is disconnected, one remains and
    // brings the count to 4.
    EXPECT_EQ(calls, 3);
    kept.Disconnect();
    signal.emit();
    EXPECT_EQ(calls, 4);
}

TEST(Signal, InvokingAnEmptyFunctionIsAnError)
{
    std::function<void(int)> empty;
    EXPECT_THROW(Trackable::Invoke(empty, 1), std::bad_function_call);
    int got = 0;
    Trackable::Invoke([&](int v) { got = v; }, 5);
    EXPECT_EQ(got, 5);
}

TEST(DestructorObserver, AnnouncesItsDestructionOnce)
{
    int announced = 0;
    {
        DestructorObserver observed;
        observed.destroyedSignal().connect([&] { ++announced; });
        EXPECT_EQ(announced, 0);
    }
    EXPECT_EQ(announced, 1);
}
