#pragma once

// How the window tree's drags meet the window system's: type names against the media types a drag
// carries, the operation bits of either side, and the drag that a frame view hands to its frame.
// Main thread.

#include "base/String.h"
#include "ui/core/DragInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {
class NativeWindow;
struct WindowEvent;
} // namespace Platform

namespace UI::Native {

/// Files travel as a list of URIs, one a line.
inline constexpr const char* kFileListType = "text/uri-list";

/// "String" is plain UTF-8 text; any other name is our own media type, named after it.
std::string dragTypeForName(const String& name);
/// The reverse; a type of another program keeps its own name.
String nameForDragType(const std::string& type);

/// Toolkit bits (1 copy, 2 move, 4 link) to the window system's and back; unknown bits are dropped.
std::uint32_t platformDragOperations(std::uint32_t toolkit);
std::uint32_t toolkitDragOperations(std::uint32_t platform);

/// What a drag event of `window` offers, with its data read through the window while the drag lasts.
DragInfo dragInfoFor(Platform::NativeWindow& window, const Platform::WindowEvent& event);

/// The local paths of a URI list: "file:" URIs decoded, comments and other schemes skipped.
std::vector<String> pathsFromUriList(const std::string& list);
/// A URI list of local paths, each percent-encoded as URIs need.
std::string uriListFromPaths(const std::vector<String>& paths);

} // namespace UI::Native
