#pragma once

#include "dsp/framework/DSPCommand.h"

namespace DSP {

/// An element's request to load one of its numbered items (an impulse, a waveshape). The audio thread's
/// parameter setter makes it, and the element's `PendingLoadCommand` takes it. Audio thread only.
struct PendingLoad {
    unsigned index = 0;
    bool requested = false;

    void request(unsigned item) noexcept
    {
        index = item;
        requested = true;
    }
};

/// Lives as long as its element, going up and down between the threads: on the audio thread it takes the
/// element's pending request, and on the UI thread it loads the item asked for, so that reading and building
/// happen off the audio thread. It never finishes. `collectDSP` and `releaseUI` let an element hand something
/// else up with it, such as a replaced impulse that must be freed on the UI thread.
template <class Owner> class PendingLoadCommand : public DSPCommand {
public:
    using Load = void (Owner::*)(unsigned index);

    PendingLoadCommand(Owner* owner, PendingLoad& request, Load load)
        : owner_(owner)
        , request_(request)
        , load_(load)
    {
    }

    bool executeDSP() override
    {
        if (request_.requested) {
            index_ = request_.index;
            pending_ = true;
            request_.requested = false;
        }
        collectDSP();
        return true;
    }

    bool executeUI() override
    {
        releaseUI();
        if (pending_) {
            (owner_->*load_)(index_);
            pending_ = false;
        }
        return true;
    }

    void markDone() override { }

protected:
    /// After the request is taken, on the audio thread.
    virtual void collectDSP() { }
    /// Before the load, on the UI thread.
    virtual void releaseUI() { }

private:
    Owner* owner_;
    PendingLoad& request_;
    Load load_;
    unsigned index_ = 0;
    bool pending_ = false;
};

} // namespace DSP
