#pragma once

#include "base/CheckedValue.h"
#include "base/String.h"

#include <map>
#include <memory>
#include <variant>

namespace Analytics {

/// One usage-statistics event or screen view. A plain value, copied freely; any thread that owns it.
struct Hit {
    enum Type : int { Event = 0, ScreenView = 1 };

    using Value = std::variant<int, unsigned, float, String, bool, std::shared_ptr<Hit>>;

    String category;
    String action;
    Value value;
    checked_value<int> type;
    /// Dimension index to text, sent in ascending order of index.
    std::map<int, String> customDimensions;

    void setCustomDimension(int index, const String& text) { customDimensions[index] = text; }
    /// A hit needs an action and a type, and a nested hit must be valid itself, at any depth.
    bool isValid() const;
};

} // namespace Analytics
