/*
 * Holds the two hooks that the window system layer fills in: the host window maker, and the screen
 * queries, whose pointer falls back to noScreen and so is never null.
 */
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

// The function-local static is built on first use, so a maker can be installed even during static
// initialisation.
HostWindowMaker& hostWindowMaker()
{
    static HostWindowMaker maker;
    return maker;
}

} // namespace

void setHostWindowMaker(HostWindowMaker maker) { hostWindowMaker() = std::move(maker); }

std::unique_ptr<HostWindow> createHostWindow(
    Canvas* canvas, const String& name, HostWindow* parent, Util::ConfigFile* configuration)
{
    const HostWindowMaker& maker = hostWindowMaker();
    return maker ? maker(canvas, name, parent, configuration) : nullptr;
}

const ScreenQueries& ScreenQueries::get() { return *installed; }

void ScreenQueries::install(const ScreenQueries* queries) { installed = queries ? queries : &noScreen; }

} // namespace UI::Native
