#include "ui/draw/FreeTypeFontAGG.h"

#include "ui/draw/AGGCompose.h"
#include "ui/draw/AGGRenderHelper.h"
#include "ui/draw/CoverageCache.h"
#include "ui/draw/FaceSize.h"

#include <agg_basics.h>
#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_conv_transform.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <string>

namespace UI {

namespace {

constexpr unsigned kStraightSourceOver = 26;
constexpr int kFontCachePoolSize = 32;
constexpr double kHorizontalOversampling = 64.0;
constexpr double kBaseScale = 1.0;
constexpr double kLineFeedAdvance = -1.25;
constexpr unsigned short kLineFeed = 10;
// The editor's busiest font keeps about 150 kB of text coverage, a text about a kilobyte; the rest leaves
// room for the values that knobs show as they turn.
constexpr std::size_t kTextCoverageBudgetBytes = 512u << 10;

struct ComposeBlender {
    using color_type = agg::rgba8;
    using order_type = agg::order_bgra;
    using value_type = color_type::value_type;

    static void blend_pix(
        unsigned op, value_type* p, value_type r, value_type g, value_type b, value_type a, agg::cover_type cover)
    {
        AGGCompose::composePixel(op, p, r, g, b, a, cover);
    }
};
using ComposeFormat = agg::pixfmt_custom_blend_rgba<ComposeBlender, agg::rendering_buffer>;

enum class GlyphForm { None, Gray, Outline };

/// A glyph as the engine prepared it: an outline path in pixels (y down when flipped) or a gray bitmap.
struct PreparedGlyph {
    std::uint32_t index = 0;
    GlyphForm form = GlyphForm::None;
    agg::path_storage path;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double advanceX = 0.0;
    double advanceY = 0.0;
};

struct OutlineSink {
    agg::path_storage* path;
    double flip;
    double x(const FT_Vector* v) const { return static_cast<double>(v->x) / 64.0; }
    double y(const FT_Vector* v) const { return flip * static_cast<double>(v->y) / 64.0; }
};

int moveTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->close_polygon();
    sink->path->move_to(sink->x(to), sink->y(to));
    return 0;
}
int lineTo(const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->line_to(sink->x(to), sink->y(to));
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->curve3(sink->x(control), sink->y(control), sink->x(to), sink->y(to));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* sink = static_cast<OutlineSink*>(user);
    sink->path->curve4(sink->x(c1), sink->y(c1), sink->x(c2), sink->y(c2), sink->x(to), sink->y(to));
    return 0;
}

/// Glyph preparation over faces it is handed (never opened by itself), at a pixel height and width kept
/// in 26.6. Glyphs of equal signature share one font cache in a pool of 32.
class GlyphEngine {
public:
    using FontCache = std::map<unsigned, std::unique_ptr<PreparedGlyph>>;

    void setFlip(bool on)
    {
        flip_ = on;
        changed();
    }
    void setHinting(bool on)
    {
        hinting_ = on;
        changed();
    }
    void setForceAutohint(bool on)
    {
        autohint_ = on;
        changed();
    }

    /// `size` is the size object that holds this engine's pixel sizes on the face; it is made active
    /// before sizes are set and before any glyph is prepared, since other fonts share the face.
    void attach(FT_Face face, FT_Size size)
    {
        face_ = face;
        size_ = size;
        fontName_ = face && face->family_name ? face->family_name : "";
        applySizes();
        changed();
    }
    FT_Face face() const { return face_; }

    void setHeight(double pixels)
    {
        height26_ = static_cast<int>(pixels * 64.0);
        applySizes();
        changed();
    }
    void setWidth(double pixels)
    {
        width26_ = static_cast<int>(pixels * 64.0);
        applySizes();
        changed();
    }

    /// Puts this engine's size on the attached face: its own size object, at its own pixel sizes.
    void applySizes()
    {
        if (!face_)
            return;
        FaceSize::usePixelSizes(
            face_, size_, static_cast<unsigned>(width26_ / 64), static_cast<unsigned>(height26_ / 64));
    }

    /// The glyph of a character in the attached face (its missing-glyph glyph when it lacks it); null
    /// when loading fails.
    const PreparedGlyph* glyph(unsigned code)
    {
        if (stamp_ != seenStamp_) {
            selectCache(false);
        }
        auto& slot = (*cache_)[code];
        if (!slot)
            slot = prepare(code);
        previous_ = last_;
        last_ = slot.get();
        return last_;
    }

    /// Empties (or makes) the cache of the current signature and starts kerning afresh.
    void resetCurrentCache() { selectCache(true); }

    /// The kerning between the two glyphs returned last, in pixels of the 64-times-wide glyphs.
    void addKerning(double& x, double& y) const
    {
        if (!face_ || !previous_ || !last_ || previous_->index == 0 || last_->index == 0 || !FT_HAS_KERNING(face_))
            return;
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face_, previous_->index, last_->index, FT_KERNING_DEFAULT, &delta) == 0) {
            x += static_cast<double>(delta.x) / 64.0;
            y += static_cast<double>(delta.y) / 64.0;
        }
    }

    FT_Size_Metrics metrics() const { return face_->size->metrics; }

private:
    void changed()
    {
        if (!face_)
            return;
        // Fonts attach their face again before every text; the signature stays what it was unless the
        // face or a size or a flag moved, and only kerning starts afresh, as it would on a new cache.
        const bool scalable = FT_IS_SCALABLE(face_);
        if (signedFace_ == face_ && signedHeight26_ == height26_ && signedWidth26_ == width26_
            && signedFlags_ == flagBits() && signedScalable_ == scalable && signedName_ == fontName_) {
            previous_ = last_ = nullptr;
            return;
        }
        signedFace_ = face_;
        signedHeight26_ = height26_;
        signedWidth26_ = width26_;
        signedFlags_ = flagBits();
        signedScalable_ = scalable;
        signedName_ = fontName_;
        const bool outline = FT_IS_SCALABLE(face_);
        std::uint32_t gammaCrc = 0;
        if (!outline) {
            unsigned char identity[256];
            for (int i = 0; i < 256; ++i)
                identity[i] = static_cast<unsigned char>(i);
            gammaCrc = static_cast<std::uint32_t>(crc32(0L, identity, 256));
        }
        char text[512];
        std::snprintf(text, sizeof text, "%s,%u,%d,%d,%d:%dx%d,%d,%d,%d,%08X", fontName_.c_str(), 0u, 0,
            outline ? 2 : 1, 0, height26_, width26_, hinting_ ? 1 : 0, autohint_ ? 1 : 0, flip_ ? 1 : 0, gammaCrc);
        signature_ = text;
        ++stamp_;
    }

    void selectCache(bool reset)
    {
        auto found = pool_.find(signature_);
        if (found == pool_.end()) {
            if (static_cast<int>(pool_.size()) >= kFontCachePoolSize) {
                pool_.erase(order_.front());
                order_.pop_front();
            }
            found = pool_.emplace(signature_, FontCache()).first;
            order_.push_back(signature_);
        } else if (reset) {
            found->second.clear();
        }
        cache_ = &found->second;
        seenStamp_ = stamp_;
        previous_ = last_ = nullptr;
    }

    std::unique_ptr<PreparedGlyph> prepare(unsigned code)
    {
        if (!face_)
            return nullptr;
        applySizes();
        auto glyph = std::make_unique<PreparedGlyph>();
        glyph->index = FT_Get_Char_Index(face_, code);
        FT_Int32 flags = 0;
        if (!hinting_)
            flags = FT_LOAD_NO_HINTING;
        else if (autohint_)
            flags = FT_LOAD_FORCE_AUTOHINT;
        if (FT_Load_Glyph(face_, glyph->index, flags) != 0)
            return nullptr;
        const FT_GlyphSlot slot = face_->glyph;
        glyph->advanceX = static_cast<double>(slot->advance.x) / 64.0;
        glyph->advanceY = static_cast<double>(slot->advance.y) / 64.0;
        if (FT_IS_SCALABLE(face_) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            OutlineSink sink{&glyph->path, flip_ ? -1.0 : 1.0};
            const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
            FT_Outline_Decompose(&slot->outline, &funcs, &sink);
            glyph->path.close_polygon();
            glyph->form = GlyphForm::Outline;
            FT_BBox box;
            FT_Outline_Get_CBox(&slot->outline, &box);
            glyph->x1 = static_cast<int>(std::floor(static_cast<double>(box.xMin) / 64.0));
            glyph->x2 = static_cast<int>(std::ceil(static_cast<double>(box.xMax) / 64.0));
            const double top = static_cast<double>(box.yMax) / 64.0;
            const double bottom = static_cast<double>(box.yMin) / 64.0;
            glyph->y1 = static_cast<int>(std::floor(flip_ ? -top : bottom));
            glyph->y2 = static_cast<int>(std::ceil(flip_ ? -bottom : top));
        } else {
            // Bitmap faces give gray glyphs; they are measured and advance the pen, but are not drawn.
            glyph->form = GlyphForm::Gray;
            glyph->x1 = slot->bitmap_left;
            glyph->x2 = slot->bitmap_left + static_cast<int>(slot->bitmap.width);
            glyph->y1 = flip_ ? -slot->bitmap_top : slot->bitmap_top - static_cast<int>(slot->bitmap.rows);
            glyph->y2 = flip_ ? static_cast<int>(slot->bitmap.rows) - slot->bitmap_top : slot->bitmap_top;
        }
        return glyph;
    }

    unsigned flagBits() const { return (hinting_ ? 1u : 0u) | (autohint_ ? 2u : 0u) | (flip_ ? 4u : 0u); }

    FT_Face face_ = nullptr;
    FT_Size size_ = nullptr;
    std::string fontName_;
    // What the current signature was made from.
    FT_Face signedFace_ = nullptr;
    int signedHeight26_ = 0;
    int signedWidth26_ = 0;
    unsigned signedFlags_ = 0;
    bool signedScalable_ = false;
    std::string signedName_;
    int height26_ = 0;
    int width26_ = 0;
    bool hinting_ = true;
    bool autohint_ = false;
    bool flip_ = false;
    std::string signature_;
    unsigned stamp_ = 0;
    unsigned seenStamp_ = ~0u;
    std::map<std::string, FontCache> pool_;
    std::deque<std::string> order_;
    FontCache* cache_ = nullptr;
    const PreparedGlyph* previous_ = nullptr;
    const PreparedGlyph* last_ = nullptr;
};

} // namespace

/// The outline machinery of one outline font: the glyph engine and its caches, the rasterizer with its
/// gamma, and the outline parameters. Main thread only.
class AGGFontRenderer {
public:
    AGGFontRenderer(bool forceAutohint, std::shared_ptr<FaceHolder> face, FT_Size ownSize, FontHost& host)
        : face_(std::move(face))
        , ownSize_(ownSize)
        , host_(host)
    {
        engine_.setFlip(true);
        engine_.setHinting(true);
        engine_.setForceAutohint(forceAutohint);
        attachOwnFace();
    }
    virtual ~AGGFontRenderer() = default;

    float weight = 0.0f;
    float slant = 0.0f;
    float tracking = 0.0f;
    float stretch = 0.0f;

    double pixelSize() const { return pixelSize_; }
    bool hasFace() const { return engine_.face() != nullptr; }

    void setPixelSize(double size)
    {
        const double old = pixelSize_;
        pixelSize_ = size;
        engine_.setHeight(size);
        engine_.setWidth(size * kHorizontalOversampling * kBaseScale);
        if (static_cast<float>(size) == static_cast<float>(old))
            return;
        for (int kind = 0; kind < FontHost::kFallbackFontKinds; ++kind) {
            FreeTypeFont* fallback = fallbackRenderer(kind);
            if (!fallback)
                continue;
            attachFallback(*fallback);
            engine_.resetCurrentCache();
        }
        attachOwnFace();
        engine_.resetCurrentCache();
    }

    /// The own face's metrics at this renderer's size, set again now: making a fallback font above may
    /// have left another size on the face.
    FT_Size_Metrics ownMetrics()
    {
        attachOwnFace();
        return engine_.metrics();
    }

    const PreparedGlyph* findGlyph(unsigned short code, bool& usedFallback)
    {
        usedFallback = false;
        const PreparedGlyph* glyph = engine_.glyph(code);
        if (glyph && glyph->index != 0)
            return glyph;
        const PreparedGlyph* found = glyph;
        for (int kind = 0; kind < FontHost::kFallbackFontKinds; ++kind) {
            FreeTypeFont* fallback = fallbackRenderer(kind);
            if (!fallback)
                continue;
            attachFallback(*fallback);
            const PreparedGlyph* candidate = engine_.glyph(code);
            if (candidate && candidate->index != 0) {
                found = candidate;
                usedFallback = true;
                break;
            }
        }
        attachOwnFace();
        return found;
    }

    int measureText(const unsigned short* text)
    {
        double penX = 0.0, penY = 0.0, low = 0.0, high = 0.0;
        const double spacing = spacingPx();
        for (std::size_t i = 0; text[i] != 0; ++i) {
            if (text[i] == kLineFeed) {
                penX = 0.0;
                penY += kLineFeedAdvance * pixelSize_;
                continue;
            }
            bool fallback = false;
            const PreparedGlyph* glyph = findGlyph(text[i], fallback);
            if (!glyph)
                continue;
            if (i > 0)
                engine_.addKerning(penX, penY);
            if (i == 0)
                low = std::min(low, static_cast<double>(glyph->x1));
            if (text[i + 1] != 0)
                penX += kHorizontalOversampling * spacing * kBaseScale + glyph->advanceX;
            else
                penX += glyph->x2;
            penY += glyph->advanceY;
            low = std::min(low, penX);
            high = std::max(high, penX);
        }
        return static_cast<int>(std::ceil((high - low) / kHorizontalOversampling));
    }

    void drawText(const unsigned short* text, std::uint32_t colour, std::uint32_t* pixels, Size targetSize,
        int strideWords, double x, double y, float power, const Rect* clip)
    {
        agg::rendering_buffer buffer(reinterpret_cast<agg::int8u*>(pixels), static_cast<unsigned>(targetSize.width),
            static_cast<unsigned>(targetSize.height), strideWords * 4);
        ComposeFormat format(buffer, kStraightSourceOver);
        agg::renderer_base<ComposeFormat> base(format);
        const agg::rgba8 solid((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, colour >> 24);

        // Outlines are cut at the buffer's edges only, and the clip is applied to finished pixels: cutting
        // the outlines at the clip would move the coverage of the pixels along its edges, so a text repainted
        // through a dirty rectangle would differ from the same text painted whole.
        rasterizer_.clip_box(0, 0, targetSize.width, targetSize.height);
        if (clip) {
            const Rect visible = Rect::intersect(*clip, Rect(0, targetSize.width - 1, 0, targetSize.height - 1));
            if (visible.isEmpty())
                return;
            base.clip_box(visible.left, visible.top, visible.right, visible.bottom);
        }
        // The same text at the same place and size, over a buffer of the same size, has the same coverage:
        // only its composition is done again.
        textKey(text, x, y, power, targetSize);
        if (const CoverageCache::Entry* cached = coverage_.find(key_)) {
            cached->replay(base, solid);
            return;
        }
        if (power != gammaPower_) {
            // Refilling the table costs 256 powers, and most texts share the power of the one before.
            rasterizer_.gamma(agg::gamma_power(power));
            gammaPower_ = power;
        }

        CoverageCache::Entry recorded;
        const double x0 = x * kBaseScale;
        double penX = x0;
        double penY = y;
        const double spacing = spacingPx();
        for (std::size_t i = 0; text[i] != 0; ++i) {
            if (text[i] == kLineFeed) {
                penX = x0;
                penY += kLineFeedAdvance * pixelSize_;
                continue;
            }
            bool fallback = false;
            const PreparedGlyph* glyph = findGlyph(text[i], fallback);
            if (!glyph)
                continue;
            const double glyphWeight = fallback ? std::fabs(weight) : weight;
            if (i > 0)
                engine_.addKerning(penX, penY);
            if (glyph->form == GlyphForm::Outline) {
                rasterizer_.reset();
                agg::trans_affine transform;
                transform *= agg::trans_affine_translation(-x0, 0.0);
                transform *= agg::trans_affine_scaling((1.0 + stretch) / kHorizontalOversampling, 1.0);
                transform *= agg::trans_affine_skewing(std::tan(slant * kBaseScale / 3.0), 0.0);
                transform *= agg::trans_affine_translation(penX / kHorizontalOversampling + x0, std::floor(penY + 0.5));
                agg::path_storage& path = const_cast<agg::path_storage&>(glyph->path);
                agg::conv_curve<agg::path_storage> curves(path);
                agg::conv_transform<decltype(curves)> placed(curves, transform);
                if (std::fabs(glyphWeight) < 0.01) {
                    rasterizer_.add_path(placed);
                } else {
                    // Thickened in a space stretched 100 times vertically, so the contour widens strokes
                    // sideways only.
                    agg::trans_affine_scaling stretchY(1.0, 100.0);
                    agg::trans_affine_scaling shrinkY(1.0, 0.01);
                    agg::conv_transform<decltype(placed)> tall(placed, stretchY);
                    agg::conv_contour<decltype(tall)> contour(tall);
                    contour.width(glyphWeight * pixelSize_ * kBaseScale / 15.0 * 0.5);
                    agg::conv_transform<decltype(contour)> back(contour, shrinkY);
                    rasterizer_.add_path(back);
                }
                recorded.record(rasterizer_, scanline_);
            }
            penX += kHorizontalOversampling * spacing * kBaseScale + glyph->advanceX;
            penY += glyph->advanceY;
        }
        recorded.replay(base, solid);
        coverage_.store(key_, std::move(recorded));
    }

private:
    double spacingPx() const { return pixelSize_ * stretch * 0.4 + tracking; }

    /// Everything the coverage of a text depends on: the text, where its pen starts, the contrast curve,
    /// the buffer whose edges cut it, this font's size and shape, and the fonts that lend missing glyphs.
    void textKey(const unsigned short* text, double x, double y, float power, Size targetSize)
    {
        std::size_t length = 0;
        while (text[length] != 0)
            ++length;
        key_.clear();
        key_.add(x).add(y).add(power).add(targetSize.width).add(targetSize.height).add(pixelSize_);
        key_.add(weight).add(slant).add(tracking).add(stretch);
        for (int kind = 0; kind < FontHost::kFallbackFontKinds; ++kind) {
            const FreeTypeFont* fallback = fallbackRenderer(kind);
            key_.add(fallback).add(fallback ? fallback->getFace().get() : nullptr);
        }
        key_.addArray(text, length);
    }

    FreeTypeFont* fallbackRenderer(int kind)
    {
        Font* font = host_.getFallbackFont(kind);
        FreeTypeFont* renderer = font ? font->getRenderer() : nullptr;
        return renderer && renderer->getFace() ? renderer : nullptr;
    }

    void attachFallback(FreeTypeFont& fallback)
    {
        FT_Face face = *FaceHolder::Access(*fallback.getFace());
        engine_.attach(face, fallback.getSizeObject());
    }

    void attachOwnFace()
    {
        FaceHolder::Access access(*face_);
        engine_.attach(*access, ownSize_);
    }

    GlyphEngine engine_;
    CoverageCache coverage_{kTextCoverageBudgetBytes};
    CoverageCache::Key key_;
    agg::rasterizer_scanline_aa<> rasterizer_;
    agg::scanline_u8 scanline_;
    double pixelSize_ = 0.0;
    float gammaPower_ = 1.0f; // the rasterizer starts with the identity table
    std::shared_ptr<FaceHolder> face_;
    FT_Size ownSize_ = nullptr;
    FontHost& host_;
};

FreeTypeFontAGG::FreeTypeFontAGG(FontHost& host, FontSpec& spec)
    : FreeTypeFont(host, spec)
{
    if (!isOk())
        return;
    renderer_ = std::make_unique<AGGFontRenderer>(getSpec().forceAutohint, getFace(), getSizeObject(), host);
    renderer_->weight = getSpec().weight;
    renderer_->slant = getSpec().slant;
    renderer_->tracking = getSpec().tracking;
    renderer_->stretch = getSpec().stretch;
    applyScale();
}

FreeTypeFontAGG::~FreeTypeFontAGG() = default;

void FreeTypeFontAGG::applyScale()
{
    if (!renderer_)
        return;
    const float scale = getScale();
    renderer_->setPixelSize(static_cast<double>(getSpec().size) * scale);
    size_ = getSpec().size;
    float ascent = 0.0f, descent = 0.0f;
    if (renderer_->hasFace()) {
        const FT_Size_Metrics metrics = renderer_->ownMetrics();
        ascent = static_cast<float>(metrics.ascender + 63) / 64.0f;
        descent = static_cast<float>(63 - metrics.descender) / 64.0f;
    }
    ascent_ = ascent / scale;
    descent_ = descent / scale;
    lineHeight_ = (ascent + descent) / scale;
}

int FreeTypeFontAGG::measureGlyphRun(const unsigned short* text, const GlyphRun& /*run*/)
{
    if (!text)
        return 1;
    return renderer_ ? renderer_->measureText(text) : 0;
}

bool FreeTypeFontAGG::renderGlyphs(int /*textWidth*/, const unsigned short* text, const GlyphRun& /*run*/, int& penX,
    int baseline, float power, float alphaFactor, const Rect& visible, const Rect& clip, const Target& target,
    std::uint32_t colour)
{
    if (!renderer_)
        return true;
    const auto alpha = static_cast<std::uint32_t>(std::rint(static_cast<float>(colour >> 24) * alphaFactor));
    const std::uint32_t drawn = (std::min(alpha, 255u) << 24) | (colour & 0x00FFFFFFu);
    renderer_->drawText(text, drawn, target.pixels, Size{target.widthPx, target.heightPx}, target.strideWords,
        static_cast<double>(visible.left + penX), static_cast<double>(visible.top + baseline), power, &clip);
    return true;
}

float FreeTypeFontAGG::contrastGamma(int contrast)
{
    const float weight = renderer_ ? renderer_->weight : 0.0f;
    return aggContrastGamma(contrast, getSpec().size * 0.1f * getScale() * (1.0f + std::fabs(weight)));
}

} // namespace UI
