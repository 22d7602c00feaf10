#include "ui/core/Cursor.h"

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

} // namespace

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

} // namespace UI
