/*
 * Turns key presses in design mode into edits of the selected windows and guides, and into
 * searches, undo steps and layout files. handleKey is the entry point: it sends a key to a command
 * or, while prompt_ is set, to answerPrompt, so aligning or spacing takes two key presses. The
 * commands share selection_, the guide lists and firstSeen_. Marks are invalidated before a change
 * to clear the old place, and again afterwards, often through geometryChanged, to paint the new
 * one. Undo and redo exchange snapshots of rectangles and selection between two stacks.
 */
#include "ui/design/DesignSession.h"

#include "ui/browser/ScopedCursor.h"
#include "ui/core/Canvas.h"
#include "ui/core/DialogBase.h"
#include "ui/core/Frame.h"
#include "ui/core/HostWindow.h"
#include "ui/core/VirtualKey.h"
#include "ui/core/Window.h"
#include "ui/design/DesignAid.h"
#include "ui/native/FilePanels.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace UI {

namespace {

namespace Key = VirtualKey;

constexpr int kKeyDown = 0;
// Factor applied to an arrow key's one-pixel step while Shift is held.
constexpr int kNudgeFast = 10;
// The search box and the spacing box share this place: the x is measured from the frame's left,
// the y upwards from its bottom edge, so the box follows the frame's height.
constexpr int kInlineEntryX = 100;
constexpr int kInlineEntryFromBottom = 50;
constexpr int kInlineEntryWidth = 200;

// Drops the space character and nothing else; tabs stay. walkWindowTree applies it to the typed
// text and to the window names, so spaces on either side cannot prevent a match.
String withoutSpaces(const String& text)
{
    std::string out;
    for (char c : text.View())
        if (c != ' ')
            out.push_back(c);
    return String(out);
}

/// The pattern's characters appear in the name in the same order, A to Z compared without case.
bool matchesInOrder(const String& name, const String& pattern)
{
    const std::string_view haystack = name.View();
    // Runs through the name once and is not reset between pattern characters, so each name
    // character serves one pattern character at most. "okb" matches "OkButton", while "ll" fails
    // on "Slider", which has a single l. An empty pattern matches every name.
    std::size_t at = 0;
    for (char wanted : pattern.View()) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold for bytes above 127.
        const char low = static_cast<char>(std::tolower(static_cast<unsigned char>(wanted)));
        bool found = false;
        while (at < haystack.size()) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(haystack[at++])));
            if (c == low) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Adds the window before its descendants and walks the children from last to first, the order in
// which findWindowAt also tries them. The depth grows by one for each level and later becomes the
// indentation in windowTreeText.
void flattenInto(Window* window, int depth, std::vector<std::pair<Window*, int>>& out)
{
    out.emplace_back(window, depth);
    const auto& children = window->getChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        flattenInto(*it, depth + 1, out);
}

} // namespace

// ---- key dispatch ---------------------------------------------------------------------------------

void DesignSession::handleKey(int kind, std::uint32_t key, bool repeat)
{
    if (kind != kKeyDown)
        return;
    // A modifier pressed by itself must not go further: during an align prompt it would count as
    // the answer, give "Unknown key" and end the prompt.
    if (key == Key::Shift || key == Key::Control || key == Key::Alt)
        return;
    // Arrows are taken before the repeat filter and the prompt check, so holding one keeps
    // nudging, and windows can be nudged while a prompt waits without ending it.
    if (key == Key::Left || key == Key::Up || key == Key::Right || key == Key::Down) {
        nudge(key);
        return;
    }
    // Of the keys that get this far, Tab, 0, 9 and Z act again while held down, which suits
    // stepping through windows and history. The others act once per press; otherwise holding a
    // toggle key would flip its state back and forth.
    if (repeat && key != Key::Tab && key != Key::Digit0 && key != Key::Digit9 && key != Key::letter('Z'))
        return;
    // While a prompt is open the key is an answer, not a command: after A, the key L aligns left
    // edges instead of loading a layout.
    if (prompt_) {
        answerPrompt(key);
        return;
    }

    const bool shift = Keyboard::isShiftDown();
    const bool command = Keyboard::isPrimaryModifierDown();
    const bool alt = Keyboard::isAltDown();
    DesignTreeTool* tree = aid_ ? aid_->getWindowTree() : nullptr;
    // Cleared by commands after which updateStatusText should not run, for instance because they
    // have just put a message of their own in the status line.
    bool refresh = true;

    switch (key) {
    case Key::Backspace:
    case Key::Delete:
        deleteSelectedWindows();
        deleteSelectedGuides();
        break;
    case Key::Tab:
    case Key::letter('N'):
        selectSibling(!shift);
        break;
    case Key::Digit0:
        if (tree)
            tree->selectNextWindow();
        break;
    case Key::Digit1:
        toggleNoSelect();
        refresh = false;
        break;
    case Key::Digit9:
        if (tree)
            tree->selectPreviousWindow();
        break;
    case Key::letter('A'):
        beginAlign(shift);
        break;
    case Key::letter('B'):
        toggleFirstSeenGeometry(command);
        break;
    case Key::letter('C'):
        selectFirstChild();
        break;
    case Key::letter('D'):
        // D has two unrelated meanings: with the primary modifier it empties the selection, and
        // without it the key switches the aid's forced design mode, provided the aid is showing.
        if (command)
            clearSelection();
        else if (aid_ && aid_->isShown())
            aid_->toggleForceDesignMode();
        break;
    case Key::letter('E'):
        if (aid_)
            aid_->togglePropertyEditor();
        break;
    case Key::letter('F'):
        if (alt) {
            if (aid_ && aid_->getPixelZoom())
                aid_->getPixelZoom()->toggleFreeze();
        } else {
            beginSearch();
            refresh = false;
        }
        break;
    case Key::letter('G'):
        if (aid_) {
            aid_->toggleSnapToGuides();
            setStatus(
                aid_->isSnapToGuides() ? String("Snap to guides turned on") : String("Snap to guides turned off"));
        }
        refresh = false;
        break;
    case Key::letter('H'):
        toggleDesignAidVisible();
        refresh = false;
        break;
    case Key::letter('I'):
        toggleCrosshair();
        refresh = false;
        break;
    case Key::letter('J'):
        dumpWindowTree();
        refresh = false;
        break;
    case Key::letter('L'):
        if (command)
            loadLayout();
        refresh = false;
        break;
    case Key::letter('M'):
        if (aid_)
            aid_->showWindowMaker();
        break;
    case Key::letter('P'):
        selectParent();
        break;
    case Key::letter('R'):
        reparentCommand();
        refresh = false;
        break;
    case Key::letter('S'):
        if (shift) {
            // Alt picks the nearest window with a layout key, no Alt the outermost one; see
            // saveLayout.
            saveLayout(alt);
            refresh = false;
        } else {
            beginSpace();
        }
        break;
    case Key::letter('T'):
        if (aid_)
            aid_->showWindowTree();
        break;
    case Key::letter('Z'):
        if (command) {
            if (shift)
                redo();
            else
                undo();
        }
        break;
    case Key::Equals:
        if (tree)
            tree->setSelectedExpanded(true);
        break;
    case Key::Minus:
        if (tree)
            tree->setSelectedExpanded(false);
        break;
    case Key::OpenBracket:
        toggleCentreLines();
        break;
    case Key::Backslash:
        toggleSelectionFrames();
        refresh = false;
        break;
    case Key::CloseBracket:
        toggleEdgeLines();
        break;
    default:
        break;
    }
    if (refresh)
        updateStatusText();
}

// Moves selected guides and windows by one pixel, or by ten with Shift. With Control the windows
// are resized instead: their top left corner stays and the bottom right one moves. Shift and Left
// give dx = -1 * 10 = -10.
void DesignSession::nudge(std::uint32_t key)
{
    int dx = key == Key::Left ? -1 : key == Key::Right ? 1 : 0;
    int dy = key == Key::Up ? -1 : key == Key::Down ? 1 : 0;
    if (Keyboard::isShiftDown()) {
        dx *= kNudgeFast;
        dy *= kNudgeFast;
    }
    const Size size = getFrame().getSize();
    invalidateGuides();
    // The set holds indices into guides_, not positions, so each one is checked against the list's
    // size. Vertical guides react to dx and horizontal ones to dy, and both stay within the
    // frame's last pixel.
    for (unsigned index : selectedGuides_[Vertical])
        if (index < guides_[Vertical].size())
            guides_[Vertical][index] = std::clamp(guides_[Vertical][index] + dx, 0, size.width - 1);
    for (unsigned index : selectedGuides_[Horizontal])
        if (index < guides_[Horizontal].size())
            guides_[Horizontal][index] = std::clamp(guides_[Horizontal][index] + dy, 0, size.height - 1);
    guidesChanged();
    const bool control = Keyboard::isControlDown();
    // The loop runs over a copy, so it does not depend on selection_ staying unchanged while
    // applyWindowRect updates the window and the aid.
    const std::vector<Window*> windows = selection_;
    for (Window* window : windows) {
        const Rect r = window->getRect();
        // Naming the bottom right handle tells applyWindowRect which edge gives way. A window
        // covering x 10 to 10 that is narrowed by one arrives as 10 to 9 and is put back to 10 to
        // 10, one pixel wide.
        if (control)
            applyWindowRect(window, Point(r.left, r.top), Point(r.right + dx, r.bottom + dy), kHandleBottomRight);
        else
            applyWindowRect(window, Point(r.left + dx, r.top + dy), Point(r.right + dx, r.bottom + dy), kHandleNone);
    }
    updateStatusText();
}

// ---- prompts --------------------------------------------------------------------------------------

void DesignSession::beginAlign(bool maximum)
{
    // Alignment needs something to align with, so fewer than two windows open no prompt.
    if (selection_.size() < 2) {
        setStatus(String("Select two or more windows to align them"));
        return;
    }
    // The choice between smallest and largest reference is fixed here by Shift on the first key;
    // the second key, read by answerPrompt, names the edge.
    prompt_ = static_cast<unsigned>(maximum ? Prompt::AlignMaximum : Prompt::AlignMinimum);
    updateStatusText();
}

// Opens the prompt whose next key picks the kind of spacing: H or V for equal gaps, X or Y for a
// typed distance.
void DesignSession::beginSpace()
{
    if (selection_.size() < 2) {
        setStatus(String("Select two or more windows to space them evenly"));
        return;
    }
    prompt_ = static_cast<unsigned>(Prompt::Space);
    updateStatusText();
}

// Starts reparenting for the selection if every window in it was created by a layout. The test for
// an empty selection is needed because std::all_of returns true for an empty range.
void DesignSession::reparentCommand()
{
    const bool allDynamic = !selection_.empty()
        && std::all_of(selection_.begin(), selection_.end(), [](Window* w) { return w->isCreatedByLayout(); });
    if (!allDynamic) {
        setStatus(String("Select one or more dynamically created windows to allow reparenting"));
        return;
    }
    beginReparent(selection_);
}

// Remembers the windows to move and waits for a new selection. Once exactly one window is
// selected, notifySelectionChanged calls reparentPending, which takes that window as the parent.
void DesignSession::beginReparent(const std::vector<Window*>& windows)
{
    if (windows.empty())
        return;
    pendingReparent_ = windows;
    prompt_ = static_cast<unsigned>(Prompt::ChooseParent);
    updateStatusText();
}

// Completes the reparenting: the first selected window becomes the parent of the windows
// remembered in pendingReparent_. Windows that may not move there are skipped, and the others
// still go.
void DesignSession::reparentPending()
{
    if (selection_.empty())
        return;
    Window* parent = selection_.front();
    invalidateSelectionMarks();
    bool moved = false;
    const std::vector<Window*> pending = pendingReparent_;
    for (Window* window : pending) {
        // A window cannot go under itself or under one of its own descendants.
        if (!window->isCreatedByLayout() || window->isAncestorOf(parent, true))
            continue;
        window->setParent(parent, nullptr);
        const Rect r = window->getRect();
        // Writing the rectangle back through applyWindowRect fits the window into its new parent:
        // one wider than the parent is cut to its width, and one reaching past its edge is pushed
        // inside. With Alt held the frame sets the bounds instead.
        applyWindowRect(window, Point(r.left, r.top), Point(r.right, r.bottom), kHandleNone);
        moved = true;
    }
    // Ends the ChooseParent prompt even if nothing moved, so the next single selection does not
    // start another reparenting.
    endPrompt();
    if (moved) {
        setStatus(String("Reparented ") + joinWindowNames(pending));
        if (aid_)
            aid_->windowsReparented.emit();
    }
}

// Stores what to create and under which parent; placePendingWindow uses it at the next left click.
// A parent from another frame is refused without opening the prompt, while a null parent is
// accepted and stands for a window without one.
void DesignSession::beginWindowPlacement(const String& typeName, Window* parent, const String& windowName)
{
    if (parent && parent->getFrame() != &getFrame())
        return;
    placeTypeName_ = typeName;
    placeWindowName_ = windowName;
    placeParent_ = parent;
    prompt_ = static_cast<unsigned>(Prompt::PlaceWindow);
    updateStatusText();
}

// Handles a key pressed while a prompt is open. Align and space prompts are answered by the key
// and then closed.
void DesignSession::answerPrompt(std::uint32_t key)
{
    const auto kind = static_cast<Prompt>(prompt_.Value());
    switch (kind) {
    // These two prompts wait for the mouse or a new selection, so keys are swallowed and the
    // prompt stays open.
    case Prompt::PlaceWindow:
    case Prompt::ChooseParent:
        return;
    // The distance itself is typed into the inline editor run by spaceByValue; a key arriving here
    // merely closes the prompt.
    case Prompt::SpaceHorizontalValue:
    case Prompt::SpaceVerticalValue:
        prompt_ = {};
        return;
    default:
        break;
    }
    if (selection_.size() < 2)
        return;
    // The old marks must be invalidated while the windows are still in their old places;
    // geometryChanged does the same for the new places afterwards.
    invalidateSelectionMarks();
    if (kind == Prompt::Space)
        space(key);
    else
        align(kind == Prompt::AlignMaximum, key);
    prompt_ = {};
}

// Computes one reference value over the whole selection and then moves or resizes each window to
// it. The cases compare the key code with capital letters, and an unlisted key changes no window
// but is reported.
void DesignSession::align(bool maximum, std::uint32_t key)
{
    auto frameLeft = [](const Window* w) { return w->getAbsolutePosition().x; };
    auto frameTop = [](const Window* w) { return w->getAbsolutePosition().y; };
    // Takes the smallest measured value, or the largest in maximum mode. Left edges at 10, 30 and
    // 20 give 10 or 30. It finishes before the first window moves, so the reference does not shift
    // during the loop.
    auto pick = [&](auto measure) {
        int reference = measure(selection_.front());
        for (const Window* w : selection_)
            reference = maximum ? std::max(reference, measure(w)) : std::min(reference, measure(w));
        return reference;
    };
    String message;
    switch (key) {
    case 'L': {
        const int ref = pick(frameLeft);
        for (Window* w : selection_)
            w->setFrameRect(ref, frameTop(w), w->getWidth(), w->getHeight());
        message = "Aligned left";
        break;
    }
    case 'R': {
        // Right and bottom edges are the last pixel inside the window, hence the -1 here and the
        // +1 when placing. With a reference of 99, a window 40 wide gets its left at 99 + 1 - 40 =
        // 60 and covers 60 to 99.
        const int ref = pick([&](const Window* w) { return frameLeft(w) + w->getWidth() - 1; });
        for (Window* w : selection_)
            w->setFrameRect(ref + 1 - w->getWidth(), frameTop(w), w->getWidth(), w->getHeight());
        message = "Aligned right";
        break;
    }
    case 'T': {
        const int ref = pick(frameTop);
        for (Window* w : selection_)
            w->setFrameRect(frameLeft(w), ref, w->getWidth(), w->getHeight());
        message = "Aligned top";
        break;
    }
    case 'B': {
        const int ref = pick([&](const Window* w) { return frameTop(w) + w->getHeight() - 1; });
        for (Window* w : selection_)
            w->setFrameRect(frameLeft(w), ref + 1 - w->getHeight(), w->getWidth(), w->getHeight());
        message = "Aligned bottom";
        break;
    }
    case 'C': {
        // Half the width is rounded down both in measuring and in placing, so the two agree for
        // odd sizes: with a reference of 100, a width of 31 gives a left of 85, and 85 + 15 is 100
        // again.
        const int ref = pick([&](const Window* w) { return frameLeft(w) + w->getWidth() / 2; });
        for (Window* w : selection_)
            w->setFrameRect(ref - w->getWidth() / 2, frameTop(w), w->getWidth(), w->getHeight());
        message = "Aligned horizontal centers";
        break;
    }
    case 'V': {
        const int ref = pick([&](const Window* w) { return frameTop(w) + w->getHeight() / 2; });
        for (Window* w : selection_)
            w->setFrameRect(frameLeft(w), ref - w->getHeight() / 2, w->getWidth(), w->getHeight());
        message = "Aligned vertical centers";
        break;
    }
    case 'W': {
        // Matching sizes keeps each window's place, so it passes the window's own getRect position
        // back to setRect, whereas the edge cases work in frame coordinates through setFrameRect.
        const int ref = pick([](const Window* w) { return w->getWidth(); });
        for (Window* w : selection_)
            w->setRect(w->getRect().left, w->getRect().top, ref, w->getHeight());
        message = "Matched widths";
        break;
    }
    case 'H': {
        const int ref = pick([](const Window* w) { return w->getHeight(); });
        for (Window* w : selection_)
            w->setRect(w->getRect().left, w->getRect().top, w->getWidth(), ref);
        message = "Matched heights";
        break;
    }
    default:
        message = "Unknown key";
        break;
    }
    // geometryChanged runs updateStatusText, so the result message is set after it.
    geometryChanged(true);
    setStatus(message);
}

// H and V spread the windows between the outer edges of the group, while X and Y go on to
// spaceByValue. The caller guarantees at least two windows, which the division by the window count
// less one relies on.
void DesignSession::space(std::uint32_t key)
{
    if (key == 'H' || key == 'V') {
        const bool horizontal = key == 'H';
        auto position = [horizontal](const Window* w) {
            return horizontal ? w->getAbsolutePosition().x : w->getAbsolutePosition().y;
        };
        auto extent = [horizontal](const Window* w) { return horizontal ? w->getWidth() : w->getHeight(); };
        std::vector<Window*> windows = selection_;
        // Windows are laid out by position, not in the order they were selected. The stable sort
        // keeps selection order for windows that start at the same pixel.
        std::stable_sort(windows.begin(), windows.end(),
            [&](const Window* a, const Window* b) { return position(a) < position(b); });
        int start = position(windows.front());
        int end = position(windows.front()) + extent(windows.front()) - 1;
        int total = 0;
        for (const Window* w : windows) {
            start = std::min(start, position(w));
            // The furthest end need not belong to the last window in order: with one window
            // covering 0 to 99 and another 10 to 19, the end is 99.
            end = std::max(end, position(w) + extent(w) - 1);
            total += extent(w);
        }
        const int gap = (end - start - total) / static_cast<int>(windows.size() - 1);
        int at = start;
        for (Window* w : windows) {
            const Point frameAt = w->getAbsolutePosition();
            if (horizontal)
                w->setFrameRect(at, frameAt.y, w->getWidth(), w->getHeight());
            else
                w->setFrameRect(frameAt.x, at, w->getWidth(), w->getHeight());
            at += extent(w) + gap;
        }
        geometryChanged(true);
        setStatus(
            horizontal ? String("Spaced windows evenly horizontally") : String("Spaced windows evenly vertically"));
        return;
    }
    if (key == 'X' || key == 'Y') {
        spaceByValue(key == 'X');
        return;
    }
    geometryChanged(true);
    setStatus(String("Unknown key"));
}

// Asks for a distance and sets the windows one after another with that many pixels between them,
// starting at the first window's present position. A negative number makes them overlap.
void DesignSession::spaceByValue(bool horizontal)
{
    // Set before the editor opens, so that updateStatusText runs with the value prompt in place.
    // Each way out of the method below has to clear it again.
    prompt_ = static_cast<unsigned>(horizontal ? Prompt::SpaceHorizontalValue : Prompt::SpaceVerticalValue);
    updateStatusText();
    String text;
    Frame& frame = getFrame();
    const bool committed = Native::runInlineEditorForWindow(&frame,
        Point(kInlineEntryX, frame.getSize().height - kInlineEntryFromBottom), text, kInlineEntryWidth, {}, false, 0);
    if (!committed) {
        prompt_ = {};
        updateStatusText();
        return;
    }
    // The text is read as a decimal number; if that fails, nothing moves and the prompt closes.
    const checked_value<int> value = text.ToInt(10);
    if (!value) {
        prompt_ = {};
        return;
    }
    const int v = value.Value();
    auto position = [horizontal](const Window* w) {
        return horizontal ? w->getAbsolutePosition().x : w->getAbsolutePosition().y;
    };
    std::vector<Window*> windows = selection_;
    std::stable_sort(
        windows.begin(), windows.end(), [&](const Window* a, const Window* b) { return position(a) < position(b); });
    int at = position(windows.front());
    for (Window* w : windows) {
        const int extent = horizontal ? w->getWidth() : w->getHeight();
        int low = 0;
        int high = (horizontal ? frame.getSize().width : frame.getSize().height) - extent;
        // A window with a parent is held within that parent's area, and one without a parent
        // within the frame.
        if (Window* parent = w->getParent()) {
            const Rect pr = absoluteRectOf(parent);
            low = horizontal ? pr.left : pr.top;
            high = (horizontal ? pr.right : pr.bottom) - extent;
        }
        // The lower limit is applied last, so a window larger than its parent starts at the
        // parent's near edge.
        const int placed = std::max(low, std::min(at, high));
        const Point frameAt = w->getAbsolutePosition();
        if (horizontal)
            w->setFrameRect(placed, frameAt.y, w->getWidth(), w->getHeight());
        else
            w->setFrameRect(frameAt.x, placed, w->getWidth(), w->getHeight());
        // Continues from where the window really landed, not from where it was meant to go. Placed
        // at 10 with an extent of 40 and a distance of 5, it sends the next window to 55.
        at = placed + extent + v;
    }
    geometryChanged(true);
    setStatus(String("Spaced windows %1 by %2 pixels").Arg(horizontal ? "horizontally" : "vertically").Arg(v));
    prompt_ = {};
}

// Builds the name list for status messages: nothing for no windows, "a", "a and b", and for three
// "a, b, and c".
String DesignSession::joinWindowNames(const std::vector<Window*>& windows)
{
    if (windows.empty())
        return String();
    if (windows.size() == 1)
        return windows.front()->getName();
    if (windows.size() == 2)
        return windows[0]->getName() + " and " + windows[1]->getName();
    String text;
    for (std::size_t i = 0; i + 1 < windows.size(); ++i)
        text += windows[i]->getName() + ", ";
    return text + "and " + windows.back()->getName();
}

// ---- selection walking ----------------------------------------------------------------------------

void DesignSession::replaceSelection(Window* window)
{
    // Marks are invalidated before the list is cleared, since afterwards the old windows can no
    // longer be found through it. Clearing directly also avoids announcing an empty selection;
    // addToSelection announces the new one.
    for (Window* w : selection_)
        invalidateWindowMarks(w);
    selection_.clear();
    addToSelection(window);
}

std::vector<Window*> DesignSession::topLevelCandidates() const
{
    // The mouse proxy belongs to design mode itself, never a window to design.
    std::vector<Window*> tops;
    for (Window* top : getFrame().getTopWindows())
        if (top && top != mouseProxy_)
            tops.push_back(top);
    return tops;
}

void DesignSession::selectParent()
{
    if (!selection_.empty())
        if (Window* parent = selection_.front()->getParent())
            replaceSelection(parent);
}

// Goes one level down from the first selected window, or enters the tree at the first top-level
// window if nothing is selected. With no child to go to, the selection stays as it is.
void DesignSession::selectFirstChild()
{
    Window* child = nullptr;
    if (selection_.empty())
        child = topLevelCandidates().empty() ? nullptr : topLevelCandidates().front();
    else
        child = selection_.front()->getChild(0);
    if (child)
        replaceSelection(child);
}

void DesignSession::selectSibling(bool forward)
{
    Window* first = selection_.empty() ? nullptr : selection_.front();
    // Siblings are the children of the first selected window's parent; a window without a parent
    // steps among the top-level windows.
    const std::vector<Window*> candidates
        = first && first->getParent() ? first->getParent()->getChildren() : topLevelCandidates();
    if (candidates.empty())
        return;
    if (!first) {
        replaceSelection(candidates.front());
        return;
    }
    const auto found = std::find(candidates.begin(), candidates.end(), first);
    if (found == candidates.end())
        return;
    const std::size_t n = candidates.size();
    const std::size_t i = static_cast<std::size_t>(found - candidates.begin());
    // Wraps at both ends. With three candidates, forward from index 2 gives 3 % 3 = 0 and backward
    // from 0 gives (0 + 3 - 1) % 3 = 2; n is added first because the index is unsigned and would
    // wrap below zero.
    replaceSelection(candidates[forward ? (i + 1) % n : (i + n - 1) % n]);
}

void DesignSession::clearSelection()
{
    invalidateGuides();
    deselectAll();
    selectedGuides_[Vertical].clear();
    selectedGuides_[Horizontal].clear();
    guidesChanged();
    updateStatusText();
}

// Flips each selected window separately, so a mixed selection swaps its states. A listed window
// and everything inside it are passed over by findSelectableWindowAt, but key walking and search
// do not consult the list, so the window can still be reached and switched back.
void DesignSession::toggleNoSelect()
{
    for (Window* window : selection_) {
        const auto found = std::find(noSelect_.begin(), noSelect_.end(), window);
        if (found != noSelect_.end())
            noSelect_.erase(found);
        else
            noSelect_.push_back(window);
    }
    deselectAll();
    setStatus(String("Toggled no-select state for selected windows"));
}

void DesignSession::beginSearch()
{
    setStatus(String("Enter search text to find a window by name"));
    walkWindowTree(true, true, false);
}

// Lists all windows of the frame with their depth, each parent before its descendants. Search
// order and dump order both come from here.
std::vector<std::pair<Window*, int>> DesignSession::flattenWindowTree() const
{
    std::vector<std::pair<Window*, int>> flat;
    const auto& tops = getFrame().getTopWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (*it)
            flattenInto(*it, 0, flat);
    return flat;
}

String DesignSession::windowTreeText() const
{
    String text;
    const auto flat = flattenWindowTree();
    for (std::size_t index = 0; index < flat.size(); ++index) {
        text += String("%1").Arg(static_cast<unsigned>(index));
        // Writes one tab more than the depth, so even a top-level name is set off from its number:
        // entry 3 at depth 1 becomes the number, two tabs and the name.
        for (int tab = 0; tab <= flat[index].second; ++tab)
            text += "\t";
        text += flat[index].first->getName() + "\n";
    }
    return text;
}

// Either dumps the tree to stderr or asks for text and selects the next window whose name matches;
// a dump ignores the other two arguments. Cancelling the entry keeps the previous search text.
void DesignSession::walkWindowTree(bool search, bool forward, bool dump)
{
    if (dump) {
        const String text = windowTreeText();
        std::fputs(text.c_str(), stderr);
        return;
    }
    if (!search)
        return;
    String text = searchText_;
    Frame& frame = getFrame();
    if (!Native::runInlineEditorForWindow(&frame, Point(kInlineEntryX, frame.getSize().height - kInlineEntryFromBottom),
            text, kInlineEntryWidth, {}, false, 0))
        return;
    searchText_ = withoutSpaces(text);
    const auto flat = flattenWindowTree();
    if (flat.empty())
        return;
    // Starting just behind the selected window makes a repeated search move on to the next match.
    // With five windows and the second one selected, forward search tries indices 2, 3, 4, 0 and
    // finally 1, the selected window itself.
    std::size_t start = 0;
    if (!selection_.empty())
        for (std::size_t i = 0; i < flat.size(); ++i)
            if (flat[i].first == selection_.front()) {
                start = i + 1;
                break;
            }
    const std::size_t n = flat.size();
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t index = forward ? (start + step) % n : (start + n - 1 - step) % n;
        Window* window = flat[index].first;
        if (matchesInOrder(withoutSpaces(window->getName()), searchText_)) {
            replaceSelection(window);
            return;
        }
    }
}

void DesignSession::dumpWindowTree()
{
    walkWindowTree(false, true, true);
    setStatus(String("Window tree dumped to debug console"));
}

// ---- display toggles ------------------------------------------------------------------------------

void DesignSession::toggleCrosshair()
{
    // The first call clears the lines at their old place; the rectangles are then moved to the
    // mouse, and the second call repaints there.
    invalidateCrosshair();
    crosshair_ = !crosshair_;
    updateCrosshairRects();
    invalidateCrosshair();
}

void DesignSession::toggleSelectionFrames()
{
    // One invalidation is enough here, because the area around a window that invalidateWindowMarks
    // covers does not depend on this flag.
    selectionFrames_ = !selectionFrames_;
    invalidateSelectionMarks();
}

void DesignSession::toggleCentreLines()
{
    // invalidateWindowMarks includes the frame-wide centre lines only while centreLines_ is set.
    // The call before the flip clears lines being switched off, the one after it paints lines
    // being switched on.
    invalidateSelectionMarks();
    centreLines_ = !centreLines_;
    invalidateSelectionMarks();
}

void DesignSession::toggleEdgeLines()
{
    // Both calls are needed for the same reason as in toggleCentreLines: the edge lines are
    // invalidated only while the flag is set.
    invalidateSelectionMarks();
    edgeLines_ = !edgeLines_;
    invalidateSelectionMarks();
}

// ---- geometry history -----------------------------------------------------------------------------

void DesignSession::toggleFirstSeenGeometry(bool all)
{
    pushUndoSnapshot();
    std::vector<Window*> windows;
    if (all)
        for (const auto& [window, rect] : firstSeen_)
            windows.push_back(window);
    else
        windows = selection_;
    // An empty store means this call goes to the first-seen rectangles, a filled one that it goes
    // back. A window first seen 30 wide and now 40 is set to 30 with 40 stored, and the next call
    // returns it to 40. Selection and whole-set toggles keep separate stores.
    std::map<Window*, Rect>& stored = all ? toggleAll_ : toggleSelection_;
    if (stored.empty()) {
        for (Window* window : windows) {
            const auto first = firstSeen_.find(window);
            if (first == firstSeen_.end())
                continue;
            stored[window] = window->getRect();
            window->setRect(first->second);
        }
    } else {
        for (Window* window : windows)
            if (const auto found = stored.find(window); found != stored.end())
                window->setRect(found->second);
        stored.clear();
    }
    // These steps equal geometryChanged with false. Passing true would empty the stores just
    // filled, and the toggle could not return.
    if (aid_)
        aid_->refreshReadout();
    invalidateMeasureArea(false);
    invalidateSelectionMarks();
    updateStatusText();
}

// Covers the windows in firstSeen_, which are those selected at some point, and records for each
// its rectangle and whether it is selected now.
DesignSession::Snapshot DesignSession::takeSnapshot() const
{
    Snapshot snapshot;
    for (const auto& [window, rect] : firstSeen_)
        snapshot[window] = SnapshotEntry{window->getRect(), isSelected(window)};
    return snapshot;
}

// Called before a change. A new edit starts a new line of history, so the redo steps are dropped.
void DesignSession::pushUndoSnapshot()
{
    undoStack_.push_back(takeSnapshot());
    redoStack_.clear();
}

// Serves undo and redo alike, with the stacks swapped. The present state is saved to the other
// stack before anything changes, so the step can be reversed; an empty source stack changes
// nothing.
void DesignSession::restoreSnapshot(std::vector<Snapshot>& from, std::vector<Snapshot>& to)
{
    if (from.empty())
        return;
    to.push_back(takeSnapshot());
    const Snapshot taken = std::move(from.back());
    from.pop_back();
    for (Window* window : selection_)
        invalidateWindowMarks(window);
    selection_.clear();
    for (const auto& [window, entry] : taken) {
        invalidateWindowMarks(window);
        window->setRect(entry.rect);
        if (entry.selected)
            addToSelection(window);
    }
    // Needed for a snapshot in which no window was selected: addToSelection then never ran, and
    // the aid would still hold the old selection.
    if (aid_)
        aid_->setSelectedWindows(selection_);
}

void DesignSession::undo() { restoreSnapshot(undoStack_, redoStack_); }

void DesignSession::redo() { restoreSnapshot(redoStack_, undoStack_); }

// ---- deleting -------------------------------------------------------------------------------------

void DesignSession::deleteSelectedWindows()
{
    bool destroyed = false;
    // Deletion can shorten selection_, so the loop uses a copy. isSelected compares pointers
    // without following them and has to come first; calling a method on a window already deleted
    // with its parent would be undefined.
    const std::vector<Window*> chosen = selection_;
    for (Window* window : chosen) {
        // Deleting a parent takes its children with it; a selected child deleted that way has already
        // left the selection, and must not be deleted a second time.
        if (!isSelected(window) || !window->isCreatedByLayout())
            continue;
        delete window;
        destroyed = true;
    }
    if (destroyed) {
        // Snapshots hold plain window pointers, so none may outlive a deleted window. As a result,
        // deleting cannot be undone and earlier steps are lost too.
        undoStack_.clear();
        redoStack_.clear();
    }
    notifySelectionChanged();
}

void DesignSession::deleteSelectedGuides()
{
    invalidateGuides();
    for (unsigned axis : {Vertical, Horizontal}) {
        // Goes from the highest index down, because erasing shifts the later entries: for indices
        // 1 and 3, erasing 3 first leaves 1 pointing at the right guide.
        for (auto it = selectedGuides_[axis].rbegin(); it != selectedGuides_[axis].rend(); ++it)
            if (*it < guides_[axis].size())
                guides_[axis].erase(guides_[axis].begin() + *it);
        selectedGuides_[axis].clear();
        draggedGuide_[axis] = {};
    }
    guidesChanged();
}

// ---- layout files ---------------------------------------------------------------------------------

void DesignSession::saveLayout(bool innermost)
{
    const ScopedCursor waiting = ScopedCursor::wait();
    Frame& frame = getFrame();
    Window* start = selection_.empty() ? frame.getRootWindow() : selection_.front();
    Window* keyed = nullptr;
    // Climbs from the selected window, or from the root window, towards the top. Without innermost
    // each keyed window replaces the one before, so the outermost wins; with it the climb stops at
    // the nearest.
    for (Window* w = start; w; w = w->getParent()) {
        if (w->getLayoutKey().IsEmpty())
            continue;
        keyed = w;
        if (innermost)
            break;
    }
    if (keyed) {
        const bool saveMode
            = frame.getVisibleDialog() != nullptr || keyed->getDynamicLayout() == Window::DynamicLayout::FullSpare;
        if (keyed->saveLayout(saveMode))
            setStatus(String("Saved layout to %1.layout").Arg(keyed->getLayoutKey()));
        else
            setStatus(String("SaveLayout failed"));
        return;
    }
    // If no window on the way up has a layout key, the frame's own layout is saved, which again
    // needs a key.
    if (frame.layoutKey.IsEmpty()) {
        setStatus(String("SaveLayout failed - frame has no layout key"));
        return;
    }
    if (frame.saveLayout())
        setStatus(String("Saved layout to %1.layout").Arg(frame.layoutKey));
    else
        setStatus(String("SaveLayout failed"));
}

void DesignSession::loadLayout()
{
    Frame& frame = getFrame();
    invalidateSelectionMarks();
    bool loaded = false;
    String key;
    if (Window* root = frame.getRootWindow()) {
        // Children created by a layout are removed first, so the loaded ones do not appear beside
        // them.
        root->destroyDynamicChildren();
        key = root->getLayoutKey();
        loaded = root->loadLayout();
    } else {
        key = frame.layoutKey;
        loaded = frame.loadLayout();
    }
    if (!loaded) {
        setStatus(String("LoadLayout failed"));
        return;
    }
    setStatus(String("Loaded layout from %1.layout").Arg(key));
    if (aid_)
        aid_->layoutLoaded.emit();
    invalidateSelectionMarks();
}

} // namespace UI
