#pragma once

#include "base/String.h"

/// Free functions on path Strings. A folder path ends in exactly one '/'; a file path has no trailing
/// separator. '\\' is read as a separator on input; the normalising functions give '/' only. A blank path
/// is null, empty or made of blank bytes only.
///
/// Nothing here fails or throws, and nothing is cached: the environment (HOME) and the current working
/// folder are read at each call, so any thread may call these, though a change of either while a call
/// runs gives one or the other.
///
/// Paths that only differ in letter case are different files on this system, so comparison is exact.
namespace Util::Path {

/// Null for a blank path, otherwise `ExpandHome` of it.
String MakeAbsolute(const String& path);
/// "~" and a leading "~/" become the home folder; a relative path gets the working folder in front. An
/// absolute or empty path is returned as it is. No folding is done.
String ExpandHome(const String& path);
/// Null for a blank path, otherwise `ExpandHome` of it ending in a separator.
String MakeFolder(const String& path);

/// The folded folder form: separators unified and collapsed, "." kept, and each ".." removed together with
/// the name before it. A ".." with no name before it stays, except right after the root, which it cannot
/// leave. A relative path that folds away completely gives "./". An empty path gives "/".
String FoldDots(const String& path);
/// `FoldDots` of the path: always a folder form ending in '/'.
String Normalize(const String& path);
/// `Normalize` without its trailing '/' (the root gives the empty non-null String).
String NormalizeFile(const String& path);
/// Removes one trailing '/'.
String StripFolderSlash(const String& path);

/// The last component, ignoring trailing separators and a drive prefix such as "C:".
String FileName(const String& path);
/// `FileName` cut before its last '.'.
String FileNameWithoutExtension(const String& path);
/// What follows the last '.' of `FileName`; empty (not null) when there is none.
String Extension(const String& path);
/// The folder holding the path, as an absolute folder path; null for an empty path.
String Directory(const String& path);
/// Null for an empty path or a root, otherwise `Directory` of the absolute path.
String ParentFolder(const String& path);
/// True for an empty path and for one that folds to "/" or "./".
bool IsRoot(const String& path);
/// The name to show for the path: its file name, or for a root the null String (there is no volume name to
/// give on this system).
String DisplayName(const String& path);

/// True when both paths fold to the same text.
bool Equals(const String& a, const String& b);
/// The order of path-keyed maps and sorted lists: by folded text.
bool Less(const String& a, const String& b);

/// `MakeAbsolute` of the plain concatenation; `folder` is expected to end in '/'.
String Join(const String& folder, const String& name);
/// `MakeFolder` of the plain concatenation.
String JoinFolder(const String& folder, const String& name);

} // namespace Util::Path
