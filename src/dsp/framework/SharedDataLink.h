#pragma once

#include "dsp/framework/ElementCommandFifo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace DSP {

/// The two queues through which a participant of the maker's data-sharing library exchanges
/// commands with us: one towards the UI side, one towards the DSP side.
struct SharedDataMailbox {
    explicit SharedDataMailbox(const String& name)
        : toUI(String("%1 UI FIFO").Arg(name), 512, true)
        , toDSP(String("%1 Process FIFO").Arg(name), 512, true)
    {
    }

    ElementCommandFifo toUI;
    ElementCommandFifo toDSP;
};

/// What ties an element set to the data-sharing library: the source of the library's current ids
/// and one entry per id seen, which may carry a mailbox. UI thread only.
struct SharedDataLink {
    /// The library's current list of ids; an empty function stands for a library that is absent.
    std::function<std::vector<std::uint32_t>()> currentIds;
    /// By id; an entry starts without a mailbox.
    std::map<std::uint32_t, std::shared_ptr<SharedDataMailbox>> entries;
};

} // namespace DSP
