/*
 * Checks the window tree by building small trees and comparing parent links, child order, name
 * lookup, geometry and deletion with literal values. A test makes its own frame with makeFrame and
 * creates windows with plain new, where a null parent makes a top-level window of the frame. The
 * frame deletes the windows still in its tree when it goes, so tests delete by hand just those
 * they remove early or mark with setDeleteWithParent(false).
 */
#include "ui/core/Frame.h"
#include "ui/core/LayoutDiagnostics.h"
#include "ui/core/Window.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI::Frame;
using UI::Rect;
using UI::Window;

// Rect takes left, right, top and bottom with inclusive ends, so a width of 100 gives a right edge
// of 99.
std::unique_ptr<Frame> makeFrame(int width = 100, int height = 100)
{
    return std::make_unique<Frame>(
        nullptr, nullptr, nullptr, UI::Point(), String("test"), Rect(0, width - 1, 0, height - 1));
}

// Inherits the constructors and counts calls of the resized hook. The counter is public so that a
// test can zero it after its own setup calls.
class CountingWindow : public Window {
public:
    using Window::Window;
    void resized() override { ++resizedCalls; }
    int resizedCalls = 0;
};

TEST(WindowTree, ChildrenJoinTheirParentAndTopLevelWindowsTheFrame)
{
    auto frame = makeFrame();
    auto* top = new Window(frame.get(), nullptr, String("top"));
    auto* a = new Window(frame.get(), top, String("a"));
    auto* b = new Window(frame.get(), top, String("b"));
    EXPECT_EQ(frame->findTopWindow(String("top")), top);
    EXPECT_EQ(top->getChildren(), (std::vector<Window*>{a, b}));
    EXPECT_EQ(top->findChild(String("b")), b);
    EXPECT_TRUE(top->isAncestorOf(a, false));
    // Null counts as an ancestor even though the second argument, which lets a window match
    // itself, is false.
    EXPECT_TRUE(a->isDescendantOf(nullptr, false));
    EXPECT_FALSE(a->isAncestorOf(a, false));
    EXPECT_TRUE(a->isAncestorOf(a, true));
}

TEST(WindowTree, RemovingOneOfTwoSameNamedChildrenKeepsTheOthersIndexEntry)
{
    auto frame = makeFrame();
    auto* top = new Window(frame.get(), nullptr, String("top"));
    // Must be in scope before the twins are built, because the duplicate name is reported while
    // the second one is constructed.
    UI::ScopedLayoutDiagnostics diagnostics;
    auto* first = new Window(frame.get(), top, String("twin"));
    auto* second = new Window(frame.get(), top, String("twin"));
    EXPECT_EQ(top->findChild(String("twin")), first);
    EXPECT_EQ(diagnostics.messages(), std::vector<String>{String("There is already a child window of top named twin")});
    // The name entry belongs to the first twin. Erasing by name alone would drop it here and make
    // the lookup return null while first is still a child.
    delete second;
    EXPECT_EQ(top->findChild(String("twin")), first);
    delete first;
    EXPECT_EQ(top->findChild(String("twin")), nullptr);
}

TEST(WindowTree, SetParentToOwnDescendantDoesNothing)
{
    auto frame = makeFrame();
    auto* top = new Window(frame.get(), nullptr, String("top"));
    auto* child = new Window(frame.get(), top, String("child"));
    auto* grandchild = new Window(frame.get(), child, String("grandchild"));
    // Accepting this would close the loop top, child, grandchild, top and cut all three off from
    // the frame.
    top->setParent(grandchild);
    EXPECT_EQ(top->getParent(), nullptr);
    EXPECT_EQ(grandchild->getParent(), child);
    EXPECT_EQ(frame->findTopWindow(String("top")), top);
}

TEST(WindowTree, AlphaComposesBySubtraction)
{
    auto frame = makeFrame();
    auto* parent = new Window(frame.get(), nullptr, String("parent"));
    auto* child = new Window(frame.get(), parent, String("child"));
    child->setAlpha(200);
    parent->setAlpha(100);
    // Each level subtracts what it lacks from 255: the child 55 and the parent 155, so 255 - 55 -
    // 155 = 45. Multiplying would give about 78.
    EXPECT_EQ(child->getEffectiveAlpha(), 45);
    child->setLocalAlpha(100);
    // The local alpha lacks another 155, and 45 - 155 is held at 0 instead of going negative.
    EXPECT_EQ(child->getDrawAlpha(), 0);
}

TEST(WindowTree, FixedWidthSurvivesSetRectButNotSetSize)
{
    auto frame = makeFrame();
    auto* window = new Window(frame.get(), nullptr, String("w"));
    window->setWidth(100);
    // These numbers are x, y, width and height, unlike Rect's edges. The width set before is
    // fixed, so the 50 is ignored and the height of 20 is taken.
    window->setRect(0, 0, 50, 20);
    EXPECT_EQ(window->getWidth(), 100);
    EXPECT_EQ(window->getHeight(), 20);
    window->setSize(30, 40);
    EXPECT_EQ(window->getWidth(), 30);
    EXPECT_EQ(window->getHeight(), 40);
}

TEST(WindowTree, MoveToAnchorsAtCornersAndCentre)
{
    auto frame = makeFrame();
    auto* window = new Window(frame.get(), nullptr, String("w"));
    window->setRect(0, 0, 21, 11);
    struct Case {
        unsigned anchor;
        int left, top;
    };
    // Anchor 1 subtracts the full width, 100 - 21 = 79, anchor 2 the full height, 50 - 11 = 39,
    // and 3 does both. Anchor 4 subtracts the halves rounded down, 10 and 5, giving 90 and 45.
    for (const Case c : {Case{0, 100, 50}, Case{1, 79, 50}, Case{2, 100, 39}, Case{3, 79, 39}, Case{4, 90, 45}}) {
        window->moveTo(100, 50, c.anchor);
        EXPECT_EQ(window->getRect().left, c.left) << c.anchor;
        EXPECT_EQ(window->getRect().top, c.top) << c.anchor;
    }
}

TEST(WindowTree, AbsolutePositionsFollowTheParentAndAPureMoveCallsResizedOnce)
{
    auto frame = makeFrame();
    auto* parent = new Window(frame.get(), nullptr, String("parent"));
    parent->setRect(10, 20, 50, 50);
    auto* child = new CountingWindow(frame.get(), parent, String("child"));
    child->setRect(5, 5, 10, 10);
    // The first setRect may already have called the hook, so counting starts here.
    child->resizedCalls = 0;
    child->setRect(5, 5, 10, 10);
    EXPECT_EQ(child->resizedCalls, 0);
    child->setRect(6, 5, 10, 10);
    EXPECT_EQ(child->resizedCalls, 1);
    parent->setRect(0, 0, 50, 50);
    EXPECT_EQ(child->getAbsolutePosition(), UI::Point(6, 5));
}

TEST(WindowTree, DeletingAParentDetachesChildrenNotDeletedWithIt)
{
    auto frame = makeFrame();
    auto* parent = new Window(frame.get(), nullptr, String("parent"));
    auto* kept = new Window(frame.get(), parent, String("kept"));
    kept->setDeleteWithParent(false);
    delete parent;
    EXPECT_EQ(kept->getParent(), nullptr);
    EXPECT_EQ(frame->findTopWindow(String("kept")), kept);
    delete kept; // its creator owns it, not the frame
}

// Windows the frame does not delete outlive it; deleting them later must not reach the frame's memory.
TEST(WindowTree, WindowsThatOutliveTheirFrameLetGoOfIt)
{
    auto frame = makeFrame();
    auto* parent = new Window(frame.get(), nullptr, String("parent"));
    auto* detached = new Window(frame.get(), parent, String("detached"));
    detached->setDeleteWithParent(false);
    // Keeps the default deletion flag, yet outlives the frame because its parent does. Deleting
    // detached later takes it along, which is why it has no delete of its own.
    auto* grandchild = new Window(frame.get(), detached, String("grandchild"));
    auto* kept = new Window(frame.get(), nullptr, String("kept"));
    kept->setDeleteWithParent(false);
    frame.reset();
    for (Window* survivor : {detached, grandchild, kept})
        EXPECT_EQ(survivor->getFrame(), nullptr) << survivor->getName().c_str();
    EXPECT_EQ(grandchild->getParent(), detached);
    delete detached;
    delete kept;
}

TEST(WindowTree, ZOrderMovesWithinSiblings)
{
    auto frame = makeFrame();
    auto* parent = new Window(frame.get(), nullptr, String("parent"));
    auto* a = new Window(frame.get(), parent, String("a"));
    auto* b = new Window(frame.get(), parent, String("b"));
    auto* c = new Window(frame.get(), parent, String("c"));
    // The child list runs from bottom to top, so moving above null puts the window last.
    a->moveAbove(nullptr);
    EXPECT_EQ(parent->getChildren(), (std::vector<Window*>{b, c, a}));
    a->moveBelow(b);
    EXPECT_EQ(parent->getChildren(), (std::vector<Window*>{a, b, c}));
    // A local object declared after the frame is destroyed before it, so it has left the tree by
    // the time the frame deletes its windows.
    Window stranger(frame.get(), nullptr, String("stranger"));
    // The stranger is no sibling of c, so c goes to the very bottom of its own parent's list.
    c->moveBelow(&stranger);
    EXPECT_EQ(parent->getChildren(), (std::vector<Window*>{c, a, b}));
}

} // namespace

namespace {

TEST(WindowTree, DestroyDynamicChildrenDeletesOnlyWhatLayoutsMadeAtAnyDepth)
{
    auto frame = makeFrame();
    auto* top = new Window(frame.get(), nullptr, String("top"));
    auto* made = new Window(frame.get(), top, String("made"));
    auto* fixed = new Window(frame.get(), top, String("fixed"));
    // Sits below a window that stays, so the search has to descend into survivors to find it.
    auto* deepMade = new Window(frame.get(), fixed, String("deepMade"));
    auto* deepFixed = new Window(frame.get(), fixed, String("deepFixed"));
    made->setCreatedByLayout(true);
    deepMade->setCreatedByLayout(true);
    top->destroyDynamicChildren();
    EXPECT_EQ(top->getChildren(), std::vector<Window*>{fixed});
    EXPECT_EQ(fixed->getChildren(), std::vector<Window*>{deepFixed});
}

} // namespace
