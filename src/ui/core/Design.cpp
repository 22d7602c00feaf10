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

namespace {
DesignAidLink& designAidLink()
{
    static DesignAidLink link;
    return link;
}
} // namespace

void DesignAidLink::install(DesignAidLink link) { designAidLink() = std::move(link); }

const DesignAidLink& DesignAidLink::get() { return designAidLink(); }

void Design::setFactory(Factory function) { factory() = std::move(function); }

std::unique_ptr<Design> Design::create(Frame& frame)
{
    if (factory())
        if (auto made = factory()(frame))
            return made;
    return std::make_unique<Design>(frame);
}

} // namespace UI
