#pragma once

#include <string>

/// The desktop's Trash: the shared freedesktop layout with a "files" folder for the items and an "info" folder
/// with one ".trashinfo" record per item, so that file managers can list and restore what we threw away.
/// Any thread; it only moves entries and writes the record.
namespace Platform::Trash {

/// The Trash of the user's home: `$XDG_DATA_HOME/Trash/`, by default `~/.local/share/Trash/`.
std::string homeTrashFolder();

/// Moves the entry at the absolute path `path` (a file, a folder or a link, not followed) into the Trash of its
/// volume: the home Trash when it lies on the same device, else the volume's `.Trash/<uid>` or `.Trash-<uid>`.
/// The record is written first and removed again when the move fails, so a failure leaves no trace.
/// Returns 0, or the system error number (ENOENT when there is nothing at the path).
int moveToTrash(const std::string& path);

} // namespace Platform::Trash
