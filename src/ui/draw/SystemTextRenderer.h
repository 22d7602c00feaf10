#pragma once

#include "ui/draw/Font.h"
#include "ui/draw/FreeTypeFontFaceCache.h"

struct FT_SizeRec_;

namespace UI {

/// The system renderer's state inside a `Font`: the system font's face with a size object of its own.
/// Main thread only.
struct Font::SystemRenderer {
    SystemRenderer() = default;
    ~SystemRenderer();
    SystemRenderer(const SystemRenderer&) = delete;
    SystemRenderer& operator=(const SystemRenderer&) = delete;

    std::shared_ptr<FaceHolder> face;
    FT_SizeRec_* size = nullptr; ///< belongs to the face
    double ascender = 0.0; ///< pixels at the description's size
    /// One-character texts of these are never smoothed, so they stay crisp lines.
    const char* unsmoothed = "+-_";
};

} // namespace UI
