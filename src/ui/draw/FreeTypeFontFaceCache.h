#pragma once

#include "base/String.h"
#include "ui/draw/FreeTypeLibrary.h"

#include <map>
#include <memory>
#include <utility>

namespace UI {

/// One open face, guarded by the font library's lock. Read the face pointer only through an access.
using FaceHolder = Atomic::LockOnAccessInstance<FT_FaceRec_*>;

/// The faces of one canvas: each file and face index is opened once and shared by every font that uses
/// it, and closed when the last of them lets go. The cache only watches the faces, it does not keep them
/// open. Paths are compared after folding "." and ".." and doubled separators, but with letter case kept:
/// on this system two spellings name two files. Main thread only.
class FreeTypeFontFaceCache {
public:
    FreeTypeFontFaceCache() = default;
    FreeTypeFontFaceCache(const FreeTypeFontFaceCache&) = delete;
    FreeTypeFontFaceCache& operator=(const FreeTypeFontFaceCache&) = delete;

    /// The face, opened now unless a font holds it already; empty when the file is missing, is no font or
    /// lacks the index.
    std::shared_ptr<FaceHolder> getFace(const String& path, unsigned faceIndex);

    /// Closes the face under the library lock and deletes its holder; the shared pointers' deleter.
    static void face_deleter(FaceHolder* holder);

    /// Entries kept, including those of faces closed since.
    std::size_t entryCount() const { return faces_.size(); }

private:
    struct Key {
        int faceIndex = 0;
        String normalisedPath;
        bool operator<(const Key& other) const
        {
            if (faceIndex != other.faceIndex)
                return faceIndex < other.faceIndex;
            return normalisedPath < other.normalisedPath;
        }
    };
    std::map<Key, std::weak_ptr<FaceHolder>> faces_;
};

} // namespace UI
