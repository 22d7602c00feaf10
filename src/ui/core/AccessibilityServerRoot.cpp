#include "ui/core/AccessibilityServerRoot.h"

namespace UI::Native {

namespace {
AccessibilityServerRoot::Factory& factory()
{
    static AccessibilityServerRoot::Factory function;
    return function;
}
} // namespace

void AccessibilityServerRoot::setFactory(Factory function) { factory() = std::move(function); }

std::unique_ptr<AccessibilityServerRoot> AccessibilityServerRoot::create(Frame& frame)
{
    return factory() ? factory()(frame) : nullptr;
}

} // namespace UI::Native
