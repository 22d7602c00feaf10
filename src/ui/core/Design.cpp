#include "ui/core/Design.h"

#include "ui/core/Frame.h"

namespace UI {

namespace {
Design::Factory& factory()
{
    static Design::Factory function;
    return function;
}
} // namespace

Rect Design::getCaptureRect() const
{
    const Size size = frame_.getSize();
    return Rect(0, size.width - 1, 0, size.height - 1);
}

void Design::setFactory(Factory function) { factory() = std::move(function); }

std::unique_ptr<Design> Design::create(Frame& frame)
{
    if (factory())
        if (auto made = factory()(frame))
            return made;
    return std::make_unique<Design>(frame);
}

} // namespace UI
