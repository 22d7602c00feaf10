#pragma once

#include "base/String.h"

class TiXmlDocument;

namespace Util {
class PropertySerializer;
class Resources;
} // namespace Util

namespace UI {

class Frame;
class Window;
class WindowFactory;

/// What reading and writing layouts needs of an editor: the frame whose top-level windows a frame layout
/// addresses, the factory that makes the windows a layout adds, the property converters, the resource
/// folder of the ".layout" files and the resources they are embedded in. Any of the pointers may be null;
/// what needs it is then skipped as if the layout asked for something unknown.
struct LayoutEnvironment {
    static inline const String kDefaultLayoutFolder{"UI/Layout"};

    Frame* frame = nullptr;
    WindowFactory* factory = nullptr;
    const Util::PropertySerializer* serializer = nullptr;
    String layoutFolder = kDefaultLayoutFolder;
    Util::Resources* resources = nullptr;

    /// The frame's canvas's factory, converters and layout folder, with the program's resources.
    static LayoutEnvironment of(Frame* frame);
};

// Applying layout files to windows, and writing a window subtree back into them. A null target or source
// stands for the frame: the layout's window elements then address the frame's top-level windows. Once a
// document has been accepted a bad element is skipped with a diagnostic (LayoutDiagnostics) and the load
// still succeeds; loading fails only for a missing, empty, unreadable or malformed file or a wrong root.
// A "Layout" key that would leave the layout folder, or names a layout that is being applied already
// (a layout naming itself, or two naming each other), is skipped. Main thread only.

/// Loads the layout at `relativePath` from `folder` (which ends in '/') or, failing that, from the
/// embedded resources, applies it, and then tells the target that its layout is loaded. An empty folder
/// means the embedded resources alone.
bool loadLayoutFile(const String& folder, const String& relativePath, Frame* frame, Window* target);
bool loadLayoutFile(
    const LayoutEnvironment& environment, const String& folder, const String& relativePath, Window* target);

/// As `loadLayoutFile`, without telling the target; sub-layouts load this way.
bool loadMediaLayout(const String& folder, const String& relativePath, Frame* frame, Window* target);
bool loadMediaLayout(
    const LayoutEnvironment& environment, const String& folder, const String& relativePath, Window* target);

/// Reads, parses and applies one file. Layouts it names are looked up in the resources only.
bool readLayoutFile(const String& fullPath, Frame* frame, Window* target);
bool readLayoutFile(const LayoutEnvironment& environment, const String& fullPath, Window* target);

/// Applies a parsed document; layouts it names are looked for in `folder` first.
bool applyLayoutDocument(
    const LayoutEnvironment& environment, const String& folder, const TiXmlDocument& document, Window* target);

/// Writes the source's subtree (the frame's top-level windows when it is null) into
/// `Util::Path::Join(folder, relativePath)`, and every sub-layout it holds into its own file beside it.
/// With `writeRoot` the source's own rectangle and properties go on the root. Dialogs are never written.
/// No folder is created. False when any of the files could not be written; those that could are kept.
bool saveLayoutFile(const String& folder, const String& relativePath, Frame* frame, Window* source, bool writeRoot);
bool saveLayoutFile(const LayoutEnvironment& environment, const String& folder, const String& relativePath,
    Window* source, bool writeRoot);

/// The layout of a key K, "<canvas layout folder>/K.layout", loaded into the target (the frame when it is
/// null): from the resource override folder when one is enabled and that load succeeds, otherwise from
/// the built-in layouts alone. False for an empty key or one that would leave the layout folder.
bool loadKeyedLayout(Frame* frame, Window* target, const String& key);

/// Saves the source's subtree (the frame's top-level windows when it is null) as the layout of a key.
/// Layouts are saved into the resource override folder only, never over the built-in ones: false without
/// an enabled, non-empty override folder, and for an empty key or one that would leave the layout folder.
bool saveKeyedLayout(Frame* frame, Window* source, const String& key, bool writeRoot);

} // namespace UI
