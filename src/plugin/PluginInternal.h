#pragma once

// What the instance's own source files share: the request contexts, the capture buffer's size, the
// installed makers and the copying of text into the fixed fields of the host's records. Not for use
// outside src/plugin.

#include "base/String.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace PluginInternal {

inline constexpr std::uint32_t kUIContext = 1;
inline constexpr std::uint32_t kProcessingContext = 0;
inline constexpr std::size_t kRecordCaptureBytes = 100000;

/// A maker that a layer above installs for the whole process; each instance takes a copy when it needs one,
/// so an install while an instance runs never changes a maker under its feet.
template <class Maker> class InstalledMaker {
public:
    void install(Maker maker)
    {
        std::lock_guard lock(mutex_);
        maker_ = std::move(maker);
    }
    Maker get() const
    {
        std::lock_guard lock(mutex_);
        return maker_;
    }

private:
    mutable std::mutex mutex_;
    Maker maker_;
};

inline void CopyText(char* field, std::size_t fieldSize, const String& text)
{
    const std::size_t length = std::min<std::size_t>(text.Length(), fieldSize - 1);
    std::memcpy(field, text.c_str(), length);
    field[length] = '\0';
}

} // namespace PluginInternal
