#include "ui/core/HostWindow.h"

namespace UI::Native {

namespace {

class NoScreen final : public ScreenQueries {
public:
    Point mouseScreenLocation() const override { return {}; }
    bool isCapsLockOn() const override { return false; }
};

const NoScreen noScreen;
const ScreenQueries* installed = &noScreen;

} // namespace

const ScreenQueries& ScreenQueries::get() { return *installed; }

void ScreenQueries::install(const ScreenQueries* queries) { installed = queries ? queries : &noScreen; }

} // namespace UI::Native
