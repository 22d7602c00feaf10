#pragma once

#include "base/String.h"

#include <map>
#include <memory>

namespace Context {

/// A holder the plug-in factory wraps around a payload it shares with its caller. The hooks let a holder
/// take part in an instance's life and describe itself; the base does nothing and describes nothing.
/// Same thread as its owner.
class ContextBase {
public:
    using Properties = std::map<String, String>;

    explicit ContextBase(std::shared_ptr<void> payload);
    virtual ~ContextBase();
    ContextBase(const ContextBase&) = delete;
    ContextBase& operator=(const ContextBase&) = delete;

    /// Called once the holder is attached to an instance.
    virtual void OnAttach();
    /// Called before the holder leaves its instance.
    virtual void OnDetach();
    /// What the holder wants stored with the instance's state.
    virtual Properties GetStateProperties() const;
    /// What the holder wants reported to diagnostics.
    virtual Properties GetDiagnosticProperties() const;
    /// Called when the instance is reset.
    virtual void OnReset();

    const std::shared_ptr<void>& GetPayload() const { return payload_; }

private:
    std::shared_ptr<void> payload_;
};

} // namespace Context
