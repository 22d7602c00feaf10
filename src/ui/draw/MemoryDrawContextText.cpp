// The text operations of the software draw context.

#include "base/LCGRandom.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/Font.h"
#include "ui/draw/MemoryDrawContext.h"
#include "ui/draw/TextHooks.h"

namespace UI {

namespace {

constexpr unsigned kMarkRedBase = 50;
// The remainder runs from 0 to 204, so the mark's red runs from 50 to 254 and stays within one
// byte.
constexpr unsigned kMarkRedRange = 205;

struct Hooks {
    TextHooks::Observer observer = nullptr;
    void* context = nullptr;
    std::function<bool()> markQuery;
};

// Built on the first call, so a hook can be set even while other static objects are still being
// initialised.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

namespace TextHooks {

void setObserver(Observer observer, void* context)
{
    hooks().observer = observer;
    hooks().context = context;
}

Observer observer() { return hooks().observer; }

void* observerContext() { return hooks().context; }

void setMarkTextQuery(std::function<bool()> query) { hooks().markQuery = std::move(query); }

// The emptiness test comes first because calling an empty std::function throws.
bool shouldMarkText() { return hooks().markQuery && hooks().markQuery(); }

} // namespace TextHooks

void MemoryDrawContext::drawText(Font& font, Point point, const String& text, std::uint32_t colour, std::uint8_t alpha)
{
    if (!backBuffer_)
        return;
    // The top byte of the colour is forced to 0xFF, so translucency comes from `alpha` alone.
    const Rect drawn = font.drawText(Point{point.x + origin_.x, point.y + origin_.y}, text, colour | 0xFF000000u, alpha,
        clip_, *backBuffer_, 0, 0, Rect{0, -1, 0, -1});
    if (!drawn.isEmpty())
        afterText(drawn, text);
}

void MemoryDrawContext::drawTextAligned(Font& font, const Rect& rect, Point point, const String& text,
    std::uint32_t colour, std::uint8_t alpha, int horizontalAlignment, int verticalAlignment)
{
    if (!backBuffer_)
        return;
    // On a centred axis the point is an offset from the rectangle's centre, which carries the origin.
    const Point at{horizontalAlignment == 1 ? point.x : point.x + origin_.x,
        verticalAlignment == 1 ? point.y : point.y + origin_.y};
    // The rectangle moves by the origin here. With an origin of 10, a centred point of 3 stays 3,
    // as adding the origin there too would shift the text by 20.
    const Rect drawn = font.drawText(at, text, colour | 0xFF000000u, alpha, clip_, *backBuffer_, horizontalAlignment,
        verticalAlignment, rect.translated(origin_));
    if (!drawn.isEmpty())
        afterText(drawn, text);
}

// The observer is told first, whether or not marking is on.
void MemoryDrawContext::afterText(const Rect& bounds, const String& text)
{
    if (const TextHooks::Observer observer = TextHooks::observer())
        observer(TextHooks::observerContext(), 0, text.Length(), text.c_str());
    if (!TextHooks::shouldMarkText())
        return;
    static Util::LCGRandom random;
    // A static initialiser runs once, so later texts continue one random sequence instead of
    // restarting it.
    static const bool seeded = (random.Seed(), true);
    (void)seeded;
    const std::uint32_t red = kMarkRedBase + random.Next() % kMarkRedRange;
    // The mark covers exactly the text at every scale; clip and origin are the painter's again afterwards.
    const Rect savedClip = clip_;
    const Point savedOrigin = origin_;
    setClip(bounds);
    // `bounds` already includes the origin, which must not be added again.
    origin_ = Point{0, 0};
    // A red of 50 gives 0xFF320000, an opaque pure red.
    drawRect(bounds, 1, 0xFF000000u | (red << 16), 255);
    clip_ = savedClip;
    origin_ = savedOrigin;
}

} // namespace UI
