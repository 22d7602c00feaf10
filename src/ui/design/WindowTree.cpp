/*
 * Shows the windows of the live frame as a tree that can be filtered, and keeps its selection in
 * step with the design session. rebuild() fills the tree and two maps, windows_ from item id to
 * window and ids_ from window to item id, which have to change together. A selection made in the
 * tree is translated through windows_ and sent to the session; one reported by the design aid
 * comes back through ids_. Signals from the aid trigger a full rebuild, except that a removed
 * window takes out just its own branch. The filter fields act on the tree alone.
 */
#include "ui/design/WindowTree.h"

#include "base/ConfigFile.h"
#include "controller/BoolParamConfigFile.h"
#include "controller/BoolParamMemory.h"
#include "ui/core/Canvas.h"
#include "ui/core/Frame.h"
#include "ui/design/DesignAid.h"
#include "ui/design/DesignSession.h"
#include "ui/design/ToolWindow.h"
#include "ui/native/HostWindowBase.h"
#include "ui/native/HostWindowStyle.h"
#include "ui/native/PlatformSupport.h"
#include "ui/widgets/SimpleEdit.h"
#include "ui/widgets/buttons/CheckBox.h"
#include "ui/widgets/display/Legend.h"
#include "ui/widgets/display/MultiText.h"
#include "ui/widgets/display/Text.h"
#include "ui/widgets/display/TreeList.h"
#include "ui/widgets/display/TreeListItem.h"
#include "ui/widgets/display/TreeNode.h"

#include <algorithm>

namespace UI {

namespace {

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kBackground = 0xFFFFFEFFu;
const String kTitle{"Window Tree"};
// Left, right, top, bottom with inclusive edges: 650 columns by 400 rows. The constructor may move
// the right edge outwards to fit the filter rows.
const Rect kInitialContent(75, 724, 200, 599);
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 200;
constexpr int kEditWidth = 166;
constexpr int kEditHeight = 18;
constexpr int kBoxSize = 14;
// Between a label and the field it names, and right of the widest row.
constexpr int kFieldGap = 5;
constexpr int kRightMargin = 10;

/// The first column right of what `label` draws, its text measured.
int besideLabel(Window& label) { return columnPastLabel(label, kFieldGap); }

Text* makeLabel(Frame* frame, Window* parent, const char* name, const char* text)
{
    return new Text(frame, parent, String(name), String(text), {}, Window::DynamicLayout::Internal, {},
        checked_value<unsigned>(kBlack), {}, true);
}

} // namespace

WindowTree::WindowTree(Frame* frame, DesignAid* aid)
    : DesignTreeTool(frame, nullptr, String("WindowTree"))
    , aid_(aid)
{
    tree_ = new TreeList(frame, this, String("TreeList"));
    tree_->selectionChangedSignal().connect(this, [this](std::vector<unsigned> ids) { onTreeSelectionChanged(ids); });

    legend_ = new Legend(frame, this, String("Legend"));
    legend_->addItem(kHiddenColor, String("Hidden"), checked_value<unsigned>(kBlack));
    legend_->addItem(kDisabledColor, String("Disabled"), checked_value<unsigned>(kBlack));
    legend_->addItem(kCreatedColor, String("Created dynamically"), checked_value<unsigned>(kBlack));
    legend_->addItem(kLayoutColor, String("Has Layout"), checked_value<unsigned>(kBlack));

    searchLabel_ = makeLabel(frame, this, "Search Label", "Show items containing:");
    searchEdit_ = new SimpleEdit(frame, this, String("Search Edit"), String());
    searchEdit_->textEnteredSignal().connect(this, [this] { onSearchEdited(); });

    Canvas* canvas = frame->getCanvas();
    // The settings pointer is null when the canvas or its configuration file is missing.
    Util::ConfigFile* settings = canvas && canvas->configFile ? canvas->configFile.get() : nullptr;
    // The parameter has to exist before the check box, which is handed a plain pointer to it.
    showSelectionOnly_
        = std::make_unique<Controller::BoolParamConfigFile>(false, settings, kShowSelectionOnlyKey, true);
    selectionOnlyBox_ = new CheckBox(frame, this, String("Show Selection Only CheckBox"),
        String("Show lineage of selected windows only"), showSelectionOnly_.get());
    showSelectionOnly_->ValueChangedSignal().connect(this, [this](bool on) { onShowSelectionOnlyChanged(on); });
    // The handler connected above answers changes, so the value the parameter starts with is
    // applied by hand: the tree gets the mode, and the search field is disabled while that mode is
    // on.
    tree_->showSelectedOnly = showSelectionOnly_->Get();
    tree_->relayout();
    searchEdit_->setEnabled(!showSelectionOnly_->Get());

    propertyLabel_ = makeLabel(frame, this, "Property Label", "Show Only With Property Named:");
    propertyEdit_ = new SimpleEdit(frame, this, String("Property Edit"), String());
    propertyEdit_->textEnteredSignal().connect(this, [this] { onPropertyNameEdited(); });

    // The value filter starts switched off and lives in memory, unlike the selection mode, which
    // is tied to the configuration file.
    valueFilterOn_ = std::make_unique<Controller::BoolParamMemory>(false);
    valueFilterBox_ = new CheckBox(frame, this, String("Filter Property Value CheckBox"),
        String("Filter on this property value:"), valueFilterOn_.get());
    valueFilterBox_->userChangedSignal().connect(this, [this] { applyPropertyValueFilter(); });
    valueEdit_ = new SimpleEdit(frame, this, String("Property Value Filter Edit"), String());
    valueEdit_->textEnteredSignal().connect(this, [this] { applyPropertyValueFilter(); });

    // Wide enough for the filter rows: their fields keep their places whatever the width, so a narrower
    // window would cut them off at its edge.
    setSize(kInitialContent.width(), kInitialContent.height());
    // The children need their places before they can be measured, so the layout is run explicitly
    // at the provisional size.
    resized();
    // The tree itself never asks for more than the present width: at 650 it spans columns 10 to
    // 639, and 639 + 1 + 10 is 650 again. Only the filter rows can push the result beyond that.
    const int needed = widthForChildren(*this, nullptr, kRightMargin);
    Rect content = kInitialContent;
    // The right edge is inclusive, hence the minus 1. If 700 columns are needed it becomes 75 +
    // 700 - 1 = 774; if 600 are needed it stays at 724.
    content.right = content.left + std::max(content.width(), needed) - 1;
    setSize(content.width(), content.height());
    openToolWindow(*frame, *this, ToolWindowSpec{kTitle, content, Size(kMinimumWidth, kMinimumHeight), kBackground});

    // Without an aid nothing is connected and the tree stays empty, since the live frame and the
    // session are both reached through it.
    if (aid_) {
        aid_->selectionChanged.connect(this, [this] { updateSelection(); });
        aid_->placementEnded.connect(this, [this] { rebuild(); });
        aid_->windowsReparented.connect(this, [this] { rebuild(); });
        aid_->windowRemoved.connect(this, [this](Window* window) { onWindowRemoved(window); });
        aid_->liveFrameChanged.connect(this, [this] { rebuild(); });
        aid_->layoutLoaded.connect(this, [this] { rebuild(); });
        aid_->propertiesChanged.connect(this, [this] { onPropertiesChanged(); });
    }
    rebuild();
    // rebuild() returns before its own selection update when there is no live frame; this call
    // covers that case.
    updateSelection();
}

WindowTree::~WindowTree()
{
    // The maps hold plain pointers, so clearing them deletes no window.
    windows_.clear();
    ids_.clear();
    showSelectionOnly_.reset();
}

// The tree takes the height that is left, and the rows below it hang from the bottom edge. At a
// height of 400 the tree covers rows 10 to 329, the legend starts at 336, the search row at 356
// and the check boxes at 376. The order of the calls matters, because later controls read the
// rectangles of earlier ones.
void WindowTree::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    tree_->setRect(10, 10, w - 20, h - 80);
    legend_->setRect(10, h - 64, w - 20, 14);
    searchLabel_->setRect(10, h - 42, searchLabel_->getWidth(), searchLabel_->getHeight());
    // Each field stands past the text that names it, as the font measures it.
    searchEdit_->setRect(std::max(144, besideLabel(*searchLabel_)), h - 44, kEditWidth, kEditHeight);
    // If the search label draws to column 139, the search field starts at max(144, 145) = 145 and
    // ends at 310, which puts this label at 350.
    propertyLabel_->setRect(
        searchEdit_->getRect().right + 40, h - 42, propertyLabel_->getWidth(), propertyLabel_->getHeight());
    propertyEdit_->setRect(besideLabel(*propertyLabel_), h - 44, kEditWidth, kEditHeight);
    selectionOnlyBox_->setRect(10, h - 24, kBoxSize, kBoxSize);
    // The box lines up with the property label above it and the selection box to its left, so both
    // must have been placed already.
    valueFilterBox_->setRect(propertyLabel_->getRect().left, selectionOnlyBox_->getRect().top, kBoxSize, kBoxSize);
    valueEdit_->setRect(std::max(valueFilterBox_->getRect().right + 160, besideLabel(*valueFilterBox_->getLabel())),
        valueFilterBox_->getRect().top, kEditWidth, kEditHeight);
}

// An item has one colour, so the first test that holds wins: a hidden window that also has a
// layout key is marked as having a layout. An invalid result means that the item keeps its normal
// colour.
checked_value<std::uint32_t> WindowTree::markColor(const Window& window)
{
    if (!window.getLayoutKey().IsEmpty())
        return checked_value<std::uint32_t>(kLayoutColor, true);
    if (!window.isVisible())
        return checked_value<std::uint32_t>(kHiddenColor, true);
    if (!window.isEnabled())
        return checked_value<std::uint32_t>(kDisabledColor, true);
    if (window.isCreatedByLayout())
        return checked_value<std::uint32_t>(kCreatedColor, true);
    return {};
}

checked_value<unsigned> WindowTree::itemOf(const Window* window) const
{
    // The pointer serves only as a key and is never followed, so onWindowRemoved() can ask about a
    // window that may already be gone.
    const auto found = ids_.find(window);
    return found == ids_.end() ? checked_value<unsigned>() : checked_value<unsigned>(found->second, true);
}

Window* WindowTree::windowOf(unsigned id) const
{
    // An id without an entry gives null, which onTreeSelectionChanged() uses to skip it.
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second;
}

void WindowTree::rebuild()
{
    // The tree and both maps are emptied together, before the live frame is looked up, so no
    // pointer into a former frame remains when there is no new one.
    tree_->clear();
    windows_.clear();
    ids_.clear();
    Frame* live = aid_ ? aid_->getLiveFrame() : nullptr;
    // Past this point aid_ cannot be null, because the live frame came from it.
    if (!live) {
        tree_->relayout();
        return;
    }
    // Pre-order: each window's children go in right after it.
    std::vector<Window*> order(live->getTopWindows().begin(), live->getTopWindows().end());
    // An index is used because inserting may move the vector's storage and would invalidate
    // iterators. With top windows A and B, where A holds C and D and C holds E, the list grows
    // from A B to A C D B and then to A C E D B. A parent thus always comes before its children,
    // and addItem() is called for it first.
    for (std::size_t index = 0; index < order.size(); ++index) {
        const std::vector<Window*>& children = order[index]->getChildren();
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(index) + 1, children.begin(), children.end());
    }
    // The session's own mouse proxy is part of the designer, not of the design.
    const DesignSession* session = aid_->getLiveSession();
    Window* proxy = session ? session->getMouseProxy() : nullptr;
    for (Window* window : order) {
        if (window == proxy)
            continue;
        // Items are added without laying out: one layout at the end serves the whole tree.
        const checked_value<unsigned> id = tree_->addItem(window->getName(), false, window->getParent(), window);
        // A window that got no item must not enter the maps, or they would point to an id the tree
        // does not have.
        if (!id.m_bValid)
            continue;
        if (const checked_value<std::uint32_t> mark = markColor(*window); mark.m_bValid)
            if (TreeListItem* item = tree_->findItem(id.m_val))
                item->SetValue<unsigned>(String("Color"), mark.m_val);
        windows_[id.m_val] = window;
        ids_[window] = id.m_val;
    }
    // A fresh tree shows everything; only the developer collapses items.
    for (const auto& node : tree_->collectNodes())
        node->collapsed = false;
    tree_->relayout();
    updateSelection();
}

void WindowTree::updateSelection()
{
    std::vector<unsigned> ids;
    if (aid_)
        for (Window* window : aid_->getSelectedWindows()) {
            const checked_value<unsigned> id = itemOf(window);
            // A selected window without an item is passed as 0, so the list keeps one entry for
            // each selected window, in the same order.
            ids.push_back(id.m_bValid ? id.m_val : 0u);
        }
    tree_->setSelectedIDs(ids);
    tree_->revealSelection();
}

void WindowTree::onTreeSelectionChanged(const std::vector<unsigned>& ids)
{
    // Ids that match no window are dropped. An empty result is still sent on and leaves the
    // session with no selected windows.
    std::vector<Window*> selected;
    for (unsigned id : ids)
        if (Window* window = windowOf(id))
            selected.push_back(window);
    // The session is fetched anew at each call rather than stored, because the live frame can
    // change while this tool is open.
    if (DesignSession* session = aid_ ? aid_->getLiveSession() : nullptr)
        session->setSelectedWindows(selected);
}

void WindowTree::setSelectedExpanded(bool expanded) { tree_->setSelectedExpanded(expanded); }

void WindowTree::selectNextWindow()
{
    tree_->selectNext();
    tree_->revealSelection();
}

void WindowTree::selectPreviousWindow()
{
    tree_->selectPrevious();
    tree_->revealSelection();
}

void WindowTree::onSearchEdited() { tree_->setFilterText(searchEdit_->getText()); }

void WindowTree::onShowSelectionOnlyChanged(bool on)
{
    // Text search and the selection mode exclude each other. Switching the mode on clears both the
    // field and the tree's filter; switching it off makes the field usable again but does not
    // bring back the old text.
    searchEdit_->setEnabled(!on);
    if (on) {
        searchEdit_->setText(String(""));
        tree_->setFilterText(String(""));
    }
    tree_->showSelectedOnly = on;
    tree_->relayout();
    tree_->revealSelection();
}

void WindowTree::onPropertyNameEdited()
{
    const String name = propertyEdit_->getText();
    // Entering the same name again leaves the tree's filter alone; propertyFilter_ remembers the
    // name last handed over.
    if (name == propertyFilter_)
        return;
    propertyFilter_ = name;
    tree_->setSecondaryFilter(name);
}

// The check box and the value field both lead here, and both states are read afresh, so it does
// not matter which of them changed.
void WindowTree::applyPropertyValueFilter() { tree_->setFilterOptions(valueFilterOn_->Get(), valueEdit_->getText()); }

void WindowTree::onWindowRemoved(Window* window)
{
    const checked_value<unsigned> id = itemOf(window);
    // A window without an item, such as the mouse proxy or one already taken out with its
    // ancestor, needs no work.
    if (!id.m_bValid)
        return;
    // The item goes with everything below it; the tree's own nodes say what that is, so no window that may
    // already be gone is asked for its parent.
    std::vector<unsigned> gone;
    std::vector<const TreeNode*> pending;
    if (const TreeNode* node = tree_->findNode(window))
        pending.push_back(node);
    // The ids must be gathered before removeItem() runs, while the nodes are still there to walk.
    // For A holding C and D, with E in C, the stack yields A, D, C, E; the order is unimportant,
    // since each id is simply looked up below.
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        gone.push_back(node->id);
        for (const auto& child : node->children)
            pending.push_back(child.get());
    }
    tree_->removeItem(id.m_val);
    for (unsigned goneId : gone) {
        const auto found = windows_.find(goneId);
        if (found == windows_.end())
            continue;
        // The entry in ids_ goes first because its key is read through the iterator, which is no
        // longer valid once windows_ has erased it.
        ids_.erase(found->second);
        windows_.erase(found);
    }
}

// The items and both maps stay as they are; nothing is rebuilt for a property change.
void WindowTree::onPropertiesChanged() { tree_->invalidateSelection(); }

void installWindowTree()
{
    // The set is fetched, changed in one place and stored again, so makers installed for other
    // tools are kept. The maker returns a unique_ptr, which gives the new tree to its caller.
    DesignAid::Tools tools = DesignAid::getTools();
    tools.makeWindowTree = [](Frame& frame, DesignAid& aid) -> std::unique_ptr<DesignTreeTool> {
        return std::make_unique<WindowTree>(&frame, &aid);
    };
    DesignAid::setTools(std::move(tools));
}

} // namespace UI
