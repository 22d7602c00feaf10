#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <memory>
#include <vector>

namespace UI {

class DIBits;
class Font;
class TreeNode;

/// The row of one tree-list node: selection fill, expander box, text (rendered once and kept), the node's
/// window's layout name and, right-aligned, the text of the tree list's chosen property. A click reports
/// either the expander (on a node with children) or the row. Its "Color" is the text colour. Main thread.
class TreeListItem : public Window {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 18;
    static constexpr int kIndent = 16;
    static constexpr int kTextGap = 10;
    static constexpr int kTextTop = 2;
    static constexpr int kExpanderHalf = 4;

    TreeListItem(Frame* frame, Window* parent, const std::shared_ptr<TreeNode>& node);

    Signal<>& clickedSignal() { return clicked_; }
    Signal<>& expanderClickedSignal() { return expanderClicked_; }
    std::shared_ptr<TreeNode> getNode() const { return node_.lock(); }
    /// The modifier flags of the last press, for the owner's selection rules.
    std::uint32_t getClickFlags() const { return clickFlags_; }
    /// The expander box in row coordinates, edges included.
    Rect getExpanderRect() const;

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;

private:
    Signal<> clicked_;
    Signal<> expanderClicked_;
    std::weak_ptr<TreeNode> node_;
    std::uint32_t clickFlags_ = 0;
    const Font* cachedFont_ = nullptr;
    String cachedText_;
    std::uint32_t cachedColour_ = 0;
    float cachedScale_ = 0.0f;
    std::shared_ptr<DIBits> cachedBitmap_;
};

/// The dotted connector lines of a tree list, drawn under the rows across the whole content. Passive.
class TreeListLineOverlay : public Window {
public:
    TreeListLineOverlay(Frame* frame, Window* parent);

    std::vector<std::shared_ptr<TreeNode>> nodes;

    void draw(DrawContext& context) override;
};

} // namespace UI
