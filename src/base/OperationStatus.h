#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <vector>

namespace Util {

/// Keeps the first failure of an operation made of several steps, so that the report names the step that went
/// wrong and not whatever failed after it. One thread at a time.
class OperationStatus {
public:
    explicit OperationStatus(const String& label)
        : label_(label)
    {
    }

    /// Records the failure unless one is recorded already.
    void SetFailure(const String& message, int code, int detail);

    const String& GetLabel() const noexcept { return label_; }
    bool HasFailed() const noexcept { return failed_; }
    const String& GetMessage() const noexcept { return message_; }
    checked_value<int> GetCode() const noexcept { return code_; }
    int GetDetail() const noexcept { return detail_; }
    const std::vector<String>& GetItems() const noexcept { return items_; }
    std::vector<String>& GetItems() noexcept { return items_; }

private:
    String label_;
    bool failed_ = false;
    String message_;
    checked_value<int> code_;
    int detail_ = 0;
    std::vector<String> items_;
};

} // namespace Util
