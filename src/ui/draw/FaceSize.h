#pragma once

// The font library's handles, kept out of headers.
struct FT_FaceRec_;
struct FT_SizeRec_;

namespace UI::FaceSize {

// Sizes set on a shared face through one size object. Setting a size makes the library rescale (and for
// hinted faces rerun their set-up programs), so each size object remembers the request it holds and a
// repeated request costs only the activation. Every size change of the text code goes through here, so the
// memory stays true. Main thread, under the font library's lock where the face needs it.

/// Makes `size` the face's active size (the face's current one when null) at a character height in 26.6
/// pixels and a resolution in dots per inch on both axes. False when the library refuses.
bool useCharSize(FT_FaceRec_* face, FT_SizeRec_* size, long height26, unsigned dpi);

/// The same with whole pixel sizes on both axes.
bool usePixelSizes(FT_FaceRec_* face, FT_SizeRec_* size, unsigned widthPx, unsigned heightPx);

} // namespace UI::FaceSize
