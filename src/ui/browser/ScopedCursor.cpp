#include "ui/browser/ScopedCursor.h"

namespace UI {

ScopedCursor::ScopedCursor(const Cursor& cursor, const Cursor& restoreCursor, bool isActive)
    : active(isActive)
    , restoreCursor_(restoreCursor)
{
    if (cursor == waitCursor()) {
        active = false;
        return;
    }
    if (active)
        cursor.set();
}

ScopedCursor::~ScopedCursor()
{
    if (active)
        restoreCursor_.set();
}

} // namespace UI
