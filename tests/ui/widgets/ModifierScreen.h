#pragma once

#include "platform/WindowSystem.h"
#include "ui/core/HostWindow.h"

#include <cstdint>

namespace WidgetTest {

/// Modifier answers of the test's choosing, in the platform's modifier bits; installed while it lives.
class ModifierScreen final : public UI::Native::ScreenQueries {
public:
    ModifierScreen() { install(this); }
    ~ModifierScreen() override { install(nullptr); }
    UI::Point mouseScreenLocation() const override { return {}; }
    bool isCapsLockOn() const override { return false; }
    bool isOptionKeyDown() const override { return (held & Platform::ModifierOption) != 0; }
    bool isShiftKeyDown() const override { return (held & Platform::ModifierShift) != 0; }
    bool isCommandKeyDown() const override { return (held & Platform::ModifierCommand) != 0; }

    std::uint32_t held = 0;
};

} // namespace WidgetTest
