#pragma once

#include "dsp/framework/DSPCommand.h"
#include "dsp/voice/SynthVoiceController.h"

namespace DSP {

/// The panic action: silences every voice of one controller at the start of the next audio block.
/// Posted from the UI thread; its audio-thread part runs once and the command then finishes.
class KillAllVoicesCommand final : public DSPCommand {
public:
    explicit KillAllVoicesCommand(Instrument::SynthVoiceController* controller)
        : controller_(controller)
    {
    }

    bool executeDSP() override
    {
        if (controller_ != nullptr)
            controller_->allNotesOff();
        return false;
    }

private:
    Instrument::SynthVoiceController* controller_ = nullptr;
};

} // namespace DSP
