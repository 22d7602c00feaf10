#include "ui/core/Cursor.h"

#include <array>

namespace UI {

namespace {

Cursor& currentCursor()
{
    static Cursor cursor;
    return cursor;
}

std::function<void(const Cursor&)>& applier()
{
    static std::function<void(const Cursor&)> function;
    return function;
}

Cursor::Resolver& resolver()
{
    static Cursor::Resolver function;
    return function;
}

using Shape = Cursor::StandardShape;
// By type code; the types without a shape are drawn by us.
constexpr std::array<Shape, Cursor::kLastTypeCode + 1> kStandardShapes{
    Shape::Arrow,
    Shape::Arrow,
    Shape::PointingHand,
    Shape::OpenHand,
    Shape::ClosedHand,
    Shape::ResizeUpDown,
    Shape::ClosedHand,
    Shape::ResizeLeftRight,
    Shape::None,
    Shape::IBeam,
    Shape::IBeamVertical,
    Shape::Crosshair,
    Shape::None,
    Shape::None,
    Shape::None,
    Shape::None,
    Shape::None,
    Shape::OpenHand,
    Shape::ClosedHand,
    Shape::None,
    Shape::None,
    Shape::None,
};

} // namespace

Cursor::StandardShape Cursor::standardShapeOf(std::int32_t typeCode)
{
    if (typeCode < 0 || typeCode > kLastTypeCode)
        return StandardShape::None;
    return kStandardShapes[static_cast<std::size_t>(typeCode)];
}

Cursor::Cursor(std::int32_t typeCode, std::int32_t mode)
    : type_(static_cast<Type>(typeCode))
    , mode_(mode)
    , standard_(standardShapeOf(typeCode))
{
    bool shown = false;
    if (typeCode >= 0 && typeCode < static_cast<std::int32_t>(Type::Named)) {
        if (resolver())
            shown = resolver()(typeCode, mode, standard_, resource_);
        else
            shown = standard_ != StandardShape::None;
    }
    if (!shown) {
        // Whatever cannot be shown is the arrow; the mode stays as given.
        type_ = Type::Arrow;
        name_ = String();
        standard_ = StandardShape::Arrow;
    }
}

void Cursor::set() const
{
    if (currentCursor() == *this)
        return;
    currentCursor() = *this;
    if (applier())
        applier()(*this);
}

void Cursor::setArrow() { Cursor().set(); }

const Cursor& Cursor::current() { return currentCursor(); }

void Cursor::setApplier(std::function<void(const Cursor&)> function) { applier() = std::move(function); }

void Cursor::setResolver(Resolver function) { resolver() = std::move(function); }

} // namespace UI
