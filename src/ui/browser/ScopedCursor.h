#pragma once

#include "ui/core/Cursor.h"

namespace UI {

/// Shows a cursor for as long as it lives and makes another current at its end. The wait cursor is not
/// shown at all: on this system it would only flicker over operations that are over before it is drawn.
/// UI thread.
class ScopedCursor {
public:
    ScopedCursor(const Cursor& cursor, const Cursor& restoreCursor, bool active);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

    /// The wait cursor held over a long operation, with the arrow to come back to.
    static ScopedCursor wait() { return ScopedCursor(waitCursor(), Cursor(), true); }
    static Cursor waitCursor() { return Cursor(Cursor::Type::ArrowAlt, 0); }

    bool active = false;

private:
    Cursor restoreCursor_;
};

} // namespace UI
