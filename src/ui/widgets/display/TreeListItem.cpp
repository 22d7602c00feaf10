/*
 * Paints one row per tree node and the dotted lines that join the rows. A row holds its node
 * weakly, so the code that needs the node locks it first and copes when it is gone. A press
 * becomes one of two signals; the row itself never changes the selection or the collapse state, it
 * only reads them when drawing. The line overlay works from its own `nodes` list and derives every
 * position from an index in it, so that list has to match the rows in content and order.
 */
#include "ui/widgets/display/TreeListItem.h"

#include "ui/core/Canvas.h"
#include "ui/core/Utf8Steps.h"
#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/TreeList.h"
#include "ui/widgets/display/TreeNode.h"

namespace UI {

namespace {
constexpr std::uint32_t kSelectedFill = 0xFF888888u;
constexpr std::uint8_t kSelectedAlpha = 136;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kLeafBox = 0xFF888888u;
constexpr std::uint32_t kMatchFill = 0xFFFFFF00u;
constexpr std::uint8_t kMatchAlpha = 136;
constexpr int kLayoutNameGap = 20;
} // namespace

// The window name takes the text as it is now, while draw() reads node->text afresh, so a later
// change of text shows in the row but not in the name.
TreeListItem::TreeListItem(Frame* frame, Window* parent, const std::shared_ptr<TreeNode>& node)
    : Window(frame, parent, String("Tree List Item '%1' (ID %2)").Arg(node->text).Arg(node->id))
    , node_(node)
{
    setDynamicLayout(DynamicLayout::Internal);
    setRect(getRect().left, getRect().top, kWidth, kHeight);
}

// Rect takes left, right, top, bottom. At depth 2 the centre is (32, 9), which gives 28 to 36
// across and 5 to 13 down. A row whose node is gone counts as depth 0.
Rect TreeListItem::getExpanderRect() const
{
    const std::shared_ptr<TreeNode> node = node_.lock();
    const int centreX = kIndent * (node ? node->depth : 0);
    const int centreY = getHeight() / 2;
    return Rect(centreX - kExpanderHalf, centreX + kExpanderHalf, centreY - kExpanderHalf, centreY + kExpanderHalf);
}

bool TreeListItem::mouseDown(Point position, std::uint32_t flags)
{
    // Stored before either signal goes out, because handlers read it through getClickFlags(). The
    // locked node below stays alive until they have returned.
    clickFlags_ = flags;
    const std::shared_ptr<TreeNode> node = node_.lock();
    if (node && !node->children.empty() && getExpanderRect().contains(position))
        expanderClicked_.emit();
    else
        clicked_.emit();
    return true;
}

void TreeListItem::draw(DrawContext& context)
{
    const std::shared_ptr<TreeNode> node = node_.lock();
    const Canvas* canvas = getCanvas();
    Font* font = canvas ? canvas->getFont({}) : nullptr;
    if (!node || !font)
        return;
    const int w = getWidth();
    const int h = getHeight();
    const int x = kIndent * node->depth + kTextGap;
    const std::uint32_t colour = getColorProperty();
    const float scale = context.getScale();

    // Paint order matters from here on: selection fill, expander box, match highlight, then text,
    // each over the one before.
    if (node->selected)
        context.drawRect(Rect(0, w - 1, 0, h - 1), 1, kSelectedFill, kSelectedAlpha);

    const bool hasChildren = !node->children.empty();
    Rect box = getExpanderRect();
    // A leaf's box loses 2 on each side, so 9 pixels across become 5. Only the drawing shrinks;
    // mouseDown() treats a press on a leaf's box as a click on the row.
    if (!hasChildren)
        box = Rect(box.left + 2, box.right - 2, box.top + 2, box.bottom - 2);
    context.drawRect(box, 0, hasChildren ? kBlack : kLeafBox, 255);
    context.drawRect(Rect(box.left + 1, box.right - 1, box.top + 1, box.bottom - 1), 1, kWhite, 255);
    if (hasChildren) {
        const int cx = (box.left + box.right) / 2;
        const int cy = (box.top + box.bottom) / 2;
        context.drawLine(Point(box.left + 2, cy), Point(box.right - 2, cy), kBlack, false, 255);
        // The upright stroke turns the minus of an open node into the plus of a collapsed one.
        if (node->collapsed)
            context.drawLine(Point(cx, box.top + 2), Point(cx, box.bottom - 2), kBlack, false, 255);
    }

    const TreeList* owner = node->owner;
    const String filter = owner ? owner->getFilterText() : String();
    // An empty filter, or a node without an owner, finds nothing and so draws no highlight.
    if (const checked_value<unsigned> at = node->findFilterText(filter); at.IsValid()) {
        const unsigned p = at.Value();
        const String upToFirst = node->text.Left(p + utf8CharacterLength(node->text, p));
        const String first = node->text.Mid(p, static_cast<int>(utf8CharacterLength(node->text, p)));
        const String match = node->text.Mid(p, static_cast<int>(filter.Length()));
        // The left edge of the match is the width up to and including its first character, less
        // that character's own width. With characters 7 wide and a match at byte 3 that is x + 28
        // - 7 = x + 21.
        const int start = x + font->getTextWidth(upToFirst, scale) - font->getTextWidth(first, scale);
        context.drawRect(
            Rect(start - 1, start + font->getTextWidth(match, scale), 0, h - 1), 1, kMatchFill, kMatchAlpha);
    }

    // The first draw finds no bitmap and renders one. If rendering yields none, the null pointer
    // makes the next draw try again, even though the other cached values already agree.
    if (!cachedBitmap_ || cachedFont_ != font || !(cachedText_ == node->text) || cachedColour_ != colour
        || cachedScale_ != scale) {
        cachedBitmap_ = Text::renderTextBitmap(node->text, font, Size(w, h), 0, colour, Point(0, 0), scale, {});
        cachedFont_ = font;
        cachedText_ = node->text;
        cachedColour_ = colour;
        cachedScale_ = scale;
    }
    if (cachedBitmap_)
        context.drawBitmap(*cachedBitmap_, cachedBitmap_->getBounds(), Point(x, kTextTop), 255);

    if (node->window && !node->window->getLayoutKey().IsEmpty())
        context.drawText(*font, Point(x + font->getTextWidth(node->text, scale) + kLayoutNameGap, kTextTop),
            node->window->getLayoutKey(), colour, 255);
    // The right margin equals x, so it grows with depth: at depth 2 x is 42, and a text 50 wide in
    // a row of 600 starts at 599 - 42 - 50 = 507.
    if (const checked_value<String> property = node->getPropertyText();
        property.IsValid() && !property.Value().IsEmpty())
        context.drawText(*font, Point(w - 1 - x - font->getTextWidth(property.Value(), scale), kTextTop),
            property.Value(), colour, 255);
}

TreeListLineOverlay::TreeListLineOverlay(Frame* frame, Window* parent)
    : Window(frame, parent, String("Line Overlay"))
{
    setDynamicLayout(DynamicLayout::Internal);
    // Clicks go to the rows, or through to the view.
    setEnabled(false);
}

// Each node with shown children gets a stub to each direct child and one upright down to the last.
// For depths 1, 2, 3, 2 the first row draws stubs at y 27 and 63 from x 16 to 32, and an upright
// at x 16 from y 9 to 63.
void TreeListLineOverlay::draw(DrawContext& context)
{
    constexpr int pitch = TreeListItem::kHeight;
    constexpr int indent = TreeListItem::kIndent;
    const std::size_t count = nodes.size();
    if (count < 2)
        return;
    const auto centreY = [](std::size_t row) { return pitch * static_cast<int>(row) + pitch / 2; };
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const int depth = nodes[i]->depth;
        // In display order children follow their parent directly, so a next row that is no deeper
        // means no shown children.
        if (nodes[i + 1]->depth <= depth)
            continue;
        const int x = indent * depth;
        std::size_t lastChild = i;
        // The first row that is not deeper ends the subtree; deeper descendants are passed over
        // here and get their lines when their own parent's turn comes.
        for (std::size_t j = i + 1; j < count && nodes[j]->depth > depth; ++j) {
            if (nodes[j]->depth == depth + 1) {
                context.drawDottedLine(false, centreY(j), x, x + indent, kBlack, 255);
                lastChild = j;
            }
        }
        if (lastChild != i)
            context.drawDottedLine(true, x, centreY(i), centreY(lastChild), kBlack, 255);
    }
}

} // namespace UI
