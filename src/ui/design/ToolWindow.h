#pragma once

#include "base/String.h"
#include "ui/draw/Geometry.h"

#include <cstdint>

namespace UI {

class Frame;
class Window;

/// How one of the designer's tool windows opens: a titled panel that can be closed, miniaturised and resized.
struct ToolWindowSpec {
    String title;
    Rect content;
    Size minimumContent;
    std::uint32_t background = 0;
};

/// Opens the host window of a tool's own frame as a top-level panel owned by the editor's window (kept
/// above it) and makes `tool` the frame's root,
/// with design mode kept off there so the tool never edits itself. Main thread only.
void openToolWindow(Frame& frame, Window& tool, const ToolWindowSpec& spec);

/// The rightmost column a window or anything in it draws in, texts by their measured width: a label's
/// window may be narrower than its text. A hidden window draws nothing.
int rightmostColumn(Window& window);

/// The width `window` needs for each of its children to show whole: from its left edge to the rightmost
/// column they draw in, plus `margin`. `except`, when not null, is a child left out, one that takes whatever
/// width it is given.
int widthForChildren(Window& window, const Window* except, int margin);

/// The first column right of what `label` draws, plus `gap`, in the coordinates of its parent: where the
/// field it names may start.
int columnPastLabel(Window& label, int gap);

} // namespace UI
