/*
 * Keeps a command circulating until it finishes: the UI drain sends it back to the process FIFO
 * while it is active and otherwise deletes it.
 */
#include "dsp/framework/CommandRelay.h"

#include "dsp/framework/DSPCommand.h"

namespace DSP {

CommandRelay::CommandRelay() = default;

CommandRelay::~CommandRelay()
{
    DSPCommand* command = nullptr;
    while (processFifo_.Pop(command))
        delete command;
    while (uiFifo_.Pop(command))
        delete command;
}

void CommandRelay::DrainUIFifo()
{
    DSPCommand* command = nullptr;
    while (uiFifo_.Pop(command)) {
        // Deactivating a done command first makes the next test skip its UI part.
        if (command->isDone())
            command->deactivate();
        if (command->isActive() && !command->executeUI())
            command->deactivate();
        // The process FIFO grows, so it always takes a command still active.
        if (command->isActive())
            processFifo_.Push(command);
        else
            delete command;
    }
}

} // namespace DSP
