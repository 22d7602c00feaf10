/*
 * Checks the accessibility nodes that stand for a frame's windows: which of them a client gets to
 * see, what their attributes answer, and when they are thrown away. The first tests ask the
 * frame's own accessibility server or single nodes; the last two put a frame in a native host
 * window and ask its view. Both fixtures register a shared window kind that steers node choice,
 * titles and typed values, and unregister it before the frame or host goes. Nodes are held by raw
 * pointer throughout, so the order of tree changes, run loop turns and checks matters.
 */
#include "AccessibleFrame.h"

#include "ui/native/HVFrameView.h"
#include "ui/native/accessibility/AccessibilityServer.h"
#include "ui/native/accessibility/AccessibleGroup.h"
#include "ui/native/accessibility/AccessibleWindowKind.h"

#include <utility>
#include <vector>

using NativeTest::AccessibleFrame;
using NativeTest::HeadlessEditor;
using Leaf = NativeTest::AccessibleLeaf;
using UI::Point;
using UI::Rect;
using UI::Size;
using UI::Window;
using namespace UI::Native;
namespace Attr = UI::Native::AccessibleAttribute;

namespace {

/// Stands for the widget kinds of the layers above: a leaf gets a plain node, windows named "... Knob"
/// lose the suffix, a window named "Inner" is represented by its parent, and typed values are recorded.
class TestKind final : public AccessibleWindowKind {
public:
    // Null means this kind has no node to offer. The plain windows of these tests then still come
    // out as groups, as the role check on "Pair" shows.
    std::unique_ptr<AccessibleNode> makeNode(Window& window, AccessibleNode* parent) override
    {
        if (dynamic_cast<Leaf*>(&window))
            return std::make_unique<AccessibleNode>(&window, parent);
        return nullptr;
    }
    // An empty result leaves the window's own name as its title. The test for the suffix includes
    // the space, so "Cutoff KNOB" is cut to "Cutoff" while a window called just "Knob" keeps its
    // name.
    checked_value<String> title(Window& window) override
    {
        if (window.getName().EndsWith(String(" knob"), false))
            return stripAccessibleSuffix(window.getName(), " Knob");
        return {};
    }
    // Null means no redirection. For "Inner" the parent is returned, which is why focus given to
    // that window is announced for the group around it.
    Window* accessibleWindow(Window& window) override
    {
        return window.getName() == std::string_view("Inner") ? window.getParent() : nullptr;
    }
    bool setValueFromString(Window& window, const String& text) override
    {
        typed.emplace_back(&window, text);
        return true;
    }
    // Entries stand in the order the values were set, and the tests read them by index.
    std::vector<std::pair<Window*, String>> typed;
};

class Accessibility : public AccessibleFrame {
protected:
    Accessibility()
    {
        registerAccessibleWindowKind(kind);
        // The lambda captures this fixture, which lives for one test, so the connection is made in
        // the name of the listener member and not left without an owner.
        AccessibilityServer::notifications().connect(
            &listener, [this](AccessibleNode* node, AccessibleNotification n) { posted.emplace_back(node, n); });
    }
    // The kind goes first, while the shared pointer still holds it. The pump comes after the frame
    // is gone because dropped nodes wait for the run loop to turn; without it they would be left
    // over for the next test.
    ~Accessibility() override
    {
        unregisterAccessibleWindowKind(kind.get());
        frame.reset();
        pump();
    }

    // Casting to a reference throws std::bad_cast if the root is of another type, so a wrong root
    // fails the test at once.
    AccessibilityServer& server() { return dynamic_cast<AccessibilityServer&>(*frame->getAccessibilityRoot()); }
    // The list as a client sees it: an ignored node is replaced by its visible members, or by
    // nothing if it has none.
    std::vector<AccessibleNode*> shown() { return AccessibleNode::unignoredChildren(server().getTopLevelNodes()); }

    std::shared_ptr<TestKind> kind = std::make_shared<TestKind>();
    struct Listener : Trackable {
    } listener;
    // The node pointers are good only as long as the tree is, so read an entry before changing any
    // window.
    std::vector<std::pair<AccessibleNode*, AccessibleNotification>> posted;
};

} // namespace

TEST_F(Accessibility, AGroupStandsInTheTreeOnlyWithTwoOrMoreVisibleMembers)
{
    auto* lone = new Window(frame.get(), nullptr, String("Lone"));
    auto* only = new Leaf(frame.get(), lone, "Only");
    auto* pair = new Window(frame.get(), nullptr, String("Pair"));
    auto* first = new Leaf(frame.get(), pair, "First");
    auto* second = new Leaf(frame.get(), pair, "Second");
    auto* hidden = new Window(frame.get(), nullptr, String("Hidden"));
    new Leaf(frame.get(), hidden, "A");
    new Leaf(frame.get(), hidden, "B");
    // Hiding the parent alone is enough: neither leaf is hidden itself, yet the group counts no
    // visible members.
    hidden->hide();

    const std::vector<AccessibleNode*> top = server().getTopLevelNodes();
    // The raw list still holds a node for each of the three groups, ignored or not; filtering
    // happens later, in shown().
    ASSERT_EQ(top.size(), 3u);
    EXPECT_TRUE(top[0]->isIgnored());
    EXPECT_FALSE(top[1]->isIgnored());
    EXPECT_TRUE(top[2]->isIgnored());
    EXPECT_TRUE(top[2]->children().empty());
    EXPECT_EQ(std::get<String>(top[1]->attributeValue(String(Attr::Role))), std::string_view(AccessibleRole::Group));

    // The lone member takes its group's place; the pair's members sit below their group.
    const std::vector<AccessibleNode*> visible = shown();
    // "Lone" gives its one leaf, "Pair" gives itself and "Hidden" gives nothing, which makes two.
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0]->uiwindow(), only);
    EXPECT_EQ(visible[1], top[1]);
    const auto members = std::get<std::vector<AccessibleNode*>>(top[1]->attributeValue(String(Attr::Children)));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->uiwindow(), first);
    EXPECT_EQ(members[1]->uiwindow(), second);
    // Above an ignored group lies the host view (null); above an exposed one, the group.
    EXPECT_EQ(std::get<AccessibleNode*>(visible[0]->attributeValue(String(Attr::Parent))), nullptr);
    EXPECT_EQ(std::get<AccessibleNode*>(members[0]->attributeValue(String(Attr::Parent))), top[1]);
}

TEST_F(Accessibility, AStackShowsThePagesContentsButNeverItsPagesAsGroups)
{
    class Stack : public Window {
    public:
        using Window::Window;
    };
    // Works beside the fixture's kind, which returns null for a window named "Stack" and so leaves
    // the choice to this one.
    struct StackKind final : AccessibleWindowKind {
        std::unique_ptr<AccessibleNode> makeNode(Window& window, AccessibleNode* parent) override
        {
            if (window.getName() == std::string_view("Stack"))
                return std::make_unique<AccessibleWindowStack>(&window, parent);
            return nullptr;
        }
    };
    auto stackKind = std::make_shared<StackKind>();
    registerAccessibleWindowKind(stackKind);
    auto* stack = new Window(frame.get(), nullptr, String("Stack"));
    auto* page = new Window(frame.get(), stack, String("Page"));
    new Leaf(frame.get(), page, "One");
    new Leaf(frame.get(), page, "Two");
    // A direct child of the stack, on no page, to show that such windows are listed along with the
    // pages' contents.
    new Leaf(frame.get(), stack, "Beside");

    // Builds the nodes, so the kind has to be registered until here. It is removed before the
    // first ASSERT because a failing ASSERT returns from the test and would leave the kind
    // registered for later ones.
    const std::vector<AccessibleNode*> visible = shown();
    unregisterAccessibleWindowKind(stackKind.get());
    // The page has two visible leaves and would count as a group anywhere else, giving two
    // entries, "Page" and "Beside". Inside a stack it dissolves, giving three.
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0]->uiwindow()->getName(), std::string_view("One"));
    EXPECT_EQ(visible[1]->uiwindow()->getName(), std::string_view("Two"));
    EXPECT_EQ(visible[2]->uiwindow()->getName(), std::string_view("Beside"));
}

TEST_F(Accessibility, TitlesComeFromTheNameUnlessAKindKnowsBetter)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Cutoff knob", "Cutoff"},
        {"Cutoff KNOB", "Cutoff"},
        {"Knob", "Knob"},
        {"Reverb Mix", "Reverb Mix"},
        {"", ""},
    };
    for (const auto& [name, title] : cases) {
        // The leaf lives for one pass of the loop, so no two names are on the frame together.
        Leaf window(frame.get(), nullptr, name);
        EXPECT_EQ(getAccessibleTitle(&window), std::string_view(title)) << name;
    }
    EXPECT_EQ(stripAccessibleSuffix(String("Play Button"), " button"), std::string_view("Play"));
    // The suffix with its space has seven characters and the name six, so nothing matches and the
    // name stays whole instead of becoming empty.
    EXPECT_EQ(stripAccessibleSuffix(String("Button"), " Button"), std::string_view("Button"));
    EXPECT_TRUE(getAccessibleTitle(nullptr).IsEmpty());
}

TEST_F(Accessibility, AttributesOfALeafAndWhatADetachedNodeStillAnswers)
{
    auto* leaf = new Leaf(frame.get(), nullptr, "Gain");
    // Left, top, width and height, unlike Rect, which takes both horizontal edges first. They come
    // back below as position (10, 30) and size (100, 20).
    leaf->setRect(10, 30, 100, 20);
    auto node = makeAccessibleNode(leaf, nullptr);

    const std::vector<String> names = node->attributeNames();
    // Guards the reads that follow: index 9 exists only if there are ten names or more.
    ASSERT_GE(names.size(), 10u);
    EXPECT_EQ(names.front(), std::string_view(Attr::Role));
    EXPECT_EQ(names[9], std::string_view(Attr::Focused));
    // Nothing is bound, so the bound-parameter attribute is not offered.
    for (const String& name : names)
        EXPECT_NE(name, std::string_view(Attr::BoundParameter));
    // Without a tool tip the attribute has no value at all, which is not the same as an empty
    // string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(node->attributeValue(String(Attr::Help))));
    leaf->setToolTip(String("Input gain"));
    EXPECT_EQ(std::get<String>(node->attributeValue(String(Attr::Help))), std::string_view("Input gain"));
    EXPECT_EQ(std::get<Point>(node->attributeValue(String(Attr::Position))), Point(10, 30));
    EXPECT_EQ(std::get<Size>(node->attributeValue(String(Attr::Size))), Size(100, 20));
    EXPECT_TRUE(std::get<bool>(node->attributeValue(String(Attr::Enabled))));
    EXPECT_FALSE(std::get<bool>(node->attributeValue(String(Attr::Focused))));
    EXPECT_FALSE(node->isIgnored());

    // From here the leaf still exists but the node no longer knows it. Yes-or-no attributes go on
    // answering with a bool, false, while the description turns into no value; a client may hold
    // such a node for a while and must get an answer.
    node->detach();
    EXPECT_EQ(node->uiwindow(), nullptr);
    EXPECT_TRUE(node->isIgnored());
    EXPECT_FALSE(node->isLeafNode());
    EXPECT_FALSE(std::get<bool>(node->attributeValue(String(Attr::Enabled))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(node->attributeValue(String(Attr::Description))));
    EXPECT_EQ(node->findNodeForWindow(leaf), nullptr);
    // The window is alive and could take the focus, so a count of 0 shows that the detached node
    // passes nothing on.
    node->setAttributeValue(String(Attr::Focused), true);
    EXPECT_EQ(leaf->focusRequests, 0);
}

TEST_F(Accessibility, SettingValuesGoesToTheWindowsKindAsTextAndFocusToTheWindow)
{
    auto* leaf = new Leaf(frame.get(), nullptr, "Level");
    auto node = makeAccessibleNode(leaf, nullptr);
    EXPECT_TRUE(node->isAttributeSettable(String(Attr::Value)));
    EXPECT_TRUE(node->isAttributeSettable(String(Attr::Focused)));
    EXPECT_FALSE(node->isAttributeSettable(String(Attr::Size)));

    // Text, a number and an empty value take the same way: the number arrives as "12" and the
    // empty value as empty text. The empty one is not swallowed, hence three records below.
    node->setAttributeValue(String(Attr::Value), String("TRUE"));
    node->setAttributeValue(String(Attr::Value), 12);
    node->setAttributeValue(String(Attr::Value), AccessibleValue());
    // Setting the focus to false is no request: it neither reaches the window nor counts.
    node->setAttributeValue(String(Attr::Focused), false);
    EXPECT_EQ(leaf->focusRequests, 0);
    node->setAttributeValue(String(Attr::Focused), true);
    EXPECT_EQ(leaf->focusRequests, 1);
    EXPECT_EQ(frame->getFocusWindow(), leaf);

    ASSERT_EQ(kind->typed.size(), 3u);
    EXPECT_EQ(kind->typed[0].second, std::string_view("TRUE"));
    EXPECT_EQ(kind->typed[1].second, std::string_view("12"));
    EXPECT_TRUE(kind->typed[2].second.IsEmpty());
}

TEST_F(Accessibility, AnyChangeOfTheWindowTreeDropsTheWholeTree)
{
    auto* group = new Window(frame.get(), nullptr, String("Group"));
    auto* a = new Leaf(frame.get(), group, "A");
    new Leaf(frame.get(), group, "B");
    const std::vector<AccessibleNode*> before = server().getTopLevelNodes();
    AccessibleNode* member = before[0]->findNodeForWindow(a);
    ASSERT_NE(member, nullptr);

    new Leaf(frame.get(), group, "C");
    // Has to be asked before getTopLevelNodes(), which builds the tree again.
    EXPECT_FALSE(server().isBuilt());
    // Dropped nodes are detached at once, and live on until the run loop turns.
    EXPECT_EQ(before[0]->uiwindow(), nullptr);
    EXPECT_EQ(member->uiwindow(), nullptr);
    const std::vector<AccessibleNode*> after = server().getTopLevelNodes();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->children().size(), 3u);

    // Removing a window drops the tree just as adding one does, so the nodes fetched a moment ago
    // are detached too.
    delete a;
    EXPECT_FALSE(server().isBuilt());
    EXPECT_EQ(after[0]->uiwindow(), nullptr);
    // Lets the run loop release the dropped nodes. The pointers in before, member and after must
    // not be read past this point.
    pump();
    EXPECT_EQ(server().getTopLevelNodes()[0]->children().size(), 2u);
}

TEST_F(Accessibility, FocusChangesAreAnnouncedForTheNodeThatStandsForTheWindow)
{
    auto* group = new Window(frame.get(), nullptr, String("Group"));
    auto* button = new Leaf(frame.get(), group, "Button");
    auto* slider = new Window(frame.get(), group, String("Slider group"));
    // The name matters: the fixture's kind lets the parent, "Slider group", stand for a window
    // called "Inner".
    auto* inner = new Leaf(frame.get(), slider, "Inner");
    auto* loose = new Window(frame.get(), nullptr, String("Loose"));
    loose->hide();
    (void)frame->getAccessibilityRoot();

    // Nothing was built yet: the focus change builds the nodes on its way down.
    button->setFocus();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first->uiwindow(), button);
    EXPECT_EQ(posted[0].second, AccessibleNotification::FocusedElementChanged);

    inner->setFocus();
    ASSERT_EQ(posted.size(), 2u);
    // The keyboard focus is in the inner leaf, but the announcement names the slider around it,
    // and the focus questions below agree.
    EXPECT_EQ(posted[1].first->uiwindow(), slider);

    AccessibleNode* top = server().getTopLevelNodes()[0];
    EXPECT_EQ(top->focusedElement()->uiwindow(), slider);
    EXPECT_TRUE(std::get<bool>(top->findNodeForWindow(slider)->attributeValue(String(Attr::Focused))));
    EXPECT_EQ(getAccessibleFocusWindow(nullptr), nullptr);
}

TEST_F(Accessibility, ClientQuestionsReachTheWindowTreeOnlyInsideTheUICode)
{
    auto* group = new Window(frame.get(), nullptr, String("Group"));
    auto* a = new Leaf(frame.get(), group, "A", token.get());
    auto* b = new Leaf(frame.get(), group, "B", token.get());
    AccessibleNode* top = nullptr;
    {
        // The test enters the UI code just to fetch the top node and leaves it at the closing
        // brace.
        UI::ScopedUICode code(token.get());
        top = server().getTopLevelNodes()[0];
    }
    // A precondition: if the test were still inside the UI code, the leaves could not tell whether
    // the nodes enter it on their own.
    ASSERT_EQ(token->getNestingCount(), 0);
    EXPECT_FALSE(top->isIgnored());
    (void)top->attributeValue(String(Attr::Children));
    (void)top->findNodeForWindow(b)->isLeafNode();
    EXPECT_FALSE(a->askedOutsideUICode);
    EXPECT_FALSE(b->askedOutsideUICode);
    // Whatever the nodes entered to answer, they have left again; one missing exit would show here
    // as a count above 0.
    EXPECT_EQ(token->getNestingCount(), 0);
}

TEST_F(Accessibility, TheDotDumpLinksEveryNodeToItsParentAndChildren)
{
    auto* group = new Window(frame.get(), nullptr, String("Group"));
    new Leaf(frame.get(), group, "A");
    new Leaf(frame.get(), group, "B");
    AccessibleNode* top = server().getTopLevelNodes()[0];
    (void)top->children();
    String dot;
    top->appendDotData(dot);
    const std::string text = dot.c_str();
    auto count = [&](const char* fragment) {
        std::size_t n = 0;
        // The search goes on one character after each hit, so hits close together are not missed.
        for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("[label="), 3u);
    EXPECT_EQ(count("color=red];"), 5u); // three shown nodes, two shown children
    // The opening bracket belongs to the fragment, which keeps these lines apart from the red
    // dotted ones counted next. There is one of either sort for each of the three nodes.
    EXPECT_EQ(count("[style=dotted]"), 3u);
    EXPECT_EQ(count("[color=red style=dotted]"), 3u);
    // The dump holds a backslash and an n here, the line break of the DOT language, not a real
    // newline.
    EXPECT_NE(text.find("[label=\"A\\n"), std::string::npos);
    EXPECT_NE(text.find("[label=\"Group\\n"), std::string::npos);
}

namespace {

class FrameViewAccessibility : public HeadlessEditor {
protected:
    FrameViewAccessibility()
    {
        // A plain pointer that the fixture hands to the host window and never deletes itself.
        frame = new UI::Frame(canvas.get(), nullptr, nullptr, Point(), String("Editor"), Rect());
        host = std::make_unique<SystemHostWindow>(canvas.get(), String("Editor"), frame, &settings);
        HostWindowStyle style;
        // Read as left, right, top, bottom with both ends included, this is 400 by 300, the size
        // the first test gives its background window.
        host->createPopup(nullptr, parentView(), String("Editor"), Rect(10, 409, 20, 319), false, true, style, false);
        pump();
        registerAccessibleWindowKind(kind);
    }
    ~FrameViewAccessibility() override
    {
        unregisterAccessibleWindowKind(kind.get());
        // The host goes after the kind is unregistered, and the pump then lets the run loop finish
        // what is still pending.
        host.reset();
        pump();
    }
    // Does not check for null, so a test should first make sure that the host has a view.
    HVFrameView& view() { return *host->getView(); }

    UI::Frame* frame = nullptr;
    std::unique_ptr<SystemHostWindow> host;
    std::shared_ptr<TestKind> kind = std::make_shared<TestKind>();
};

} // namespace

TEST_F(FrameViewAccessibility, TheViewAnswersForItsFramesWindowsOnScreen)
{
    ASSERT_NE(host->getView(), nullptr);
    // Positions and hit tests at the view are in screen coordinates, so window coordinates are
    // shifted by this origin throughout.
    const Point origin = frame->getScreenOrigin();
    auto* back = new Window(frame, nullptr, String("Back"));
    back->setRect(0, 0, 400, 300);
    auto* left = new Leaf(frame, back, "Left");
    left->setRect(0, 0, 100, 20);
    auto* right = new Leaf(frame, back, "Right");
    right->setRect(200, 0, 100, 20);
    auto* over = new Leaf(frame, nullptr, "Over");
    // Covers x 10 to 109 and y 30 to 49, which lies within "Back" but below both of its leaves, so
    // only the order of the two top-level windows decides who is hit.
    over->setRect(10, 30, 100, 20);

    const std::vector<AccessibleNode*> children = view().accessibilityChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->uiwindow(), back);
    EXPECT_EQ(children[1]->uiwindow(), over);
    EXPECT_EQ(
        std::get<Point>(children[1]->attributeValue(String(Attr::Position))), Point(origin.x + 10, origin.y + 30));
    EXPECT_EQ(
        std::get<AccessibleHostView>(children[1]->attributeValue(String(Attr::Window))).view, host->getNativeView());

    // The later top-level window lies above; below it the group finds its member; off every window, the view.
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x + 10, origin.y + 30))->uiwindow(), over);
    // The last pixel inside: 10 + 100 - 1 = 109 and 30 + 20 - 1 = 49. The check on "Right" does
    // the same with 200 + 100 - 1 = 299.
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x + 109, origin.y + 49))->uiwindow(), over);
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x + 5, origin.y + 5))->uiwindow(), left);
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x + 299, origin.y + 19))->uiwindow(), right);
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x + 150, origin.y + 100))->uiwindow(), back);
    // One pixel left of the frame no window is hit; null stands for the view itself.
    EXPECT_EQ(view().accessibilityHitTest(Point(origin.x - 1, origin.y)), nullptr);

    EXPECT_EQ(view().accessibilityFocusedElement(), nullptr);
    // The native window takes the focus first and the pump lets that arrive, before a window
    // inside the frame is focused.
    view().getNativeWindow()->takeFocus();
    pump();
    frame->setFocusWindow(right);
    ASSERT_EQ(frame->getFocusWindow(), right);
    EXPECT_EQ(view().accessibilityFocusedElement()->uiwindow(), right);
}

TEST_F(FrameViewAccessibility, AViewOffersNothingWhenItsWindowIsKeptAwayAndDetachesTheTreeWithItsDelegate)
{
    new Leaf(frame, nullptr, "Only");
    const std::vector<AccessibleNode*> children = view().accessibilityChildren();
    ASSERT_EQ(children.size(), 1u);
    host->setAccessible(false);
    EXPECT_TRUE(view().accessibilityChildren().empty());
    // Made accessible again, so that the empty list at the end can only come from the missing
    // delegate.
    host->setAccessible(true);
    view().setDelegate(nullptr);
    // Read without a pump in between: the node is detached at once but not yet released.
    EXPECT_EQ(children[0]->uiwindow(), nullptr);
    EXPECT_TRUE(view().accessibilityChildren().empty());
    EXPECT_EQ(view().accessibilityHitTest(Point()), nullptr);
}
