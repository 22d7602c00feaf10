#pragma once

#include <stdexcept>
#include <string>

namespace Adapter {

/// A failure the user can act on: its message is one line that says what went wrong and what to do.
class AdapterError : public std::runtime_error {
public:
    explicit AdapterError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace Adapter
