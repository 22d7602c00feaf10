/*
 * Looks a face up through the map's weak entry, opens it with FreeType if that has expired, and
 * hands out a shared holder whose deleter closes the face.
 */
#include "ui/draw/FreeTypeFontFaceCache.h"

#include "base/Path.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace UI {

std::shared_ptr<FaceHolder> FreeTypeFontFaceCache::getFace(const String& path, unsigned faceIndex)
{
    const String normalised = Util::Path::NormalizeFile(path);
    Key key{static_cast<int>(faceIndex), normalised};
    const auto known = faces_.find(key);
    if (known != faces_.end())
        if (std::shared_ptr<FaceHolder> open = known->second.lock())
            return open;

    FT_Face face = nullptr;
    {
        auto library = freeTypeLibrary().with([&](FTLibraryWrapper* wrapper) { return wrapper->handle(); });
        Atomic::ScopedLock lock(freeTypeLock());
        if (!library || normalised.IsEmpty()
            || FT_New_Face(library, normalised.c_str(), static_cast<FT_Long>(faceIndex), &face) != 0)
            face = nullptr;
    }
    // A failed open leaves no new entry, so the next request tries the file again.
    if (!face)
        return {};

    std::shared_ptr<FaceHolder> holder(new FaceHolder(face, &freeTypeLock()), &FreeTypeFontFaceCache::face_deleter);
    // Overwrites the expired entry a closed face left under the same key, so reopening does not
    // grow the map.
    faces_[std::move(key)] = holder;
    return holder;
}

void FreeTypeFontFaceCache::face_deleter(FaceHolder* holder)
{
    if (!holder)
        return;
    {
        // The inner block ends this access before the delete below, as it must not outlive its
        // holder.
        FaceHolder::Access face(*holder);
        if (*face)
            FT_Done_Face(*face);
        *face = nullptr;
    }
    delete holder;
}

} // namespace UI
