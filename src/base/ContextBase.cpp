/*
 * Keeps a share in the payload moved into it until the object is destroyed, and supplies hooks
 * that do nothing or return empty maps.
 */
#include "base/ContextBase.h"

#include <utility>

namespace Context {

ContextBase::ContextBase(std::shared_ptr<void> payload)
    : payload_(std::move(payload))
{
}

ContextBase::~ContextBase() = default;

void ContextBase::OnAttach() { }

void ContextBase::OnDetach() { }

ContextBase::Properties ContextBase::GetStateProperties() const { return {}; }

ContextBase::Properties ContextBase::GetDiagnosticProperties() const { return {}; }

void ContextBase::OnReset() { }

} // namespace Context
