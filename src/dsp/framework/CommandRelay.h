#pragma once

#include "dsp/framework/ElementCommandFifo.h"

namespace DSP {

class DSPCommand;

/// Carries commands round between the two sides of a shared meter-data source that is not an element:
/// the processing side pops the process FIFO, runs each command's processing part and pushes it into the
/// UI FIFO; the UI side drains the UI FIFO here. The relay owns every command it holds and deletes those
/// left when it goes. `DrainUIFifo` is for the UI thread; the FIFOs themselves take any thread.
class CommandRelay {
public:
    CommandRelay();
    ~CommandRelay();
    CommandRelay(const CommandRelay&) = delete;
    CommandRelay& operator=(const CommandRelay&) = delete;

    ElementCommandFifo& GetProcessFifo() { return processFifo_; }
    ElementCommandFifo& GetUIFifo() { return uiFifo_; }

    /// Runs the UI part of every command waiting in the UI FIFO. A command marked done, or whose UI part
    /// answers false, is finished and deleted; one still active goes back into the process FIFO.
    void DrainUIFifo();

private:
    static constexpr std::uint32_t kFifoSlots = 64;

    ElementCommandFifo processFifo_{String("Relay Process FIFO"), kFifoSlots, true};
    ElementCommandFifo uiFifo_{String("Relay UI FIFO"), kFifoSlots, true};
};

} // namespace DSP
