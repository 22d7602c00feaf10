/*
 * Builds file and folder errors through one private constructor; the two ways in differ only in
 * how they normalise the path.
 */
#include "base/File.h"

#include "base/Path.h"

namespace Util {

File::Error::Error(int code, const char* messageTemplate, const String& path, checked_value<int> systemError)
    : Error(StoredPath{}, code, messageTemplate, Path::NormalizeFile(path), systemError)
{
}

File::Error File::Error::ForFolder(
    int code, const char* messageTemplate, const String& path, checked_value<int> systemError)
{
    return Error(StoredPath{}, code, messageTemplate, Path::Normalize(path), systemError);
}

// The StoredPath tag selects this constructor, which stores the path exactly as given because its
// callers have already normalised it.
File::Error::Error(
    StoredPath, int code, const char* messageTemplate, const String& path, checked_value<int> systemError)
    : BasicError(code, messageTemplate)
    , path_(path)
    , systemError_(systemError)
{
}

} // namespace Util
