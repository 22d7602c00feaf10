#pragma once

#include "base/String.h"

#include <cstdint>

namespace Util {

/// What an undo history asks of the object whose states it keeps: the sizes and version of its state,
/// saving and loading one, where the history file lies, and a refresh after an undo. The plug-in
/// instance answers these; UI thread, under the instance's UI section.
class HistoryDelegate {
public:
    virtual ~HistoryDelegate() = default;
    virtual std::uint32_t historyStateSize() = 0;
    virtual std::uint32_t historyDefaultStateSize() = 0;
    virtual std::uint32_t historyStateVersion() = 0;
    virtual bool historySaveState(std::uint32_t size, void* buffer) = 0;
    virtual bool historyLoadState(std::uint32_t size, const void* buffer, std::uint32_t version) = 0;
    virtual bool historySaveDefaultState(std::uint32_t size, void* buffer) = 0;
    virtual String historyFilePath() = 0;
    virtual void historyRefresh() = 0;
};

} // namespace Util
