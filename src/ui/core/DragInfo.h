#pragma once

#include "base/String.h"

#include <cstdint>
#include <set>

namespace UI::Native {

/// A drag in progress as drop handlers see it: what the source allows and which data types it offers.
/// Plain value; main thread.
struct DragInfo {
    enum Operation : std::uint32_t { Copy = 1u << 0, Move = 1u << 1, Link = 1u << 2 };

    std::uint32_t allowedOperations = 0; ///< set of `Operation` bits
    std::set<String> offeredTypes;       ///< data type names offered by the source
};

} // namespace UI::Native
