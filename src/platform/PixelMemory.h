#pragma once

// Memory for back buffers. When the display server can read our memory directly (X11's shared-memory
// extension on the same machine), back buffers live in shared segments and presenting hands the server a
// rectangle instead of its pixels; otherwise they come from the heap. Main thread, like the window system;
// the bookkeeping itself is guarded, so a release from elsewhere is safe.

#include <cstddef>
#include <functional>

namespace Platform {

/// Zero-filled memory for `bytes` of pixels: a shared segment while shared pixel memory is enabled and the
/// system grants one, else the heap. Throws std::bad_alloc when neither can be had.
void* allocatePixelMemory(std::size_t bytes);
/// Gives back what `allocatePixelMemory` gave; null does nothing.
void releasePixelMemory(void* memory);

/// Counts users that want new blocks in shared segments (each display connection that can read them):
/// true adds one, false takes one away, and segments are used while any remain. Blocks already given keep
/// their kind.
void enableSharedPixelMemory(bool enabled);

/// The shared segment that holds `memory` (anywhere inside it): its id and its start; false for heap memory.
bool findSharedPixelSegment(const void* memory, int& segmentId, const void*& segmentStart);

/// Called with a segment's id just before the segment is released, so that a display server that
/// attached it can let go first. Returns a token for `removeSharedSegmentListener`.
int addSharedSegmentListener(std::function<void(int segmentId)> beforeRelease);
void removeSharedSegmentListener(int token);

} // namespace Platform
